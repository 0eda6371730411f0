#!/usr/bin/env python3
"""Writes the seeds of fuzz_item_msgs: frames of (u16 id, u16 length, fields),
acting on the fuzzer's seeded inventory 1 (bags 10, 11, 20 and 30, items 1 to
6) as the test server's item scenario does."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from seedframes import frame, pack, text  # noqa: E402


def full(item, ident=357, file_id=7000, kind=2, quantity=1, code=()):
    return frame(ident, pack("IIBBHHBII", item, file_id, kind, 0, 0, 0, 0, 0, 10) + pack("II", 900, quantity)
                 + text("\u0100\u0101") + pack("B", len(code)) + b"".join(pack("I", c) for c in code))


def general(item, ident=354, file_id=7000):
    return frame(ident, pack("IIBBHHBII", item, file_id, 2, 0, 0, 0, 0, 0, 10))


def add(item, bag, slot, ident=321):
    return frame(ident, pack("HIHB", 1, item, bag, slot))


SEEDS = {
    "fill_move_delete": full(20) + full(21, quantity=5) + add(20, 10, 0) + add(21, 10, 4)
                        + add(20, 11, 0, 334) + frame(316, pack("II", 21, 3)) + frame(353, pack("II", 0, 21))
                        + general(3, 355) + full(4, 358) + frame(336, pack("HI", 1, 5)),
    "bags_and_sets": frame(322, pack("HBBHBI", 1, 1, 2, 12, 4, 0)) + frame(332, pack("HHB", 1, 10, 2))
                     + frame(335, pack("HBB", 1, 0, 3)) + frame(326, pack("HH", 1, 11))
                     + frame(330, pack("HBII", 1, 1, 1, 3)) + frame(331, pack("HB", 1, 1))
                     + frame(340, pack("HI", 1, 4)) + frame(341, pack("HII", 1, 3, 4))
                     + frame(329, pack("HBHBI", 1, 4, 13, 3, 5)) + frame(343, pack("HIHB", 1, 5, 10, 1))
                     + frame(337, pack("HH", 1, 20)) + frame(325, pack("H", 1)),
    "timers_books_files": frame(312, pack("IHf", 1, 44, 0.25)) + frame(312, pack("IHf", 2, 45, 0.0))
                          + frame(349, pack("IH", 1, 9)) + frame(315, pack("IB", 3, 2) + text("a") + text("")
                          + text("bc") + text("defg")) + frame(318, pack("II", 3, 99))
                          + frame(352, pack("HB", 1, 1) + pack("BHBHHHH", 1, 2, 3, 4, 5, 6, 7))
                          + frame(345, pack("II", 4, 50)) + frame(346, pack("I", 4)),
    "every_id": b"".join(frame(i, b"") for i in range(312, 370)),
}


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "fuzz_item_msgs"))
