#!/usr/bin/env python3
"""Turns one channel's message description (<name>.msg) into the C++ that
every side of the channel uses: a header with the named message ids, one
record per message with named fields and checked layout, a decode helper,
and per table the lists of its records' sizes and of its names; and a source
file with the definitions (`MsgDef` rows) and the tables of both directions.
The build runs it for every description.

Why: a message's id, its fields and their sizes are written once. The
definitions the decoder and encoders walk, the records handlers read and
senders fill, and the offsets of their fields all come from that one place,
so a field cannot be read at an offset that is not its own.

Description format, one directive per line; "#" starts a comment:

    header <path>           the include path of the generated header
                            (required, first)
    include <path>          a header the generated header includes
    table <Function>        starts the rows of one direction; the source
                            defines `MsgTable <Function>()` returning them
    msg <ID_NAME> <id> <Record>
                            one message: its id constant, its id and the
                            name of its record; the fields follow
    <kind> <name> [size]    one field of the last message, in wire order

Field kinds (record form in brackets):
    u32 / trans             a 32-bit word; trans marks a transaction id [u32]
    u16 / u8                a 2- or 1-byte integer on the wire [u32]
    i32                     a 4-byte integer on the wire, written as an
                            integer of 4 bytes rather than a word [u32]
    f32 / xy / xyz [nibble] one, two or three 32-bit floats [float,
                            float[2], float[3]]; nibble (0-15) goes into the
                            descriptor's index bits as a peer writes it and
                            means nothing to the decoder
    vec2                    two 32-bit floats [float[2]]
    digest                  20 bytes (the second blob code) [u8[20]]
    blob <n>                n bytes [u8[n]]
    string <n>              up to n UTF-16 units with the terminator [char16_t[n]]
    bytes <n>               a u16 count, then up to n bytes
                            [u32 <name>Count; u8 <name>[n]]
    words <n>               a u16 count, then up to n 32-bit words
                            [u32 <name>Count; u32 <name>[n]]
    halves <n>              a u16 count, then up to n 16-bit values
                            [u32 <name>Count; u16 <name>[n]]
    items <n> <Item>        a u8 item count, then up to n items of the fields
                            that follow, written with a leading "."
                            [u32 <name>Count; <Item> <name>[n + 1]]

The record is the message's decoded form: the id in word 0, then every field
in order, integers widened to 4 bytes, strings and arrays at their maximum
(msgdef.h). The generator checks each record's offsets and size with
static_assert, and stops with an error (and the build with it) on an unknown
kind, a repeated id or a size that breaks the composition rules.

Usage: genmsg.py <description> <output header> <output source>
"""
import os
import re
import sys


class DescError(Exception):
    pass


NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]*$")

# kind: (descriptor expression, C type, bytes) for the plain fields.
PLAIN = {
    "u32": ("U32", "uint32_t", 4),
    "trans": ("T", "uint32_t", 4),
    "u16": ("U16", "uint32_t", 4),
    "u8": ("U8", "uint32_t", 4),
    "digest": ("DIGEST", "uint8_t", 20),
    "vec2": ("VEC2", "float", 8),
    "i32": ("I32", "uint32_t", 4),
}
# kind: words of the float fields that may carry a nibble.
FLOATS = {"f32": 1, "xy": 2, "xyz": 3}


class Field:
    def __init__(self, kind, name, size, item=None):
        self.kind, self.name, self.size, self.item = kind, name, size, item
        self.fields = []   # an items field's item fields


class Message:
    def __init__(self, const, ident, record, where):
        self.const, self.ident, self.record, self.where = const, ident, record, where
        self.fields = []


def parse(text, path):
    header, includes, tables = None, [], []
    current = None
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        where = f"{path}:{number}"
        words = line.split()
        word = words[0]
        if header is None and word != "header":
            raise DescError(f"{where}: the description starts with header")
        if word == "header" and len(words) == 2:
            header = words[1]
        elif word == "include" and len(words) == 2:
            includes.append(words[1])
        elif word == "table" and len(words) == 2 and NAME.match(words[1]):
            tables.append((words[1], []))
            current = None
        elif word == "msg" and len(words) == 4:
            if not tables:
                raise DescError(f"{where}: msg before any table")
            if not NAME.match(words[1]) or not NAME.match(words[3]) or not words[2].isdigit():
                raise DescError(f"{where}: msg <ID_NAME> <id> <Record>")
            current = Message(words[1], int(words[2]), words[3], where)
            if current.ident >= 0x8000:
                raise DescError(f"{where}: id {current.ident} is not below 0x8000")
            if any(m.ident == current.ident for m in tables[-1][1]):
                raise DescError(f"{where}: id {current.ident} twice in table {tables[-1][0]}")
            tables[-1][1].append(current)
        else:
            if current is None:
                raise DescError(f"{where}: a field outside a message: {line}")
            item = word.startswith(".")
            kind = word[1:] if item else word
            field = parse_field(kind, words[1:], where)
            if item:
                if not current.fields or current.fields[-1].kind != "items":
                    raise DescError(f"{where}: an item field without its items")
                if field.kind == "items":
                    raise DescError(f"{where}: items inside items")
                current.fields[-1].fields.append(field)
            else:
                current.fields.append(field)
    if header is None:
        raise DescError(f"{path}: empty description")
    for _, messages in tables:
        for m in messages:
            for f in m.fields:
                if f.kind == "items" and not f.fields:
                    raise DescError(f"{m.where}: items {f.name} without item fields")
            if sum(1 for f in m.fields if f.kind == "items") > 1:
                raise DescError(f"{m.where}: more than one items field")
            names = [f.name for f in m.fields]
            if len(set(names)) != len(names):
                raise DescError(f"{m.where}: a field name twice")
    return header, includes, tables


def parse_field(kind, rest, where):
    if not rest or not NAME.match(rest[0]) or rest[0] in ("id",):
        raise DescError(f"{where}: {kind} needs a field name other than id")
    name = rest[0]
    if kind in PLAIN:
        if len(rest) != 1:
            raise DescError(f"{where}: {kind} {name} takes no size")
        return Field(kind, name, 0)
    if kind in FLOATS:
        if len(rest) > 2 or (len(rest) == 2 and not (rest[1].isdigit() and int(rest[1]) < 16)):
            raise DescError(f"{where}: {kind} {name} [nibble 0-15]")
        return Field(kind, name, int(rest[1]) if len(rest) == 2 else 0)
    if kind in ("blob", "string", "bytes", "words", "halves"):
        if len(rest) != 2 or not rest[1].isdigit() or int(rest[1]) < 1:
            raise DescError(f"{where}: {kind} {name} <size>")
        size = int(rest[1])
        if kind == "string" and (size < 2 or size & 1):
            raise DescError(f"{where}: string {name}: the size is even and at least 2")
        return Field(kind, name, size)
    if kind == "items":
        if len(rest) != 3 or not rest[1].isdigit() or not NAME.match(rest[2]):
            raise DescError(f"{where}: items {name} <count> <Item>")
        size = int(rest[1])
        if not 1 <= size <= 128:
            raise DescError(f"{where}: items {name}: the count is 1 to 128")
        return Field(kind, name, size, rest[2])
    raise DescError(f"{where}: unknown field kind {kind}")


def descriptors(field):
    if field.kind in PLAIN:
        return [PLAIN[field.kind][0]]
    if field.kind in FLOATS:
        return [f"F({FLOATS[field.kind]}, {field.size})"]
    if field.kind == "blob":
        return [f"B({field.size})"]
    if field.kind == "string":
        return [f"S({field.size})"]
    if field.kind == "bytes":
        return [f"BYTES({field.size})", "VAR"]
    if field.kind == "words":
        return [f"WORDS({field.size})", "VAR"]
    if field.kind == "halves":
        return [f"HALVES({field.size})", "VAR"]
    out = [f"ITEMS({field.size})"]
    for f in field.fields:
        out += descriptors(f)
    return out


def members(field):
    """(C type, member name, array length or None, bytes) of a field."""
    if field.kind in PLAIN:
        ctype, size = PLAIN[field.kind][1], PLAIN[field.kind][2]
        length = size if ctype == "uint8_t" else size // 4 if ctype == "float" else None
        return [(ctype, field.name, length, size)]
    if field.kind in FLOATS:
        words = FLOATS[field.kind]
        return [("float", field.name, words if words > 1 else None, 4 * words)]
    if field.kind == "blob":
        return [("uint8_t", field.name, field.size, field.size)]
    if field.kind == "string":
        return [("char16_t", field.name, field.size, 2 * field.size)]
    if field.kind == "bytes":
        return [("uint32_t", field.name + "Count", None, 4), ("uint8_t", field.name, field.size, field.size)]
    if field.kind == "words":
        return [("uint32_t", field.name + "Count", None, 4), ("uint32_t", field.name, field.size, 4 * field.size)]
    if field.kind == "halves":
        return [("uint32_t", field.name + "Count", None, 4), ("uint16_t", field.name, field.size, 2 * field.size)]
    item_bytes = sum(b for f in field.fields for _, _, _, b in members(f))
    # The record keeps room for one item beyond the maximum (msgdef.h).
    return [("uint32_t", field.name + "Count", None, 4),
            (field.item, field.name, field.size + 1, item_bytes * (field.size + 1))]


ALIGN = {"uint32_t": 4, "uint8_t": 1, "uint16_t": 2, "char16_t": 2, "float": 4}


def layout(fields, start):
    """(members with offsets, end offset, packed) of a run of fields."""
    out, offset, packed = [], start, False
    for f in fields:
        for ctype, name, length, size in members(f):
            if offset % ALIGN.get(ctype, 4):
                packed = True
            out.append((ctype, name, length, offset))
            offset += size
    return out, offset, packed


def member_line(ctype, name, length, default=""):
    return f"    {ctype} {name}{f'[{length}]' if length else ''}{default};"


def emit_header(header, includes, tables, source_name):
    out = [f"// Generated from {source_name} by genmsg.py; edit the description, not this file.",
           "#pragma once", "", '#include "net/msg/msgdef.h"']
    out += [f'#include "{inc}"' for inc in includes]
    out += ["", "#include <cstddef>", "#include <cstdint>", "#include <cstring>", ""]
    for table, messages in tables:
        out.append(f"// {table}")
        for m in messages:
            out.append(f"constexpr uint32_t {m.const} = {m.ident};")
        out.append("")
        out.append(f"MsgTable {table}();")
        out.append("")
    for table, messages in tables:
        for m in messages:
            out += emit_record(m)
    for table, messages in tables:
        out.append(f"// The records of {table}(), row by row.")
        out.append(f"inline constexpr MsgRecordSize {table}Records[] = {{")
        out += [f"    {{{m.const}, uint32_t(sizeof({m.record}))}}," for m in messages]
        out.append("};")
        out.append(f"// The names of {table}()'s messages, for tools that name them.")
        out.append(f"inline constexpr MsgRecordName {table}Names[] = {{")
        out += [f'    {{{m.const}, "{m.const}"}},' for m in messages]
        out.append("};")
        out.append("")
    return "\n".join(out) + "\n"


def emit_record(m):
    out = []
    items = [f for f in m.fields if f.kind == "items"]
    item_check = []
    for f in items:
        body, end, packed = layout(f.fields, 0)
        if packed or end % 4:
            raise DescError(f"{m.where}: the items of {f.name} do not keep 4-byte words aligned")
        out.append(f"struct {f.item} {{")
        out += [member_line(ct, n, ln) for ct, n, ln, _ in body]
        out.append("};")
        item_check.append(f"static_assert(sizeof({f.item}) == {end});")
        item_check += [f"static_assert(offsetof({f.item}, {n}) == {off});" for _, n, _, off in body]
    body, end, packed = layout(m.fields, 4)
    if packed or end % 4:
        raise DescError(f"{m.where}: the record of {m.const} does not keep 4-byte words aligned")
    out.append(f"// Message {m.ident}.")
    out.append(f"struct {m.record} {{")
    out.append(f"    uint32_t id = {m.const};")
    out += [member_line(ct, n, ln) for ct, n, ln, _ in body]
    out.append("};")
    out += item_check
    out.append(f"static_assert(sizeof({m.record}) == {end});")
    out += [f"static_assert(offsetof({m.record}, {n}) == {off});" for _, n, _, off in body]
    # The decoded record handed to a handler holds at least this message's
    # room; a copy keeps reads of its fields within their own bytes.
    out.append(f"inline {m.record} {m.record}Decode(const void* record) {{")
    out.append(f"    {m.record} out;")
    out.append("    std::memcpy(&out, record, sizeof out);")
    out.append("    return out;")
    out.append("}")
    out.append("")
    return out


def emit_source(header, tables, source_name):
    out = [f"// Generated from {source_name} by genmsg.py; edit the description, not this file.",
           f'#include "{header}"', "", '#include "net/msg/msgfields.h"', "", "namespace {", "",
           "using namespace IMsgFields;", ""]
    for t, (table, messages) in enumerate(tables):
        for m in messages:
            words = [m.const] + [d for f in m.fields for d in descriptors(f)]
            out.append(f"const MsgDef s_t{t}m{m.ident}[] = {{{', '.join(words)}}};")
        rows = ", ".join(f"MSG_ROW(s_t{t}m{m.ident})" for m in messages)
        out.append(f"const MsgSendRow s_t{t}[] = {{{rows}}};")
        out.append("")
    out += ["}  // namespace", ""]
    for t, (table, _) in enumerate(tables):
        out.append(f"MsgTable {table}() {{ return {{s_t{t}, uint32_t(sizeof s_t{t} / sizeof s_t{t}[0])}}; }}")
    return "\n".join(out) + "\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 4:
        print(__doc__.rsplit("Usage: ", 1)[1].strip(), file=sys.stderr)
        return 2
    path, out_header, out_source = argv[1:]
    try:
        with open(path, encoding="utf-8") as f:
            header, includes, tables = parse(f.read(), path)
        name = os.path.basename(path)
        header_text = emit_header(header, includes, tables, name)
        source_text = emit_source(header, tables, name)
    except (DescError, OSError) as error:
        print(f"genmsg.py: {error}", file=sys.stderr)
        return 1
    write_if_changed(out_header, header_text)
    write_if_changed(out_source, source_text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
