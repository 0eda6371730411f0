#!/usr/bin/env python3
"""Writes the seeds of fuzz_char_msgs that play server events on the
characters: frames of (u16 id, u16 length, fields) after the world of the
"world_and_walks" seed (which makes the character agents): every integer
agent event kind, events with a source, float events (damage), map markers,
the explored map at and past its bounds, and titles with their ranks."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from seedframes import frame, pack, text, f32  # noqa: E402


EVENT, EVENT_SOURCE, EVENT_FLOAT, EVENT_FLOAT_SOURCE = 160, 161, 163, 164
EXPLORED_INIT, EXPLORED_MARK = 139, 140
MARKER_SET, MARKER_REMOVE, MARKER_VALUE, MARKER_VALUE_2 = 141, 143, 144, 145
TITLE_RANK, TITLE_VALUE, TITLE = 244, 246, 247


def main(out):
    with open(os.path.join(out, "world_and_walks"), "rb") as f:
        world = f.read()
    seeds = {
        "events_every_kind": b"".join(frame(EVENT, pack("iIi", kind, 1, kind)) for kind in range(-1, 70)),
        "events_fight": frame(EVENT_SOURCE, pack("iIIi", 60, 2, 1, 10)) + frame(EVENT, pack("iIi", 10, 1, 2))
        + frame(EVENT_FLOAT_SOURCE, pack("iIIiI", 16, 1, 2, f32(25.0), 0))
        + frame(EVENT_FLOAT, pack("iIi", 33, 1, f32(0.5))) + frame(EVENT, pack("iIi", 49, 2, 0))
        + frame(EVENT_SOURCE, pack("iIIi", 14, 1, 9, 77)) + frame(EVENT_SOURCE, pack("iIIi", 23, 1, 1, 5))
        + frame(EVENT_FLOAT_SOURCE, pack("iIIiI", 55, 1, 2, f32(float("nan")), 1)),
        "markers": frame(MARKER_SET, pack("iffHBii", 7, 1500.0, 1200.0, 0, 4, 0, 0) + text(""))
        + frame(MARKER_VALUE, pack("iB", 7, 2)) + frame(MARKER_VALUE_2, pack("ii", 7, 3))
        + frame(MARKER_SET, pack("iffHBii", 0x4000, 1.0, 1.0, 0, 1, 0, 0) + text(""))
        + frame(MARKER_SET, pack("iffHBii", 8, float("inf"), 0.0, 0, 1, 0, 0) + text(""))
        + frame(MARKER_REMOVE, pack("i", 7)) + frame(MARKER_REMOVE, pack("i", 7)),
        "explored_bounds": frame(EXPLORED_INIT, pack("iii", 32, 4, 0)) + frame(EXPLORED_MARK, pack("ii", 5, 1))
        + frame(EXPLORED_MARK, pack("ii", 31, 3)) + frame(EXPLORED_MARK, pack("ii", 32, 4))
        + frame(EXPLORED_INIT, pack("III", 0xFFFFFFE0, 0xFFFFFFFF, 0xFFFFFFFF))
        + frame(EXPLORED_INIT, pack("iii", 33, 4, 0)) + frame(EXPLORED_MARK, pack("ii", -1, -1)),
        "titles": frame(TITLE, pack("iiiiiiiii", 3, 0, 7, 0, 0, 0, 0, 0, 0) + text("") + text(""))
        + frame(TITLE_VALUE, pack("ii", 3, 9)) + frame(TITLE_RANK, pack("iii", 3, 1, 2) + text(""))
        + frame(TITLE, pack("iiiiiiiii", 0x400, 0, 1, 0, 0, 0, 0, 0, 0) + text("") + text(""))
        + frame(TITLE_VALUE, pack("ii", 0x7FFFFFFF, 1)) + frame(TITLE_RANK, pack("iii", 0x1000, 0, 0) + text("")),
    }
    for name, body in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(world + body)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                            "fuzz_char_msgs"))
