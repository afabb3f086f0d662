#!/usr/bin/python3
"""Writes the seed inputs of property_list_fuzzer into seeds/: an Info.plist
in both formats, values of every kind, and small hostile documents (deep,
doubling, shared, looping, NUL in keys and strings)."""
import datetime
import os
import plistlib
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "launcher"))
import hostile_plists as hp  # noqa: E402

info = {
    "CFBundleIdentifier": "org.example.app", "JVMMainClassName": "app.Main", "JVMRunPrivileged": False,
    "JVMOptions": ["-Xmx256m", "-Dapp.root=$APP_ROOT"], "JVMDefaultOptions": {"heap": "-Xmx1g"},
    "JVMArguments": ["Gr\u00fc\u00dfe \U0001f3b5"], "Count": -5, "Big": 1 << 40, "Ratio": 2.75,
    "When": datetime.datetime(2020, 5, 17, 12, 0), "Blob": b"\x00\x01raw",
}
seeds = {
    "info-xml": plistlib.dumps(info, fmt=plistlib.FMT_XML),
    "info-binary": plistlib.dumps(info, fmt=plistlib.FMT_BINARY),
    "strings-binary": plistlib.dumps({"JRELoadError": "No Java", "MainClassNameRequired": "\u00e9"},
                                     fmt=plistlib.FMT_BINARY),
    "xml-nul-reference": b"<plist><dict><key>k</key><string>a&#0;b</string></dict></plist>",
    "xml-deep": b"<plist>" + b"<array>" * 300 + b"</array>" * 300 + b"</plist>",
    "binary-nested-300": hp.nested_arrays(300),
    "binary-doubling-24": hp.doubling_arrays(24),
    "binary-shared-dictionary": hp.repeated_dictionary(64, 64),
    "binary-self-containing": hp.self_containing_array(),
    "binary-nul-key": hp.info_dictionary([("a\0b", hp.string(b"v"))]),
    "binary-nul-string": hp.info_dictionary([("k", hp.string(b"-Dp=a\0b"))]),
    "binary-utf16-string": hp.info_dictionary([("k", hp.string("\u00e9\U0001f600"))]),
}
os.makedirs(os.path.join(here, "seeds"), exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, "seeds", name), "wb") as f:
        f.write(data)
