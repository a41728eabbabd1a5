#!/usr/bin/env python3
"""Writes the runner's character table (two-stage lookup of 40-byte records) from UnicodeData.txt.

usage: gen_unicode_table.py UnicodeData.txt output.cpp
"""
import sys

CATEGORIES = ["Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd", "Ps", "Pe",
              "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co"]
LAST = 0x110000


def read(path):
    props = {}
    first = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            if len(fields) < 15:
                continue
            cp = int(fields[0], 16)
            name = fields[1]
            rec = (CATEGORIES.index(fields[2]), int(fields[3] or 0),
                   int(fields[6]) if fields[6] else -1,
                   int(fields[12], 16) if fields[12] else -1,
                   int(fields[13], 16) if fields[13] else -1,
                   int(fields[14], 16) if fields[14] else -1)
            if name.endswith(", First>"):
                first = cp
                continue
            if name.endswith(", Last>") and first is not None:
                for c in range(first, cp + 1):
                    props[c] = rec
                first = None
                continue
            props[cp] = rec
    return props


def main():
    props = read(sys.argv[1])
    records = [(0, 0, -1, -1, -1, -1)]
    index = {records[0]: 0}
    blocks = []
    block_index = {}
    stage1 = []
    for block in range(LAST // 256):
        entries = []
        for cp in range(block * 256, block * 256 + 256):
            rec = props.get(cp, records[0])
            if rec not in index:
                index[rec] = len(records)
                records.append(rec)
            entries.append(index[rec])
        key = tuple(entries)
        if key not in block_index:
            block_index[key] = len(blocks) * 256
            blocks.append(key)
        stage1.append(block_index[key])
    if len(blocks) * 256 > 0x10000 or len(records) > 0xFFFF:
        sys.exit("character table does not fit 16-bit indices")
    out = ["// Generated from UnicodeData.txt by tools/unicode/gen_unicode_table.py. Do not edit.",
           '#include "Files/Support/UnicodeCharTable.h"', "",
           "const uint16_t kUnicodeStage1[kUnicodeStage1Count] = {"]
    for i in range(0, len(stage1), 16):
        out.append("    " + ", ".join(str(v) for v in stage1[i:i + 16]) + ",")
    out.append("};")
    out.append("const uint16_t kUnicodeStage2[%d] = {" % (len(blocks) * 256))
    flat = [v for b in blocks for v in b]
    for i in range(0, len(flat), 24):
        out.append("    " + ", ".join(str(v) for v in flat[i:i + 24]) + ",")
    out.append("};")
    out.append("const UnicodeCharRecord kUnicodeRecords[%d] = {" % len(records))
    for r in records:
        out.append("    {%d, %d, %d, {}, %d, %d, %d, {}}," % r)
    out.append("};")
    out.append("const int32_t kUnicodeRecordCount = %d;" % len(records))
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


main()
