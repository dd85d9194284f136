#!/usr/bin/env python3
"""Writes src/platform/SimpleUpperCase.h: the simple upper-case mapping (UnicodeData field 12,
one character to one) of every BMP character that has one, from Python's unicodedata.

Python gives the full mappings only (str.upper: "ß" -> "SS"). Where the full upper case is one
character it is the simple one; where it is longer, the simple one is the title case when that
is a single other character (U+1F80 -> U+1F88), else there is none (U+00DF, U+1FB6).
Usage: scripts/make-upper-case-table.py > src/platform/SimpleUpperCase.h
"""
import sys
import unicodedata


def simple_upper(code):
    char = chr(code)
    upper = char.upper()
    if len(upper) == 1:
        return ord(upper)
    title = char.title()
    if len(title) == 1 and title != char:
        return ord(title)
    return code


def main():
    pairs = []
    for code in range(0x10000):
        if 0xD800 <= code <= 0xDFFF:
            continue
        upper = simple_upper(code)
        if upper != code and upper < 0x10000:
            pairs.append((code, upper))
    out = sys.stdout
    out.write("// SimpleUpperCase.h: the simple upper-case mapping of the BMP, the table the POSIX listing\n")
    out.write("// orders names by as NTFS does. Constant data: read from any thread.\n")
    out.write("//\n")
    out.write(f"// Unicode {unicodedata.unidata_version}, written by scripts/make-upper-case-table.py from Python's\n")
    out.write("// unicodedata; do not edit by hand. Each pair is a character and its upper case, by character.\n")
    out.write("#pragma once\n\n#include <array>\n\nnamespace tamblor {\n\n")
    out.write("struct TUpperCasePair {\n  char16_t FCode;\n  char16_t FUpper;\n};\n\n")
    out.write(f"inline constexpr std::array<TUpperCasePair, {len(pairs)}> kSimpleUpperCase = {{{{\n")
    line = "   "
    for code, upper in pairs:
        item = f" {{0x{code:04X}, 0x{upper:04X}}},"
        if len(line) + len(item) > 110:
            out.write(line + "\n")
            line = "   "
        line += item
    out.write(line + "\n}};\n\n}  // namespace tamblor\n")


if __name__ == "__main__":
    main()
