#!/usr/bin/env python3
"""Turns one table's data file (data/<name>.tbl) into the C++ rows of that
table (<name>.inc), which the table's source file includes inside the
initialiser of its constant array. The build runs it for every data file.

Why: most rows of the game's tables are content that ships separately from
the code. The data files hold the rows we know; for the others they say how
many rows there are and what neutral value stands in for them until the real
content replaces it. Putting real rows in place of placeholders is an edit of
the data file, never of code; the code checks the row count against its enum.

Data file format, one directive per line:

    # text                  a comment (only at the start of a line)
    count <n>               the table's exact row count (required, first)
    scalar                  rows are single values written bare (a list of
                            u32s, say); without it every row is braced
    row <text>              one given row, copied as it stands
    placeholder <end> <text>
                            rows from the next row up to row <end> - 1 (or
                            up to the count when <end> is *) are this neutral
                            text, each marked as a placeholder in the output
    repeat <end> <text>     as placeholder, for given rows that repeat a
                            pattern (not marked as placeholders)

A line ending in a backslash continues on the next one. Inside <text>,
$[expr] is replaced by the value of the Python expression expr, in which i is
the row's index: "row $[i], 0" or "placeholder * $[i], $[', '.join(['nullptr'] * 13)]".
Everything else is C++ and reaches the output unchanged, so a row is written
exactly as its initialiser reads: "row 3, u\"Body\", {1, 2}".

The generator stops with an error (and the build with it) when the rows do
not add up to the count, so a data file cannot silently shift a table.

Usage: gentable.py <data file> <output file>
"""
import os
import sys

class TableError(Exception):
    pass


def expand(text, index, where):
    """text with every $[expr] replaced by the value of expr."""
    names = {"__builtins__": {"str": str, "hex": hex, "range": range, "len": len, "min": min, "max": max}}
    out, pos = [], 0
    while True:
        start = text.find("$[", pos)
        if start < 0:
            out.append(text[pos:])
            return "".join(out)
        out.append(text[pos:start])
        # The expression ends at the bracket that closes "$[", brackets inside
        # Python strings aside.
        depth, quote, end = 1, None, start + 2
        while end < len(text) and depth:
            c = text[end]
            if quote:
                quote = None if c == quote else quote
            elif c in "'\"":
                quote = c
            elif c == "[":
                depth += 1
            elif c == "]":
                depth -= 1
            end += 1
        if depth:
            raise TableError(f"{where}: $[ without its closing bracket")
        expr = text[start + 2:end - 1]
        try:
            out.append(str(eval(expr, names, {"i": index})))
        except Exception as error:   # noqa: BLE001 -- any error in the expression is the data file's
            raise TableError(f"{where}: cannot evaluate $[{expr}]: {error}")
        pos = end


def logical_lines(text):
    """(line number, line) with continuations joined and comments dropped."""
    pending, start = "", 0
    for number, line in enumerate(text.splitlines(), 1):
        if not pending:
            start = number
        line = line.rstrip()
        if line.endswith("\\"):
            pending += (line[:-1].lstrip() if pending else line[:-1]).rstrip() + " "
            continue
        line = pending + (line.lstrip() if pending else line)
        pending = ""
        stripped = line.strip()
        if stripped and not stripped.startswith("#"):
            yield start, stripped
    if pending:
        raise TableError(f"line {start}: continuation at the end of the file")


def generate(source, name):
    count = None
    scalar = False
    rows = []   # (text, placeholder)
    for number, line in logical_lines(source):
        where = f"{name}:{number}"
        word, _, rest = line.partition(" ")
        rest = rest.strip()
        if word == "count":
            if count is not None or rows:
                raise TableError(f"{where}: count must come once, before the rows")
            count = int(rest, 0)
        elif count is None:
            raise TableError(f"{where}: the file must begin with its count")
        elif word == "scalar":
            scalar = True
        elif word == "row":
            rows.append((expand(rest, len(rows), where), False))
        elif word in ("placeholder", "repeat"):
            end_text, _, template = rest.partition(" ")
            end = count if end_text == "*" else int(end_text, 0)
            if end < len(rows) or end > count:
                raise TableError(f"{where}: {word} up to row {end} but {len(rows)} rows are there and the count is {count}")
            while len(rows) < end:
                rows.append((expand(template.strip(), len(rows), where), word == "placeholder"))
        else:
            raise TableError(f"{where}: unknown directive '{word}'")
        if count is not None and len(rows) > count:
            raise TableError(f"{where}: more rows than the count {count}")
    if count is None:
        raise TableError(f"{name}: no count")
    if len(rows) != count:
        raise TableError(f"{name}: {len(rows)} rows, but the count is {count}")

    placeholders = sum(1 for _, p in rows if p)
    out = [f"// Generated from {name} by gentable.py; edit the data file, not this.",
           f"// {count} rows, {placeholders} of them placeholders."]
    for index, (text, placeholder) in enumerate(rows):
        cell = text if scalar else "{" + text + "}"
        out.append(f"{cell},  // {index}{' placeholder' if placeholder else ''}")
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) != 3:
        print(__doc__.split("\n\n")[-1], file=sys.stderr)
        return 2
    source, target = argv[1], argv[2]
    try:
        with open(source, encoding="utf-8") as fh:
            text = generate(fh.read(), os.path.basename(source))
    except (TableError, ValueError) as error:
        print(f"gentable: {error}", file=sys.stderr)
        return 1
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    with open(target + ".tmp", "w", encoding="utf-8") as fh:
        fh.write(text)
    os.replace(target + ".tmp", target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
