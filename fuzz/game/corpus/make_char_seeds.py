#!/usr/bin/env python3
"""Writes the seeds of fuzz_char_msgs: frames of (u16 id, u16 length, fields).
The agents are created first, as the test server's character scenario has
it, so that the character messages find characters to act on."""
import os
import struct
import sys

INF = float("inf")
TEAM = 0x7465616D
PLAYER_BASE = 0x30000000
MONSTER_BASE = 0x20000000


def frame(ident, body):
    return struct.pack("<HH", ident, len(body)) + body


def pack(fmt, *values):
    return struct.pack("<" + fmt, *values)


def text(s):
    units = s.encode("utf-16-le")
    return pack("H", len(units) // 2) + units


def words(values):
    return pack("H", len(values)) + b"".join(pack("I", v) for v in values)


def create(agent, class_id, x, y, team=TEAM):
    radius = struct.unpack("<I", struct.pack("<f", 20.0))[0]
    return frame(33, pack("IIBBffHffBffIIIIIIIffffHIffH", agent, class_id, 1, 1, x, y, 0, 1.0, 0.0, 1, 300.0, 1.0,
                          radius, team, 0, 0, 0, 0, 0, 0.0, 0.0, INF, INF, 0, 0, INF, INF, 0))


def tick(ms):
    return frame(31, pack("I", ms))


def move(agent, x, y):
    return frame(42, pack("IffHH", agent, x, y, 0, 0))


def world():
    return (frame(32, pack("I", 0)) + frame(243, pack("I", TEAM))
            + frame(89, pack("IIIBII", 1, 1, 0x00400000, 20, 0, 2) + text("Ilse"))
            + frame(88, pack("I", 2) + text("Bo"))
            + frame(86, pack("IIIIIIBB", 5, 100, 0, 0x64000000, 0, 0x20, 3, 12) + text("#m5"))
            + frame(87, pack("I", 5) + words([11, 12, 13]))
            + frame(171, pack("III", 1, TEAM, PLAYER_BASE + 1))
            + frame(171, pack("III", 2, TEAM, MONSTER_BASE + 5))
            + create(1, PLAYER_BASE + 1, 4000, 4000) + create(2, MONSTER_BASE + 5, 4300, 4000)
            + create(3, MONSTER_BASE + 9, 3700, 4000, 0x616E696D))


SEEDS = {
    "world_and_walks": world() + tick(16) * 10 + move(2, 4500, 4200) + tick(100) * 20
                       + frame(156, pack("I", 2) + text("Named")) + frame(175, pack("II", 2, 5))
                       + frame(241, pack("II", 1, 0x10)) + tick(300) + frame(241, pack("II", 1, 0)) + tick(300)
                       + frame(160, pack("III", 8, 1, 1)) + tick(100) + frame(160, pack("III", 8, 1, 0))
                       + frame(161, pack("IIII", 4, 1, 2, 0)) + frame(163, pack("IIf", 5, 1, 0.5))
                       + frame(148, pack("II", 2, 7)) + frame(113, pack("I", 2)) + frame(178, pack("HH", 2, 1))
                       + frame(177, pack("HB", 1, 3)) + frame(62, pack("I", 2)) + frame(34, pack("I", 2))
                       + frame(90, pack("I", 1)) + tick(16),
    "out_of_order": create(1, PLAYER_BASE + 1, 4000, 4000) + create(2, MONSTER_BASE + 5, 4300, 4000)
                    + frame(175, pack("II", 2, 77)) + frame(243, pack("I", 1)) + frame(35, pack("II", 1, 1))
                    + frame(35, pack("II", 1, 2)) + tick(500) + frame(34, pack("I", 1)) + tick(16),
    "every_id": world() + b"".join(frame(i, bytes(12)) for i in range(49, 255)) + tick(300),
    "limits": world() + frame(87, pack("I", 5) + words(list(range(9))))
              + frame(146, pack("HI", 1, 2) + words(list(range(17))))
              + frame(158, pack("III", 1, 0x7FC00000, 0)) + frame(163, pack("III", 5, 1, 0x7F800000))
              + frame(89, pack("IIIBII", 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0) + text("x"))
              + frame(171, pack("III", 0xFFFFFFF0, 0, 0)) + tick(16),
}

out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)) + "/fuzz_char_msgs"
os.makedirs(out, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
