#!/usr/bin/env python3
"""Writes the seeds of fuzz_mission_msgs from the mission client's message
description (src/game/mission/mission.msg): every server message with its
fields at their limits, every one with its smallest values, and a map's
opening sequence. Input of the target: a byte that picks the map kind and
the observer bit, then frames of (u16 id, u16 length, fields)."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DESC = os.path.join(HERE, "..", "..", "..", "src", "game", "mission", "mission.msg")


def parse(path):
    messages, table, current = [], None, None
    for raw in open(path):
        line = raw.split("#", 1)[0].split()
        if not line:
            continue
        if line[0] == "table":
            table = line[1]
        elif line[0] == "msg":
            current = {"id": int(line[2]), "fields": [], "table": table}
            messages.append(current)
        elif current and line[0].startswith("."):
            current["fields"][-1]["item"].append((line[0][1:], line[2] if len(line) > 2 else None))
        elif current and line[0] not in ("header", "include"):
            kind = line[0]
            size = int(line[2]) if len(line) > 2 and line[2].isdigit() else None
            current["fields"].append({"kind": kind, "size": size, "item": []})
    return [m for m in messages if m["table"] == "MissionCliServerMsgs"]


def value(kind, size, high):
    if kind == "u8":
        return struct.pack("<B", 0xFF if high else 0)
    if kind == "u16":
        return struct.pack("<H", 0xFFFF if high else 0)
    if kind in ("u32", "trans", "i32"):
        return struct.pack("<I", 0xFFFFFFFF if high else 0)
    if kind == "vec2":
        return struct.pack("<ff", 1e30 if high else 0.0, -1e30 if high else 0.0)
    if kind == "blob":
        return bytes([0xAB if high else 0]) * size
    if kind == "string":
        n = size - 1 if high else 0
        return struct.pack("<H", n) + ("z" * n).encode("utf-16-le")
    if kind == "bytes":
        n = size if high else 0
        return struct.pack("<H", n) + bytes(range(256)) * (n // 256) + bytes(range(n % 256))
    raise ValueError(kind)


def body(message, high):
    out = b""
    for f in message["fields"]:
        if f["kind"] == "items":
            n = f["size"] if high else 0
            out += struct.pack("<B", n)
            for _ in range(n):
                for kind, size in f["item"]:
                    out += value(kind, int(size) if size else None, high)
        else:
            out += value(f["kind"], f["size"], high)
    return out


def frame(ident, data):
    return struct.pack("<HH", ident, len(data)) + data


def text(s):
    return struct.pack("<H", len(s)) + s.encode("utf-16-le")


def opening():
    """A map's opening: map and player, flags, access, clock, settings, a
    manifest of the map's own content, teams, scores, bars."""
    out = bytes([1])   # a game map
    out += frame(414, struct.pack("<IHBIBB", 7, 12, 1, 2, 0, 0))
    out += frame(371, struct.pack("<B", 5))
    out += frame(385, struct.pack("<BBBB", 3, 3, 1, 0))
    out += frame(390, text("Time") + struct.pack("<BII", 1, 500, 60000))
    out += frame(395, text("MsgQueueFlushMs") + struct.pack("<I", 40))
    ids = struct.pack("<HI", 3, 1000) + bytes([0, 253])
    out += frame(413, struct.pack("<B", 1)) + frame(411, struct.pack("<H", len(ids)) + ids)
    out += frame(413, struct.pack("<B", 0)) + frame(411, struct.pack("<H", 0))
    out += frame(412, struct.pack("<BHI", 0, 12, 5))
    out += frame(434, struct.pack("<HIBBB", 1, 100, 1, 2, 3) + text("Red"))
    out += frame(433, struct.pack("<HII", 1, 1, 2) + text("Owner"))
    out += frame(405, struct.pack("<BI", 2, 100))
    out += frame(427, struct.pack("<BBI", 0, 2, 0) + text("Kills") + struct.pack("<I", 3) + text("x") +
                 struct.pack("<IBB", 1, 2, 3))
    out += frame(421, struct.pack("<B", 3) + text("Bar") + text("") + struct.pack("<BIIII", 0, 0x3F000000, 0, 1, 2))
    out += frame(403, b"")
    return out


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "fuzz_mission_msgs")
    os.makedirs(out, exist_ok=True)
    messages = parse(DESC)
    for name, high in (("limits", True), ("smallest", False)):
        for kind in (0, 1):
            data = bytes([kind]) + b"".join(frame(m["id"], body(m, high)) for m in messages)
            open(os.path.join(out, "%s_%d" % (name, kind)), "wb").write(data)
    open(os.path.join(out, "opening"), "wb").write(opening())


if __name__ == "__main__":
    main()
