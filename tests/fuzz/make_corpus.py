#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the codec fixtures.

usage: make_corpus.py <out dir>   (makes <out>/markdown, <out>/md_note and <out>/html)
"""
import json
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
fixtures = os.path.join(here, "..", "support", "fixtures", "codecs")
out = sys.argv[1]
sources = {
    "markdown": [("markdown_decode.json", "markdown"), ("markdown_encode.json", "markdown"),
                 ("md_note_encode.json", "markdown")],
    "md_note": [("md_note_decode.json", "markdown"), ("md_note_encode.json", "markdown"),
                ("markdown_decode.json", "markdown")],
    "html": [("html_decode.json", "html"), ("html_encode.json", "html")],
}
for corpus, files in sources.items():
    os.makedirs(os.path.join(out, corpus), exist_ok=True)
    n = 0
    for name, key in files:
        for case in json.load(open(os.path.join(fixtures, name), encoding="utf-8")):
            text = case.get(key)
            if not text:
                continue
            with open(os.path.join(out, corpus, "seed%03d" % n), "w", encoding="utf-8") as f:
                f.write(text)
            n += 1
    print(corpus, n)
