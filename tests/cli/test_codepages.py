#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Logs in the code pages of other languages, converted by quillon2adif-cli and compared
with Python's own codecs: the pair of the user's language, --codepage, and --codepage table.

Environment: QUILLON_CLI (the converter).
"""
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

CLI = os.environ.get("QUILLON_CLI")
if not CLI:
    raise RuntimeError("QUILLON_CLI is not set (run the tests through ctest)")

# The thirteen log fields at Quillon's widths, all character fields.
FIELDS = [("Date", 11), ("Time", 5), ("call", 13), ("freq", 10), ("mode", 6), ("sent", 3), ("rcvd", 3),
          ("state", 6), ("iota", 5), ("qsl", 1), ("qmgr", 13), ("name", 20), ("note", 30)]

# One log per code page family: the locale that chooses the pair, the pair, a name holding the
# page's own letters, and a language-driver byte naming a page of the family.
FAMILIES = [
    ("en_US.UTF-8", 437, 1252, "José Müller", 0x01),
    ("da_DK.UTF-8", 850, 1252, "Søren Ørsted", 0x02),
    ("pl_PL.UTF-8", 852, 1250, "Paweł Dvořák", 0x64),
    ("ru_RU.UTF-8", 866, 1251, "Женя Жуков", 0x65),
    ("el_GR.UTF-8", 737, 1253, "Σπύρος Ωρολόγας", 0x6A),
    ("tr_TR.UTF-8", 857, 1254, "Barış Şahin", 0x6B),
    ("he_IL.UTF-8", 862, 1255, "שלום כהן", 0x7D),  # the Hebrew driver names Windows 1255
    ("lt_LT.UTF-8", 775, 1257, "Jonas Žąsinas", 0xCC),  # the Baltic driver names Windows 1257
]

# Driver bytes as the tables' headers use them: the page each one names.
DRIVER_PAGES = {0x01: 437, 0x02: 850, 0x64: 852, 0x65: 866, 0x6A: 737, 0x6B: 857, 0x7D: 1255, 0xCC: 1257,
                0x66: 865}
PARTNERS = {437: 1252, 850: 1252, 852: 1250, 866: 1251, 737: 1253, 857: 1254, 862: 1255, 775: 1257, 865: 1252,
            1250: 1250, 1251: 1251, 1252: 1252, 1253: 1253, 1254: 1254, 1255: 1255, 1257: 1257}


def write_log(path, name_bytes, driver=0):
    """A dBase III table of one contact whose name field holds name_bytes."""
    record_size = 1 + sum(width for _, width in FIELDS)
    header_size = 32 + 32 * len(FIELDS) + 1
    header = bytearray(struct.pack("<BBBBIHH", 3, 100, 11, 19, 1, header_size, record_size) + bytes(20))
    header[29] = driver
    for name, width in FIELDS:
        descriptor = bytearray(32)
        descriptor[0:len(name)] = name.encode("ascii")
        descriptor[11] = ord("C")
        descriptor[16] = width
        header += descriptor
    header += b"\r"
    values = {"Date": b"19-Nov-2000", "Time": b"14:35", "call": b"N0CALL", "freq": b"14.025", "mode": b"CW",
              "sent": b"599", "rcvd": b"579", "name": name_bytes}
    record = b" " + b"".join(values.get(name, b"").ljust(width, b" ") for name, width in FIELDS)
    with open(path, "wb") as out:
        out.write(bytes(header) + record + b"\x1a")


def adif_name(adif):
    match = re.search(rb"<NAME:(\d+)>", adif)
    if match is None:
        raise AssertionError(f"no NAME in {adif!r}")
    return adif[match.end():match.end() + int(match.group(1))]


class CodePages(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="test_codepages.")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def convert(self, table, args=(), locale="C"):
        """Runs the converter with only the given locale variable; returns (ADIF bytes, stderr)."""
        env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE", "LANG")}
        env["LC_ALL"] = locale
        result = subprocess.run([CLI, *args, "-o", "-", table], capture_output=True, env=env)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        return result.stdout, result.stderr.decode(errors="replace")

    def test_each_family(self):
        for locale, oem, ansi, name, driver in FAMILIES:
            with self.subTest(oem=oem, ansi=ansi):
                expected = name.encode(f"cp{ansi}")
                table = os.path.join(self.dir, f"LOG{oem}.DBF")
                write_log(table, name.encode(f"cp{oem}"))

                adif, err = self.convert(table, locale=locale)
                self.assertEqual(adif_name(adif), expected, "the language's pair")
                self.assertNotIn("warning", err)
                adif, _ = self.convert(table, ["--codepage", str(oem)])
                self.assertEqual(adif_name(adif), expected, "--codepage OEM")
                adif, _ = self.convert(table, ["--codepage", f"{oem}:{ansi}"], locale="de_DE.UTF-8")
                self.assertEqual(adif_name(adif), expected, "--codepage OEM:ANSI over the language")

                # The table's own driver byte, its text in the page the byte names.
                named = DRIVER_PAGES[driver]
                write_log(table, name.encode(f"cp{named}"), driver)
                adif, err = self.convert(table, ["--codepage", "table"])
                self.assertEqual(adif_name(adif), name.encode(f"cp{PARTNERS[named]}"), "--codepage table")
                self.assertNotIn("warning", err)

    def test_driver_naming_another_page_warns_once(self):
        table = os.path.join(self.dir, "NORDIC.DBF")
        write_log(table, "Øystein Ås".encode("cp865"), 0x66)
        adif, err = self.convert(table)
        warnings = [line for line in err.splitlines() if "warning" in line]
        self.assertEqual(warnings, [
            f"quillon2adif-cli: {table}: warning: the table names code page 865 (Nordic) for its text, read here "
            "as code page 437; to read it as 865, give --codepage 865 or --codepage table"])
        # Converted all the same, as the language says: CP865's Ø is CP437's yen sign.
        self.assertEqual(adif_name(adif), "Øystein Ås".encode("cp865").decode("cp437").encode("cp1252"))
        adif, err = self.convert(table, ["--codepage", "table"])
        self.assertEqual(adif_name(adif), "Øystein Ås".encode("cp1252"))
        self.assertNotIn("warning", err)
        adif, err = self.convert(table, ["--codepage", "865"])
        self.assertNotIn("warning", err)

    def test_table_without_a_driver_keeps_the_languages_pair(self):
        table = os.path.join(self.dir, "PLAIN.DBF")
        write_log(table, "Женя".encode("cp866"))
        adif, err = self.convert(table, ["--codepage", "table"], locale="ru_RU.UTF-8")
        self.assertEqual(adif_name(adif), "Женя".encode("cp1251"))
        self.assertNotIn("warning", err)

    def test_check_reads_in_the_same_pair(self):
        # The check quotes the value the ADIF file would hold, byte for byte.
        def shown(value):
            return "".join(chr(b) if 0x20 <= b <= 0x7E and b not in b'"\\' else f"\\x{b:02X}" for b in value)

        table = os.path.join(self.dir, "CYRILLIC.DBF")
        write_log(table, "Женя Жуков".encode("cp866"))
        env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE", "LANG")}
        for locale, args, ansi_bytes in [
                ("ru_RU.UTF-8", [], "Женя Жуков".encode("cp1251")),
                ("C", ["--codepage", "866"], "Женя Жуков".encode("cp1251")),
                ("C", [], "Женя Жуков".encode("cp866").decode("cp437").encode("cp1252", errors="replace"))]:
            with self.subTest(locale=locale, args=args):
                env["LC_ALL"] = locale
                result = subprocess.run([CLI, "--check", *args, table], capture_output=True, env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                name_lines = [line for line in result.stdout.decode().splitlines() if ":NAME:" in line]
                self.assertEqual(len(name_lines), 1, result.stdout)
                self.assertIn(f'"{shown(ansi_bytes)}"', name_lines[0])
                adif, _ = self.convert(table, args, locale=locale)
                self.assertEqual(adif_name(adif), ansi_bytes, "the check and the conversion agree")

    def test_unknown_code_page_is_a_usage_error(self):
        table = os.path.join(self.dir, "LOG.DBF")
        write_log(table, b"Ana")
        for value in ("999", "850:437", "850:", "tables"):
            with self.subTest(value=value):
                result = subprocess.run([CLI, "--codepage", value, table], capture_output=True)
                self.assertEqual(result.returncode, 2)
                self.assertTrue(result.stderr.decode().startswith(
                    f"quillon2adif-cli: unknown code page '{value}'; give OEM[:ANSI] "
                    "(--codepage 850, --codepage 866:1251) or table\n"), result.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.dir, "LOG.adi")))


if __name__ == "__main__":
    unittest.main()
