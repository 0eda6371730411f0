// Arithmetic and flow-control instructions of the translation.
#include "sys/d3d9/gl/d3d9_glsl_internal.h"

#include <cstring>

namespace glsl {

namespace {

// Fills s[0] to s[n - 1] with finished expressions and stops at the first that fails. Sources
// beyond n are ignored, so an instruction may carry more than its case uses.
bool Sources(Translator& t, const Inst& inst, uint32_t n, std::string* s) {
    if (inst.srcCount < n)
        return t.Fail("too few sources");
    for (uint32_t i = 0; i < n; ++i)
        if (!Source(t, inst.src[i], 0, &s[i]))
            return false;
    return true;
}

// Gives an ivec4 expression: a literal when a defi set the register, the uniform otherwise.
// OP_LOOP reads count, start and step from x, y and z; OP_REP reads only x.
bool IntSource(Translator& t, const Param& p, std::string* expr) {
    const uint32_t n = RegNumber(p.token);
    if (RegType(p.token) != REG_CONSTINT || n > 15)
        return t.Fail("loop counter that is no integer constant");
    for (size_t i = t.defis.size(); i-- > 0;)
        if (t.defis[i].reg == n) {
            std::string v = "ivec4(";
            for (int c = 0; c < 4; ++c) {
                // Loops take counts 0-255 and steps -128-127: anything wider
                // only has to stay a valid literal.
                int32_t x = int32_t(t.defis[i].bits[c]);
                // Limits the printed number to a range GLSL can parse: 100000 is written as 65536,
                // and the loop's own min still cuts a count to 255.
                x = x < -65536 ? -65536 : x > 65536 ? 65536 : x;
                v += std::to_string(x) + (c < 3 ? ", " : ")");
            }
            *expr = v;
            return true;
        }
    *expr = std::string(t.pixel ? "zv_PsI[" : "zv_VsI[") + std::to_string(n) + "]";
    return true;
}

// The limit is tested before anything is written. The line takes the outer indentation and what
// follows goes one level deeper; Close undoes both the level and the entry in blocks.
bool Open(Translator& t, char kind, const std::string& line) {
    if (t.blocks.size() >= MAX_NESTING)
        return t.Fail("blocks nested too deep");
    t.Line(line);
    t.blocks.push_back(kind);
    ++t.indent;
    return true;
}

// kinds lists the block letters this instruction may end, so an endrep cannot close an if. The
// indentation drops before the brace is written, which lines it up with its opener.
bool Close(Translator& t, const char* kinds, const char* line) {
    if (t.blocks.empty() || !std::strchr(kinds, t.blocks.back()))
        return t.Fail("a block closed that is not open");
    t.blocks.pop_back();
    --t.indent;
    t.Line(line);
    return true;
}

// Looks through all open blocks, not just the innermost, because a break usually sits in an if
// inside the loop: with blocks l, i it is still valid.
bool InLoop(const Translator& t) {
    for (char b : t.blocks)
        if (b == 'l' || b == 'r')
            return true;
    return false;
}

// Each label is a GLSL function, so a call becomes zv_L3(); or, with a condition, if (c) zv_L3();.
// The callee is also noted under the current function in labelCalls, which must already have an
// entry for it.
bool Call(Translator& t, const Param& label, const std::string& condition) {
    if (RegType(label.token) != REG_LABEL)
        return t.Fail("call of something that is no label");
    const uint32_t n = RegNumber(label.token);
    t.labelCalls[t.function].push_back(n);
    const std::string call = "zv_L" + std::to_string(n) + "();";
    t.Line(condition.empty() ? call : "if (" + condition + ") " + call);
    return true;
}

// Each result component is the dot product of the vector with one row, and rows sit in consecutive
// registers: m4x3 with c4 reads c4, c5 and c6. The missing component is filled with 0.0 and kept
// out of the write by the produced mask, (1 << 3) - 1 = 7.
bool Matrix(Translator& t, const Inst& inst, uint32_t rows, bool three) {
    std::string v;
    if (inst.srcCount < 2 || !Source(t, inst.src[0], 0, &v))
        return t.Fail("matrix operands");
    std::string value = "vec4(";
    for (uint32_t r = 0; r < 4; ++r) {
        if (r < rows) {
            std::string row;
            if (!Source(t, inst.src[1], r, &row))
                return false;
            value += three ? "dot((" + v + ").xyz, (" + row + ").xyz)" : "dot(" + v + ", " + row + ")";
        } else {
            value += "0.0";
        }
        value += r < 3 ? ", " : ")";
    }
    return Write(t, inst, value, (1u << rows) - 1);
}

}   // namespace

bool EmitInstruction(Translator& t, const Inst& inst) {
    bool handled = false;
    // Texture instructions get the first look. Once one is handled or has failed, the outcome is
    // read from the recorded error, and the switch below sees only what is left.
    if (!EmitTexture(t, inst, &handled) || handled)
        return t.error.empty();
    std::string s[4];
    switch (inst.opcode) {
    // These write no code in place. Constants from def, defi and defb are looked up in t when an
    // operand names them.
    case OP_NOP:
    case OP_PHASE:
    case OP_DCL:
    case OP_DEF:
    case OP_DEFI:
    case OP_DEFB:
        return true;
    case OP_MOV:
    case OP_MOVA:
        return Sources(t, inst, 1, s) && Write(t, inst, s[0], 0xF);
    // In these cases Write runs only if Sources succeeded, so a half-filled s never reaches the
    // output. The sum needs no parentheses, as Write makes it the whole initialiser of a variable.
    case OP_ADD:
        return Sources(t, inst, 2, s) && Write(t, inst, s[0] + " + " + s[1], 0xF);
    case OP_SUB:
        return Sources(t, inst, 2, s) && Write(t, inst, s[0] + " - " + s[1], 0xF);
    case OP_MUL:
        return Sources(t, inst, 2, s) && Write(t, inst, s[0] + " * " + s[1], 0xF);
    case OP_MAD:
        return Sources(t, inst, 3, s) && Write(t, inst, s[0] + " * " + s[1] + " + " + s[2], 0xF);
    // Scalar instructions compute one number and vec4() copies it to all four components; the
    // destination mask then picks among them.
    case OP_RCP:
        return Sources(t, inst, 1, s) && Write(t, inst, "vec4(1.0 / " + Scalar(s[0]) + ")", 0xF);
    case OP_RSQ:
        // The sign is dropped before the root, so -4.0 gives 0.5.
        return Sources(t, inst, 1, s) && Write(t, inst, "vec4(inversesqrt(abs(" + Scalar(s[0]) + ")))", 0xF);
    case OP_DP3:
        return Sources(t, inst, 2, s) && Write(t, inst, "vec4(dot((" + s[0] + ").xyz, (" + s[1] + ").xyz))", 0xF);
    case OP_DP4:
        return Sources(t, inst, 2, s) && Write(t, inst, "vec4(dot(" + s[0] + ", " + s[1] + "))", 0xF);
    case OP_MIN:
        return Sources(t, inst, 2, s) && Write(t, inst, "min(" + s[0] + ", " + s[1] + ")", 0xF);
    case OP_MAX:
        return Sources(t, inst, 2, s) && Write(t, inst, "max(" + s[0] + ", " + s[1] + ")", 0xF);
    case OP_SLT:
        // The comparison yields booleans, and the vec4 conversion turns true into 1.0 and false
        // into 0.0.
        return Sources(t, inst, 2, s) && Write(t, inst, "vec4(lessThan(" + s[0] + ", " + s[1] + "))", 0xF);
    case OP_SGE:
        return Sources(t, inst, 2, s) &&
               Write(t, inst, "vec4(greaterThanEqual(" + s[0] + ", " + s[1] + "))", 0xF);
    case OP_EXP:
        return Sources(t, inst, 1, s) && Write(t, inst, "vec4(exp2(" + Scalar(s[0]) + "))", 0xF);
    case OP_LOG:
        return Sources(t, inst, 1, s) && Write(t, inst, "vec4(log2(abs(" + Scalar(s[0]) + ")))", 0xF);
    case OP_EXPP:   // 1.x writes the four parts; from 2.0 on it is exp at lower precision
        // Both halves of the text depend on the version: the helper needs one closing parenthesis,
        // the built-in form two. Change them together.
        return Sources(t, inst, 1, s) &&
               Write(t, inst, (t.vs1 ? "zv_Expp(" : "vec4(exp2(") + Scalar(s[0]) + (t.vs1 ? ")" : "))"), 0xF);
    case OP_LOGP:
        return Sources(t, inst, 1, s) &&
               Write(t, inst, (t.vs1 ? "zv_Logp(" : "vec4(log2(abs(") + Scalar(s[0]) + (t.vs1 ? ")" : ")))"), 0xF);
    case OP_LIT:
        return Sources(t, inst, 1, s) && Write(t, inst, "zv_Lit(" + s[0] + ")", 0xF);
    case OP_DST:
        return Sources(t, inst, 2, s) &&
               Write(t, inst, "vec4(1.0, (" + s[0] + ").y * (" + s[1] + ").y, (" + s[0] + ").z, (" + s[1] + ").w)", 0xF);
    case OP_LRP:
        // The operands run backwards because mix takes its weight last: the first source weighs
        // the second against the third. With 0.25, 8.0 and 4.0 the result is 0.25 * 8.0 + 0.75 *
        // 4.0 = 5.0.
        return Sources(t, inst, 3, s) && Write(t, inst, "mix(" + s[2] + ", " + s[1] + ", " + s[0] + ")", 0xF);
    case OP_FRC:
        return Sources(t, inst, 1, s) && Write(t, inst, "fract(" + s[0] + ")", 0xF);
    case OP_M4X4:
        return Matrix(t, inst, 4, false);
    case OP_M4X3:
        return Matrix(t, inst, 3, false);
    case OP_M3X4:
        return Matrix(t, inst, 4, true);
    case OP_M3X3:
        return Matrix(t, inst, 3, true);
    case OP_M3X2:
        return Matrix(t, inst, 2, true);
    case OP_POW:
        return Sources(t, inst, 2, s) &&
               Write(t, inst, "vec4(pow(abs(" + Scalar(s[0]) + "), " + Scalar(s[1]) + "))", 0xF);
    case OP_CRS:
        // The 0.0 only completes the vec4; the mask 0x7 keeps it from reaching w.
        return Sources(t, inst, 2, s) &&
               Write(t, inst, "vec4(cross((" + s[0] + ").xyz, (" + s[1] + ").xyz), 0.0)", 0x7);
    case OP_SGN:
        return Sources(t, inst, 1, s) && Write(t, inst, "sign(" + s[0] + ")", 0xF);
    case OP_ABS:
        return Sources(t, inst, 1, s) && Write(t, inst, "abs(" + s[0] + ")", 0xF);
    case OP_NRM:
        // The length comes from xyz but scales all four components: (3, 0, 4, 10) has length 5 and
        // becomes (0.6, 0, 0.8, 2).
        return Sources(t, inst, 1, s) &&
               Write(t, inst, "(" + s[0] + " * inversesqrt(dot((" + s[0] + ").xyz, (" + s[0] + ").xyz)))", 0xF);
    case OP_SINCOS:
        // Cosine goes to x and sine to y; z and w are never written. Only the angle is read, even
        // if the instruction carries further sources.
        return Sources(t, inst, 1, s) &&
               Write(t, inst, "vec4(cos(" + Scalar(s[0]) + "), sin(" + Scalar(s[0]) + "), 0.0, 0.0)", 0x3);
    case OP_CND:   // ps 1.x: r0.a > 0.5 in 1.1-1.3, per component in 1.4
        // The test is strict, so exactly 0.5 selects the third source.
        return Sources(t, inst, 3, s) &&
               Write(t, inst, "mix(" + s[2] + ", " + s[1] + ", greaterThan(" + s[0] + ", vec4(0.5)))", 0xF);
    case OP_CMP:
        // Zero counts as passing here: 0.0 selects the second source.
        return Sources(t, inst, 3, s) &&
               Write(t, inst, "mix(" + s[2] + ", " + s[1] + ", greaterThanEqual(" + s[0] + ", vec4(0.0)))", 0xF);
    case OP_DP2ADD:
        return Sources(t, inst, 3, s) &&
               Write(t, inst, "vec4(dot((" + s[0] + ").xy, (" + s[1] + ").xy) + " + Scalar(s[2]) + ")", 0xF);
    case OP_DSX:
        return Sources(t, inst, 1, s) && Write(t, inst, "dFdx(" + s[0] + ")", 0xF);
    case OP_DSY:
        return Sources(t, inst, 1, s) && Write(t, inst, "dFdy(" + s[0] + ")", 0xF);
    case OP_SETP: {
        static const char* const s_ops[] = {nullptr, "greaterThan", "equal", "greaterThanEqual",
                                            "lessThan", "notEqual", "lessThanEqual", nullptr};
        // The range test comes first, so the table is never read past its end.
        if (inst.controls > 7 || !s_ops[inst.controls])
            return t.Fail("comparison " + std::to_string(inst.controls));
        if (RegType(inst.dst.token) != REG_PREDICATE || inst.predicated)
            return t.Fail("setp writes the predicate");
        if (!Sources(t, inst, 2, s))
            return false;
        t.usesPredicate = true;
        // The predicate is a boolean vector, so this bypasses Write with its float variable, shift
        // and clamps. A mask of 0x3 gives p0.xy = (greaterThan(a, b)).xy;.
        const std::string m = MaskSuffix(inst.dst.token >> 16 & 0xF);
        const std::string v = std::string(s_ops[inst.controls]) + "(" + s[0] + ", " + s[1] + ")";
        t.Line("p0" + m + " = " + (m.empty() ? v : "(" + v + ")" + m) + ";");
        return true;
    }
    case OP_IF: {
        std::string c;
        return inst.srcCount == 1 && BoolSource(t, inst.src[0], &c) && Open(t, 'i', "if (" + c + ") {");
    }
    case OP_IFC: {
        std::string c;
        return Sources(t, inst, 2, s) && Condition(t, inst.controls, s[0], s[1], &c) && Open(t, 'i', "if (" + c + ") {");
    }
    case OP_ELSE:
        if (t.blocks.empty() || t.blocks.back() != 'i')
            return t.Fail("else outside if");
        // Turning the entry into e makes a second else fail, while endif accepts either letter.
        // The depth stays the same; only the middle line is moved out one level.
        t.blocks.back() = 'e';
        --t.indent;
        t.Line("} else {");
        ++t.indent;
        return true;
    case OP_ENDIF:
        return Close(t, "ie", "}");
    // Writes two nested braces for one entry in blocks: an outer scope that saves aL, and the for
    // loop inside it. With a constant of (3, 2, 4, 0) the body runs three times with aL at 2, 6
    // and 10.
    case OP_LOOP: {
        std::string counter;
        if (inst.srcCount != 2 || RegType(inst.src[0].token) != REG_LOOP || !IntSource(t, inst.src[1], &counter))
            return t.Fail("loop operands");
        // The serial gives each loop its own variables, so nested loops do not hide each other's.
        const std::string k = std::to_string(t.loopSerial++);
        t.usesLoop = true;
        t.needsBudget = true;
        // aL is the innermost loop's counter; an outer loop gets its own back.
        if (!Open(t, 'l', "{"))
            return false;
        t.Line("int zv_s" + k + " = aL;");
        t.Line("ivec4 zv_l" + k + " = " + counter + ";");
        t.Line("aL = zv_l" + k + ".y;");
        t.Line("for (int zv_n" + k + " = 0; zv_n" + k + " < min(zv_l" + k + ".x, 255); ++zv_n" + k + ", aL += zv_l" +
               k + ".z) {");
        // zv_budget is not reset here, so the loops draw on one allowance; a loop that finds it
        // used up ends. The spaces stand in for the level that is added only below.
        t.Line("    if (--zv_budget < 0) break;");
        t.loopRestore.push_back("aL = zv_s" + k + ";");
        ++t.indent;
        return true;
    }
    case OP_ENDLOOP:
        // Checked here, before Close, because loopRestore has an entry only for an open loop.
        if (t.blocks.empty() || t.blocks.back() != 'l')
            return t.Fail("endloop without loop");
        --t.indent;
        t.Line("}");
        // Stands after the inner brace, so aL is given back whether the loop ran out or was left
        // by a break.
        t.Line(t.loopRestore.back());
        t.loopRestore.pop_back();
        return Close(t, "l", "}");
    // Unlike loop it leaves aL alone and needs no saved state, so a single brace is enough and
    // Close can end it unaided.
    case OP_REP: {
        std::string counter;
        if (inst.srcCount != 1 || !IntSource(t, inst.src[0], &counter))
            return t.Fail("rep operand");
        const std::string k = std::to_string(t.loopSerial++);
        t.needsBudget = true;
        if (!Open(t, 'r', "for (int zv_n" + k + " = 0; zv_n" + k + " < min((" + counter + ").x, 255); ++zv_n" + k + ") {"))
            return false;
        t.Line("if (--zv_budget < 0) break;");
        return true;
    }
    case OP_ENDREP:
        return Close(t, "r", "}");
    case OP_BREAK:
        if (!InLoop(t))
            return t.Fail("break outside a loop");
        t.Line("break;");
        return true;
    case OP_BREAKC: {
        std::string c;
        if (!InLoop(t))
            return t.Fail("break outside a loop");
        if (!Sources(t, inst, 2, s) || !Condition(t, inst.controls, s[0], s[1], &c))
            return false;
        t.Line("if (" + c + ") break;");
        return true;
    }
    case OP_BREAKP: {
        std::string c;
        if (!InLoop(t))
            return t.Fail("break outside a loop");
        if (inst.srcCount != 1 || !BoolSource(t, inst.src[0], &c))
            return false;
        t.Line("if (" + c + ") break;");
        return true;
    }
    case OP_CALL:
        return inst.srcCount == 1 && Call(t, inst.src[0], "");
    case OP_CALLNZ: {
        std::string c;
        // The label is the first source and the condition the second. The condition is built
        // first, so a bad one adds no entry to labelCalls.
        return inst.srcCount == 2 && BoolSource(t, inst.src[1], &c) && Call(t, inst.src[0], c);
    }
    case OP_RET:
        // Leaves only the function being written: inside a label, control goes back to the caller.
        t.Line("return;");
        return true;
    default:
        // Reached by an opcode that neither EmitTexture nor a case above took; the message gives
        // its number in decimal.
        return t.Fail("instruction " + std::to_string(inst.opcode) + " is not translated");
    }
}

}   // namespace glsl
