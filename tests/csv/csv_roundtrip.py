#!/usr/bin/env python3
"""Reads the values table's CSV back with Python's csv module, as a spreadsheet would, with either separator,
and compares every cell with what the table holds.

    csv_roundtrip.py filter_csv_sample DB LABELS
"""
import csv
import json
import subprocess
import sys
import tempfile
from pathlib import Path


def check(sample, db, labels, separator, folder):
    out_csv = folder / "out.csv"
    out_json = folder / "cells.json"
    subprocess.run([sample, db, labels, separator, out_csv, out_json], check=True)
    raw = out_csv.read_bytes()
    assert raw.startswith(b"\xef\xbb\xbf"), "no byte order mark"
    with open(out_csv, newline="", encoding="utf-8-sig") as f:
        rows = list(csv.reader(f, delimiter=separator, strict=True))
    expected = json.loads(out_json.read_text(encoding="utf-8"))
    header = ["Название", "Тип"] + [label.strip() for label in labels.split(",") if label.strip()]
    assert rows[0] == header, f"header {rows[0]} != {header}"
    assert len(rows) - 1 == len(expected), f"{len(rows) - 1} rows, the table has {len(expected)}"
    point = "," if separator == ";" else "."
    for got, want in zip(rows[1:], expected):
        # A text a spreadsheet would run as a formula is written with an apostrophe in front, and shown as text.
        texts = ["'" + text if text[:1] in ("=", "+", "-", "@", "\t", "\r") else text for text in want[:2]]
        assert got[:2] == texts, f"{got[:2]} != {texts}"
        for cell, value in zip(got[2:], want[2:]):
            if value is None:
                assert cell == "", f"{want[0]}: {cell!r} where there is no value"
            else:
                assert cell == value.replace(".", point), f"{want[0]}: {cell!r} != {value!r}"
        assert len(got) == len(want), f"{want[0]}: {len(got)} cells, not {len(want)}"
    return len(expected)


def main():
    sample, db, labels = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as folder:
        for separator in (";", ","):
            count = check(sample, db, labels, separator, Path(folder))
            print(f"{db} with '{separator}': {count} rows read back alike")


if __name__ == "__main__":
    main()
