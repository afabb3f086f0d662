"""Binary property lists that no well-behaved writer makes, put together
object by object: deep nesting, objects named many times, cycles, NUL in
strings. References and offsets are 4 bytes wide."""

import struct


def marker(kind, count):
    if count < 15:
        return bytes([kind << 4 | count])
    return bytes([kind << 4 | 0xF, 0x12]) + struct.pack(">I", count)


def array(references):
    return marker(0xA, len(references)) + b"".join(struct.pack(">I", r) for r in references)


def dictionary(keys, values):
    return marker(0xD, len(keys)) + b"".join(struct.pack(">I", r) for r in [*keys, *values])


def string(text):
    if isinstance(text, bytes):
        return marker(0x5, len(text)) + text
    units = text.encode("utf-16-be")
    return marker(0x6, len(units) // 2) + units


def build(objects, top=0, offsets=None):
    """`objects` holds each object's bytes, or an int: the index of an earlier
    entry whose offset this entry shares."""
    out = bytearray(b"bplist00")
    table = []
    for entry in objects:
        if isinstance(entry, int):
            table.append(table[entry])
        else:
            table.append(len(out))
            out += entry
    for index, offset in (offsets or {}).items():
        table[index] = offset
    position = len(out)
    out += b"".join(struct.pack(">I", o) for o in table)
    out += bytes(6) + bytes([4, 4]) + struct.pack(">QQQ", len(objects), top, position)
    return bytes(out)


def nested_arrays(levels):
    return build([array([i + 1]) for i in range(levels - 1)] + [array([])])


def doubling_arrays(levels):
    return build([array([i + 1, i + 1]) for i in range(levels - 1)] + [array([])])


def repeated_dictionary(copies, entries):
    """An array naming `copies` table entries that all hold one dictionary."""
    objects = [array(list(range(1, copies + 1))), dictionary([copies + 1] * entries, [copies + 2] * entries)]
    objects += [1] * (copies - 1) + [string(b"k"), string(b"v")]
    return build(objects)


def self_containing_array():
    return build([array([0])])


def info_dictionary(entries):
    """A top dictionary from (key, object bytes) pairs, keys as ASCII strings."""
    keys = [string(k.encode()) for k, _ in entries]
    values = [v for _, v in entries]
    n = len(entries)
    return build([dictionary(list(range(1, n + 1)), list(range(n + 1, 2 * n + 1))), *keys, *values])


def many_strings(count):
    """{"unused": ["s0", "s1", ...]}"""
    objects = [dictionary([1], [2]), string(b"unused"), array(list(range(3, count + 3)))]
    objects += [string(f"s{i}".encode()) for i in range(count)]
    return build(objects)
