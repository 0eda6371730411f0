// The fixed-function pipeline as generated GLSL, the finishing functions
// every program links (translated shaders included), and compiling and
// linking.
#include "sys/d3d9/gl/d3d9_gl_internal.h"
#include "sys/d3d9/gl/d3d9_glsl.h"

#include <cstdarg>
#include <cstdio>

namespace d3d9gl {

// Builds GLSL 3.30 text for Direct3D 9's fixed-function vertex and pixel stages, and turns that
// text into linked GL programs. A generated main works out position or colour and hands it to
// zv_VertexOut or zv_PixelOut, which live in separately compiled tail shaders and are joined only
// at link time. An optional geometry shader sits between the two to adjust wrapped texture
// coordinates. The zv_ names are the contract between the parts: a uniform, sampler or varying
// renamed in one generator must be renamed in the others and in LinkProgram's lookups.
const char* const g_vertexTail = R"(#version 330 core
// Direct3D's clip space (z from 0 to w, y up) and pixel centres on integer
// coordinates, drawn upside down so that row 0 of every image is its top.
uniform vec4 zv_Fix;            // (1 / width, 1 / height) of the viewport
uniform vec4 zv_ClipPlane[6];   // in clip space
out float gl_ClipDistance[6];
void zv_VertexOut(vec4 pos) {
    for (int i = 0; i < 6; ++i)
        gl_ClipDistance[i] = dot(pos, zv_ClipPlane[i]);
    gl_Position = vec4(pos.x + pos.w * zv_Fix.x, pos.w * zv_Fix.y - pos.y, 2.0 * pos.z - pos.w, pos.w);
}
)";

// Assembles zv_PixelOut in a fixed order: clamp, alpha test, fog, write. Fog changes only rgb, so
// the alpha that was tested is also the alpha that reaches the target.
std::string PixelTailSource(uint32_t tail) {
    // Only what the state asks for: the alpha test and the fog are kept out
    // of programs drawn without them, so that the driver neither runs them
    // per pixel nor carries their uniforms and inputs with every draw.
    std::string s = "#version 330 core\n";
    // Once zv_Fog is declared and read here, the stage before must write an output of the same
    // name and type, or the program does not link.
    if (tail & TAIL_FOG)
        s += "in float zv_Fog;\n"
             "uniform vec4 zv_FogColor;\n"
             "uniform vec4 zv_FogTable;    // mode (0 off, 1 vertex, 2 exp, 3 exp2, 4 linear), start, end, density\n";
    if (tail & TAIL_ALPHA_TEST)
        s += "uniform ivec2 zv_AlphaTest;  // compare function (0 off), reference 0-255\n";
    s += "layout(location = 0) out vec4 zv_Target;\n"
         "void zv_PixelOut(vec4 color) {\n"
         "    color = clamp(color, 0.0, 1.0);\n";
    // The test compares whole 0-255 steps, as the reference is an integer. Alpha 0.5 becomes
    // int(127.5 + 0.5) = 128, so with reference 128 function 4 (a <= r) passes and function 2 (a <
    // r) discards.
    if (tail & TAIL_ALPHA_TEST)
        s += R"(    if (zv_AlphaTest.x != 0) {
        int a = int(color.a * 255.0 + 0.5);
        int r = zv_AlphaTest.y;
        bool pass = true;
        switch (zv_AlphaTest.x) {
        case 1: pass = false; break;
        case 2: pass = a < r; break;
        case 3: pass = a == r; break;
        case 4: pass = a <= r; break;
        case 5: pass = a > r; break;
        case 6: pass = a != r; break;
        case 7: pass = a >= r; break;
        default: break;
        }
        if (!pass)
            discard;
    }
)";
    // The mode travels as a float, so it is told apart at the half steps 1.5, 2.5 and 3.5; mode 1
    // keeps the interpolated zv_Fog. gl_FragCoord.w holds 1/w, so d is the clip-space w of the
    // pixel. Linear fog from 10 to 50 at d = 20 gives (50 - 20) / 40 = 0.75, which keeps three
    // quarters of the pixel's own colour.
    if (tail & TAIL_FOG)
        s += R"(    if (zv_FogTable.x != 0.0) {
        float f = zv_Fog;
        if (zv_FogTable.x > 1.5) {
            float d = 1.0 / gl_FragCoord.w;
            if (zv_FogTable.x < 2.5)
                f = exp(-zv_FogTable.w * d);
            else if (zv_FogTable.x < 3.5)
                f = exp(-(zv_FogTable.w * d) * (zv_FogTable.w * d));
            else
                f = (zv_FogTable.z - d) / (zv_FogTable.z - zv_FogTable.y);
        }
        color.rgb = mix(zv_FogColor.rgb, color.rgb, clamp(f, 0.0, 1.0));
    }
)";
    s += "    zv_Target = color;\n}\n";
    return s;
}

namespace {

// The attribute makes the compiler check the arguments from the third on against the format string
// in the second.
void Append(std::string* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* s, const char* format, ...) {
    // vsnprintf cuts what does not fit, so one call can add at most 511 characters. Keep each call
    // to a few lines of GLSL; longer fixed text is added with += instead.
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    *s += buf;
}

// A material colour from its source (material, vertex colour 1 or 2).
std::string Source(uint8_t source, int material, const VsKey& key) {
    char buf[64];
    // A vertex colour counts only if the key says the vertices carry it, because otherwise the
    // attribute is not declared and the shader would not compile. MCS_COLOR2 without color1, asked
    // for material 1, falls through to zv_Material[1].
    if (source == MCS_COLOR1 && key.color0)
        return "zv_InColor0";
    if (source == MCS_COLOR2 && key.color1)
        return "zv_InColor1";
    std::snprintf(buf, sizeof(buf), "zv_Material[%d]", material);
    return buf;
}

}   // namespace

// Declares just the attributes the key names, gives every missing input a default, then takes one
// of two paths: screen-space vertices are converted and returned early, others go through
// lighting, fog and coordinate generation.
std::string FfVertexSource(const VsKey& key) {
    std::string s = "#version 330 core\n";
    // The locations are written into the text, so vertex arrays can be laid out the same way for
    // every program without asking each one.
    s += "layout(location = 0) in vec4 zv_InPos;\n";
    if (key.normal)
        s += "layout(location = 3) in vec3 zv_InNormal;\n";
    if (key.color0)
        s += "layout(location = 5) in vec4 zv_InColor0;\n";
    if (key.color1)
        s += "layout(location = 6) in vec4 zv_InColor1;\n";
    // Only whether a set is present matters here, not its size: GL fills the missing components of
    // a vec4 attribute with 0, 0, 1, so a two-component set arrives as (u, v, 0, 1).
    for (int i = 0; i < 8; ++i)
        if (key.texSize[i])
            Append(&s, "layout(location = %d) in vec4 zv_InTex%d;\n", LOC_TEXCOORD0 + i, i);
    // The pixel program makes the same call with false for its inputs. Both sides must be given
    // matching varyings, or their interfaces do not fit at link time.
    s += SysD3d9GlslVaryings(true, key.varyings);
    // Outputs that are not written are undefined in GLSL, so they get values first and later steps
    // only overwrite them. zv_Color0 has no default because each path below assigns it.
    s += "uniform vec4 zv_Viewport;\n"
         "uniform vec4 zv_Material[4];\n"   // diffuse, ambient, specular, emissive
         "uniform vec4 zv_Ambient;\n"
         "uniform vec4 zv_VertexFog;\n"     // start, end, density
         "void zv_VertexOut(vec4 pos);\n"
         "void main() {\n"
         "    zv_Color1 = vec4(0.0);\n"
         "    for (int i = 0; i < 8; ++i)\n"
         "        zv_Tex[i] = vec4(0.0);\n"
         "    zv_Fog = 1.0;\n";
    // A missing diffuse is opaque white, which leaves a modulated texture unchanged. A missing
    // specular is black with alpha 1, so adding it does nothing and reading its alpha as the fog
    // factor means no fog.
    s += key.color0 ? "    vec4 diffuse = zv_InColor0;\n" : "    vec4 diffuse = vec4(1.0);\n";
    s += key.color1 ? "    vec4 specular = zv_InColor1;\n" : "    vec4 specular = vec4(0.0, 0.0, 0.0, 1.0);\n";
    s += key.normal ? "    vec3 normal = zv_InNormal;\n" : "    vec3 normal = vec3(0.0);\n";
    // Multiplying by w undoes the divide GL will do later, while keeping w for perspective-correct
    // interpolation. In a 640 by 480 viewport at the origin, x = 320, y = 120 and 1/w = 0.5 give w
    // = 2 and pos = (0, 1, 2z, 2), which divides back to (0, 0.5, z). A stored 1/w of zero is
    // taken as w = 1.
    if (key.position == 2) {
        // Screen positions with 1/w: back into clip space, so that the
        // finishing function treats every vertex alike.
        s += "    float w = zv_InPos.w != 0.0 ? 1.0 / zv_InPos.w : 1.0;\n"
             "    vec4 pos = vec4(((zv_InPos.x - zv_Viewport.x) / zv_Viewport.z * 2.0 - 1.0) * w,\n"
             "                    (1.0 - (zv_InPos.y - zv_Viewport.y) / zv_Viewport.w * 2.0) * w,\n"
             "                    zv_InPos.z * w, w);\n"
             "    zv_Color0 = diffuse;\n"
             "    zv_Color1 = specular;\n"
             "    zv_Fog = specular.a;\n";
        // Coordinates are copied as they are, and stageGen is not consulted on this path. A stage
        // whose set is absent keeps the zeros written at the start.
        for (int i = 0; i < key.stageCount; ++i) {
            const int set = key.stageSet[i];
            if (key.texSize[set])
                Append(&s, "    zv_Tex[%d] = zv_InTex%d;\n", i, set);
        }
        s += "    zv_VertexOut(pos);\n}\n";
        return s;
    }
    // No matrix is applied: the incoming position goes to zv_VertexOut as clip space, and its xyz
    // also serves as the eye-space position for fog and generated coordinates.
    s += key.position == 1 ? "    vec4 pos = zv_InPos;\n" : "    vec4 pos = vec4(zv_InPos.xyz, 1.0);\n";
    s += "    vec3 eye = pos.xyz;\n";
    // Diffuse contributes only its alpha. An emissive of 0.1 with ambient light 0.5 on an ambient
    // material of 0.4 gives 0.1 + 0.5 * 0.4 = 0.3. With colorVertex off, the material entries are
    // used whatever the sources say.
    if (key.lighting) {
        const std::string diffuseSource = key.colorVertex ? Source(key.diffuseSource, 0, key) : "zv_Material[0]";
        const std::string ambientSource = key.colorVertex ? Source(key.ambientSource, 1, key) : "zv_Material[1]";
        const std::string emissiveSource = key.colorVertex ? Source(key.emissiveSource, 3, key) : "zv_Material[3]";
        // No lights can be set: what is left of the light model is the
        // emissive colour and the ambient light.
        Append(&s, "    zv_Color0 = vec4(clamp(%s.rgb + zv_Ambient.rgb * %s.rgb, 0.0, 1.0), %s.a);\n",
               emissiveSource.c_str(), ambientSource.c_str(), diffuseSource.c_str());
        s += "    zv_Color1 = vec4(0.0, 0.0, 0.0, specular.a);\n";
    } else {
        s += "    zv_Color0 = diffuse;\n"
             "    zv_Color1 = specular;\n";
    }
    if (key.fog) {
        // Range fog measures the true distance from the eye, the other form only depth. In
        // zv_VertexFog start, end and density are x, y and z; in zv_FogTable they sit one
        // component later, after the mode.
        s += key.rangeFog ? "    float d = length(eye);\n" : "    float d = abs(eye.z);\n";
        if (key.fog == FOG_EXP)
            s += "    zv_Fog = exp(-zv_VertexFog.z * d);\n";
        else if (key.fog == FOG_EXP2)
            s += "    zv_Fog = exp(-(zv_VertexFog.z * d) * (zv_VertexFog.z * d));\n";
        else
            // Clamped per vertex, as a vertex shader's fog output is.
            s += "    zv_Fog = clamp((zv_VertexFog.y - d) / (zv_VertexFog.y - zv_VertexFog.x), 0.0, 1.0);\n";
    } else {
        // Without vertex fog the specular alpha is the fog factor, so vertices that bring no
        // specular colour get 1.0.
        s += "    zv_Fog = specular.a;\n";
    }
    // Output i belongs to stage i, whichever set it reads. If stages 0 and 1 both name set 0,
    // zv_InTex0 is copied to zv_Tex[0] and zv_Tex[1], and the pixel program can index by stage
    // without knowing the sets.
    for (int i = 0; i < key.stageCount; ++i) {
        const int set = key.stageSet[i];
        switch (key.stageGen[i]) {
        case 1:   // camera-space normal
            Append(&s, "    zv_Tex[%d] = vec4(normal, 1.0);\n", i);
            break;
        case 2:   // camera-space position
            Append(&s, "    zv_Tex[%d] = vec4(eye, 1.0);\n", i);
            break;
        case 3:   // camera-space reflection vector
            Append(&s, "    zv_Tex[%d] = vec4(reflect(normalize(eye), normal), 1.0);\n", i);
            break;
        case 4:   // sphere map
            // The braces keep r and m local, so several stages may generate a sphere map in one
            // main. A reflection of (0, 0, 1) gives m = 2 * sqrt(4) = 4 and lands at the centre
            // (0.5, 0.5); (1, 0, 0) gives m = 2.83 and u = 0.85.
            Append(&s,
                   "    { vec3 r = reflect(normalize(eye), normal);\n"
                   "      float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));\n"
                   "      zv_Tex[%d] = vec4(r.x / m + 0.5, r.y / m + 0.5, 0.0, 1.0); }\n",
                   i);
            break;
        default:
            if (key.texSize[set])
                Append(&s, "    zv_Tex[%d] = zv_InTex%d;\n", i, set);
            break;
        }
    }
    s += "    zv_VertexOut(pos);\n}\n";
    return s;
}

namespace {

std::string Arg(uint8_t arg, int stage) {
    // Each result is a name, an indexed name, a constructor or a bracketed expression, so that Op
    // can append .a or .rgb to it or multiply it without adding brackets.
    std::string x;
    switch (arg & TA_SELECTMASK) {
    case TA_DIFFUSE: x = "diff"; break;
    case TA_CURRENT: x = "cur"; break;
    case TA_TEXTURE: x = "tex" + std::to_string(stage); break;
    case TA_TFACTOR: x = "zv_TFactor"; break;
    case TA_SPECULAR: x = "spec"; break;
    case TA_TEMP: x = "temp"; break;
    case TA_CONSTANT: x = "zv_StageConst[" + std::to_string(stage) + "]"; break;
    default: x = "vec4(0.0)"; break;
    }
    // Replication has to come before the complement: the factor with both becomes (1.0 -
    // vec4(zv_TFactor.a)), one minus alpha in every channel.
    if (arg & TA_ALPHAREPLICATE)
        x = "vec4(" + x + ".a)";
    if (arg & TA_COMPLEMENT)
        x = "(1.0 - " + x + ")";
    return x;
}

// One operation on whole vectors; the caller keeps rgb or a.
std::string Op(uint8_t op, const std::string& a1, const std::string& a2, const std::string& a0, int stage) {
    // Some operations read the alpha of this stage's own texel, so the caller must have declared
    // texN before it uses the returned text. That text may be a bare sum, which the caller must
    // bracket before taking components.
    const std::string tex = "tex" + std::to_string(stage);
    switch (op) {
    case TOP_SELECTARG1: return a1;
    case TOP_SELECTARG2: return a2;
    case TOP_MODULATE:
    case TOP_PREMODULATE: return a1 + " * " + a2;
    case TOP_MODULATE2X: return "2.0 * " + a1 + " * " + a2;
    case TOP_MODULATE4X: return "4.0 * " + a1 + " * " + a2;
    case TOP_ADD: return a1 + " + " + a2;
    // Here 0.5 is the neutral value: 0.7 + 0.5 - 0.5 stays 0.7, while smaller values darken.
    case TOP_ADDSIGNED: return a1 + " + " + a2 + " - 0.5";
    case TOP_ADDSIGNED2X: return "2.0 * (" + a1 + " + " + a2 + " - 0.5)";
    case TOP_SUBTRACT: return a1 + " - " + a2;
    case TOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    // mix gives its second operand the weight of the third, hence argument 2 first: an alpha of
    // 0.25 yields a quarter of argument 1 and three quarters of argument 2. The other blends and
    // the lerp follow the same order.
    case TOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", diff.a)";
    case TOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", " + tex + ".a)";
    case TOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", zv_TFactor.a)";
    case TOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - " + tex + ".a)";
    case TOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", cur.a)";
    case TOP_MODULATEALPHA_ADDCOLOR: return a1 + " + " + a1 + ".a * " + a2;
    case TOP_MODULATECOLOR_ADDALPHA: return a1 + " * " + a2 + " + " + a1 + ".a";
    case TOP_MODULATEINVALPHA_ADDCOLOR: return "(1.0 - " + a1 + ".a) * " + a2 + " + " + a1;
    case TOP_MODULATEINVCOLOR_ADDALPHA: return "(1.0 - " + a1 + ") * " + a2 + " + " + a1 + ".a";
    // Channels hold signed values biased by 0.5, and the factor 4 restores the range: (1, 0.5,
    // 0.5) with itself gives 4 * 0.25 = 1. The scalar is spread over all four channels, alpha
    // included.
    case TOP_DOTPRODUCT3: return "vec4(4.0 * dot(" + a1 + ".rgb - 0.5, " + a2 + ".rgb - 0.5))";
    case TOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case TOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    case TOP_PICKED: {
        // Whichever is picked is computed exactly as its own op would be.
        const std::string op = "zv_ColorOp[" + std::to_string(stage) + "]";
        // The choice is made by a uniform at draw time, so one program serves all three ops: 2
        // takes argument 1, 3 takes argument 2, and other values multiply.
        return "(" + op + " == 2 ? " + a1 + " : " + op + " == 3 ? " + a2 + " : " + a1 + " * " + a2 + ")";
    }
    default: return "cur";
    }
}

}   // namespace

// Writes straight-line code, stage after stage: coordinates into tcN, a sample into texN, the
// operation into r, then r into cur or temp. With no stages the diffuse colour goes straight to
// zv_PixelOut.
std::string FfPixelSource(const PsKey& key) {
    std::string s = "#version 330 core\n";
    s += SysD3d9GlslVaryings(false, key.varyings);
    s += "uniform vec4 zv_TFactor;\n"
         "uniform vec4 zv_StageConst[8];\n"
         "uniform vec4 zv_BumpMat[8];\n"
         "uniform vec2 zv_BumpLum[8];\n";
    // One array covers all stages, so the loop stops at the first picked stage rather than
    // declaring it again.
    for (int i = 0; i < key.count; ++i)
        if (key.stage[i].colorOp == TOP_PICKED) {
            s += "uniform int zv_ColorOp[8];\n";
            break;
        }
    for (int i = 0; i < key.count; ++i)
        if (key.stage[i].texture)
            Append(&s, "uniform %s zv_S%d;\n", key.stage[i].texture == 2 ? "samplerCube" : "sampler2D", i);
    // Current starts as the diffuse colour, so a first stage that reads it gets diffuse; temp
    // starts at zero until a stage writes it.
    s += "void zv_PixelOut(vec4 color);\n"
         "void main() {\n"
         "    vec4 diff = zv_Color0;\n"
         "    vec4 spec = zv_Color1;\n"
         "    vec4 cur = diff;\n"
         "    vec4 temp = vec4(0.0);\n"
         "    vec4 r;\n";
    bool bumped = false;
    for (int i = 0; i < key.count; ++i) {
        const StageKey& st = key.stage[i];
        Append(&s, "    vec4 tc%d = zv_Tex[%d];\n", i, i);
        // The field is one more than the index of the dividing component, with 0 for no
        // projection: 3 picks z and 4 picks w.
        if (st.projected)
            Append(&s, "    tc%d.xyz /= tc%d.%c;\n", i, i, "xyzw"[st.projected - 1]);
        // This follows the projective divide, so the offset itself is not divided. The matrix is
        // used as u += x * du + z * dv and v += y * du + w * dv. bumped is never set on the first
        // stage, so i - 1 is valid.
        if (bumped) {
            // The previous stage's (du, dv) through its matrix.
            Append(&s,
                   "    tc%d.xy += vec2(dot(bump.xy, zv_BumpMat[%d].xz), dot(bump.xy, zv_BumpMat[%d].yw));\n", i,
                   i - 1, i - 1);
        }
        // A stage without a texture samples white, so modulating by it leaves the other argument
        // as it is.
        if (st.texture == 1)
            Append(&s, "    vec4 tex%d = texture(zv_S%d, tc%d.xy);\n", i, i, i);
        else if (st.texture == 2)
            Append(&s, "    vec4 tex%d = texture(zv_S%d, tc%d.xyz);\n", i, i, i);
        else
            Append(&s, "    vec4 tex%d = vec4(1.0);\n", i);
        if (bumped && key.stage[i - 1].colorOp == TOP_BUMPENVMAPLUMINANCE)
            Append(&s, "    tex%d.rgb *= lum;\n", i);
        bumped = false;
        // The names bump and lum are fixed, so a new scope is opened after each declaration. The
        // next stage can still read them, and another bump stage inside can declare its own
        // without a redefinition error.
        if (st.colorOp == TOP_BUMPENVMAP || st.colorOp == TOP_BUMPENVMAPLUMINANCE) {
            // Perturbs the next stage; current passes through.
            Append(&s, "    vec4 bump = tex%d;\n", i);
            if (st.colorOp == TOP_BUMPENVMAPLUMINANCE)
                Append(&s, "    float lum = clamp(tex%d.b * zv_BumpLum[%d].x + zv_BumpLum[%d].y, 0.0, 1.0);\n", i,
                       i, i);
            bumped = true;
            s += "    {\n";
            continue;
        }
        const std::string c = Op(st.colorOp, Arg(st.colorArg[0], i), Arg(st.colorArg[1], i), Arg(st.colorArg[2], i), i);
        std::string a;
        // A disabled alpha op carries the alpha of cur along, even when the stage's result goes to
        // temp.
        if (st.alphaOp == TOP_DISABLE)
            a = "cur";
        else
            a = Op(st.alphaOp, Arg(st.alphaArg[0], i), Arg(st.alphaArg[1], i), Arg(st.alphaArg[2], i), i);
        // The dot product supplies alpha as well, so the stage's alpha op is ignored. In both
        // forms r is finished before cur or temp changes, so colour and alpha read the same old
        // values; the clamp means 0.9 + 0.4 enters the next stage as 1.0.
        if (st.colorOp == TOP_DOTPRODUCT3)
            Append(&s, "    r = clamp(%s, 0.0, 1.0);\n", c.c_str());
        else
            Append(&s, "    r = clamp(vec4((%s).rgb, (%s).a), 0.0, 1.0);\n", c.c_str(), a.c_str());
        s += st.result ? "    temp = r;\n" : "    cur = r;\n";
    }
    // Close the scopes the bump stages opened (each declared its own bump).
    for (int i = 0; i < key.count; ++i)
        if (key.stage[i].colorOp == TOP_BUMPENVMAP || key.stage[i].colorOp == TOP_BUMPENVMAPLUMINANCE)
            s += "    }\n";
    // Specular is added once, after the last stage, and leaves alpha alone, so it cannot change
    // the outcome of the alpha test.
    if (key.specular)
        s += "    cur.rgb = clamp(cur.rgb + spec.rgb, 0.0, 1.0);\n";
    s += "    zv_PixelOut(cur);\n}\n";
    return s;
}

// Passes each line or triangle through unchanged, except that the texture components marked in
// key.wrap are moved by whole units to take the short way round.
std::string WrapGeometrySource(const GsKey& key) {
    const int n = key.lines ? 2 : 3;
    std::string s = "#version 330 core\n";
    s += key.lines ? "layout(lines) in;\nlayout(line_strip, max_vertices = 2) out;\n"
                   : "layout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\n";
    // This block must match the vertex program's output block member for member, flat qualifiers
    // included, or linking fails.
    const char* flat = key.varyings & SYS_D3D9_GLSL_FLAT_COLORS ? "flat " : "";
    Append(&s, "in ZvVertex {\n    %svec4 zv_Color0;\n    %svec4 zv_Color1;\n    vec4 zv_Tex[8];\n"
               "    float zv_Fog;\n} zv_In[];\n", flat, flat);
    s += SysD3d9GlslVaryings(true, key.varyings & SYS_D3D9_GLSL_FLAT_COLORS);
    s += "out float gl_ClipDistance[6];\n"
         "void main() {\n";
    // Output values are undefined after EmitVertex, so every varying, the position and all six
    // clip distances are written anew for each vertex.
    for (int v = 0; v < n; ++v) {
        Append(&s,
               "    zv_Color0 = zv_In[%d].zv_Color0;\n    zv_Color1 = zv_In[%d].zv_Color1;\n"
               "    zv_Tex = zv_In[%d].zv_Tex;\n    zv_Fog = zv_In[%d].zv_Fog;\n",
               v, v, v, v);
        // The first vertex stays; the others come within half a unit of
        // it. Flat colours come from the first vertex too, which GL takes
        // as the provoking one of what is emitted here.
        for (int t = 0; v && t < 8; ++t) {
            // Turns the wrap bits into a swizzle: 5 (binary 101) becomes "xz". The array is zeroed
            // and has room for four letters and the terminator.
            char mask[5] = {};
            int m = 0;
            for (int c = 0; c < 4; ++c)
                if (key.wrap[t] >> c & 1)
                    mask[m++] = "xyzw"[c];
            // With u = 0.9 at the first vertex and 0.1 here, floor(0.9 - 0.1 + 0.5) = 1 moves this
            // one to 1.1, so interpolation crosses the seam over 0.2 instead of running back over
            // 0.8.
            if (m)
                Append(&s, "    zv_Tex[%d].%s += floor(zv_In[0].zv_Tex[%d].%s - zv_Tex[%d].%s + 0.5);\n", t, mask, t,
                       mask, t, mask);
        }
        Append(&s, "    gl_Position = gl_in[%d].gl_Position;\n", v);
        for (int c = 0; c < 6; ++c)
            Append(&s, "    gl_ClipDistance[%d] = gl_in[%d].gl_ClipDistance[%d];\n", c, v, c);
        s += "    EmitVertex();\n";
    }
    s += "    EndPrimitive();\n}\n";
    return s;
}

// Returns a shader the caller must delete, or 0 with the compiler's log in *why, which is left
// untouched on success.
GLuint CompileShader(GLenum stage, const std::string& source, std::string* why) {
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        *why = log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Several shader objects of one stage may be attached together; the linker resolves the main's
// call to the tail function. gs may be 0. On failure the default Program comes back and *why holds
// the log.
Program LinkProgram(GLuint vs, GLuint vsTail, GLuint gs, GLuint fs, GLuint fsTail, std::string* why) {
    Program p;
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, vsTail);
    if (gs)
        glAttachShader(program, gs);
    glAttachShader(program, fs);
    glAttachShader(program, fsTail);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    // Detaching happens whether or not the link worked. The linked program keeps its code, and the
    // shaders stay the caller's, free to be linked again or deleted without lingering on this
    // program.
    glDetachShader(program, vs);
    glDetachShader(program, vsTail);
    if (gs)
        glDetachShader(program, gs);
    glDetachShader(program, fs);
    glDetachShader(program, fsTail);
    if (!ok) {
        char log[1024] = "";
        glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        *why = log;
        glDeleteProgram(program);
        return p;
    }
    // A uniform the program lacks, or that the linker dropped as unused, gets location -1, which
    // glUniform calls ignore. One struct can therefore describe any mix of stages.
    p.name = program;
    p.fix = glGetUniformLocation(program, "zv_Fix");
    p.viewport = glGetUniformLocation(program, "zv_Viewport");
    p.clipPlanes = glGetUniformLocation(program, "zv_ClipPlane");
    p.material = glGetUniformLocation(program, "zv_Material");
    p.ambient = glGetUniformLocation(program, "zv_Ambient");
    p.vertexFog = glGetUniformLocation(program, "zv_VertexFog");
    p.tfactor = glGetUniformLocation(program, "zv_TFactor");
    p.stageConst = glGetUniformLocation(program, "zv_StageConst");
    p.bumpMat = glGetUniformLocation(program, "zv_BumpMat");
    p.bumpLum = glGetUniformLocation(program, "zv_BumpLum");
    p.fogColor = glGetUniformLocation(program, "zv_FogColor");
    p.fogTable = glGetUniformLocation(program, "zv_FogTable");
    p.alphaTest = glGetUniformLocation(program, "zv_AlphaTest");
    p.colorOp = glGetUniformLocation(program, "zv_ColorOp");
    p.vsC = glGetUniformLocation(program, "zv_VsC");
    p.psC = glGetUniformLocation(program, "zv_PsC");
    // glUniform1i acts on the program in use, so this one is bound first and stays bound on
    // return; a caller that tracks the current program has to allow for that.
    glUseProgram(program);
    for (int i = 0; i < 16; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "zv_S%d", i);
        const GLint at = glGetUniformLocation(program, name);
        // Sampler zv_S3 reads texture unit 3, and so on. Uniform values stay with the program, so
        // this is needed only once after linking.
        if (at >= 0)
            glUniform1i(at, i);
    }
    return p;
}

}   // namespace d3d9gl
