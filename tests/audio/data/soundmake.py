#!/usr/bin/env python3
# Writes the test sounds of the audio tests (see make_sounds.sh).
#   soundmake.py tone FILE RATE CHANNELS SECONDS FREQ AMPLITUDE [BITS]
#     a sine tone, 16-bit unless BITS is 8, the same on every channel
import math
import struct
import sys
import wave


def tone(path, rate, channels, seconds, freq, amplitude, bits=16):
    frames = int(rate * seconds)
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(bits // 8)
        w.setframerate(rate)
        out = bytearray()
        for i in range(frames):
            v = amplitude * math.sin(2 * math.pi * freq * i / rate)
            for _ in range(channels):
                if bits == 8:
                    out += struct.pack("<B", int(round(128 + 127 * v)))
                else:
                    out += struct.pack("<h", int(round(32767 * v)))
        w.writeframes(bytes(out))


if __name__ == "__main__":
    if sys.argv[1] == "tone":
        args = sys.argv[2:]
        tone(args[0], int(args[1]), int(args[2]), float(args[3]), float(args[4]), float(args[5]),
             int(args[6]) if len(args) > 6 else 16)
