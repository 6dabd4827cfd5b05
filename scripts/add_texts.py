#!/usr/bin/env python3
"""Adds translations to the five text tables, keeping them sorted.

Usage: scripts/add_texts.py TEXTS.json
TEXTS.json is one object: {"<simplified-Chinese key>": {"en": "...",
"zh-Hant": "...", "ja": "...", "ko": "..."}, ...}. The simplified-Chinese
table gets the key itself unless a "zh-Hans" text is given. Existing entries
are replaced by the new ones; nothing else changes.
"""
import json
import os
import sys

LANGUAGES = ["en", "zh-Hans", "zh-Hant", "ja", "ko"]
TABLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources", "Tarnwick_TarnwickKit.bundle")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        texts = json.load(f)
    for key, translations in texts.items():
        missing = [code for code in LANGUAGES if code != "zh-Hans" and code not in translations]
        if missing:
            sys.exit(f"{key!r} lacks {', '.join(missing)}")
    os.makedirs(TABLES, exist_ok=True)
    for code in LANGUAGES:
        path = os.path.join(TABLES, code + ".json")
        table = {}
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                table = json.load(f)
        for key, translations in texts.items():
            table[key] = translations.get(code, key)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(table, f, ensure_ascii=False, indent=2, sort_keys=True)
            f.write("\n")


if __name__ == "__main__":
    main()
