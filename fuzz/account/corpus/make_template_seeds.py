#!/usr/bin/env python3
# Writes the template fuzz targets' seeds: skill and equipment codes as the
# client writes them (least significant bit first, six bits a character),
# headerless and cut ones, as UTF-16 text for fuzz_template_code and as the
# bytes of a template file for fuzz_template_file.
import os

here = os.path.dirname(os.path.abspath(__file__))
ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def code(fields):
    """fields: (width, value) pairs, written low bit first."""
    bits = []
    for width, value in fields:
        bits += [(value >> i) & 1 for i in range(width)]
    nbytes = (len(bits) + 7) // 8
    bits += [0] * (nbytes * 8 - len(bits))
    groups = (nbytes * 8 + 5) // 6
    bits += [0] * (groups * 6 - len(bits))
    return "".join(ALPHABET[sum(bits[g * 6 + i] << i for i in range(6))] for g in range(groups))


def skill(primary, secondary, attribs, skills, header=True):
    fields = [(4, 14), (4, 0)] if header else [(4, 0)]   # an older code's leading field
    fields += [(2, 0), (4, primary), (4, secondary), (4, len(attribs)), (4, 2)]
    for a, points in attribs:
        fields += [(6, a), (4, points)]
    fields += [(4, 4)] + [(12, s) for s in skills]
    return code(fields)


def equip(items, header=True):
    fields = [(4, 15), (4, 0)] if header else [(4, 1)]
    fields += [(4, 9), (4, 9), (3, len(items))]
    for slot, item, upgrades, dye in items:
        fields += [(3, slot), (9, item), (2, len(upgrades)), (4, dye)] + [(9, u) for u in upgrades]
    return code(fields)


texts = {
    "skill_empty": skill(1, 0, [], [0] * 8),
    "skill_attribs": skill(2, 3, [(10, 12), (11, 3)], [0, 0, 0, 0, 0, 0, 0, 0]),
    "skill_headerless": skill(1, 0, [], [0] * 8, header=False),
    "skill_cut": skill(1, 2, [(1, 4)], [0] * 8)[:9],
    "equip_two": equip([(0, 12, [], 0), (4, 339, [1, 200, 389], 13)]),
    "equip_headerless": equip([(2, 5, [7], 2)], header=False),
    "trailing": skill(1, 0, [], [0] * 8) + " =\u0141x",
}
for target, encode in (("fuzz_template_code", lambda t: t.encode("utf-16-le")),
                       ("fuzz_template_file", lambda t: t.encode("utf-8"))):
    out = os.path.join(here, target)
    os.makedirs(out, exist_ok=True)
    for name, t in texts.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(encode(t))
