"""The frames the message fuzz targets read (u16 id, u16 length, then the
fields) and the field encodings the seed writers build them from, all
little-endian as the channel's wire has them."""
import os
import struct


def frame(ident, body=b""):
    return struct.pack("<HH", ident, len(body)) + body


def pack(fmt, *values):
    return struct.pack("<" + fmt, *values)


def u8(v):
    return pack("B", v)


def u16(v):
    return pack("H", v)


def u32(v):
    return pack("I", v)


def numbered_frame(msg_id, first, body=b"", before=0):
    """A frame of a target that reads the message less its first one in the
    id's low bits and the call made before the message in its high byte."""
    return frame((msg_id - first) | before << 8, body)


def write_seeds(out, seeds):
    """Writes each seed (name: bytes) as a file of the folder out."""
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


def text(s):
    """A string field: a u16 count of UTF-16 units, then the units."""
    units = s.encode("utf-16-le")
    return pack("H", len(units) // 2) + units


def words(values):
    """A word list: a u16 count, then the 32-bit words."""
    return pack("H", len(values)) + b"".join(pack("I", v) for v in values)


def f32(value):
    """The bits of a 32-bit float, as a word."""
    return struct.unpack("<I", struct.pack("<f", value))[0]
