#!/usr/bin/env python3
"""Writes a test string table whose texts are a third longer than English.

Every word of each English text grows by a third of its letters (a long
compound word, as German has them), so a layout that fits the English texts
only just is caught. Placeholders (%1) and mnemonic markers (&) stay as they
are. Usage: make_long_table.py Localizable_en.ts Localizable_de.ts
"""
import math
import re
import sys
import xml.etree.ElementTree as ET


def lengthen_word(match):
    word = match.group(0)
    letters = [c for c in word if c.isalpha()]
    extra = math.ceil(len(letters) / 3)
    return word + "".join(letters[:extra]).lower()


def lengthen(text):
    return re.sub(r"[^\W\d_](?:[\w&'’-]*\w)?", lengthen_word, text)


def main(source, target):
    tree = ET.parse(source)
    root = tree.getroot()
    root.set("language", "de")
    for message in root.iter("message"):
        translation = message.find("translation")
        if translation is not None and translation.text:
            translation.text = lengthen(translation.text)
    tree.write(target, encoding="utf-8", xml_declaration=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
