#!/usr/bin/env python3
# Writes the trade fuzz target's seeds: the trade scenario's server messages
# as frames (u16 id, u16 length, the fields), the high byte of an id the
# request made before it.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from seedframes import numbered_frame, u8, u32, write_seeds  # noqa: E402


def frame(msg_id, fields=b"", request=0):
    return numbered_frame(msg_id, 0, fields, request)


seeds = {
    "asked_and_completed": frame(0, u32(4)) + frame(4, u32(103) + u8(2)) + frame(2, u8(0) + u32(1)) +
    frame(3, u32(1)) + frame(1, u8(0), request=5) + frame(1, u8(0), request=7) + frame(6, request=2) +
    frame(1, u8(3)) + frame(1, u8(0)) + frame(9),
    "opened_and_cancelled": frame(5, u32(4)) + frame(1, u8(0), request=5) + frame(7) + frame(8) +
    frame(1, u8(1), request=6) + frame(1, u8(2), request=1),
}
write_seeds(os.path.join(os.path.dirname(os.path.abspath(__file__)), "fuzz_trade_msgs"), seeds)
