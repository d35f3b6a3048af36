// SPDX-License-Identifier: MIT
// Reads a log's ADIF 3 file with an independent ADIF parser and checks the header's four
// items and every field of every record against the table (and memo file) it came from.
'use strict';

const fs = require('fs');
const { AdifParser } = require('adif-parser-ts');

const [tablePath, adifPath, station] = process.argv.slice(2);
if (!tablePath || !adifPath) {
  console.error('usage: node check-adif3.js TABLE.DBF FILE.adi [STATION_CALLSIGN]');
  process.exit(2);
}

// The upper half of DOS code page 437, in which the table keeps its character fields.
const cp437 = 'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';
const oemText = (bytes) => Array.from(bytes, (b) => (b < 0x80 ? String.fromCharCode(b) : cp437[b - 0x80])).join('');

// A dBase III reader of its own: the fields by name (any letter case), the live records,
// and level-0 memos (the text up to 0x1A 0x1A at block * 512 of the memo file).
function readTable(path) {
  const bytes = fs.readFileSync(path);
  const memoPath = path.replace(/\.dbf$/i, (ext) => (ext === '.DBF' ? '.DBT' : '.dbt'));
  const memo = fs.existsSync(memoPath) ? fs.readFileSync(memoPath) : Buffer.alloc(0);
  const count = bytes.readUInt32LE(4);
  const headerSize = bytes.readUInt16LE(8);
  const recordSize = bytes.readUInt16LE(10);
  const fields = [];
  let offset = 1;
  for (let at = 32; at + 32 <= headerSize && bytes[at] !== 0x0d; at += 32) {
    const nameEnd = bytes.indexOf(0, at);
    const name = bytes.toString('latin1', at, Math.min(nameEnd < 0 ? at + 11 : nameEnd, at + 11));
    fields.push({ name, type: String.fromCharCode(bytes[at + 11]), offset, length: bytes[at + 16] });
    offset += bytes[at + 16];
  }
  const byName = (name) => fields.find((f) => f.name.toLowerCase() === name.toLowerCase());
  const records = [];
  for (let i = 0; i < count; i++) {
    const start = headerSize + i * recordSize;
    if (bytes[start] !== 0x20) continue;
    const raw = (f) => bytes.subarray(start + f.offset, start + f.offset + f.length);
    const text = (name) => oemText(raw(byName(name))).trim();
    const memoText = (f) => {
      const block = parseInt(bytes.toString('latin1', start + f.offset, start + f.offset + f.length).trim() || '0', 10);
      if (!block) return '';
      const end = memo.indexOf(Buffer.from([0x1a, 0x1a]), block * 512);
      // Memos are kept in the Windows page the text is delivered in.
      return new TextDecoder('windows-1252').decode(memo.subarray(block * 512, end));
    };
    records.push({ text, type: (name) => byName(name).type, memo: () => memoText(fields.find((f) => f.type === 'M')) });
  }
  return records;
}

const months = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
// ADIF band table, MHz, edges inclusive.
const bands = [
  [0.1357, 0.1378, '2190M'], [0.472, 0.479, '630M'], [0.501, 0.504, '560M'], [1.8, 2, '160M'],
  [3.5, 4, '80M'], [5.06, 5.45, '60M'], [7, 7.3, '40M'], [10.1, 10.15, '30M'], [14, 14.35, '20M'],
  [18.068, 18.168, '17M'], [21, 21.45, '15M'], [24.89, 24.99, '12M'], [28, 29.7, '10M'], [40, 45, '8M'],
  [50, 54, '6M'], [54.000001, 69.9, '5M'], [70, 71, '4M'], [144, 148, '2M'], [222, 225, '1.25M'],
  [420, 450, '70CM'], [902, 928, '33CM'], [1240, 1300, '23CM'], [2300, 2450, '13CM'], [3300, 3500, '9CM'],
  [5650, 5925, '6CM'], [10000, 10500, '3CM'], [24000, 24250, '1.25CM'], [47000, 47200, '6MM'],
  [75500, 81000, '4MM'], [119980, 123000, '2.5MM'], [134000, 149000, '2MM'], [241000, 250000, '1MM'],
  [300000, 7500000, 'SUBMM'],
];
// The modes of the sample and of logs of its time, as ADIF 3 writes them.
const submodes = { PSK31: 'PSK', PSK63: 'PSK', USB: 'SSB', LSB: 'SSB', FT4: 'MFSK', JS8: 'MFSK', C4FM: 'DIGITALVOICE' };
// Plain ASCII: letters without their accents, a few letters spelt out, "?" for the rest.
const spelt = { 'ß': 'ss', 'Æ': 'AE', 'æ': 'ae', 'Ø': 'O', 'ø': 'o', 'Œ': 'OE', 'œ': 'oe' };
const ascii = (text) => Array.from(text.normalize('NFD').replace(/[\u0300-\u036f]/g, ''),
  (c) => (c === '\r' || c === '\n' || (c >= ' ' && c <= '~') ? c : spelt[c] ?? '?')).join('');

function expected(record) {
  const date = record.text('Date');
  const time = record.text('Time');
  const freq = record.text('freq');
  const mhz = Number(freq.replace(',', '.'));
  const isNumber = freq !== '' && Number.isFinite(mhz) && mhz > 0;
  const band = isNumber ? bands.find(([lo, hi]) => mhz >= lo && mhz <= hi) : undefined;
  const month = date.substring(3, 6);
  const mode = record.text('mode').toUpperCase();
  const qsl = record.text('qsl');
  const fields = {
    qso_date: date.substring(7, 11) + String(months.indexOf(month) + 1).padStart(2, '0') + date.substring(0, 2),
    time_on: time.substring(0, 2) + time.substring(3, 5),
    call: ascii(record.text('call')).toUpperCase(),
    freq: isNumber ? String(mhz) : '',
    band: band ? band[2] : isNumber ? '' : freq,
    mode: submodes[mode] ?? mode,
    submode: submodes[mode] ? mode : '',
    rst_sent: record.text('sent'),
    rst_rcvd: record.text('rcvd'),
    state: record.text('state'),
    iota: record.text('iota') && record.text('iota').substring(0, 2) + '-' + record.text('iota').substring(2, 5),
    qsl_sent: ['B', 'M', 'D', 'X'].includes(qsl) ? 'Y' : '',
    qsl_rcvd: qsl === 'X' ? 'Y' : '',
    app_quillon2adif_qsl: qsl,
    qsl_via: ascii(record.text('qmgr')),
    name: ascii(record.text('name')),
    comment: ascii(record.text('note')),
    notes: ascii(record.memo()),
    station_callsign: (station ?? '').toUpperCase(),
  };
  // Empty values are left out.
  return Object.fromEntries(Object.entries(fields).filter(([, v]) => v !== ''));
}

const parsed = AdifParser.parseAdi(fs.readFileSync(adifPath, 'latin1'));
const records = readTable(tablePath);
const failures = [];
const header = parsed.header ?? {};
if (header.adif_ver !== '3.1.6') failures.push(`ADIF_VER is ${JSON.stringify(header.adif_ver)}`);
if (header.programid !== 'quillon2adif') failures.push(`PROGRAMID is ${JSON.stringify(header.programid)}`);
if (!/^\d+\.\d+/.test(header.programversion ?? '')) failures.push(`PROGRAMVERSION is ${JSON.stringify(header.programversion)}`);
if (!/^\d{8} \d{6}$/.test(header.created_timestamp ?? '')) failures.push(`CREATED_TIMESTAMP is ${JSON.stringify(header.created_timestamp)}`);
const got = parsed.records ?? [];
if (got.length !== records.length) failures.push(`${got.length} records parsed, the table holds ${records.length} live records`);
records.forEach((record, i) => {
  const want = expected(record);
  const have = got[i] ?? {};
  if (Object.keys(have).sort().join(',') !== Object.keys(want).sort().join(','))
    failures.push(`record ${i + 1}: fields ${Object.keys(have).sort()} instead of ${Object.keys(want).sort()}`);
  for (const [key, value] of Object.entries(want))
    if (have[key] !== value) failures.push(`record ${i + 1}: ${key} is ${JSON.stringify(have[key])}, expected ${JSON.stringify(value)}`);
  for (const [key, value] of Object.entries(have))
    if (!/^[\x20-\x7e\r\n]*$/.test(value)) failures.push(`record ${i + 1}: ${key} is not plain ASCII: ${JSON.stringify(value)}`);
});

if (failures.length) {
  console.error(failures.join('\n'));
  process.exit(1);
}
console.log(`${records.length} records parsed and checked, with the header's four items`);
