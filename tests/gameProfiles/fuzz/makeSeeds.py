#!/usr/bin/env python3
# Writes the seed profile files of the profile fuzz target in the layout the
# game writes (little-endian): version, wide-string name (count with the
# terminator, then 2-byte characters), last slot, ten slots (sandbox byte,
# name with its 0 byte), four unlock bytes. Also the seed progress files of
# the progress fuzz target, as the save manager writes them with the badge
# database's section (count, key and value pairs, the marker of its end),
# the tutorial byte and the closing marker.
#   python3 tests/gameProfiles/fuzz/makeSeeds.py
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "profile_corpus")


def profile(name, last_slot, slots, unlocks):
    out = struct.pack("<i", 0)
    wide = name + "\0"
    out += struct.pack("<i", len(wide)) + wide.encode("utf-16-le")
    out += struct.pack("<i", last_slot)
    for sandbox, slot_name in slots:
        out += bytes([sandbox]) + slot_name.encode() + b"\0"
    return out + bytes(unlocks)


seeds = {
    "alice.pro": profile("Alice", 0, [(0, "")] * 10, [0, 0, 0, 0]),
    "bob.pro": profile("Bob \u00e9", 3, [(i % 2, "slot%d" % i) for i in range(10)], [1, 0, 1, 1]),
}
os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


def progress(badges, tutorial):
    out = struct.pack("<i", len(badges))
    for key, value in badges:
        out += struct.pack("<ii", key, value)
    out += struct.pack("<i", len(out))
    out += bytes([tutorial])
    return out + struct.pack("<i", len(out))


progress_dir = os.path.join(os.path.dirname(here), "progress_corpus")
os.makedirs(progress_dir, exist_ok=True)
for name, data in {"badges.dat": progress([(1, 5), (2, 9)], 0), "fresh.dat": progress([], 1)}.items():
    with open(os.path.join(progress_dir, name), "wb") as f:
        f.write(data)
