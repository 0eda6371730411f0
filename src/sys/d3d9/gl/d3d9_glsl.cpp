// Shader bytecode to GLSL: the stream is checked, read into instructions,
// translated one by one into the body of main (and of one function per
// label), and framed by the declarations the renderer's shaders share.
#include "sys/d3d9/gl/d3d9_glsl.h"

#include "sys/d3d9/d3d9_shader.h"
#include "sys/d3d9/d3d9_shader_table.h"
#include "sys/d3d9/gl/d3d9_glsl_internal.h"

#include <algorithm>
#include <cstring>

namespace glsl {

// Turns one shader's token stream into the text of one GLSL stage. SysD3d9GlslTranslate runs the
// passes in a fixed order over a shared Translator: Read fills the instruction list, Declarations
// collects constants, inputs and samplers, Body writes the statements, and Assemble wraps them in
// declarations and a main. Body also gathers the usage flags that Assemble declares variables by,
// so Assemble has to come last. A pass that fails stops the chain, and the caller gets a reason
// and no source.
void Translator::Line(const std::string& text) {
    code->append(4 * indent, ' ');
    *code += text;
    *code += '\n';
}

namespace {

// Applied to each function body as it grows and once more to the assembled text.
constexpr size_t MAX_SOURCE = 1u << 20;      // a refusal, not a truncation, beyond this
// CheckCalls measures this in lines of generated text, so an instruction that writes three lines
// counts three times.
constexpr uint32_t MAX_INLINED = 1u << 16;   // instructions once every call is expanded

// Takes one operand and moves the cursor past it. Bit 13 marks relative addressing, which brings a
// second token only in the shader versions flagged by two. At the end of the instruction it
// returns an empty Param and leaves the cursor alone, so it never reads into the next instruction.
Param ReadParam(Translator& t, uint32_t* at, uint32_t end) {
    Param p;
    if (*at >= end)
        return p;
    p.token = t.tokens[(*at)++];
    if ((p.token >> 13 & 1) && t.two && *at < end) {
        p.address = t.tokens[(*at)++];
        p.hasAddress = true;
    }
    return p;
}

// Reads the checked stream into instructions. The checker has vouched for
// every length, so this walk only repeats its steps.
bool Read(Translator& t) {
    // Token 0 is the version, so instructions start at 1.
    uint32_t at = 1;
    while (at < t.count) {
        const uint32_t token = t.tokens[at];
        if (token == OP_END)
            return true;
        const uint32_t opcode = token & 0xFFFF;
        if (opcode == OP_COMMENT) {
            // The length in bits 16-30 leaves out the comment token itself: a length of 2 moves
            // the cursor by 3.
            at += 1 + (token >> 16 & 0x7FFF);
            continue;
        }
        const d3d9::OpInfo* op = d3d9::FindOp(opcode);
        if (!op)
            return t.Fail("opcode " + std::to_string(opcode));
        if (t.insts.size() >= MAX_INSTRUCTIONS)
            return t.Fail("more than " + std::to_string(MAX_INSTRUCTIONS) + " instructions");
        const uint32_t sources = d3d9::SourceCount(*op, t.version);
        uint32_t end;
        if (t.two) {
            // These versions store the operand token count in bits 24-27. The older ones carry no
            // length, so the branch below derives it from the opcode table.
            end = at + 1 + (token >> 24 & 0xF);
        } else {
            // The table's count does not fit two opcodes: def has a destination and four literals,
            // which makes 5, and dcl has a usage token and a register, which makes 2.
            uint32_t n = op->dst + sources;
            if (opcode == OP_DEF)
                n = 5;
            else if (opcode == OP_DCL)
                n = 2;
            end = at + 1 + n;
        }
        if (end > t.count)
            return t.Fail("instruction past the stream");
        Inst inst;
        inst.opcode = opcode;
        inst.controls = token >> 16 & 0xFF;
        inst.coissue = token >> 30 & 1;
        inst.predicated = token >> 28 & 1;
        uint32_t p = at + 1;
        if (opcode == OP_DEF || opcode == OP_DEFI || opcode == OP_DEFB) {
            inst.dst = ReadParam(t, &p, end);
            // Points into the caller's token array without copying, so the tokens must outlive the
            // instruction list.
            inst.literals = t.tokens + p;
            if (end - p != (opcode == OP_DEFB ? 1u : 4u))
                return t.Fail("constant definition length");
            p = end;
        } else if (opcode == OP_DCL) {
            if (p < end)
                inst.dclToken = t.tokens[p++];
            inst.dst = ReadParam(t, &p, end);
        } else {
            if (op->dst)
                inst.dst = ReadParam(t, &p, end);
            if (sources > 4)
                return t.Fail("too many sources");
            inst.srcCount = sources;
            for (uint32_t i = 0; i < sources; ++i)
                inst.src[i] = ReadParam(t, &p, end);
            if (inst.predicated)
                inst.pred = ReadParam(t, &p, end);
        }
        // Tokens left over mean that the stated length and the operand count disagree, and the
        // next instruction could not be found reliably.
        if (p != end)
            return t.Fail("instruction length");
        t.insts.push_back(inst);
        at = end;
    }
    return t.Fail("no end token");
}

// What the body needs declared: constants, inputs, samplers.
bool Declarations(Translator& t) {
    // Locations are handed out in the order of the dcl tokens, not by register number: if v3 is
    // declared first and v0 second, v3 gets location 0 and v0 gets location 1.
    uint32_t location = 0;
    for (const Inst& inst : t.insts) {
        const uint32_t type = RegType(inst.dst.token), n = RegNumber(inst.dst.token);
        if (inst.opcode == OP_DEF || inst.opcode == OP_DEFI || inst.opcode == OP_DEFB) {
            Def d = {n, {0, 0, 0, 0}};
            // defb carries a single word, so the other three stay zero from the initialiser above.
            std::memcpy(d.bits, inst.literals, (inst.opcode == OP_DEFB ? 1 : 4) * sizeof(uint32_t));
            if (inst.opcode == OP_DEF) {
                if (type != REG_CONST)
                    return t.Fail("def of a register that is no constant");
                // A register may be defined more than once. All definitions are kept in stream
                // order, and Assemble walks them backwards so that the last one wins.
                t.defs.push_back(d);
            } else if (inst.opcode == OP_DEFI) {
                if (type != REG_CONSTINT || n > 15)
                    return t.Fail("defi register");
                t.defis.push_back(d);
            } else {
                if (type != REG_CONSTBOOL || n > 15)
                    return t.Fail("defb register");
                t.defbs.push_back(d);
            }
        } else if (inst.opcode == OP_DCL) {
            if (type == REG_SAMPLER) {
                if (n > 15)
                    return t.Fail("sampler beyond s15");
                // Bits 27-30 hold the texture type. Zero remains in samplerDecl for a sampler
                // without a recognised declaration, which is why the stored kinds start at 1.
                const uint32_t kind = inst.dclToken >> 27 & 0xF;
                if (kind == 2 || kind == 3 || kind == 4)
                    t.samplerDecl[n] = kind - 1;   // 2-D, cube, volume, plus one
            } else if (type == REG_INPUT && !t.pixel) {
                if (n > 15)
                    return t.Fail("vertex input beyond v15");
                // 0xFF stands for not declared. A second dcl would give one register two
                // locations, and Assemble could copy only one of them.
                if (t.inputLocation[n] != 0xFF)
                    return t.Fail("v" + std::to_string(n) + " declared twice");
                // Usage sits in bits 0-4 and its index in bits 16-19, so texture coordinate 2 has
                // usage 5 and index 2.
                const uint32_t usage = inst.dclToken & 0x1F, index = inst.dclToken >> 16 & 0xF;
                if (usage > 13)
                    return t.Fail("input usage " + std::to_string(usage));
                t.inputLocation[n] = location;
                t.out->inputs.push_back({uint8_t(usage), uint8_t(index), uint8_t(location)});
                ++location;
            }
            // Pixel inputs and texture registers need nothing: the
            // varyings are always there.
        }
    }
    return true;
}

// Body calls this at each label and at the end of the stream, because a loop or condition left
// open would run across the closing brace of a GLSL function.
bool EndFunction(Translator& t) {
    if (!t.blocks.empty())
        return t.Fail("a block left open at the end of a function");
    return true;
}

// Calls must end at a label that exists, never come back to a function
// that is still running (GLSL has no recursion), and, expanded, stay a
// bounded amount of code: the compiler inlines every call.
bool CheckCalls(Translator& t) {
    // Slot 0 is the main body and slot i + 1 is the label at position i of labelNumbers. Body
    // fills labelCalls in the same order.
    const size_t functions = t.labelCalls.size();
    std::vector<uint64_t> cost(functions, 0);
    std::vector<uint8_t> state(functions, 0);   // 0 new, 1 running, 2 done
    std::vector<uint32_t> size(functions, 0);
    size[0] = uint32_t(std::count(t.mainBody.begin(), t.mainBody.end(), '\n'));
    for (size_t i = 0; i < t.labelBodies.size(); ++i)
        size[i + 1] = uint32_t(std::count(t.labelBodies[i].begin(), t.labelBodies[i].end(), '\n'));
    auto index = [&](uint32_t label) -> int {
        for (size_t i = 0; i < t.labelNumbers.size(); ++i)
            if (t.labelNumbers[i] == label)
                return int(i + 1);
        return -1;
    };
    // Iterative depth-first walk: the call graph comes from the stream.
    for (size_t root = 0; root < functions; ++root) {
        // Each function serves as a root unless already visited, so labels that main never reaches
        // are checked for missing targets and recursion too.
        if (state[root])
            continue;
        std::vector<std::pair<size_t, size_t>> stack = {{root, 0}};
        state[root] = 1;
        while (!stack.empty()) {
            // These are references into the top stack entry, so next++ advances the stored
            // position. A push_back may move the entries, hence the continue before either name is
            // used again.
            auto& [f, next] = stack.back();
            if (next < t.labelCalls[f].size()) {
                const int callee = index(t.labelCalls[f][next++]);
                if (callee < 0)
                    return t.Fail("call of a label that is not there");
                // State 1 means the callee is still on the stack, so this call closes a cycle.
                if (state[size_t(callee)] == 1)
                    return t.Fail("recursive call");
                if (state[size_t(callee)] == 0) {
                    state[size_t(callee)] = 1;
                    stack.push_back({size_t(callee), 0});
                }
                continue;
            }
            // By now each callee is finished and its cost final. A main of 10 lines whose call
            // list names a 5-line label twice costs 10 + 5 + 5 = 20. A finished callee costs at
            // most MAX_INLINED, which keeps the 64-bit sum far from overflowing.
            uint64_t c = size[f];
            for (uint32_t label : t.labelCalls[f])
                c += cost[size_t(index(label))];
            cost[f] = std::min<uint64_t>(c, uint64_t(MAX_INLINED) + 1);
            if (cost[f] > MAX_INLINED)
                return t.Fail("calls expand beyond the code the translator writes");
            state[f] = 2;
            stack.pop_back();
        }
    }
    return true;
}

// Writes the statements of each function in stream order. Code before the first label belongs to
// main; each label then redirects t.code to a body of its own.
bool Body(Translator& t) {
    t.code = &t.mainBody;
    t.labelCalls.assign(1, {});
    for (size_t i = 0; i < t.insts.size(); ++i) {
        const Inst& inst = t.insts[i];
        // A co-issued instruction pairs with the one before it, so it cannot be the first.
        if (inst.coissue && (!(t.ps1 || t.ps14) || i == 0))
            return t.Fail("co-issue outside ps 1.x");
        if (inst.opcode == OP_LABEL) {
            // Writes held for a pair would otherwise be appended to the new function instead of
            // the one they came from.
            if (!t.pendingCommit.empty())
                return t.Fail("co-issue across a label");
            if (!EndFunction(t))
                return false;
            if (inst.srcCount != 1 || RegType(inst.src[0].token) != REG_LABEL)
                return t.Fail("label operand");
            const uint32_t n = RegNumber(inst.src[0].token);
            if (std::find(t.labelNumbers.begin(), t.labelNumbers.end(), n) != t.labelNumbers.end())
                return t.Fail("label l" + std::to_string(n) + " twice");
            if (t.labelNumbers.size() >= MAX_LABELS)
                return t.Fail("too many labels");
            t.labelNumbers.push_back(n);
            t.labelBodies.emplace_back();
            t.labelCalls.emplace_back();
            // Numbered from 1, since 0 is main, to match the slots of labelCalls.
            t.function = uint32_t(t.labelNumbers.size());
            t.code = &t.labelBodies.back();
            t.indent = 1;
            continue;
        }
        // With a co-issued instruction next, pendingCommit is held back and appended after it. In
        // a pair such as lrp r0.rgb and +mov r0.a, both halves then read their sources before
        // either result lands.
        t.holdCommit = i + 1 < t.insts.size() && t.insts[i + 1].coissue;
        t.predicateApplied = false;
        if (!EmitInstruction(t, inst))
            return t.Fail("instruction " + std::to_string(inst.opcode));
        // Only results written through a mask can be predicated here.
        if (inst.predicated && !t.predicateApplied)
            return t.Fail("predicated instruction " + std::to_string(inst.opcode));
        if (!t.holdCommit && !t.pendingCommit.empty()) {
            *t.code += t.pendingCommit;
            t.pendingCommit.clear();
        }
        if (t.code->size() > MAX_SOURCE)
            return t.Fail("translation too long");
    }
    // Calls can name labels that come later in the stream, so they are resolved only once every
    // label has been read.
    return EndFunction(t) && CheckCalls(t);
}

void Add(std::string& s, const char* text) { s += text; }

// A plain text search over all bodies. Callers include the opening parenthesis in the name, so it
// is a call that matches.
bool Uses(const Translator& t, const char* name) {
    if (t.mainBody.find(name) != std::string::npos)
        return true;
    for (const std::string& body : t.labelBodies)
        if (body.find(name) != std::string::npos)
            return true;
    return false;
}

// Builds the text in the order GLSL needs: version, interface, globals, helpers, label prototypes,
// function bodies, then main. Variables and most helpers appear only if the flags or the body text
// show a use.
std::string Assemble(Translator& t) {
    std::string s;
    s.reserve(4096 + t.mainBody.size());
    Add(s, "#version 330 core\n");
    if (!t.pixel) {
        for (const SysD3d9GlslInput& in : t.out->inputs)
            s += "layout(location = " + std::to_string(in.location) + ") in vec4 zv_In" + std::to_string(in.location) +
                 ";\n";
        s += SysD3d9GlslVaryings(true, t.key.varyings);
        Add(s, "uniform vec4 zv_VsC[256];\nuniform ivec4 zv_VsI[16];\nuniform int zv_VsB[16];\n"
               "void zv_VertexOut(vec4 pos);\n"
               "vec4 zv_oPos;\nvec4 zv_oFog;\nvec4 zv_oPts;\nvec4 zv_oD[2];\nvec4 zv_oT[8];\n");
        for (uint32_t n = 0; n < 16; ++n)
            if (t.inputsRead >> n & 1 || t.inputLocation[n] != 0xFF)
                s += "vec4 v" + std::to_string(n) + ";\n";
    } else {
        s += SysD3d9GlslVaryings(false, t.key.varyings);
        Add(s, "uniform vec4 zv_PsC[32];\nuniform ivec4 zv_PsI[16];\nuniform int zv_PsB[16];\n"
               "uniform vec4 zv_BumpMat[8];\nuniform vec2 zv_BumpLum[8];\n");
        // Indexed by sampler kind, so the order has to follow the SYS_D3D9_GLSL_SAMPLER_
        // constants: 0 is 2-D, 1 cube, 2 volume.
        static const char* const s_kinds[] = {"sampler2D", "samplerCube", "sampler3D"};
        for (uint32_t n = 0; n < 16; ++n)
            if (t.out->samplersUsed >> n & 1)
                s += std::string("uniform ") + s_kinds[SamplerKind(t, n)] + " zv_S" + std::to_string(n) + ";\n";
        Add(s, "void zv_PixelOut(vec4 color);\nvec4 zv_oC[4];\nvec4 zv_oDepth;\n");
        for (uint32_t n = 0; n < 8; ++n)
            if (t.texRegsUsed >> n & 1)
                s += "vec4 t" + std::to_string(n) + ";\n";
        if (t.usesM3)
            Add(s, "vec3 zv_m;\n");
    }
    for (uint32_t n = 0; n < 32; ++n)
        if (t.tempsUsed >> n & 1)
            s += "vec4 r" + std::to_string(n) + ";\n";
    if (t.usesA0)
        Add(s, "ivec4 a0;\n");
    if (t.usesLoop)
        Add(s, "int aL;\n");
    if (t.usesPredicate)
        Add(s, "bvec4 p0;\n");
    if (t.needsBudget)
        Add(s, "int zv_budget;\n");
    // def'd constants are set at the start of main: a global initialiser
    // would have to be a constant expression, which uintBitsToFloat (for
    // infinities and NaNs) is not everywhere.
    std::vector<uint32_t> defined;
    // Testing before the decrement ends the loop at index 0 without wrapping. Repeated definitions
    // of a register give one variable.
    for (size_t i = t.defs.size(); i-- > 0;)
        if (std::find(defined.begin(), defined.end(), t.defs[i].reg) == defined.end()) {
            defined.push_back(t.defs[i].reg);
            s += "vec4 zv_D" + std::to_string(t.defs[i].reg) + ";\n";
        }
    if (t.usesRelative) {
        // A def takes precedence over the uniform of the same number, so an indexed read has to
        // try the defined registers before the uniform array.
        Add(s, "vec4 zv_RelC(int i) {\n");
        for (uint32_t reg : defined)
            s += "    if (i == " + std::to_string(reg) + ") return zv_D" + std::to_string(reg) + ";\n";
        Add(s, "    return i >= 0 && i < 256 ? zv_VsC[clamp(i, 0, 255)] : vec4(0.0);\n}\n");
    }
    if (Uses(t, "zv_Lit("))
        Add(s, "vec4 zv_Lit(vec4 s) {\n    vec4 d = vec4(1.0, 0.0, 0.0, 1.0);\n"
               "    if (s.x > 0.0) {\n        d.y = s.x;\n"
               "        if (s.y > 0.0) d.z = pow(s.y, clamp(s.w, -127.9961, 127.9961));\n    }\n    return d;\n}\n");
    // For w = 2.5 this gives (4, 0.5, about 5.66, 1): the power of the whole part, the fraction,
    // and the full power.
    if (Uses(t, "zv_Expp("))
        Add(s, "vec4 zv_Expp(float w) {\n    float f = floor(w);\n    return vec4(exp2(f), w - f, exp2(w), 1.0);\n}\n");
    // For v = 10 this gives (3, 1.25, about 3.32, 1): exponent, mantissa and full logarithm. Zero
    // is handled apart and yields minus infinity.
    if (Uses(t, "zv_Logp("))
        Add(s, "vec4 zv_Logp(float v) {\n    v = abs(v);\n"
               "    if (v == 0.0) return vec4(-uintBitsToFloat(0x7F800000u), 1.0, -uintBitsToFloat(0x7F800000u), 1.0);\n"
               "    float e = floor(log2(v));\n    return vec4(e, v / exp2(e), log2(v), 1.0);\n}\n");
    if (Uses(t, "zv_DivZ("))
        Add(s, "vec4 zv_DivZ(vec4 v) { return vec4(v.xy / v.z, 1.0, 1.0); }\n");
    if (Uses(t, "zv_DivW("))
        Add(s, "vec4 zv_DivW(vec4 v) { return vec4(v.xyz / v.w, 1.0); }\n");
    // Prototypes let any body call a label whose definition comes further down.
    for (uint32_t label : t.labelNumbers)
        s += "void zv_L" + std::to_string(label) + "();\n";
    // The shader's code sits in a function of its own, so a return inside it still comes back to
    // main, where the outputs are passed on.
    Add(s, "void zv_Main() {\n");
    s += t.mainBody;
    Add(s, "}\n");
    for (size_t i = 0; i < t.labelNumbers.size(); ++i) {
        s += "void zv_L" + std::to_string(t.labelNumbers[i]) + "() {\n";
        s += t.labelBodies[i];
        Add(s, "}\n");
    }

    Add(s, "void main() {\n");
    // GLSL globals without an initialiser start undefined, so each declared register is given a
    // value before zv_Main runs.
    for (uint32_t n = 0; n < 32; ++n)
        if (t.tempsUsed >> n & 1)
            s += "    r" + std::to_string(n) + " = vec4(0.0);\n";
    if (t.usesA0)
        Add(s, "    a0 = ivec4(0);\n");
    if (t.usesLoop)
        Add(s, "    aL = 0;\n");
    if (t.usesPredicate)
        Add(s, "    p0 = bvec4(false);\n");
    if (t.needsBudget)   // every loop iteration of the shader draws on it, so none runs away
        Add(s, "    zv_budget = 65536;\n");
    std::vector<uint32_t> assigned;
    // The same backward walk as for the declarations, so exactly the declared variables are
    // assigned, each from its last def.
    for (size_t i = t.defs.size(); i-- > 0;) {
        const Def& d = t.defs[i];
        if (std::find(assigned.begin(), assigned.end(), d.reg) != assigned.end())
            continue;
        assigned.push_back(d.reg);
        std::string v = "vec4(" + FloatBits(d.bits[0]) + ", " + FloatBits(d.bits[1]) + ", " + FloatBits(d.bits[2]) +
                        ", " + FloatBits(d.bits[3]) + ")";
        // In ps 1.x a def of 1.5 therefore reads as 1.0.
        if (t.ps1 || t.ps14)
            v = "clamp(" + v + ", -1.0, 1.0)";
        s += "    zv_D" + std::to_string(d.reg) + " = " + v + ";\n";
    }
    if (!t.pixel) {
        for (uint32_t n = 0; n < 16; ++n) {
            if (t.inputLocation[n] != 0xFF)
                s += "    v" + std::to_string(n) + " = zv_In" + std::to_string(t.inputLocation[n]) + ";\n";
            else if (t.inputsRead >> n & 1)   // read but never declared: what a missing stream element gives
                s += "    v" + std::to_string(n) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
        }
        // Outputs get their defaults before zv_Main because a shader may write only some of them.
        // The copies to the varyings follow the call, when the final values are known.
        Add(s, "    zv_oPos = vec4(0.0);\n    zv_oFog = vec4(1.0);\n    zv_oPts = vec4(1.0);\n"
               "    zv_oD[0] = vec4(0.0);\n    zv_oD[1] = vec4(0.0);\n"
               "    for (int i = 0; i < 8; ++i) zv_oT[i] = vec4(0.0);\n"
               "    zv_Main();\n"
               "    zv_Color0 = clamp(zv_oD[0], 0.0, 1.0);\n    zv_Color1 = clamp(zv_oD[1], 0.0, 1.0);\n"
               "    for (int i = 0; i < 8; ++i) zv_Tex[i] = zv_oT[i];\n"
               // Clamped per vertex like the colours: a triangle that spans
               // the fog range fades across its whole face, as the device
               // interpolates it, rather than in a band where the range lies.
               "    zv_Fog = clamp(zv_oFog.x, 0.0, 1.0);\n");
        if (t.writesPointSize)
            Add(s, "    gl_PointSize = zv_oPts.x;\n");
        Add(s, "    zv_VertexOut(zv_oPos);\n}\n");
    } else {
        for (uint32_t n = 0; n < 8; ++n)
            if (t.texRegsUsed >> n & 1)
                s += "    t" + std::to_string(n) + " = zv_Tex[" + std::to_string(n) + "];\n";
        if (t.usesM3)
            Add(s, "    zv_m = vec3(0.0);\n");
        // Depth starts as the fragment's own, so a path that skips the depth write keeps it.
        Add(s, "    for (int i = 0; i < 4; ++i) zv_oC[i] = vec4(0.0);\n"
               "    zv_oDepth = vec4(gl_FragCoord.z);\n"
               "    zv_Main();\n");
        // Assigned only on demand, since a shader that writes gl_FragDepth generally loses the
        // early depth test.
        if (t.writesDepth)
            Add(s, "    gl_FragDepth = zv_oDepth.x;\n");
        Add(s, t.two ? "    zv_PixelOut(zv_oC[0]);\n}\n" : "    zv_PixelOut(r0);\n}\n");
    }
    return s;
}

}   // namespace

}   // namespace glsl

// The two sides must agree on the flat qualifier for the stages to pair. The block form affects
// only the vertex side, and as the block has no instance name, the generated code uses the same
// variable names in both forms.
std::string SysD3d9GlslVaryings(bool vertexSide, uint32_t form) {
    // GLSL 3.30 wants the interpolation qualifier before in/out.
    const std::string flat = form & SYS_D3D9_GLSL_FLAT_COLORS ? "flat " : "";
    if (vertexSide && form & SYS_D3D9_GLSL_VERTEX_BLOCK)
        return "out ZvVertex {\n    " + flat + "vec4 zv_Color0;\n    " + flat +
               "vec4 zv_Color1;\n    vec4 zv_Tex[8];\n    float zv_Fog;\n};\n";
    const std::string d = vertexSide ? "out " : "in ";
    return flat + d + "vec4 zv_Color0;\n" + flat + d + "vec4 zv_Color1;\n" + d + "vec4 zv_Tex[8];\n" + d +
           "float zv_Fog;\n";
}

bool SysD3d9GlslTranslate(const uint32_t* tokens, uint32_t count, const SysD3d9GlslKey& key, SysD3d9GlslShader* out) {
    using namespace glsl;
    out->source.clear();
    out->inputs.clear();
    out->samplersUsed = 0;
    out->error.clear();
    SysD3d9ShaderInfo info;
    // Has to come before anything else touches the tokens: the version read from tokens[0] and the
    // walk in Read rely on a stream that passed.
    const uint32_t checked = SysD3d9CheckShader(tokens, count, nullptr, &info);
    if (checked != SYS_D3D9_SHADER_OK) {
        out->error = std::string("the checker refuses the shader: ") + SysD3d9ShaderErrorName(checked) + " at token " +
                     std::to_string(info.errorAt);
        return false;
    }
    Translator t;
    t.tokens = tokens;
    t.count = count;
    t.key = key;
    t.out = out;
    t.version = tokens[0];
    const uint8_t cls = d3d9::VersionClass(t.version);
    // The upper half of the version word tells the stages apart: 0xFFFF0104 is ps 1.4.
    t.pixel = t.version >> 16 == 0xFFFF;
    t.ps1 = cls == d3d9::IN_PS1;
    t.ps14 = cls == d3d9::IN_PS14;
    t.vs1 = cls == d3d9::IN_VS1;
    t.two = cls == d3d9::IN_VS2 || cls == d3d9::IN_PS2;
    // Marks every input as undeclared; 0 could not serve, being a valid location.
    std::fill(std::begin(t.inputLocation), std::end(t.inputLocation), 0xFFu);
    std::fill(std::begin(t.samplerDecl), std::end(t.samplerDecl), 0u);
    bool ok = true;
    if (!(t.ps1 || t.ps14 || t.vs1 || t.two))
        ok = t.Fail("shader model 3.0 is not translated");
    ok = ok && Read(t) && Declarations(t) && Body(t);
    if (ok) {
        // ps 1.x's result is r0, which the body may never name.
        if (t.pixel && !t.two)
            t.tempsUsed |= 1;
        out->source = Assemble(t);
        // Body limits each function separately, so several long ones can still add up to more than
        // the limit.
        if (out->source.size() > MAX_SOURCE)
            ok = t.Fail("translation too long");
    }
    if (!ok) {
        // Declarations may already have added inputs to out, so a failure clears the results again
        // and leaves only the reason, with a general text if no pass gave one.
        const std::string why = t.error.empty() ? "the shader cannot be translated" : t.error;
        out->source.clear();
        out->inputs.clear();
        out->samplersUsed = 0;
        out->error = why;
        return false;
    }
    return true;
}
