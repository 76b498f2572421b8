# Writes the seed inputs of fuzz_querypacket into query_corpus/:
#   python3 tests/sim/fuzz/makeQuerySeeds.py
# Each input is a run of (U8 sender, U8 length, bytes) datagrams.
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "query_corpus")
os.makedirs(here, exist_ok=True)


def packet(sender, body):
    return bytes([sender, len(body)]) + body


def header(kind, flags=0, key=0):
    return struct.pack("<BBI", kind, flags, key)


def short(text):
    return bytes([len(text)]) + text


seeds = {
    "requests": packet(1, header(14)) + packet(1, header(18, 2)) + packet(0, header(10)) + packet(2, header(14, 1)),
    "gameTypes": packet(0, header(4) + b"\x02" + short(b"Town") + short(b"War") + b"\x01" + short(b"Build")),
    "list": packet(0, header(8, 0, 0x00010000) + struct.pack("<BBH", 0, 2, 1) + bytes([10, 0, 0, 2]) +
                   struct.pack("<H", 28000)),
    "answers": packet(1, header(16) + b"\x04VER1" + struct.pack("<III", 12, 12, 1500) + short(b"name")) +
               packet(1, header(20) + short(b"Town") + short(b"Build") + short(b"m.mis") + bytes([1, 2, 8, 0]) +
                      struct.pack("<H", 2000) + short(b"info") + struct.pack("<H", 5) + b"state"),
}
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as out:
        out.write(data)
