// A small assembler for the listing form the disassembler writes: tests and
// the shaders the program writes itself use it.
#include "sys/d3d9/d3d9_shader.h"

#include "sys/d3d9/d3d9_shader_table.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace d3d9 {

namespace {

// State shared by the helpers while one text is assembled. The out pointer has no default, so it
// must be set before Line runs. The version is 0 until the version line is read and then holds the
// whole version token, whose bits 8 to 15 the helpers compare to tell the major version.
struct Parser {
    std::vector<uint32_t>* out;
    uint32_t version = 0;
    bool pixel = false;
    std::string error;

    // Returns false in every case, so a caller can write return p.Fail(...) and pass the failure
    // up. A later message does not replace the first.
    bool Fail(const std::string& why) {
        if (error.empty())
            error = why;
        return false;
    }
};

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    // The cast is needed because isspace is undefined for negative char values. A carriage return
    // counts as space, so lines ending in CRLF work too.
    while (a < b && std::isspace(uint8_t(s[a])))
        ++a;
    while (b > a && std::isspace(uint8_t(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// A register type has five bits, stored in two places: the low three go to bits 28 to 30, the high
// two to bits 11 and 12. Type 10 (binary 01010) gives 0x20000000 | 0x800.
uint32_t TypeBits(uint32_t type) { return (type & 7) << 28 | (type & 0x18) << 8; }

// A register name to type and number; false when it is none.
bool ParseRegister(const std::string& name, bool pixel, bool v3, uint32_t* type, uint32_t* number) {
    struct Fixed {
        const char* name;
        uint32_t type, number;
    };
    static const Fixed s_fixed[] = {{"oPos", REG_RASTOUT, 0}, {"oFog", REG_RASTOUT, 1}, {"oPts", REG_RASTOUT, 2},
                                    {"oDepth", REG_DEPTHOUT, 0}, {"aL", REG_LOOP, 0},  {"vPos", REG_MISCTYPE, 0},
                                    {"vFace", REG_MISCTYPE, 1}};
    // These names are compared whole and first, because they have no digits and the split into
    // letters and number below would refuse them.
    for (const Fixed& f : s_fixed)
        if (name == f.name) {
            *type = f.type;
            *number = f.number;
            return true;
        }
    size_t digits = name.find_first_of("0123456789");
    if (digits == std::string::npos || digits == 0)
        return false;
    const std::string letters = name.substr(0, digits);
    for (size_t i = digits; i < name.size(); ++i)
        if (!std::isdigit(uint8_t(name[i])))
            return false;
    // Five digits keep the value under 100000, so the conversion below cannot overflow 32 bits.
    if (name.size() - digits > 5)
        return false;
    uint32_t n = uint32_t(std::strtoul(name.c_str() + digits, nullptr, 10));
    struct Prefix {
        const char* letters;
        uint32_t type;
    };
    static const Prefix s_prefixes[] = {{"r", REG_TEMP},     {"v", REG_INPUT},       {"c", REG_CONST},
                                        {"i", REG_CONSTINT}, {"oD", REG_ATTROUT},    {"oT", REG_TEXCRDOUT},
                                        {"o", REG_TEXCRDOUT}, {"oC", REG_COLOROUT},  {"s", REG_SAMPLER},
                                        {"b", REG_CONSTBOOL}, {"l", REG_LABEL},      {"p", REG_PREDICATE}};
    for (const Prefix& p : s_prefixes)
        if (letters == p.letters) {
            // A plain "o" register exists only from shader version 3 on; "oT" gives the same type
            // without that condition.
            if (p.type == REG_TEXCRDOUT && letters == "o" && !v3)
                return false;
            *type = p.type;
            // A token numbers only 2048 registers per type, so higher constants move to the types
            // that follow REG_CONST. For c5000, 5000 / 2048 is 2, which gives REG_CONST2 + 1 and
            // number 904.
            if (p.type == REG_CONST && n >= 2048) {
                *type = REG_CONST2 + n / 2048 - 1;
                n %= 2048;
            }
            *number = n;
            // The number field is 11 bits wide. Constants are already reduced to 0..2047 here, so
            // this turns away other registers such as r2048. The outputs are written by then, so
            // callers must not use them after a false result.
            return n <= 0x7FF;
        }
    // Address registers of vertex shaders and texture registers of pixel shaders share one type
    // value, so the shader kind decides which letter is accepted.
    if ((letters == "a" && !pixel) || (letters == "t" && pixel)) {
        *type = REG_ADDR;
        *number = n;
        return true;
    }
    return false;
}

bool ParseSwizzle(const std::string& s, uint32_t* swizzle) {
    if (s.empty() || s.size() > 4)
        return false;
    uint32_t c[4];
    for (size_t i = 0; i < 4; ++i) {
        // A short swizzle repeats its last letter: "xy" selects x, y, y, y and packs to 0x54, two
        // bits per component with the first one lowest.
        const char ch = s[std::min(i, s.size() - 1)];
        const char* at = std::strchr("xyzw", ch);
        const char* rgba = std::strchr("rgba", ch);
        // strchr also finds the terminating zero, so a zero character must be refused on its own
        // or it would pass as a fifth component.
        if (!ch || (!at && !rgba))
            return false;
        c[i] = uint32_t(at ? at - "xyzw" : rgba - "rgba");
    }
    *swizzle = c[0] | c[1] << 2 | c[2] << 4 | c[3] << 6;
    return true;
}

bool ParseMask(const std::string& s, uint32_t* mask) {
    *mask = 0;
    int last = -1;
    for (char ch : s) {
        const char* at = std::strchr("xyzw", ch);
        const char* rgba = std::strchr("rgba", ch);
        if (!ch || (!at && !rgba))
            return false;
        const int i = int(at ? at - "xyzw" : rgba - "rgba");
        // Letters must come in rising order, which also refuses duplicates: "xz" gives mask 5,
        // while "zx" and "xx" fail.
        if (i <= last)
            return false;
        last = i;
        *mask |= 1u << i;
    }
    return *mask != 0;
}

// One operand: [-|1-|!]reg[[a0.x + n]][.swizzle][_mod]; appends its tokens.
bool Operand(Parser& p, std::string text, bool dst, uint32_t dstMods, std::vector<uint32_t>* tokens) {
    const bool v3 = (p.version & 0xFF00) >= 0x300;
    uint32_t modifier = 0;
    bool negate = false;
    if (!dst) {
        if (text.rfind("1-", 0) == 0) {
            modifier = 6;
            text = text.substr(2);
        } else if (text[0] == '-') {
            negate = true;
            text = Trim(text.substr(1));
        } else if (text[0] == '!') {
            modifier = 13;
            text = text.substr(1);
        }
        static const struct {
            const char* suffix;
            uint32_t plain, negated;
        } s_suffixes[] = {{"_bias", 2, 3}, {"_bx2", 4, 5}, {"_x2", 7, 8}, {"_dz", 9, 9}, {"_dw", 10, 10}, {"_abs", 11, 12}};
        // The suffix is removed before the swizzle is split off, since it stands at the very end,
        // as in r0.x_abs. A leading minus merges with it into one modifier: "-r0_bx2" becomes 5,
        // where "r0_bx2" is 4. A minus left over without a suffix becomes modifier 1 below.
        for (const auto& s : s_suffixes) {
            const size_t n = std::strlen(s.suffix);
            if (text.size() > n && text.compare(text.size() - n, n, s.suffix) == 0) {
                modifier = negate ? s.negated : s.plain;
                text = text.substr(0, text.size() - n);
                negate = false;
                break;
            }
        }
        if (negate)
            modifier = 1;
    }
    std::string components;
    const size_t bracketEnd = text.find(']');
    // The search starts at the closing bracket, so in c[a0.x + 4].xyz the dot inside the brackets
    // is not mistaken for the start of the swizzle.
    const size_t dot = text.find('.', bracketEnd == std::string::npos ? 0 : bracketEnd);
    if (dot != std::string::npos) {
        components = text.substr(dot + 1);
        text = text.substr(0, dot);
    }
    bool relative = false;
    uint32_t addressToken = 0;
    uint32_t type, number = 0;
    const size_t bracket = text.find('[');
    if (bracket != std::string::npos) {
        // The swizzle is already cut off, so the bracket must now be the last character; anything
        // between it and the dot is refused.
        if (bracketEnd == std::string::npos || bracketEnd != text.size() - 1)
            return p.Fail("unclosed [ in " + text);
        std::string inside = text.substr(bracket + 1, bracketEnd - bracket - 1);
        const std::string base = text.substr(0, bracket);
        std::string offset = "0";
        const size_t plus = inside.find('+');
        if (plus != std::string::npos) {
            offset = Trim(inside.substr(plus + 1));
            inside = Trim(inside.substr(0, plus));
        }
        inside = Trim(inside);
        // Exactly four characters leave room for one component letter after "a0." or "aL.".
        if (inside.size() != 4 || (inside.rfind("a0.", 0) != 0 && inside.rfind("aL.", 0) != 0))
            return p.Fail("relative address " + inside);
        uint32_t component;
        if (!ParseSwizzle(inside.substr(3), &component))
            return p.Fail("relative component " + inside);
        char* endPtr;
        const unsigned long n = std::strtoul(offset.c_str(), &endPtr, 10);
        if (*endPtr || n > 0x7FF)
            return p.Fail("relative offset " + offset);
        // The offset is appended to the base name and parsed as a plain register, so c[a0.x + 4]
        // goes through the same checks and constant banking as c4.
        if (!ParseRegister(base + std::to_string(n), p.pixel, v3, &type, &number))
            return p.Fail("register " + base);
        relative = true;
        // Multiplying the two-bit component by 0x55 copies it into all four swizzle slots, so y
        // (1) becomes 0x55 in bits 16 to 23.
        addressToken = 0x80000000u | TypeBits(inside[1] == 'L' ? REG_LOOP : REG_ADDR) | (component & 3) * 0x55u << 16;
    } else if (!ParseRegister(text, p.pixel, v3, &type, &number)) {
        return p.Fail("register " + text);
    }
    uint32_t token = 0x80000000u | TypeBits(type) | number | (relative ? 0x2000u : 0);
    if (dst) {
        uint32_t mask = 0xF;
        if (!components.empty() && !ParseMask(components, &mask))
            return p.Fail("write mask ." + components);
        token |= mask << 16 | dstMods;
    } else {
        // 0xE4 is the identity swizzle xyzw: 0 | 1 << 2 | 2 << 4 | 3 << 6.
        uint32_t swizzle = 0xE4;
        if (!components.empty() && !ParseSwizzle(components, &swizzle))
            return p.Fail("swizzle ." + components);
        token |= swizzle << 16 | modifier << 24;
    }
    tokens->push_back(token);
    // Before version 2 only the 0x2000 flag marks relative addressing and no address token
    // follows. Later versions need the extra token directly after its operand, and it counts
    // toward the instruction length.
    if (relative && (p.version & 0xFF00) >= 0x200)
        tokens->push_back(addressToken);
    return true;
}

// Splits at commas outside brackets. An empty part between two commas is kept, so it counts as an
// operand, while an empty part at the end is dropped.
std::vector<std::string> SplitOperands(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    int depth = 0;
    for (char ch : text) {
        if (ch == '[')
            ++depth;
        if (ch == ']')
            --depth;
        if (ch == ',' && depth == 0) {
            parts.push_back(Trim(current));
            current.clear();
        } else {
            current += ch;
        }
    }
    if (!Trim(current).empty())
        parts.push_back(Trim(current));
    return parts;
}

// Assembles one instruction. The line must be trimmed and not empty, and p.version must be set,
// because the token layout depends on it. On failure the tokens already appended stay in the
// output.
bool Line(Parser& p, std::string line) {
    std::vector<uint32_t>& out = *p.out;
    const bool lengths = (p.version & 0xFF00) >= 0x200;
    bool coissue = false;
    if (line[0] == '+') {
        coissue = true;
        line = Trim(line.substr(1));
    }
    const size_t space = line.find_first_of(" \t");
    std::string mnemonic = space == std::string::npos ? line : line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : Trim(line.substr(space));
    std::vector<std::string> operands = SplitOperands(rest);

    // Modifiers: mnemonic_sat_pp, dcl_usageN, shifts, comparisons.
    uint32_t dstMods = 0, controls = 0;
    std::string base = mnemonic;
    std::string dclSuffix;
    if (mnemonic.rfind("dcl", 0) == 0) {
        base = "dcl";
        // The rest of a dcl name is a usage or texture kind, so it is kept whole here instead of
        // going through the modifier table.
        dclSuffix = mnemonic.size() > 3 ? mnemonic.substr(4) : "";
        if (mnemonic.size() > 3 && mnemonic[3] != '_')
            return p.Fail("instruction " + mnemonic);
    } else {
        static const struct {
            const char* suffix;
            uint32_t dst, controls;
        } s_mods[] = {{"_sat", 0x100000, 0},  {"_pp", 0x200000, 0},  {"_centroid", 0x400000, 0},
                      {"_x2", 0x1000000, 0},  {"_x4", 0x2000000, 0}, {"_x8", 0x3000000, 0},
                      {"_d2", 0xF000000, 0},  {"_d4", 0xE000000, 0}, {"_d8", 0xD000000, 0},
                      {"_gt", 0, 1},          {"_eq", 0, 2},         {"_ge", 0, 3},
                      {"_lt", 0, 4},          {"_ne", 0, 5},         {"_le", 0, 6}};
        // Passes repeat until one removes nothing, so suffixes may come in any order. For
        // add_sat_pp the first pass strips _pp, the second _sat, leaving "add" with 0x300000 in
        // dstMods.
        bool found = true;
        while (found) {
            found = false;
            for (const auto& m : s_mods) {
                const size_t n = std::strlen(m.suffix);
                if (base.size() > n && base.compare(base.size() - n, n, m.suffix) == 0) {
                    base = base.substr(0, base.size() - n);
                    dstMods |= m.dst;
                    controls |= m.controls;
                    found = true;
                }
            }
        }
    }
    // The three spellings are one opcode, told apart by the control bits: 0 for texld, 1 for
    // texldp, 2 for texldb.
    if (base == "texld" || base == "texldp" || base == "texldb") {
        controls |= base == "texldp" ? 1 : base == "texldb" ? 2 : 0;
        base = "tex";
    }
    if (base == "texcrd")
        base = "texcoord";
    const OpInfo* op = FindOpByName(base.c_str(), uint32_t(base.size()));
    if (!op)
        return p.Fail("instruction " + mnemonic);
    // An index rather than a pointer, because appending operands can reallocate the vector before
    // the length is put into this token.
    const size_t start = out.size();
    out.push_back(op->opcode | controls << 16 | (coissue ? 0x40000000u : 0));
    if (op->opcode == OP_DCL) {
        uint32_t usageToken = 0x80000000u;
        if (operands.size() != 1)
            return p.Fail("dcl takes one register");
        // Texture kinds are tested before usages, since the digit split below would turn "2d" into
        // an empty usage name. The kind goes to bits 27 and up, so 2d adds 0x10000000.
        if (dclSuffix == "2d" || dclSuffix == "cube" || dclSuffix == "volume") {
            usageToken |= (dclSuffix == "2d" ? 2u : dclSuffix == "cube" ? 3u : 4u) << 27;
        } else if (!dclSuffix.empty()) {
            // The name before the first digit is looked up among the usages and the digits are the
            // index: texcoord3 puts 3 at bit 16, and a name without digits has index 0.
            size_t d = dclSuffix.find_first_of("0123456789");
            const std::string usage = dclSuffix.substr(0, d);
            const uint32_t index = d == std::string::npos ? 0 : uint32_t(std::strtoul(dclSuffix.c_str() + d, nullptr, 10));
            uint32_t u = 0;
            while (u < 14 && usage != g_usageNames[u])
                ++u;
            if (u == 14 || index > 15)
                return p.Fail("dcl usage " + dclSuffix);
            usageToken |= u | index << 16;
        }
        out.push_back(usageToken);
        if (!Operand(p, operands[0], true, dstMods, &out))
            return false;
    } else if (op->opcode == OP_DEF || op->opcode == OP_DEFI || op->opcode == OP_DEFB) {
        const size_t literals = op->opcode == OP_DEFB ? 1 : 4;
        if (operands.size() != literals + 1)
            return p.Fail(base + " takes a register and " + std::to_string(literals) + " values");
        if (!Operand(p, operands[0], true, 0, &out))
            return false;
        for (size_t i = 1; i < operands.size(); ++i) {
            char* end;
            if (op->opcode == OP_DEF) {
                const float f = std::strtof(operands[i].c_str(), &end);
                uint32_t bits;
                // Copies the float's bit pattern, as the token stream holds raw IEEE values: 1.0
                // becomes 0x3F800000.
                std::memcpy(&bits, &f, 4);
                out.push_back(bits);
            } else if (op->opcode == OP_DEFI) {
                out.push_back(uint32_t(std::strtol(operands[i].c_str(), &end, 10)));
            } else {
                out.push_back(operands[i] == "true" ? 1 : 0);
                // No number is parsed here, so end is pointed at an empty string to satisfy the
                // shared check for trailing characters.
                end = const_cast<char*>("");
            }
            if (*end)
                return p.Fail("value " + operands[i]);
        }
    } else {
        // The number of sources can differ by shader version, so the expected operand count is
        // worked out per line; op->dst adds the destination when there is one.
        const uint32_t sources = SourceCount(*op, p.version);
        if (operands.size() != op->dst + sources)
            return p.Fail(base + " takes " + std::to_string(op->dst + sources) + " operands");
        for (size_t i = 0; i < operands.size(); ++i)
            if (!Operand(p, operands[i], op->dst && i == 0, dstMods, &out))
                return false;
    }
    const size_t length = out.size() - start - 1;
    if (lengths) {
        // The length excludes the instruction token itself and has only bits 24 to 27, so 15 is
        // the largest value that fits. Before version 2 the field is left at 0.
        if (length > 15)
            return p.Fail("instruction too long");
        out[start] |= uint32_t(length) << 24;
    }
    return true;
}

}   // namespace

}   // namespace d3d9

// Reads the text line by line: the first line with content must name the version, and each later
// one goes to Line. On failure tokens holds what was emitted up to then, without the end token, so
// callers must check the result. The error pointer may be null.
bool SysD3d9Assemble(const char* text, std::vector<uint32_t>* tokens, std::string* error) {
    using namespace d3d9;
    tokens->clear();
    Parser p;
    p.out = tokens;
    uint32_t lineNumber = 0;
    const char* at = text;
    bool ok = true;
    while (ok && *at) {
        const char* end = std::strchr(at, '\n');
        std::string line(at, end ? size_t(end - at) : std::strlen(at));
        at = end ? end + 1 : at + line.size();
        // Blank and comment lines are counted too, so the number in the error matches the source
        // text.
        ++lineNumber;
        // A search that finds nothing gives npos, the largest size_t, so the minimum is whichever
        // comment mark comes first.
        const size_t comment = std::min(line.find(';'), line.find("//"));
        if (comment != std::string::npos)
            line = line.substr(0, comment);
        line = Trim(line);
        if (line.empty())
            continue;
        if (!p.version) {
            const bool vs = line.rfind("vs_", 0) == 0, ps = line.rfind("ps_", 0) == 0;
            if ((!vs && !ps) || line.size() != 6 || line[4] != '_' || !std::isdigit(uint8_t(line[3]))) {
                ok = p.Fail("version line first");
                break;
            }
            const uint32_t major = uint32_t(line[3] - '0');
            // An "x" minor is stored as 1, so ps_2_x becomes 0xFFFF0201, while ps_2_0 becomes
            // 0xFFFF0200.
            const uint32_t minor = line[5] == 'x' ? 1 : uint32_t(line[5] - '0');
            p.version = (ps ? 0xFFFF0000u : 0xFFFE0000u) | major << 8 | minor;
            p.pixel = ps;
            if (!VersionClass(p.version) || (line[5] != 'x' && !std::isdigit(uint8_t(line[5])))) {
                ok = p.Fail("version " + line);
                break;
            }
            tokens->push_back(p.version);
            continue;
        }
        ok = Line(p, line);
    }
    // Text with nothing but blanks and comments ends the loop without an error, so it is refused
    // here.
    if (ok && !p.version)
        ok = p.Fail("no version line");
    if (ok)
        tokens->push_back(OP_END);
    if (!ok && error)
        *error = "line " + std::to_string(lineNumber) + ": " + p.error;
    return ok;
}
