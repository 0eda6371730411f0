// Texture instructions of the translation: the ps 1.x addressing ops (each
// samples the stage named by its destination register), ps 1.4 texld and
// texcrd, ps 2.0 texld/texldp/texldb, texkill and the depth ops.
#include "sys/d3d9/gl/d3d9_glsl_internal.h"

namespace glsl {

// A sampler the shader declares itself wins over the key; the declaration is stored plus one, so
// that 0 can mean undeclared. Otherwise the key packs two bits per sampler: sampler 3 reads bits 6
// and 7. The bound of 16 guards the array and keeps the shift at 30 or less, and the unused kind 3
// falls back to 2-D.
uint32_t SamplerKind(const Translator& t, uint32_t sampler) {
    if (sampler < 16 && t.samplerDecl[sampler])
        return t.samplerDecl[sampler] - 1;
    const uint32_t kind = sampler < 16 ? t.key.samplerKinds >> (2 * sampler) & 3 : 0;
    return kind == 3 ? SYS_D3D9_GLSL_SAMPLER_2D : kind;
}

namespace {

// coord is a vec4 expression; the sampler's kind decides how much of it the
// lookup takes.
std::string SampleWith(Translator& t, uint32_t sampler, const std::string& coord, const std::string& extra) {
    // Noted here so that each lookup built through this function records its sampler; code that
    // writes a lookup by hand must set the bit itself. The coordinate is bracketed so that the
    // swizzle takes in the whole expression, and extra lands before the closing bracket as a
    // further argument.
    t.out->samplersUsed |= 1u << sampler;
    const uint32_t kind = SamplerKind(t, sampler);
    return "texture(zv_S" + std::to_string(sampler) + ", (" + coord + (kind == SYS_D3D9_GLSL_SAMPLER_2D ? ").xy" : ").xyz") +
           extra + ")";
}

// A temporary holding an expression that is read more than once.
std::string Hold(Translator& t, const std::string& type, const std::string& value) {
    // The serial number keeps the names apart when one shader holds many values. The declaration
    // is emitted at once, so the name may be used only in lines written after this call.
    const std::string name = "zv_c" + std::to_string(t.valueSerial++);
    t.Line(type + " " + name + " = " + value + ";");
    return name;
}

// ps 1.0-1.3: the texture registers a t# destination names, and the
// texture coordinates of its stage.
bool Stage(Translator& t, const Inst& inst, uint32_t* stage) {
    // Numbers above 7 are refused because the result indexes zv_Tex, which has eight entries, and
    // picks the sampler of the same number.
    const uint32_t type = RegType(inst.dst.token), n = RegNumber(inst.dst.token);
    if (type != REG_ADDR || n > 7)
        return t.Fail("texture instruction with a destination that is no texture register");
    *stage = n;
    return true;
}

std::string Coord(uint32_t stage) { return "zv_Tex[" + std::to_string(stage) + "]"; }

bool Src0(Translator& t, const Inst& inst, std::string* s) {
    if (inst.srcCount < 1)
        return t.Fail("texture instruction without its source");
    return Source(t, inst.src[0], 0, s);
}

// The row of a texm3x2/texm3x3 matrix the destination's stage computes.
bool Row(Translator& t, const Inst& inst, uint32_t stage, const char* component) {
    // Each call fills one component of zv_m, which carries the rows from one instruction to the
    // next until the closing instruction reads them. The row is the stage's coordinates dotted
    // with the source register.
    std::string s;
    if (!Src0(t, inst, &s))
        return false;
    t.usesM3 = true;
    t.Line(std::string("zv_m.") + component + " = dot(" + Coord(stage) + ".xyz, (" + s + ").xyz);");
    return true;
}

}   // namespace

std::string Sample(Translator& t, uint32_t sampler, const std::string& coord) { return SampleWith(t, sampler, coord, ""); }

// Each case checks its operands, builds a GLSL expression and hands it to Write, or emits a
// statement itself. False means the translation failed; an opcode that does not belong here
// returns true with *handled cleared, so the caller must look at both.
bool EmitTexture(Translator& t, const Inst& inst, bool* handled) {
    *handled = true;
    uint32_t stage = 0;
    std::string s;
    switch (inst.opcode) {
    case OP_TEX:
        if (t.ps1) {
            if (!Stage(t, inst, &stage))
                return false;
            // The key has one projection bit per stage. With it set, all of the coordinate is
            // divided by w: (2, 4, 0, 2) samples at (1, 2).
            std::string c = Coord(stage);
            if (t.key.projected >> stage & 1)
                c = "(" + c + " / " + c + ".w)";
            return Write(t, inst, Sample(t, stage, c), 0xF);
        }
        // The sampler comes from the destination and the coordinate from the source, so r2 with t0
        // samples zv_S2 at t0's coordinates.
        if (t.ps14) {   // texld r(n), t(m) or r(m): stage n
            if (RegType(inst.dst.token) != REG_TEMP || RegNumber(inst.dst.token) > 7)
                return t.Fail("texld destination");
            return Src0(t, inst, &s) && Write(t, inst, Sample(t, RegNumber(inst.dst.token), s), 0xF);
        }
        {   // ps 2.0: texld, texldp, texldb dst, coordinate, sampler
            if (inst.srcCount < 2 || RegType(inst.src[1].token) != REG_SAMPLER || RegNumber(inst.src[1].token) > 15)
                return t.Fail("texld without a sampler");
            // The control field picks the form: 0 is a plain lookup, 1 divides by w, 2 passes w as
            // the level-of-detail bias.
            if (inst.controls > 2)
                return t.Fail("texld form " + std::to_string(inst.controls));
            const uint32_t sampler = RegNumber(inst.src[1].token);
            if (!Src0(t, inst, &s))
                return false;
            // Held because the projected and biased forms read the coordinate twice.
            const std::string c = Hold(t, "vec4", s);
            std::string v;
            if (inst.controls == 1)
                v = Sample(t, sampler, "(" + c + " / " + c + ".w)");
            else if (inst.controls == 2)
                v = SampleWith(t, sampler, c, ", " + c + ".w");
            else
                v = Sample(t, sampler, c);
            // The sampler operand's swizzle reorders the sampled colour, two bits per component
            // from the lowest up. 0xE4 is xyzw in order and needs no text; 0xC6 gives 2, 1, 0, 3,
            // so .zyxw is appended.
            const uint32_t swizzle = inst.src[1].token >> 16 & 0xFF;
            if (swizzle != 0xE4) {
                static const char s_comp[] = "xyzw";
                v = "(" + v + ").";
                for (int i = 0; i < 4; ++i)
                    v += s_comp[swizzle >> (2 * i) & 3];
            }
            return Write(t, inst, v, 0xF);
        }
    case OP_TEXLDD: {
        std::string d[4];
        if (inst.srcCount < 4 || RegType(inst.src[1].token) != REG_SAMPLER || RegNumber(inst.src[1].token) > 15)
            return t.Fail("texldd operands");
        const uint32_t sampler = RegNumber(inst.src[1].token);
        // Sources 2 and 3 are the x and y gradients. Source 1 is the sampler and has no value to
        // read, so d[1] stays empty.
        if (!Source(t, inst.src[0], 0, &d[0]) || !Source(t, inst.src[2], 0, &d[2]) || !Source(t, inst.src[3], 0, &d[3]))
            return false;
        // textureGrad wants gradients as wide as the lookup's coordinate, so all three are cut
        // alike. The call does not pass through SampleWith, hence the samplersUsed bit set below.
        const char* part = SamplerKind(t, sampler) == SYS_D3D9_GLSL_SAMPLER_2D ? ").xy" : ").xyz";
        t.out->samplersUsed |= 1u << sampler;
        return Write(t, inst,
                     "textureGrad(zv_S" + std::to_string(sampler) + ", (" + d[0] + part + ", (" + d[2] + part + ", (" +
                         d[3] + part + ")",
                     0xF);
    }
    // The 1.x form clamps the stage's coordinates, so (1.5, -0.2, 0.5) becomes (1, 0, 0.5, 1); the
    // other form copies its source's xyz unclamped. Both set w to 1.
    case OP_TEXCOORD:
        if (t.ps1) {
            if (!Stage(t, inst, &stage))
                return false;
            return Write(t, inst, "vec4(clamp(" + Coord(stage) + ".xyz, 0.0, 1.0), 1.0)", 0xF);
        }
        return Src0(t, inst, &s) && Write(t, inst, "vec4((" + s + ").xyz, 1.0)", 0xF);
    case OP_TEXKILL: {
        const uint32_t type = RegType(inst.dst.token), n = RegNumber(inst.dst.token);
        std::string v;
        if (t.ps1 && type == REG_ADDR && n <= 7)
            v = Coord(n);   // 1.x kills on the stage's coordinates
        else if (!RegisterValue(t, inst.dst.token, &v))
            return false;
        // Only when t.two is set does the write mask choose the components tested; otherwise x, y
        // and z are.
        const uint32_t mask = t.two ? inst.dst.token >> 16 & 0xF : 0x7;
        const int components = __builtin_popcount(mask);
        const std::string picked = "(" + v + ")" + MaskSuffix(mask);
        // One component is a scalar, which lessThan does not accept, so it gets a plain
        // comparison. An empty mask emits nothing, and a value of exactly 0 keeps the pixel.
        if (components == 1)
            t.Line("if (" + picked + " < 0.0) discard;");
        else if (components > 1)
            t.Line("if (any(lessThan(" + picked + ", vec" + std::to_string(components) + "(0.0)))) discard;");
        return true;
    }
    case OP_TEXBEM:
    case OP_TEXBEML: {
        if (!Stage(t, inst, &stage) || !Src0(t, inst, &s))
            return false;
        t.usesBump = true;
        const std::string n = Hold(t, "vec4", s);
        const std::string m = "zv_BumpMat[" + std::to_string(stage) + "]";
        // The 2x2 matrix is stored with x and z feeding u, y and w feeding v. A matrix of (0.5, 0,
        // 0, 0.25) and a source of (0.2, 0.4) shift the coordinates by (0.1, 0.1).
        const std::string c = "vec4(" + Coord(stage) + ".xy + vec2(" + m + ".x * " + n + ".x + " + m + ".z * " + n +
                              ".y, " + m + ".y * " + n + ".x + " + m + ".w * " + n + ".y), " + Coord(stage) + ".zw)";
        std::string v = Sample(t, stage, c);
        // The luminance form scales rgb by source z times the scale plus the offset and leaves
        // alpha alone. The sample is held since both parts read it.
        if (inst.opcode == OP_TEXBEML) {
            const std::string l = "zv_BumpLum[" + std::to_string(stage) + "]";
            v = Hold(t, "vec4", v);
            v = "vec4(" + v + ".rgb * (" + n + ".z * " + l + ".x + " + l + ".y), " + v + ".a)";
        }
        return Write(t, inst, v, 0xF);
    }
    case OP_TEXREG2AR:
    case OP_TEXREG2GB:
    case OP_TEXREG2RGB: {
        if (!Stage(t, inst, &stage) || !Src0(t, inst, &s))
            return false;
        // The swizzles move the wanted pair to the front, where the lookup takes it: alpha and
        // red, or green and blue. They name four components so that .xyz still works for cubes and
        // volumes.
        const char* pick = inst.opcode == OP_TEXREG2AR ? ".wxyz" : inst.opcode == OP_TEXREG2GB ? ".yzxw" : "";
        return Write(t, inst, Sample(t, stage, "(" + s + ")" + pick), 0xF);
    }
    case OP_TEXM3X2PAD:
        t.pads = 1;
        return Stage(t, inst, &stage) && Row(t, inst, stage, "x");
    case OP_TEXM3X3PAD:
        if (!Stage(t, inst, &stage))
            return false;
        // Successive pads alternate: the first sets pads to 1 and writes x, the second sets 2 and
        // writes y. The closing instruction writes z and resets the count.
        t.pads = t.pads == 1 ? 2 : 1;
        return Row(t, inst, stage, t.pads == 1 ? "x" : "y");
    case OP_TEXM3X2TEX:
    case OP_TEXM3X2DEPTH:
        // The second row has to be emitted before the lookup or depth line below, which reads
        // both.
        if (!Stage(t, inst, &stage) || !Row(t, inst, stage, "y"))
            return false;
        t.pads = 0;
        if (inst.opcode == OP_TEXM3X2TEX)
            return Write(t, inst, Sample(t, stage, "vec4(zv_m.xy, 0.0, 0.0)"), 0xF);
        t.writesDepth = true;   // z/w of the two rows; w 0 gives the far plane
        t.Line("zv_oDepth = vec4(zv_m.y == 0.0 ? 1.0 : zv_m.x / zv_m.y);");
        return true;
    case OP_TEXM3X3TEX:
    case OP_TEXM3X3:
    case OP_TEXM3X3SPEC:
    case OP_TEXM3X3VSPEC: {
        // Completes zv_m, so the two pads must have come before; their rows are x and y.
        if (!Stage(t, inst, &stage) || !Row(t, inst, stage, "z"))
            return false;
        t.pads = 0;
        if (inst.opcode == OP_TEXM3X3)
            return Write(t, inst, "vec4(zv_m, 1.0)", 0xF);
        if (inst.opcode == OP_TEXM3X3TEX)
            return Write(t, inst, Sample(t, stage, "vec4(zv_m, 0.0)"), 0xF);
        std::string eye;
        if (inst.opcode == OP_TEXM3X3SPEC) {
            std::string e;
            if (inst.srcCount < 2 || !Source(t, inst.src[1], 0, &e))
                return t.Fail("texm3x3spec without its eye vector");
            eye = "(" + e + ").xyz";
        } else {
            // The eye vector is gathered from the w of this stage and the two before it; on a
            // lower stage the unsigned subtraction would wrap.
            if (stage < 2)
                return t.Fail("texm3x3vspec on a stage below 2");
            eye = "vec3(" + Coord(stage - 2) + ".w, " + Coord(stage - 1) + ".w, " + Coord(stage) + ".w)";
        }
        // Dividing by dot(zv_m, zv_m) lets the normal have any length: normal (0, 0, 2) and eye
        // (0.6, 0, 0.8) give (-0.6, 0, 0.8).
        const std::string e = Hold(t, "vec3", eye);
        // The eye vector reflected about the normal the three rows give.
        return Write(t, inst,
                     Sample(t, stage, "vec4(2.0 * zv_m * dot(zv_m, " + e + ") / dot(zv_m, zv_m) - " + e + ", 0.0)"), 0xF);
    }
    case OP_TEXDP3TEX:
    case OP_TEXDP3: {
        if (!Stage(t, inst, &stage) || !Src0(t, inst, &s))
            return false;
        // The dot product is either spread over all four components or used as the first
        // coordinate of a lookup, with the rest 0.
        const std::string d = "dot(" + Coord(stage) + ".xyz, (" + s + ").xyz)";
        if (inst.opcode == OP_TEXDP3)
            return Write(t, inst, "vec4(" + d + ")", 0xF);
        return Write(t, inst, Sample(t, stage, "vec4(" + d + ", 0.0, 0.0, 0.0)"), 0xF);
    }
    case OP_TEXDEPTH: {   // ps 1.4: r5.r / r5.g
        if (RegType(inst.dst.token) != REG_TEMP || RegNumber(inst.dst.token) != 5)
            return t.Fail("texdepth takes r5");
        // The line below names r5 directly instead of going through Source, so its use is recorded
        // here.
        t.tempsUsed |= 1u << 5;
        t.writesDepth = true;
        t.Line("zv_oDepth = vec4(r5.y == 0.0 ? 1.0 : r5.x / r5.y);");
        return true;
    }
    case OP_BEM: {   // ps 1.4: the stage is the destination register's number
        std::string s1;
        if (RegType(inst.dst.token) != REG_TEMP || RegNumber(inst.dst.token) > 7)
            return t.Fail("bem destination");
        // Adds the matrix times source 1 to source 0, with the matrix laid out as for texbem, but
        // samples nothing. Only x and y mean anything, hence the 0x3 mask.
        if (inst.srcCount < 2 || !Source(t, inst.src[0], 0, &s) || !Source(t, inst.src[1], 0, &s1))
            return false;
        t.usesBump = true;
        const std::string m = "zv_BumpMat[" + std::to_string(RegNumber(inst.dst.token)) + "]";
        const std::string a = Hold(t, "vec4", s), b = Hold(t, "vec4", s1);
        return Write(t, inst,
                     "vec4(" + a + ".x + " + m + ".x * " + b + ".x + " + m + ".z * " + b + ".y, " + a + ".y + " + m +
                         ".y * " + b + ".x + " + m + ".w * " + b + ".y, 0.0, 0.0)",
                     0x3);
    }
    case OP_TEXLDL:
        return t.Fail("texldl is not translated");
    default:
        *handled = false;
        return true;
    }
}

}   // namespace glsl
