#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the codec fixtures.

usage: make_corpus.py <out dir>   (makes <out>/markdown, <out>/md_note, <out>/html, <out>/enml, <out>/enex
                                    and <out>/stored_note)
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

# Note bodies reaching each part of the ENML conversion: blocks, inline styles, lists and to-dos,
# tables with spans and widths, media by hash (the fuzz target knows the hash of "a") and as data
# address, encrypted text, tasks, callouts, code and toggles.
enml_bodies = [
    '<en-note></en-note>',
    '<en-note><div>a</div><div><br/></div><div>b</div></en-note>',
    '<en-note>x<br/>y<br/></en-note>',
    '<en-note><h1>T</h1><h2>t</h2><p><b>b</b><i>i</i><u>u</u><s>s</s><code>c</code>'
    '<a href="https://example.org/a?b=1">l</a><a href="javascript:x">j</a></p></en-note>',
    '<en-note><div style="color:#abc;font-weight:700;background-color:rgb(1,2,3)">a'
    '<span style="text-decoration:underline;font-style:italic">b</span></div></en-note>',
    '<en-note><ul><li>x<ul><li>y</li></ul></li></ul><ol start="3"><li>a</li><li>b</li></ol></en-note>',
    '<en-note><ul style="--en-todo:true"><li style="--en-checked:true">x</li><li>y</li></ul>'
    '<div><en-todo checked="true"/>t</div><en-todo/>u</en-note>',
    '<en-note><table><colgroup><col style="width:300px"/><col style="width:300px"/></colgroup>'
    '<tr><td colspan="2" rowspan="3" style="background-color:rgba(1,2,3,0.5)">c</td></tr>'
    '<tr><td><table><tr><td>n</td></tr></table></td></tr><tr><th>h</th><td>d</td></tr></table></en-note>',
    '<en-note><en-media hash="0cc175b9c0f1b6a831c399e269772661" type="image/png" style="width:20pt"/>'
    '<en-media hash="ffff" type="application/pdf"/><img src="data:image/png;base64,YQ=="/></en-note>',
    '<en-note><en-crypt hint="h" cipher="AES" length="128">zz</en-crypt></en-note>',
    '<en-note><div style="--en-task-group:true;--en-id:ab"></div></en-note>',
    '<en-note><div style="--en-callout:true;--en-color:red">k</div><blockquote>z<div>q</div></blockquote></en-note>',
    '<en-note><div style="--en-codeblock:true"><div>q</div><div>  r &lt;s&gt;</div></div><pre>p\nq</pre></en-note>',
    '<en-note><div style="--en-toggle:true"><div>head</div><div>body</div></div><hr/></en-note>',
    '<en-note><div>$$x^2$$</div><div>&amp; &nbsp; &#x263A; &unknown;</div></en-note>',
]
os.makedirs(os.path.join(out, "enml"), exist_ok=True)
for n, body in enumerate(enml_bodies):
    with open(os.path.join(out, "enml", "seed%03d" % n), "w", encoding="utf-8") as f:
        f.write(body)
print("enml", len(enml_bodies))

# Exports: each body as a note, and one note with everything around the body (times, tags,
# resources with attributes, tasks, a nested notebook, the DTD line).
head = '<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE en-export SYSTEM "export.dtd">\n'
full_note = (
    '<note><title>T &amp; t</title><content><![CDATA[' + enml_bodies[7] + ']]></content>'
    '<created>20240131T235959Z</created><updated>20240201T080000</updated>'
    '<tag> #Work </tag><tag>work</tag><tag>##work</tag><tag>#</tag><tag>Home</tag>'
    '<resource><data encoding="base64">YQ==</data><mime>image/png</mime><width>20</width>'
    '<resource-attributes><file-name>a.png</file-name></resource-attributes></resource>'
    '<task><title>first</title><taskStatus>completed</taskStatus><taskGroupNoteLevelID>ab</taskGroupNoteLevelID>'
    '</task><task><title>second</title><taskStatus>open</taskStatus><taskGroupNoteLevelID>ab</taskGroupNoteLevelID>'
    '<dueDate>20240301T101500Z</dueDate></task></note>')
exports = [head + '<en-export>' + full_note + '</en-export>\n',
           head + '<en-export><notebook>' + full_note + '<note><title>Empty</title></note></notebook></en-export>\n',
           head + '<en-export><note><title>Bad</title><content>not enml</content></note></en-export>\n']
for body in enml_bodies:
    exports.append(head + '<en-export><note><title>N</title><content><![CDATA[' + body +
                   ']]></content></note></en-export>\n')
os.makedirs(os.path.join(out, "enex"), exist_ok=True)
for n, text in enumerate(exports):
    with open(os.path.join(out, "enex", "seed%03d" % n), "w", encoding="utf-8") as f:
        f.write(text)
print("enex", len(exports))

# Stored notes: the note fixtures, each block kind of the app, and notes that claim sizes, levels
# and depths no note has (each once took the app down or held it for minutes).
def page(*blocks):
    return {"document": {"type": "page", "children": list(blocks)}}

def para(text):
    return {"type": "paragraph", "data": {"delta": [{"insert": text}]}}

def nested_blocks(depth):
    text = '{"document":{"type":"page","children":['
    text += '{"type":"bulleted_list","data":{"delta":[{"insert":"x"}]},"children":[' * depth
    text += '{"type":"paragraph","data":{"delta":[]}}' + ']}' * depth
    return text + ']}}'

def nested_value(depth):
    return '{"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[],"x":' + \
        '[' * depth + ']' * depth + '}}]}}'

def legacy_tables(depth):
    text = '{"document":{"type":"page","children":['
    text += ('{"type":"table","data":{"rowsLen":1,"colsLen":1},"children":[{"type":"table/cell",'
             '"data":{"rowPosition":0,"colPosition":0},"children":[') * depth
    text += '{"type":"paragraph","data":{"delta":[{"insert":"c"}]}}' + ']}]}' * depth
    return text + ']}}'

unbroken = "".join("abcdefghijklmnopqrstuvwxyz0123456789"[i % 36] for i in range(1 << 20))
stored = [json.load(open(os.path.join(here, "..", "support", "fixtures", "notes", name), encoding="utf-8"))
          for name in sorted(os.listdir(os.path.join(here, "..", "support", "fixtures", "notes")))]
stored += [
    page(para("a"), {"type": "heading", "data": {"level": 2, "delta": [{"insert": "h"}]}},
         {"type": "quote", "data": {"delta": [{"insert": "q"}]}},
         {"type": "callout", "data": {"delta": [{"insert": "c"}], "icon": "💡"}},
         {"type": "code", "data": {"delta": [{"insert": "int main() {}\n"}], "language": "cpp"}},
         {"type": "math", "data": {"formula": "\\frac{a}{b}"}},
         {"type": "divider"}, {"type": "toggle_list", "data": {"delta": [{"insert": "t"}]}, "children": [para("in")]},
         {"type": "spreadsheet", "data": {"rows": 3, "cols": 2, "cells": {"A1": {"raw": "1"}, "B1": {"raw": "=A1*2"}}}},
         {"type": "attachment", "data": {"storage_path": "u/a.pdf", "file_name": "a.pdf", "mime": "application/pdf",
                                         "size_bytes": 1234}}),
    page({"type": "table", "data": {"rowsLen": 5000, "colsLen": 500}}),
    page({"type": "table", "data": {"rowsLen": 1000000000, "colsLen": 0}}),
    page({"type": "spreadsheet", "data": {"rows": 2147483647, "cols": 2147483647,
                                          "cells": {"A1": {"raw": "1", "fmt": {"size": 1e300}}}}}),
    page({"type": "heading", "data": {"level": 1e300, "delta": [{"insert": "h"}]}}),
    page({"type": "heading", "data": {"level": -9223372036854775808, "delta": [{"insert": "h"}]}},
         {"type": "heading", "data": {"level": 9223372036854775807, "delta": [{"insert": "h"}]}}),
    page({"type": "attachment", "data": {"storage_path": "u/a.bin", "file_name": "a.bin", "size_bytes": 1e300}}),
    page({"type": "code", "data": {"delta": [{"insert": unbroken}]}}),
]
texts = [json.dumps(note, ensure_ascii=False, separators=(",", ":")) for note in stored]
texts += [legacy_tables(125), legacy_tables(250), nested_blocks(255), nested_blocks(20000), nested_value(100000)]
os.makedirs(os.path.join(out, "stored_note"), exist_ok=True)
for n, text in enumerate(texts):
    with open(os.path.join(out, "stored_note", "seed%03d" % n), "w", encoding="utf-8") as f:
        f.write(text)
print("stored_note", len(texts))
