#!/usr/bin/env python3
"""Writes the seeds of fuzz_char_msgs: frames of (u16 id, u16 length, fields).
The agents are created first, as the test server's character scenario has
it, so that the character messages find characters to act on."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from seedframes import frame, pack, text, words  # noqa: E402

INF = float("inf")
TEAM = 0x7465616D
PLAYER_BASE = 0x30000000
MONSTER_BASE = 0x20000000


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

def numbers():
    """Attributes, skill bars, buffs, heroes, pets, professions, morale, the
    observer and the score history, with attribute numbers and slots at and
    past their bounds."""
    nan = 0x7FC00000
    return (world()
            + frame(184, pack("IBBB", 1, 1, 3, 7)) + frame(183, pack("II", 1, 0x1E)) + frame(183, pack("II", 9, 1))
            + frame(56, pack("IBB", 1, 5, 30)) + frame(56, pack("IBB", 1, 9, 9)) + frame(56, pack("IBB", 0, 1, 1))
            + frame(60, pack("IBBB", 1, 17, 4, 5)) + frame(60, pack("IBBB", 1, 50, 3, 3))
            + frame(60, pack("IBBB", 1, 51, 3, 3)) + frame(60, pack("IBBB", 1, 255, 200, 200))
            + frame(59, pack("I", 1) + words([17, 18, 19, 2, 2, 2, 3, 3, 3]))
            + frame(59, pack("I", 1) + words([50, 51, 52, 1, 1, 1, 1, 1, 1]))
            + frame(59, pack("I", 1) + words([1, 2, 3, 4])) + frame(59, pack("I", 1) + words(list(range(48))))
            + frame(57, pack("IB", 1, 9)) + frame(58, pack("IB", 1, 40)) + frame(55, pack("II", 1, 0))
            + frame(55, pack("II", 1, 7)) + frame(57, pack("IB", 2, 1))
            + frame(219, pack("I", 1) + words([10, 11, 10]) + words([0, 0, 1]) + pack("B", 1))
            + frame(219, pack("I", 1) + words(list(range(8))) + words([0] * 8) + pack("B", 0))
            + frame(219, pack("I", 1) + words([10, 11, 10]) + words([0, 0, 1]) + pack("B", 0))
            + frame(219, pack("I", 4) + words([12]) + words([0, 1]) + pack("B", 1))
            + frame(219, pack("I", 4) + words([12]) + words([0]) + pack("B", 1))
            + frame(218, pack("IBHI", 1, 7, 12, 0)) + frame(218, pack("IBHI", 1, 8, 12, 0))
            + frame(218, pack("IBHI", 1, 255, 12, 0))
            + frame(100, pack("IBB", 1, 7, 1)) + frame(100, pack("IBB", 1, 8, 1)) + frame(101, pack("IB", 1, 0xFF))
            + frame(104, pack("IHI", 1, 10, 0)) + frame(104, pack("IHI", 1, 10, 1)) + frame(104, pack("IHI", 1, 99, 0))
            + frame(105, pack("I", 1))
            + frame(208, pack("II", 1, 50)) + frame(208, pack("II", 1, 0xFFFFFFFF)) + frame(209, pack("I", 1))
            + frame(210, pack("IHII", 1, 11, 0, 75)) + frame(210, pack("IHII", 1, 0, 0, 75))
            + frame(211, pack("IHI", 1, 11, 0)) + frame(211, pack("IHI", 1, 0, 0))
            + frame(230, pack("IHII", 1, 10, 0, 8)) + frame(230, pack("IHII", 1, 10, 1, 0xFFFFFFFF))
            + frame(233, pack("IHIII", 1, 11, 0, 3, nan)) + frame(233, pack("IHIII", 1, 11, 0, 3, 0x7F800000))
            + frame(233, pack("IHIIf", 1, 11, 0, 3, 2.5)) + frame(231, pack("IHI", 1, 10, 0))
            + frame(232, pack("IHI", 1, 10, 1))
            + frame(229, pack("IHI", 4, 12, 0)) + frame(229, pack("IHI", 4, 12, 0)) + frame(227, pack("IHI", 4, 12, 0))
            + frame(228, pack("IHI", 4, 12, 0)) + frame(227, pack("IHI", 4, 12, 0))
            + frame(220, words([0xFFFFFFFF] * 128)) + frame(212, words(list(range(128))))
            + frame(221, pack("HI", 10, 3)) + frame(221, pack("HI", 0xFFFF, 2)) + frame(221, pack("HI", 10, 0))
            + frame(222, pack("HI", 11, 5)) + frame(222, pack("HI", 11, 0))
            + frame(215, pack("HHI", 12, 10, 0)) + frame(215, pack("HHI", 10, 10, 0))
            + frame(215, pack("HHI", 13, 10, 0xFFFFFFFF)) + frame(223, pack("H", 10)) + frame(223, pack("H", 0xFFFF))
            + frame(224, pack("II", 1, 77))
            + frame(63, pack("IIHII", 2, 1, 22, 0, 902)) + frame(63, pack("IIHII", 2, 1, 22, 0, 902))
            + frame(65, pack("IIHII", 1, 2, 20, 7, 900)) + frame(66, pack("IHIII", 1, 21, 3, 901, 0x41480000))
            + frame(66, pack("IHIII", 1, 21, 3, 903, nan)) + frame(67, pack("IIII", 1, 4, 901, 0x41200000))
            + frame(67, pack("IIII", 1, 4, 900, 0x41200000)) + frame(67, pack("IIII", 7, 4, 1, 0))
            + frame(64, pack("II", 1, 902)) + frame(64, pack("II", 1, 999)) + frame(68, pack("II", 1, 900))
            + frame(68, pack("II", 1, 900)) + frame(65, pack("IIHII", 0, 2, 20, 7, 900))
            + frame(115, pack("HBBBIIBB", 5, 10, 1, 2, 3, 4, 5, 0)) + frame(115, pack("HBBBIIBB", 5, 10, 1, 2, 3, 4, 5, 0))
            + frame(115, pack("HBBBIIBB", 0, 1, 0, 0, 0, 0, 0, 0)) + frame(115, pack("HBBBIIBB", 38, 1, 0, 0, 0, 0, 0, 0))
            + frame(116, pack("HBBBIIBB" + "I" * 11, 6, 3, 0, 0, 0, 0, 0, 1, 0x00400000, *range(10)) + text("Mercenary" * 3))
            + frame(118, pack("H", 5)) + frame(119, pack("H", 5)) + frame(118, pack("H", 30)) + frame(121, pack("HI", 5, 9))
            + frame(114, pack("HIII", 5, 4, 40, 1)) + frame(114, pack("HIII", 5, 4, 40, 1)) + frame(114, pack("HIII", 9, 8, 0, 0))
            + frame(98, pack("II", 4, 2)) + frame(99, pack("II", 4, 2)) + frame(102, pack("IffH", 4, 100.0, 200.0, 0))
            + frame(102, pack("IIIH", 4, nan, nan, 0)) + frame(102, pack("IffH", 9, 1.0, 1.0, 0))
            + frame(179, pack("II", 6, 1) + text("Pet") + pack("III", 1, 2, 0))
            + frame(179, pack("II", 6, 1) + text("Pet") + pack("III", 1, 2, 0)) + frame(181, pack("I", 6) + text("Rex"))
            + frame(98, pack("II", 6, 1)) + frame(99, pack("II", 6, 1)) + frame(181, pack("I", 8) + text("X"))
            + frame(157, pack("II", 1, 0xFFFFFFF6)) + frame(173, pack("IB", 1, 1)) + tick(5000) + tick(5000)
            + frame(174, pack("IB", 3, 0)) + tick(5000)
            + frame(192, words(list(range(12)))) + frame(194, pack("II", 2, 5)) + frame(192, words(list(range(6))))
            + frame(195, pack("II", 2, 5)) + frame(192, words(list(range(6)))) + frame(195, pack("II", 9, 5))
            + frame(192, words([1] * 64)) + frame(194, pack("II", 0xFFFFFFFF, 0xFFFFFFFF))
            + frame(117, pack("I", 4)) + frame(117, pack("I", 4)) + frame(180, pack("I", 6)) + frame(180, pack("I", 6))
            + frame(249, pack("I", 1)) + tick(16))


SEEDS["numbers"] = numbers()

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)) + "/fuzz_char_msgs"
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
