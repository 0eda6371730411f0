#!/usr/bin/env python3
"""Writes the seeds of fuzz_char_msgs that reach every server row: after the
world of make_char_seeds.py, one well-formed frame of each row the character
client receives, built from its fields in src/game/char/char.msg, in id
order. Two seeds: one whose agent fields name the player's character (1)
and one naming the monster (2); small numbers elsewhere, points inside the
world, one-unit strings, one-entry lists. A row that gains or loses a field
in the description gets its seed written again by running this."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
from seedframes import frame, pack, text  # noqa: E402
from make_char_seeds import tick, world  # noqa: E402

DESCRIPTION = os.path.join(HERE, "..", "..", "..", "src", "game", "char", "char.msg")


def rows():
    """(id, [(kind, name, size)], [item fields]) of the receive table."""
    out, receiving = [], False
    for line in open(DESCRIPTION):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        if words[0] == "table":
            receiving = "Recv" in words[1]
        elif not receiving:
            continue
        elif words[0] == "msg":
            out.append((int(words[2], 0), [], []))
        elif words[0].startswith("."):
            out[-1][2].append((words[0][1:], words[1]))
        else:
            out[-1][1].append((words[0], words[1], words[2] if len(words) > 2 else None))
    return out


def field(kind, name, agent):
    word = agent if name.startswith("agent") or name in ("target", "source", "caster") else 1
    if kind in ("u32", "i32", "trans"):
        return pack("I", word)
    if kind == "u16":
        return pack("H", word)
    if kind == "u8":
        return pack("B", word)
    if kind in ("f32", "xy", "xyz"):
        return pack("f" * {"f32": 1, "xy": 2, "xyz": 3}[kind], *([4000.0] * {"f32": 1, "xy": 2, "xyz": 3}[kind]))
    if kind == "vec2":
        return pack("ff", 1.0, 0.0)
    if kind == "digest":
        return bytes(20)
    if kind == "string":
        return text("a")
    if kind in ("words", "bytes", "halves"):
        return pack("H", 1) + pack({"words": "I", "bytes": "B", "halves": "H"}[kind], 1)
    raise ValueError(f"no seed value for a {kind} field")


def row_frame(ident, fields, items, agent):
    body = b""
    for kind, name, size in fields:
        if kind == "items":
            body += pack("B", 1) + b"".join(field(k, n, agent) for k, n in items)
        elif kind == "blob":
            body += bytes(int(size))
        else:
            body += field(kind, name, agent)
    return frame(ident, body)


def main(out):
    table = rows()
    for name, agent in (("rows_on_the_character", 1), ("rows_on_the_monster", 2)):
        body = b"".join(row_frame(i, f, it, agent) + tick(16) for i, f, it in table)
        with open(os.path.join(out, name), "wb") as f:
            f.write(world() + body + tick(300))
    print(f"{len(table)} rows")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "fuzz_char_msgs"))
