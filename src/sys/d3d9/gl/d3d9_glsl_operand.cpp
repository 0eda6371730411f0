// Operands of the translation: registers as GLSL names, swizzles, source
// modifiers, and the write of a result with its mask, shift, saturation and
// the range ps 1.x registers keep.
#include "sys/d3d9/gl/d3d9_glsl_internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace glsl {

namespace {

// Indexed by component number, 0 for x up to 3 for w: a swizzle field holds that number in two
// bits, a write mask uses it as a bit position.
const char s_comp[] = "xyzw";

// The constant as the shader reads it without relative addressing; def'd
// registers are fixed values of the shader, others come from the uniforms.
bool ConstantName(Translator& t, uint32_t reg, std::string* expr) {
    // Walks backwards so that the last def of a register wins. It comes before the limit check, so
    // a register with a def reaches neither that check nor the clamp below.
    for (size_t i = t.defs.size(); i-- > 0;)
        if (t.defs[i].reg == reg) {
            *expr = "zv_D" + std::to_string(reg);
            return true;
        }
    const uint32_t limit = t.pixel ? 32 : 256;
    if (reg >= limit)
        return t.Fail("constant c" + std::to_string(reg) + " is beyond the register file");
    *expr = (t.pixel ? "zv_PsC[" : "zv_VsC[") + std::to_string(reg) + "]";
    // These versions see constants only within -1 to 1: a uniform holding 2.5 reads as 1.0.
    if (t.ps1 || t.ps14)
        *expr = "clamp(" + *expr + ", -1.0, 1.0)";
    return true;
}

// Gives the variable part of a zv_RelC index and records in usesA0 or usesLoop which register it
// needs.
std::string AddressName(Translator& t, const Param& p) {
    if (!p.hasAddress) {   // vs 1.x: bit 13 alone means a0.x
        t.usesA0 = true;
        return "a0.x";
    }
    if (RegType(p.address) == REG_LOOP) {
        t.usesLoop = true;
        return "aL";
    }
    t.usesA0 = true;
    // An address is one scalar, so only the lowest swizzle field (bits 16-17) counts: a 2 there
    // gives a0.z.
    return std::string("a0.") + s_comp[p.address >> 16 & 3];
}

// Two bits per component, with the selector for x lowest. 0xE4 is the identity and adds no text;
// 0x00 gives .xxxx and 0xFF gives .wwww.
std::string SwizzleSuffix(uint32_t swizzle) {
    if (swizzle == 0xE4)
        return "";
    std::string s = ".";
    for (int i = 0; i < 4; ++i)
        s += s_comp[swizzle >> (2 * i) & 3];
    return s;
}

}   // namespace

// The type is split within the token: bits 28-30 hold its low three bits, bits 11-12 its upper
// two. REG_PREDICATE, 19 or binary 10011, is stored as 3 in the first field and 2 in the second.
uint32_t RegType(uint32_t token) { return (token >> 28 & 7) | (token >> 8 & 0x18); }
uint32_t RegNumber(uint32_t token) { return token & 0x7FF; }

std::string FloatBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    // printf spells infinities and NaNs as words, which are no GLSL literals, so they travel as
    // raw bits: 0x7F800000 becomes uintBitsToFloat(0x7F800000u).
    if (!std::isfinite(f)) {
        char buf[40];
        std::snprintf(buf, sizeof(buf), "uintBitsToFloat(0x%08Xu)", bits);
        return buf;
    }
    return Float(f);
}

std::string Float(float value) {
    // Nine significant digits give back the same single-precision value.
    char buf[40];
    std::snprintf(buf, sizeof(buf), "%.9g", double(value));
    std::string s = buf;
    // A bare 1 would be an integer literal in GLSL, so it becomes 1.0. Text with a point or an
    // exponent, such as 1e+10, is a float already.
    if (s.find_first_of(".en") == std::string::npos)
        s += ".0";
    return s;
}

// Lists the set bits in x to w order: 0x5 gives .xz. An empty mask would leave a lone dot, which
// is why Write returns before asking for one.
std::string MaskSuffix(uint32_t mask) {
    if (mask == 0xF)
        return "";
    std::string s = ".";
    for (int i = 0; i < 4; ++i)
        if (mask >> i & 1)
            s += s_comp[i];
    return s;
}

// Besides naming the register, it records the use in t (tempsUsed, inputsRead, texRegsUsed,
// usesA0). Swizzle and modifier bits of the token are ignored; Source applies them. The range
// checks must precede the shifts, since 1u << n is undefined from 32 up.
bool RegisterValue(Translator& t, uint32_t token, std::string* expr) {
    const uint32_t type = RegType(token), n = RegNumber(token);
    switch (type) {
    case REG_TEMP:
        if (n > 31)
            return t.Fail("temporary beyond r31");
        t.tempsUsed |= 1u << n;
        *expr = "r" + std::to_string(n);
        return true;
    case REG_INPUT:
        if (t.pixel) {
            if (n > 1)
                return t.Fail("pixel input beyond v1");
            *expr = "zv_Color" + std::to_string(n);
        } else {
            if (n > 15)
                return t.Fail("vertex input beyond v15");
            t.inputsRead |= 1u << n;
            *expr = "v" + std::to_string(n);
        }
        return true;
    case REG_CONST:
        return ConstantName(t, n, expr);
    case REG_ADDR:
        if (!t.pixel) {
            // a0 holds integers; the conversion lets it be used as a vec4 like the other
            // registers.
            t.usesA0 = true;
            *expr = "vec4(a0)";
            return true;
        }
        if (n > 7)
            return t.Fail("texture register beyond t7");
        // In ps 1.0-1.3 t# is a variable that Write can also assign. Other pixel versions read
        // zv_Tex directly, and Write refuses to change it.
        if (t.ps1) {
            t.texRegsUsed |= 1u << n;
            *expr = "t" + std::to_string(n);
        } else {
            *expr = "zv_Tex[" + std::to_string(n) + "]";
        }
        return true;
    default:
        return t.Fail("register type " + std::to_string(type) + " cannot be read as a value");
    }
}

bool Source(Translator& t, const Param& p, uint32_t offset, std::string* expr) {
    const uint32_t token = p.token;
    const uint32_t type = RegType(token);
    const uint32_t n = RegNumber(token) + offset;
    std::string base;
    // The final index is known only when the shader runs, so no register limit is checked here.
    // The matrix row goes into the fixed part: c5 relative to a0.x with offset 1 gives
    // zv_RelC(a0.x + 6).
    if (token >> 13 & 1) {
        if (t.pixel || type != REG_CONST)
            return t.Fail("relative addressing of a register other than a vertex constant");
        t.usesRelative = true;
        base = "zv_RelC(" + AddressName(t, p) + " + " + std::to_string(n) + ")";
    } else if (!RegisterValue(t, (token & ~0x7FFu) | (n & 0x7FF), &base)) {
        return false;
    } else if (n > 0x7FF) {
        // The number was masked to 11 bits so that it could not spill into the type bits. This
        // catches the wrap: c2046 with offset 3 is 2049, which masked would read c1.
        return t.Fail("register number out of range");
    }
    // The swizzle comes first, then the modifier. Each modified form is parenthesised or a call,
    // so callers can join sources with operators without minding precedence. Modifier 4 turns 0.75
    // into 2.0 * 0.75 - 1.0 = 0.5.
    const std::string v = base + SwizzleSuffix(token >> 16 & 0xFF);
    switch (token >> 24 & 0xF) {
    case 0: *expr = v; break;
    case 1: *expr = "(-" + v + ")"; break;
    case 2: *expr = "(" + v + " - 0.5)"; break;
    case 3: *expr = "(0.5 - " + v + ")"; break;
    case 4: *expr = "(2.0 * " + v + " - 1.0)"; break;
    case 5: *expr = "(1.0 - 2.0 * " + v + ")"; break;
    case 6: *expr = "(1.0 - " + v + ")"; break;
    case 7: *expr = "(2.0 * " + v + ")"; break;
    case 8: *expr = "(-2.0 * " + v + ")"; break;
    case 9: *expr = "zv_DivZ(" + v + ")"; break;
    case 10: *expr = "zv_DivW(" + v + ")"; break;
    case 11: *expr = "abs(" + v + ")"; break;
    case 12: *expr = "(-abs(" + v + "))"; break;
    default: return t.Fail("source modifier " + std::to_string(token >> 24 & 0xF) + " on a value");
    }
    return true;
}

// A replicated swizzle has the wanted component in every place: r0.xxxx gives (r0.xxxx).w, which
// is x. The parentheses make .w apply to the whole expression, modifier included.
std::string Scalar(const std::string& source) { return "(" + source + ").w"; }

bool BoolSource(Translator& t, const Param& p, std::string* expr) {
    const uint32_t type = RegType(p.token), n = RegNumber(p.token);
    if (type == REG_CONSTBOOL) {
        if (n > 15)
            return t.Fail("boolean constant beyond b15");
        // A defb value is known now, so the condition becomes a literal and needs no uniform. As
        // with def, the last one wins.
        for (size_t i = t.defbs.size(); i-- > 0;)
            if (t.defbs[i].reg == n) {
                *expr = t.defbs[i].bits[0] ? "true" : "false";
                return true;
            }
        *expr = std::string("(") + (t.pixel ? "zv_PsB[" : "zv_VsB[") + std::to_string(n) + "] != 0)";
        return true;
    }
    if (type == REG_PREDICATE) {
        t.usesPredicate = true;
        const uint32_t modifier = p.token >> 24 & 0xF;
        // 13 negates the predicate. Any other nonzero modifier is refused.
        if (modifier != 0 && modifier != 13)
            return t.Fail("predicate modifier");
        *expr = std::string(modifier ? "!" : "") + "p0." + s_comp[p.token >> 16 & 3];
        return true;
    }
    return t.Fail("a condition that is neither a boolean constant nor the predicate");
}

bool Condition(Translator& t, uint32_t comparison, const std::string& a, const std::string& b, std::string* expr) {
    static const char* const s_ops[] = {nullptr, " > ", " == ", " >= ", " < ", " != ", " <= ", nullptr};
    // The index is masked so that the lookup stays inside the table even for a comparison above 7,
    // which the next test then refuses. Both ends of the table are null, as 0 and 7 name no
    // comparison.
    const char* op = s_ops[comparison & 7];
    if (comparison > 7 || !op)
        return t.Fail("comparison " + std::to_string(comparison));
    *expr = "(" + a + ").x" + op + "(" + b + ").x";
    return true;
}

// Works in two steps: the value goes into a fresh variable, then a second statement, the commit,
// assigns the masked components to the register. Between them come shift, saturation, range and
// predicate, in that order. Registers touched are recorded in t on the way.
bool Write(Translator& t, const Inst& inst, const std::string& value, uint32_t produced) {
    const uint32_t token = inst.dst.token;
    const uint32_t type = RegType(token), n = RegNumber(token);
    const uint32_t mods = token >> 20 & 0xF, shift = token >> 24 & 0xF;
    if (token >> 13 & 1)
        return t.Fail("relative addressing of a destination");
    if (mods & 0x8)
        return t.Fail("reserved result modifier");
    if (shift && !(t.ps1 || t.ps14))
        return t.Fail("result shift outside ps 1.x");
    // The field is a signed four-bit power of two: 1 to 3 multiply by 2, 4 and 8, while 13 to 15
    // stand for -3 to -1 and divide by 8, 4 and 2.
    if (shift >= 4 && shift <= 12)
        return t.Fail("result shift " + std::to_string(shift));
    // A component must be both asked for and produced: crs produces 0x7, so a destination mask of
    // 0xF still leaves w alone.
    const uint32_t mask = (token >> 16 & 0xF) & produced;

    std::string target;
    bool ranged = false;   // ps 1.x registers keep their range
    bool address = false;
    switch (type) {
    case REG_TEMP:
        if (n > 31)
            return t.Fail("temporary beyond r31");
        t.tempsUsed |= 1u << n;
        target = "r" + std::to_string(n);
        ranged = t.ps1 || t.ps14;
        break;
    case REG_ADDR:
        if (!t.pixel) {
            t.usesA0 = true;
            target = "a0";
            address = true;
        } else if (t.ps1 && n <= 7) {
            t.texRegsUsed |= 1u << n;
            target = "t" + std::to_string(n);
            ranged = true;
        } else {
            return t.Fail("texture register t" + std::to_string(n) + " written");
        }
        break;
    case REG_RASTOUT:
        if (t.pixel || n > 2)
            return t.Fail("rasteriser output");
        target = n == 0 ? "zv_oPos" : n == 1 ? "zv_oFog" : "zv_oPts";
        t.writesPointSize |= n == 2;
        break;
    case REG_ATTROUT:
        if (t.pixel || n > 1)
            return t.Fail("colour output");
        target = "zv_oD[" + std::to_string(n) + "]";
        break;
    case REG_TEXCRDOUT:
        if (t.pixel || n > 7)
            return t.Fail("texture coordinate output");
        target = "zv_oT[" + std::to_string(n) + "]";
        break;
    case REG_COLOROUT:
        if (!t.pixel || n > 3)
            return t.Fail("pixel colour output");
        target = "zv_oC[" + std::to_string(n) + "]";
        break;
    case REG_DEPTHOUT:
        if (!t.pixel || n)
            return t.Fail("depth output");
        target = "zv_oDepth";
        t.writesDepth = true;
        break;
    default:
        return t.Fail("register type " + std::to_string(type) + " written");
    }

    // The serial keeps each name unique. Evaluating the whole value first lets the destination
    // also be a source, since no component changes until the commit.
    const std::string q = "zv_q" + std::to_string(t.valueSerial++);
    t.Line("vec4 " + q + " = " + value + ";");
    if (!mask)
        return true;
    std::string f = q;
    static const char* const s_shift[16] = {nullptr, " * 2.0", " * 4.0", " * 8.0", nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, " * 0.125", " * 0.25", " * 0.5"};
    if (shift)
        f = "(" + f + s_shift[shift] + ")";
    if (mods & 0x1)
        f = "clamp(" + f + ", 0.0, 1.0)";
    // The range is applied after the shift: in ps 1.4, 3.0 times 4 is 12.0 and is stored as 8.0.
    if (ranged)
        f = std::string("clamp(") + f + (t.ps14 ? ", -8.0, 8.0)" : ", -1.0, 1.0)");
    // The clamp comes before the integer conversion, whose result is undefined for floats that do
    // not fit. 2.7 becomes 2 with mov and 3 with mova.
    if (address)   // vs 1.x mov floors, mova rounds to the nearest
        f = std::string("ivec4(floor(clamp(") + f + (inst.opcode == OP_MOVA ? " + 0.5" : "") +
            ", -65536.0, 65536.0)))";
    const std::string m = MaskSuffix(mask);
    std::string commit;
    if (inst.predicated) {
        std::string p;
        const uint32_t ptoken = inst.pred.token;
        if (RegType(ptoken) != REG_PREDICATE)
            return t.Fail("predicate register");
        const uint32_t modifier = ptoken >> 24 & 0xF;
        if (modifier != 0 && modifier != 13)
            return t.Fail("predicate modifier");
        t.usesPredicate = true;
        p = "p0" + SwizzleSuffix(ptoken >> 16 & 0xFF);
        if (modifier)
            p = "not(" + p + ")";
        // mix with a boolean selector takes the new value where the predicate is true and keeps
        // the current one elsewhere. It works on floats here, so a0 is converted to vec4 and back.
        const std::string cur = address ? "vec4(" + target + ")" : target;
        const std::string next = address ? "vec4(" + f + ")" : f;
        std::string mixed = "mix(" + cur + ", " + next + ", " + p + ")";
        if (address)
            mixed = "ivec4(" + mixed + ")";
        commit = target + m + " = (" + mixed + ")" + m + ";";
        t.predicateApplied = true;
    } else {
        commit = target + m + " = " + (m.empty() ? f : "(" + f + ")" + m) + ";";
    }
    if (!t.holdCommit) {
        t.Line(commit);
    } else {
        // The held commit carries its own indentation and newline. Until it is written out, the
        // partner's sources still read the registers as they were before both instructions.
        t.pendingCommit += std::string(4 * t.indent, ' ') + commit + "\n";
    }
    return true;
}

}   // namespace glsl
