#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Reads a log's ADX file with Python's XML parser and checks that it finds every text as the
# log holds it: NAME_INTL, COMMENT_INTL and NOTES_INTL (memo line breaks included) equal to
# the table's and the memo file's text, the plain fields in ASCII, and the APP elements.
import struct
import sys
import xml.etree.ElementTree as ET


def read_table(path):
    data = open(path, "rb").read()
    memo_path = path[:-3] + ("DBT" if path.endswith("DBF") else "dbt")
    try:
        memo = open(memo_path, "rb").read()
    except FileNotFoundError:
        memo = b""
    count = struct.unpack_from("<I", data, 4)[0]
    header_size, record_size = struct.unpack_from("<HH", data, 8)
    fields, offset = [], 1
    for at in range(32, header_size - 1, 32):
        if data[at] == 0x0D:
            break
        name = data[at:at + 11].split(b"\0")[0].decode("ascii")
        fields.append((name, chr(data[at + 11]), offset, data[at + 16]))
        offset += data[at + 16]
    records = []
    for i in range(count):
        start = header_size + i * record_size
        if data[start] != 0x20:
            continue
        record = {}
        for name, kind, off, length in fields:
            raw = data[start + off:start + off + length]
            if kind == "M":
                block = int(raw.strip() or b"0")
                # Memos are kept in the Windows page the text is delivered in.
                record["memo"] = "" if block == 0 else memo[block * 512:memo.index(b"\x1a\x1a", block * 512)].decode("cp1252")
            else:
                record[name.lower()] = raw.decode("cp437").strip()
        records.append(record)
    return records


def main(table, adx):
    records = read_table(table)
    root = ET.parse(adx).getroot()
    failures = []
    header = root.find("HEADER")
    if root.tag != "ADX" or header is None:
        failures.append("no ADX root with a HEADER")
    else:
        if header.findtext("ADIF_VER") != "3.1.6":
            failures.append(f"ADIF_VER is {header.findtext('ADIF_VER')!r}")
        if header.findtext("PROGRAMID") != "quillon2adif":
            failures.append(f"PROGRAMID is {header.findtext('PROGRAMID')!r}")
    got = root.findall("RECORDS/RECORD")
    if len(got) != len(records):
        failures.append(f"{len(got)} records parsed, the table holds {len(records)} live records")
    intl_seen = 0
    for number, (record, element) in enumerate(zip(records, got), 1):
        for tag, text in (("NAME", record["name"]), ("COMMENT", record["note"]), ("NOTES", record.get("memo", ""))):
            intl = element.findtext(tag + "_INTL")
            want = text if not text.isascii() else None
            if intl != want:
                failures.append(f"record {number}: {tag}_INTL is {intl!r}, the log holds {text!r}")
            intl_seen += intl is not None
            plain = element.findtext(tag)
            if (plain is None) != (text == ""):
                failures.append(f"record {number}: {tag} is {plain!r} for {text!r}")
        if element.findtext("CALL") != record["call"].upper():
            failures.append(f"record {number}: CALL is {element.findtext('CALL')!r}")
        for child in element:
            if not child.tag.endswith("_INTL") and child.tag != "APP" and not (child.text or "").isascii():
                failures.append(f"record {number}: {child.tag} is not ASCII: {child.text!r}")
        apps = {app.get("FIELDNAME"): app for app in element.findall("APP")}
        qsl = apps.get("QSL")
        if record["qsl"] and (qsl is None or qsl.text != record["qsl"] or qsl.get("PROGRAMID") != "quillon2adif"):
            failures.append(f"record {number}: no APP QSL {record['qsl']!r}")
    if intl_seen == 0:
        failures.append("no _INTL text at all: the log's letters outside ASCII were not tried")
    if failures:
        sys.stderr.write("\n".join(failures) + "\n")
        return 1
    print(f"{len(records)} records parsed and checked, {intl_seen} _INTL texts equal to the log's")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
