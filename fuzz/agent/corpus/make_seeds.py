#!/usr/bin/env python3
"""Writes the seeds of fuzz_agent_msgs: frames of (u16 id, u8 length, fields)."""
import os
import struct
import sys

INF = float("inf")


def frame(ident, fmt, *values):
    body = struct.pack("<" + fmt, *values)
    return struct.pack("<HB", ident, len(body)) + body


def create(agent, x, y, moving=False):
    end = 800 if moving else 0
    tx, ty = (x + 80, y) if moving else (INF, INF)
    vx = 100.0 if moving else 0.0
    return frame(33, "IIBBffHffBffIIIIIIIffffHIffH",
                 agent, 0, 1, 1, x, y, 0, 1.0, 0.0, 1, 100.0, 1.0,
                 struct.unpack("<I", struct.pack("<f", 20.0))[0], 0, 0, end, 0, 0, 0,
                 vx, 0.0, tx, ty, 0, 0, tx, ty, 0)


def move(agent, x, y):
    return frame(42, "IffHH", agent, x, y, 0, 0)


def tick(ms):
    return frame(31, "I", ms)


def check(agent, word):
    return frame(36, "II", agent, word)


def place(agent, x, y):
    return frame(45, "IffH", agent, x, y, 0)


def scenario(path, agents=15, until=3000, step=50):
    """The test server's world of a scenario as it would send it: the first
    agents' creations, then ticks with the walks due at each."""
    creates, walks = [], []
    for line in open(path):
        t = line.split("#")[0].split()
        if len(t) >= 5 and t[0] == "agent" and int(t[1]) <= agents:
            creates.append(create(int(t[1]), float(t[3]), float(t[4])))
        if len(t) == 6 and t[0] in ("walk", "drift") and int(t[1]) <= agents:
            walks.append((int(t[5]), move(int(t[1]), float(t[2]), float(t[3]))))
    out = frame(32, "I", 0) + b"".join(creates)
    for now in range(step, until + 1, step):
        out += tick(step) + b"".join(m for at, m in walks if now - step < at <= now)
    return out + place(1, 1000, 1000) + check(1, 0)


SCENARIOS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../tools/testsrv/scenarios")

SEEDS = {
    "crowd_scenario": scenario(os.path.join(SCENARIOS, "crowd.scn")),
    "set_time_while_moving": create(3, 1000, 1000) + move(3, 1800, 1000) + tick(300) + frame(32, "I", 16252928)
                             + tick(300) + place(3, 900, 900) + frame(35, "II", 0, 0) + tick(16),
    "create_move_tick": create(1, 1000, 1000) + move(1, 1500, 1000) + tick(16) * 20 + check(1, 0),
    "crowd": b"".join(create(i, 500 + 60 * i, 700) for i in range(1, 20))
             + b"".join(move(i, 500 + 60 * i, 2000) for i in range(1, 20)) + tick(16) * 40,
    "moving_create_and_remove": create(2, 3000, 3000, True) + tick(400) + frame(34, "I", 2) + tick(16),
    "bad_fields": create(1, INF, 0) + move(9, 0, 0) + create(1, 100, 100) + create(1, 100, 100)
                  + frame(44, "IfB", 1, float("nan"), 1) + frame(47, "III", 1, 0x7fc00000, 0),
    "clear_and_set_time": create(1, 100, 100) + frame(35, "II", 0, 0) + frame(32, "I", 0xFFFFFF00) + tick(5000),
    "clock_leaps": create(1, 100, 100) + move(1, 4000, 4000) + tick(0x7FFFFFFF) + tick(0x7FFFFFFF) + tick(16),
}

out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)) + "/fuzz_agent_msgs"
os.makedirs(out, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
