#!/usr/bin/env python3
# Writes the seeds of the download fuzz target (downloadFuzz.cpp) into
# download_corpus: one file per exchange, in the target's record framing.
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "download_corpus")
os.makedirs(here, exist_ok=True)


def name(text):
    data = text.encode()
    return bytes([0, len(data)]) + data


def message(kind, sequence):
    return bytes([2, kind]) + struct.pack("<I", sequence)


def chunk(data):
    return bytes([3, len(data)]) + data


REQUEST, PUMP, CUT = bytes([1]), bytes([4]), bytes([6])


class Bits:
    """Least significant bit first, as the engine's bit streams."""

    def __init__(self):
        self.bits = []

    def int(self, value, count):
        self.bits += [(value >> i) & 1 for i in range(count)]

    def string(self, text):
        data = text.encode()
        self.int(0, 1)  # not compressed
        self.int(len(data), 8)
        for byte in data:
            self.int(byte, 8)

    def bytes(self):
        out = bytearray((len(self.bits) + 7) // 8)
        for i, bit in enumerate(self.bits):
            out[i >> 3] |= bit << (i & 7)
        return bytes(out)


def raw_request(names, count=None):
    bits = Bits()
    bits.int(len(names) if count is None else count, 5)
    for text in names:
        bits.string(text)
    data = bits.bytes()
    return bytes([5, len(data)]) + data


seeds = {
    # Names the server has not: each is answered with an empty chunk.
    "askForMissing": name("data/a.txt") + name("data/sub/b.bin") + REQUEST + PUMP + PUMP,
    # A file of 130 bytes as 63, 63 and 4, saved; then the next request.
    "hostileFile": name("data/new.bin") + message(5, 130) + chunk(b"x" * 63) + chunk(b"y" * 63)
    + chunk(b"zzzz") + PUMP + PUMP,
    # A chunk past the announced size.
    "pastTheSize": name("data/new.bin") + message(5, 10) + chunk(b"q" * 20) + PUMP,
    # A size with no download going, a zero size, a huge size.
    "sizes": message(5, 0) + PUMP + name("data/e.bin") + message(5, 0) + PUMP + message(5, 0xFFFFFFFF) + PUMP,
    # Names that climb, are absolute or name scripts.
    "badNames": name("data/../../escape.txt") + name("/tmp/abs.txt") + name("data/run.cs") + name("data/x.gui.dso")
    + message(5, 3) + chunk(b"abc") + message(5, 3) + chunk(b"abc") + message(5, 3) + chunk(b"abc")
    + message(5, 3) + chunk(b"abc") + PUMP,
    # The server end reads a request for its own file and one of its scripts
    # and sends it to a client that wants another name.
    "servedFile": name("data/got.bin") + raw_request(["data/served.bin", "data/sub/script.cs"]) + PUMP + PUMP + PUMP
    + PUMP,
    # A request whose count passes 31.
    "countPastLimit": raw_request(["data/served.bin"], count=31) + raw_request([], count=31) + PUMP,
    # "Request the next files" with nothing missing, then with names.
    "nextRequest": message(4, 0) + PUMP + name("data/n.bin") + message(4, 0) + PUMP + PUMP,
    # The chunk callback deletes the connection.
    "cutInCallback": CUT + name("data/cut.bin") + message(5, 130) + chunk(b"c" * 63) + chunk(b"d" * 63) + PUMP,
}
for key, data in seeds.items():
    with open(os.path.join(here, key), "wb") as out:
        out.write(data)
