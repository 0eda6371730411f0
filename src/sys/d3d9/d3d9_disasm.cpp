// Listings of shader bytecode, for tests that compare generated shaders
// with the instructions they should hold.
#include "sys/d3d9/d3d9_shader.h"

#include "sys/d3d9/d3d9_shader_table.h"

#include <cstdio>
#include <cstring>

namespace d3d9 {

namespace {

// Turns Direct3D 9 shader bytecode into a text listing, one line for the version and one for each
// instruction. SysD3d9Disassemble first runs the shader checker, which sets how far the listing
// may go, then walks the tokens and finds each instruction's length and name. The helpers turn
// single tokens into text; Source and Destination also move the caller's token index past what
// they read, so operands must be read in the order they are stored. On an error the listing ends
// with a line that names it.
uint32_t TypeOf(uint32_t token) { return (token >> 28 & 7) | (token >> 8 & 0x18); }

std::string RegisterName(uint32_t token, bool pixel, bool v3) {
    // The type is split over the token, its low three bits in 28 to 30 and its high two in 11 and
    // 12. For 0xA0000800 that gives 2 and 8, so type 10, with register number 0.
    const uint32_t type = TypeOf(token), n = token & 0x7FF;
    char buf[24];
    switch (type) {
    case REG_TEMP:
        std::snprintf(buf, sizeof(buf), "r%u", n);
        break;
    case REG_INPUT:
        std::snprintf(buf, sizeof(buf), "v%u", n);
        break;
    case REG_CONST:
        std::snprintf(buf, sizeof(buf), "c%u", n);
        break;
    case REG_ADDR:
        // Pixel and vertex shaders share this type number, so only the kind of shader tells a
        // texture register from an address register.
        std::snprintf(buf, sizeof(buf), pixel ? "t%u" : "a%u", n);
        break;
    case REG_RASTOUT:
        return n == 0 ? "oPos" : n == 1 ? "oFog" : "oPts";
    case REG_ATTROUT:
        std::snprintf(buf, sizeof(buf), "oD%u", n);
        break;
    case REG_TEXCRDOUT:
        std::snprintf(buf, sizeof(buf), v3 ? "o%u" : "oT%u", n);
        break;
    case REG_CONSTINT:
        std::snprintf(buf, sizeof(buf), "i%u", n);
        break;
    case REG_COLOROUT:
        std::snprintf(buf, sizeof(buf), "oC%u", n);
        break;
    case REG_DEPTHOUT:
        return "oDepth";
    case REG_SAMPLER:
        std::snprintf(buf, sizeof(buf), "s%u", n);
        break;
    case REG_CONST2:
    case REG_CONST2 + 1:
    case REG_CONST4:
        // A register number has 11 bits, so constants from 2048 up use further types, each a bank
        // of 2048. Number 5 in the type after REG_CONST2 is 5 + 2048 * 2, or c4101.
        std::snprintf(buf, sizeof(buf), "c%u", n + 2048 * (type - REG_CONST2 + 1));
        break;
    case REG_CONSTBOOL:
        std::snprintf(buf, sizeof(buf), "b%u", n);
        break;
    case REG_LOOP:
        return "aL";
    case REG_MISCTYPE:
        return n == 0 ? "vPos" : "vFace";
    case REG_LABEL:
        std::snprintf(buf, sizeof(buf), "l%u", n);
        break;
    case REG_PREDICATE:
        std::snprintf(buf, sizeof(buf), "p%u", n);
        break;
    default:
        std::snprintf(buf, sizeof(buf), "?%u", n);
        break;
    }
    return buf;
}

const char s_comp[] = "xyzw";

std::string Mask(uint32_t token) {
    const uint32_t mask = token >> 16 & 0xF;
    // Writing all four components is the normal case and is shown with no suffix. A mask of 3 has
    // bits 0 and 1 set and gives ".xy".
    if (mask == 0xF)
        return "";
    std::string out = ".";
    for (int i = 0; i < 4; ++i)
        if (mask >> i & 1)
            out += s_comp[i];
    return out;
}

std::string Swizzle(uint32_t token) {
    const uint32_t s = token >> 16 & 0xFF;
    // 0xE4 holds 0, 1, 2, 3 in its two-bit fields from the lowest up, which is x, y, z, w in
    // place, so nothing is shown.
    if (s == 0xE4)
        return "";
    const uint32_t c[4] = {s & 3, s >> 2 & 3, s >> 4 & 3, s >> 6 & 3};
    std::string out = ".";
    // One component repeated four times is cut to a single letter: 0x55 holds 1 in each field and
    // gives ".y".
    if (c[0] == c[1] && c[1] == c[2] && c[2] == c[3])
        return out + s_comp[c[0]];
    for (uint32_t i : c)
        out += s_comp[i];
    return out;
}

std::string Source(const uint32_t* tokens, size_t* at, size_t end, bool pixel, bool v3, bool addressTokens) {
    const uint32_t token = tokens[(*at)++];
    std::string reg = RegisterName(token, pixel, v3);
    // Bit 13 marks relative addressing. Only shader model 2 and later store a token for the
    // address register; before that a0.x is implied, so reading one would swallow the next
    // operand.
    if (token >> 13 & 1) {
        std::string address = "a0.x";
        if (addressTokens && *at < end) {
            const uint32_t a = tokens[(*at)++];
            address = (TypeOf(a) == REG_LOOP ? std::string("aL") : std::string("a0")) + "." + s_comp[a >> 16 & 3];
        }
        const uint32_t n = token & 0x7FF;
        // Keeps the letters before the number so that the number can go inside the brackets: c12
        // becomes c[a0.x + 12].
        std::string letter = reg.substr(0, reg.find_first_of("0123456789"));
        char buf[48];
        if (n)
            std::snprintf(buf, sizeof(buf), "%s[%s + %u]", letter.c_str(), address.c_str(), n);
        else
            std::snprintf(buf, sizeof(buf), "%s[%s]", letter.c_str(), address.c_str());
        reg = buf;
    }
    reg += Swizzle(token);
    // Bits 24 to 27 hold one modifier code, not separate flags, so a negated form has a code of
    // its own. Codes without a case print the plain register.
    switch (token >> 24 & 0xF) {
    case 1:
        return "-" + reg;
    case 2:
        return reg + "_bias";
    case 3:
        return "-" + reg + "_bias";
    case 4:
        return reg + "_bx2";
    case 5:
        return "-" + reg + "_bx2";
    case 6:
        return "1-" + reg;
    case 7:
        return reg + "_x2";
    case 8:
        return "-" + reg + "_x2";
    case 9:
        return reg + "_dz";
    case 10:
        return reg + "_dw";
    case 11:
        return reg + "_abs";
    case 12:
        return "-" + reg + "_abs";
    case 13:
        return "!" + reg;
    default:
        return reg;
    }
}

std::string Destination(const uint32_t* tokens, size_t* at, size_t end, bool pixel, bool v3, bool addressTokens) {
    const uint32_t token = tokens[*at];
    if (token >> 13 & 1) {
        std::string s = Source(tokens, at, end, pixel, v3, addressTokens);
        return s.substr(0, s.find('.')) + Mask(token);
    }
    // Only the direct form steps forward here; in the relative form Source has already moved the
    // index, perhaps by two tokens.
    ++*at;
    return RegisterName(token, pixel, v3) + Mask(token);
}

std::string Modifiers(uint32_t dst) {
    std::string out;
    const uint32_t mod = dst >> 20 & 0xF;
    // The index is a signed four-bit shift: 1 to 3 multiply by 2, 4 and 8, while 13 to 15 stand
    // for -3 to -1 and divide by 8, 4 and 2.
    static const char* const s_shift[16] = {"", "_x2", "_x4", "_x8", "", "", "", "", "", "", "", "", "",
                                            "_d8", "_d4", "_d2"};
    out += s_shift[dst >> 24 & 0xF];
    if (mod & 1)
        out += "_sat";
    if (mod & 2)
        out += "_pp";
    if (mod & 4)
        out += "_centroid";
    return out;
}

std::string Float(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    char buf[32];
    // Nine significant digits are enough to tell any two different 32-bit floats apart, so a
    // changed constant shows up in the listing.
    std::snprintf(buf, sizeof(buf), "%.9g", double(f));
    return buf;
}

}   // namespace

}   // namespace d3d9

std::string SysD3d9Disassemble(const uint32_t* tokens, size_t count) {
    using namespace d3d9;
    SysD3d9ShaderInfo info;
    const uint32_t error = SysD3d9CheckShader(tokens, count, nullptr, &info);
    // Only what the checker walked is listed: it is known to be well formed.
    // (An opcode the table lacks stops the checker, so FindOp below finds
    // every one it meets.)
    const size_t stop = error ? info.wholeTokens : info.tokens;
    std::string out;
    // The count and the pointer are tested before tokens[0] is read. Without a known version there
    // is no way to tell how instructions are laid out, so only the error is returned.
    if (!count || !tokens || !VersionClass(tokens[0])) {
        out = "; error: " + std::string(SysD3d9ShaderErrorName(error)) + " at 0\n";
        return out;
    }
    const uint32_t version = tokens[0];
    const bool pixel = version >> 16 == 0xFFFF;
    const bool v3 = (version & 0xFF00) >= 0x300;
    // From version 2.0 on, an instruction token holds its own length in bits 24 to 27. The same
    // flag tells Source whether address tokens are present.
    const bool lengths = (version & 0xFF00) >= 0x200;
    char line[160];
    // 0xFFFF0300 gives "ps_3_0"; a low half of 0x0201 is printed as "2_x".
    std::snprintf(line, sizeof(line), "%s_%u_%s\n", pixel ? "ps" : "vs", version >> 8 & 0xFF,
                  (version & 0xFFFF) == 0x201 ? "x" : std::to_string(version & 0xFF).c_str());
    out += line;
    size_t at = 1;
    while (at < stop) {
        const uint32_t token = tokens[at];
        const uint32_t opcode = token & 0xFFFF;
        if (token == OP_END)
            break;
        // A comment has its length in bits 16 to 30, unlike an instruction, so it must be skipped
        // before the length is worked out below.
        if (opcode == OP_COMMENT) {
            at += 1 + (token >> 16 & 0x7FFF);
            continue;
        }
        const OpInfo* op = FindOp(opcode);
        size_t end;
        if (lengths) {
            end = at + 1 + (token >> 24 & 0xF);
        } else {
            // Version 1 stores no length, so it is counted from the operands. DEF and DCL are set
            // by hand: a destination and four floats make 5, a usage token and a destination make
            // 2.
            size_t n = op->dst + SourceCount(*op, version);
            if (opcode == OP_DEF)
                n = 5;
            else if (opcode == OP_DCL)
                n = 2;
            end = at + 1 + n;
        }
        // The instruction the checker stopped in is not listed: only those
        // it walked to their end are known to be whole.
        if (end > stop)
            break;
        // Bit 30 marks an instruction paired with the one before it, shown by a leading plus.
        std::string text = token >> 30 & 1 ? "+" : "";
        size_t p = at + 1;
        std::string name = op->name;
        if (opcode == OP_TEX && (version & 0xFFFF) >= 0x104)
            name = (token >> 16 & 3) == 1 ? "texldp" : (token >> 16 & 3) == 2 ? "texldb" : "texld";
        if (opcode == OP_TEXCOORD && (version & 0xFFFF) == 0x104)
            name = "texcrd";
        // These opcodes keep a comparison in bits 16 to 18, which is added to the name: 1 gives
        // "_gt", 4 gives "_lt".
        if (opcode == 41 || opcode == 45 || opcode == 94) {
            static const char* const s_cmp[8] = {"", "_gt", "_eq", "_ge", "_lt", "_ne", "_le", ""};
            name += s_cmp[token >> 16 & 7];
        }
        if (opcode == OP_DCL) {
            // The usage token comes before the destination, so it is taken first; the register
            // type after it decides how its bits are read.
            const uint32_t usage = tokens[p++];
            std::string what;
            const uint32_t dstType = TypeOf(tokens[p]);
            if (dstType == REG_SAMPLER) {
                static const char* const s_samplers[5] = {"", "", "_2d", "_cube", "_volume"};
                const uint32_t kind = usage >> 27 & 0xF;
                what = kind < 5 ? s_samplers[kind] : "";
            } else if (!pixel || v3) {
                const uint32_t u = usage & 0x1F, index = usage >> 16 & 0xF;
                what = std::string("_") + (u < 14 ? g_usageNames[u] : "?");
                // Index 0 is left out, so only a second or later register of the same usage shows
                // a number.
                if (index)
                    what += std::to_string(index);
            }
            const std::string dst = Destination(tokens, &p, end, pixel, v3, lengths);
            out += "dcl" + what + Modifiers(tokens[p - 1]) + " " + dst + "\n";
            at = end;
            continue;
        }
        if (opcode == OP_DEF || opcode == OP_DEFI || opcode == OP_DEFB) {
            text += name + " " + Destination(tokens, &p, end, pixel, v3, lengths);
            // The tokens after the destination are raw values, not registers, and the opcode alone
            // tells whether they are floats, signed integers or booleans.
            for (; p < end; ++p) {
                if (opcode == OP_DEF)
                    text += ", " + Float(tokens[p]);
                else if (opcode == OP_DEFI)
                    text += ", " + std::to_string(int32_t(tokens[p]));
                else
                    text += tokens[p] ? ", true" : ", false";
            }
            out += text + "\n";
            at = end;
            continue;
        }
        std::string predicate;
        const uint32_t sources = SourceCount(*op, version);
        std::string operands;
        if (op->dst) {
            // Taken before Destination moves p, because the modifiers sit in the same token as the
            // register and belong to the instruction's name.
            const uint32_t dst = tokens[p];
            name += Modifiers(dst);
            operands = Destination(tokens, &p, end, pixel, v3, lengths);
        }
        // The comma depends on whether something is already there, so an instruction without a
        // destination starts cleanly. Destination 0x800F0000 and source 0xA0E40000 give "r0, c0".
        for (uint32_t i = 0; i < sources && p < end; ++i)
            operands += (operands.empty() ? "" : ", ") + Source(tokens, &p, end, pixel, v3, lengths);
        if (token >> 28 & 1 && p < end)
            predicate = "(" + Source(tokens, &p, end, pixel, v3, lengths) + ") ";
        out += text + predicate + name + (operands.empty() ? "" : " " + operands) + "\n";
        // The end is at least one token past the start, so the loop moves on even for an
        // instruction with no operands.
        at = end;
    }
    if (error) {
        std::snprintf(line, sizeof(line), "; error: %s at %u\n", SysD3d9ShaderErrorName(error), info.errorAt);
        out += line;
    }
    return out;
}
