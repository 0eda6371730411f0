#!/usr/bin/env python3
# Writes the party fuzz target's seeds: a party built and made the own one,
# an invitation, members, the search list with marks, the lock and the
# disbanding, as frames (u16 id, u16 length, the fields); the id's low six
# bits are the message less 439, its high byte the request made before it.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from seedframes import numbered_frame, u8, u16, write_seeds  # noqa: E402


def party_frame(msg_id, fields=b"", request=0):
    return numbered_frame(msg_id, 439, fields, request)


own = (party_frame(471, u16(1)) + party_frame(464, u16(1) + u16(1) + u8(0)) + party_frame(472, u16(1)) +
       party_frame(439, u16(1) + u8(1)))
seeds = {
    "formed_and_disbanded": own + party_frame(471, u16(2)) + party_frame(464, u16(2) + u16(2) + u8(0)) +
    party_frame(472, u16(2)) +
    party_frame(457, u16(2)) + party_frame(459, u16(2), request=4) + party_frame(464, u16(0) + u16(3) + u8(1)) +
    party_frame(455, u16(0) + u16(3) + u16(30) + u8(1) + u8(2), request=9) + party_frame(469, u16(0) + u16(3)) +
    party_frame(454, u16(0)),
    "search_and_marks": own + party_frame(483, u16(4)) + party_frame(480, u16(4) + u16(6)) + party_frame(484, u16(4)) +
    party_frame(485, u16(6) + u8(1) + u8(2)) + party_frame(487, u16(6) + u8(1) + u8(2)),
    "lock_and_results": own + party_frame(446, request=1) + party_frame(445, u8(90)) + party_frame(478, u8(2) + u8(1)) +
    party_frame(447, request=6) + party_frame(488, u8(7)) + party_frame(490, u8(9)) +
    party_frame(491, u8(1)) + party_frame(447),
}
write_seeds(os.path.join(os.path.dirname(os.path.abspath(__file__)), "fuzz_party_msgs"), seeds)
