#!/usr/bin/python3
"""Writes the seed corpus: tag texts and binary and XML property lists of each kind."""
import datetime
import os
import plistlib

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)
seeds = {
    "tags-plain": b"Red,Work,Live Take",
    "tags-escaped": b"a\\,b,back\\\\slash,end\\",
    "tags-stray": b",,Red,,\xc3\x9c,",
}
values = {
    "integer": -5, "big-integer": 1 << 40, "real": 2.75, "boolean": True, "string": "Gr\u00fc\u00dfe \U0001f3b5",
    "date": datetime.datetime(2020, 5, 17, 12, 0), "data": b"\x00\x01raw", "array": ["b", "a", 3, [True]],
    "dictionary": {"k": 1, "nested": {"list": []}},
}
for name, value in values.items():
    seeds["bplist-" + name] = plistlib.dumps(value, fmt=plistlib.FMT_BINARY)
seeds["xml-array"] = plistlib.dumps(values["array"], fmt=plistlib.FMT_XML)
# NULs in keys and strings once aborted the process inside libplist.
seeds["bplist-key-with-nul"] = plistlib.dumps({"a\x00b": 1}, fmt=plistlib.FMT_BINARY)
seeds["bplist-string-with-nul"] = plistlib.dumps({"k": "x\x00y"}, fmt=plistlib.FMT_BINARY)
# corpus/regression-* are inputs the fuzzer found; this script leaves them alone.
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
