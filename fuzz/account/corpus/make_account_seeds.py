#!/usr/bin/env python3
# Writes the account fuzz target's seeds: features, a promotion's countdown
# and end, heroes and skills, PvP unlocks set, staged out of order and
# committed, as frames (u16 id, u16 length, the fields); the id's low four
# bits are the message less 16 (15 leaves the game), its high byte the call
# made before it.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from seedframes import numbered_frame, text, u8, u16, u32, words, write_seeds  # noqa: E402


def msg(msg_id, fields=b"", call=0):
    return numbered_frame(msg_id, 16, fields, call)


seeds = {
    "features_and_promotion": msg(16, u16(4) + u16(3) + u16(1)) + msg(16, u16(131) + u16(1) + u16(9), call=1) +
    msg(21, u8(2) + u32(700) + u32(5000)) + msg(21, u8(3) + u32(100) + u32(100)) + msg(22, u8(2) + u32(20)) +
    msg(20, u8(2), call=2) + msg(23, text("Servers restart soon")),
    "heroes_and_skills": msg(24, u8(5) + u8(1) + u32(2) + u32(3) + u8(0)) + msg(17, u8(5)) +
    msg(25, words([1, 2, 0xFFFFFFFF])) + msg(29, u16(4095) + u8(0)) + msg(19, u16(4095)) +
    msg(30, words(list(range(128)))),
    "pvp_unlocks": msg(26, u16(10) + u8(0) + words([1, 2, 3])) + msg(26, u16(10) + u8(1) + words([4])) +
    msg(27, u16(300) + words([1])) + msg(27, u16(7) + words([2, 2])) + msg(28, call=3) + msg(18, u16(7)) +
    msg(31) + msg(28),
}
write_seeds(os.path.join(os.path.dirname(os.path.abspath(__file__)), "fuzz_account_msgs"), seeds)
