"""The frames the message fuzz targets read (u16 id, u16 length, then the
fields) and the field encodings the seed writers build them from, all
little-endian as the channel's wire has them."""
import struct


def frame(ident, body=b""):
    return struct.pack("<HH", ident, len(body)) + body


def pack(fmt, *values):
    return struct.pack("<" + fmt, *values)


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
