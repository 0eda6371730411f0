#!/usr/bin/env python3
"""Writes the seeds of fuzz_guild_msgs: frames of (u16 id, u16 length,
fields) as the test server's social scenario sends them: guild records, the
player's guild, an alliance, members with a pending update, invitations, a
listing and the message of the day."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from seedframes import frame, pack, text  # noqa: E402


def guid(b):
    return bytes([b]) * 16


def emblem():
    return pack("BBBBBHB", 1, 2, 3, 4, 5, 6, 7)


def record(index, g, name, level, flags=0):
    return frame(291, pack("H", index) + guid(g) + text(name) + text("TG") + pack("B", level) + emblem()
                 + pack("BIB", 1, 100, flags))


def record_full(index, g, name, level):
    return frame(292, pack("H", index) + guid(g) + text(name) + text("TG") + pack("BB", level, 2) + emblem()
                 + pack("BIIIIB", 1, 50, 3, 2, 1, 2))


def member(name, rank, status=1):
    return frame(298, text(name) + text(name) + text("") + text("note") + pack("IIIIB", 0, 1, 2, status, rank))


def main(out):
    os.makedirs(out, exist_ok=True)
    seeds = {
        "guild_and_roster": record(3, 0x33, "Wardens", 25) + frame(283, pack("H", 3) + guid(0x33) + pack("B", 5))
        + member("Ana", 3) + member("Bo", 4) + frame(304, pack("B", 5)) + frame(301, text("Bo"))
        + frame(299, text("Ana")) + frame(306, text("Raid at eight") + text("Ana")),
        "alliance": record(1, 0x11, "Own", 10) + record_full(2, 0x22, "Lead", 45)
        + frame(283, pack("H", 1) + guid(0x11) + pack("B", 5)) + frame(281, pack("H", 2) + guid(0x22) + pack("BI", 3, 0))
        + frame(281, pack("H", 1) + guid(0x11) + pack("BI", 2, 0)) + frame(282, guid(0x22)),
        "invitations": frame(294, guid(0x55) + text("Hosts") + text("HS") + text("Cy") + pack("IIB", 1, 2, 1))
        + frame(294, guid(0x56) + text("Other") + text("OT") + text("Dee") + pack("IIB", 1, 2, 2))
        + frame(295, guid(0x55) + pack("B", 1)) + frame(308, b""),
        "listing": frame(285, pack("HBBI", 7, 1, 0, 70) + text("A") + text("AA") + emblem())
        + frame(285, pack("HBBI", 2, 1, 1, 20) + text("B") + text("BB") + emblem())
        + frame(286, pack("IB", 2, 4)) + frame(285, pack("HBBI", 1, 1, 0, 10) + text("C") + text("CC") + emblem()),
        "numbers": record(4, 0x44, "N", 39) + frame(289, pack("HI", 4, 9)) + frame(296, pack("HI", 4, 8))
        + frame(307, pack("HI", 4, 7)) + frame(293, pack("HBI", 4, 2, 70)) + frame(297, pack("HB", 4, 40))
        + frame(305, pack("H", 500)) + frame(310, pack("I", 9)) + frame(310, pack("I", 0)) + frame(309, pack("IB", 5, 25))
        + frame(287, b"") + frame(288, pack("B", 4)) + frame(290, pack("I", 1) + text("joined")) + frame(311, b"")
        + frame(284, b""),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "fuzz_guild_msgs"))
