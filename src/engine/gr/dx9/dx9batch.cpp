/*
 * Walks a packet holding many draws, links the draws into drawing order and sends them to Direct3D
 * 9 one shader pass at a time. Parse fills the shared item array; Dx9CmdDrawBatch then follows its
 * links, selects pass and vertex shader through the hooks, sends constants and render states
 * through caches, and draws. The caches must match what the device holds: Dx9BatchResetState and
 * Dx9BatchForgetBindings bring them back in step when the device or its bindings change elsewhere.
 * The haze and light commands store values that later batches read.
 */
#include "engine/gr/dx9/dx9batch.h"

#include "base/rtl/context/clienttime.h"
#include "core/error/error.h"
#include "engine/gr/device/ddiaccess.h"
#include "engine/gr/dx9/dx9access.h"
#include "engine/gr/dx9/dx9batch_internal.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/dx9/dx9buffer.h"
#include "engine/gr/dx9/dx9clip.h"
#include "engine/gr/dx9/dx9compat.h"
#include "engine/gr/dx9/dx9context.h"
#include "engine/gr/dx9/dx9device.h"
#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/dx9/dx9texture.h"
#include "engine/gr/transform/grmatrix.h"
#include "engine/gr/device/grperf.h"
#include "sys/d3d9/d3d9.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Render flags (word 6 of a draw).
constexpr uint32_t RENDER_DEPTH_EQUAL = 0x4;
constexpr uint32_t RENDER_DEPTH_LESS_EQUAL = 0x40;
constexpr uint32_t RENDER_NO_HAZE = 0x100;
constexpr uint32_t RENDER_NO_MULTISAMPLE = 0x200;
constexpr uint32_t RENDER_NO_DIRECTIONAL = 0x1000;

constexpr uint32_t D3DCMP_EQUAL = 3;
constexpr uint32_t UNUSED = 0xFFFFFFFF;

// Named constants.
constexpr uint32_t C_PROJECTION = 0, C_VIEW = 1, C_VIEW_PROJ = 2, C_WORLD = 3, C_WORLD_VIEW = 4,
                   C_WORLD_VIEW_PROJ = 5, C_LIGHT_AMBIENT = 6, C_DIR_DIFFUSE = 7, C_DIR_DIR = 15,
                   C_PT_DIFFUSE = 23, C_PT_POS = 31, C_TEX_TRANS = 39, C_CAMERA = 47, C_MODEL_COLOR = 48,
                   C_TIME = 49, C_HAZE_COLOR = 50, C_HAZE_HEIGHT = 51, C_HAZE_PARAMS = 52;

// One draw of the batch. The three pointers lead into the packet, so the packet has to stay in
// place until the draw loop ends. next is an index into s_items, not a pointer, because the array
// may move while Parse fills it; -1 ends the list.
struct Item {
    const uint8_t* draw;
    const uint8_t* textures;
    const uint8_t* shader;
    Dx9Geometry geometry;
    int32_t next;
};

// The process's item array; it grows by 256.
std::vector<Item> s_items;

const Dx9ShaderHooks* s_hooks = &DX9_SHADER_HOOKS;

// Copies the record out, so the packet address needs no particular alignment. The caller must know
// that sizeof(P) bytes are there.
template <class P>
P Read(const uint8_t* packet) {
    P record;
    std::memcpy(static_cast<void*>(&record), packet, sizeof record);
    return record;
}

uint32_t Word(const uint8_t* packet, uint32_t index) {
    uint32_t word;
    std::memcpy(&word, packet + 4 * size_t(index), 4);
    return word;
}

uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Spreads 0xAARRGGBB into red, green, blue, alpha from 0 to 1: 0x80FF0000 gives 1, 0, 0 and 128 /
// 255, about 0.502.
void ColorBytes(uint32_t argb, float* out) {
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

// A render state the shaders' programs manage goes through their shadow,
// which knows what the last program left; the others are the executor's
// alone and go out when they differ from its cache.
void SetState(Dx9Context* context, uint32_t state, uint32_t value, uint32_t* cached) {
    // The range test comes first because the default is looked up by state number. Both paths end
    // by storing the value in the cache, so the cache also follows states that went through the
    // shadow.
    if (state < SHADER_RS_COUNT && Dx9ShaderGetRsDefault(state) != SHADER_NODEF) {
        Dx9ShaderSetRenderState(context, state, value);
    } else if (value != *cached) {
        DX9_CHECK(context->device->SetRenderState(state, value));
    }
    *cached = value;
}

// a x b for row-vector 4 x 4 matrices.
void Multiply(const float* a, const float* b, float* out) {
    // out must not overlap a or b: it is written while both are still being read.
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            out[4 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] +
                             a[4 * r + 3] * b[12 + c];
}

void Transpose(const float* m, float* out) {
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            out[4 * c + r] = m[4 * r + c];
}

// ---------------------------------------------------------------------------
// Parsing

struct Runs {
    // Four open lists of items that share one order key; -1 marks an empty one. The first three
    // each hold a single vertex format, named in fvf; the fourth takes the formats that found no
    // place and may be mixed.
    int32_t head[4], tail[4];
    uint32_t fvf[3];
};

void Append(int32_t* head, int32_t* tail, int32_t index) {
    // An empty list has no last item to link from, so the new index becomes its head.
    if (*tail < 0)
        *head = index;
    else
        s_items[size_t(*tail)].next = index;
    *tail = index;
}

// Joins the open runs, in run order, to the end of the finished list and empties them. It relinks
// whole runs by head and tail, so the items themselves are not visited. The stale fvf values do no
// harm, since an empty run accepts whatever format comes next.
void Flush(Runs* runs, int32_t* head, int32_t* tail) {
    for (uint32_t r = 0; r < 4; ++r) {
        if (runs->head[r] < 0)
            continue;
        if (*tail < 0)
            *head = runs->head[r];
        else
            s_items[size_t(*tail)].next = runs->head[r];
        *tail = runs->tail[r];
        runs->head[r] = runs->tail[r] = -1;
    }
}

// Items in drawing order from *head; false for a batch the front end built
// wrongly.
int32_t Parse(Dx9Context* context, const uint8_t* batch, uint32_t batchBytes) {
    // Clearing keeps the capacity, so later batches reuse the memory. It also ends the life of the
    // previous batch's indices.
    s_items.clear();
    Runs runs;
    std::fill_n(runs.head, 4, -1);
    std::fill_n(runs.tail, 4, -1);
    int32_t head = -1, tail = -1;
    uint32_t key = UNUSED;
    const uint8_t* shader = nullptr;
    const uint8_t* textures = nullptr;
    const uint8_t* term = batch + batchBytes;
    // The first word of the batch is the size of its own header, so the sub-packets start right
    // behind it.
    const uint8_t* curr = batch + Word(batch, 0);
    // A sub-packet needs at least its two leading words, size and type, before either can be read.
    while (curr + 8 <= term) {
        uint32_t size = Word(curr, 0);
        // A sub-packet that cannot be stepped over ends the walk.
        if (size < 8 || size > uint32_t(term - curr))
            break;
        uint32_t type = Word(curr, 1);
        // A shader selection is taken together with the sub-packet behind it, so the size and
        // bounds tests are made again for that one. The selection then holds for later draws until
        // another replaces it.
        if (type == DDI_CMD_SELECT_SHADER) {
            ASSERT_MSG(curr + size != term, "curr != term");
            shader = curr;
            curr += size;
            size = Word(curr, 0);
            if (size < 8 || size > uint32_t(term - curr))
                break;
            type = Word(curr, 1);
        }
        if (type == DDI_CMD_SELECT_COLLAGE) {
            ASSERT_MSG(curr + size != term, "curr != term");
            textures = curr;
            curr += size;
            continue;
        }
        if ((type == DDI_CMD_DRAW_DYNAMIC || type == DDI_CMD_DRAW_STATIC) && size >= sizeof(DdiDrawItem)) {
            const auto draw = Read<DdiDrawItem>(curr);
            // Draws may trade places only while their order key stays the same. A new key closes
            // the open runs first, so nothing moves across the boundary.
            if (draw.order != key) {
                Flush(&runs, &head, &tail);
                key = draw.order;
            }
            // The item remembers the selections in force at this point, which is why reordering
            // the list later cannot give a draw the wrong shader or textures.
            Item item{curr, textures, shader, {}, -1};
            if (type == DDI_CMD_DRAW_DYNAMIC)
                Dx9BufferPrepareDynaset(context, draw, &item.geometry);
            else
                Dx9BufferPrepareGeoset(context, draw, shader ? Word(shader, 3) : 0, &item.geometry);
            if (s_items.size() == s_items.capacity())
                s_items.reserve(s_items.size() + 256);
            s_items.push_back(item);
            const int32_t index = int32_t(s_items.size() - 1);
            // Groups draws by vertex format to save format changes. With formats A, B, A, C, D
            // under one key, items 0 and 2 share run 0, B takes run 1, C run 2 and D falls to run
            // 3, so the drawing order is 0, 2, 1, 3, 4.
            uint32_t run = 3;
            for (uint32_t r = 0; r < 3; ++r)
                if (runs.head[r] < 0 || runs.fvf[r] == item.geometry.fvf) {
                    run = r;
                    runs.fvf[r] = item.geometry.fvf;
                    break;
                }
            Append(&runs.head[run], &runs.tail[run], index);
        }
        // Types not handled above, and draw records too short for DdiDrawItem, are stepped over by
        // their size.
        curr += size;
    }
    // The last key has no successor to close its runs, so they are joined here. With no draws at
    // all head is still -1, which the caller takes as nothing to do.
    Flush(&runs, &head, &tail);
    return head;
}

// ---------------------------------------------------------------------------
// Per item

struct Counts {
    uint32_t draws, materials, passes;
};

// Looks up the collage's texture ids and binds one per sampler of the pass. A sampler with a
// negative layer gets the invalid id, so no texture from an earlier draw is named for it.
// counts->passes grows by one for each such binding, not for each draw.
void BindTextures(Dx9Context* context, const Item& item, const Dx9PassInfo& pass, Counts* counts) {
    uint32_t ids[DX9_BATCH_MAX_STAGES];
    float priority = 0;
    uint32_t layerCount = 0;
    const uint32_t* layers = nullptr;
    if (item.textures) {
        const auto select = Read<DdiCmdSelectCollage>(item.textures);
        priority = select.nearest;
        if (const auto get = Dx9Access().IGrCollageGetTextures)
            get(select.collageId, &layerCount, &layers);
    }
    // ids has DX9_BATCH_MAX_STAGES places, so a pass that names more samplers is cut to that
    // number.
    const uint32_t samplers = std::min(pass.samplerCount, DX9_BATCH_MAX_STAGES);
    for (uint32_t s = 0; s < samplers; ++s) {
        const int32_t layer = pass.samplerLayers[s];
        if (layer < 0) {
            ids[s] = DDI_INVALID_ID;
            continue;
        }
        ASSERT_MSG(uint32_t(layer) < layerCount, "layer < layerCount");
        ids[s] = layers[layer];
    }
    Dx9TextureBind(context, samplers, ids, priority);
    ++counts->passes;
}

// Sorts the draw's lights into directional and point slots and sums their ambient colours. The
// lists are emptied even for an unlit draw, because the vertex shader request and the constants
// read the counts afterwards.
void CollectLights(Dx9DrawState* state, const DdiDrawItem& draw, bool lit) {
    Dx9DrawCache& c = state->cache;
    c.directionalCount = c.pointCount = 0;
    std::fill_n(c.directional, DX9_MAX_LIGHTS_PER_KIND, -1);
    std::fill_n(c.point, DX9_MAX_LIGHTS_PER_KIND, -1);
    std::fill_n(c.lightColor, 4, 0.0f);
    if (!lit)
        return;
    for (uint32_t mask = draw.lightMask; mask;) {
        // Takes the highest set bit first: mask 0b101 gives slot 2, then slot 0. The loop
        // condition keeps zero away from __builtin_clz, whose result is undefined for it.
        const uint32_t slot = 31 - uint32_t(__builtin_clz(mask));
        mask &= ~(1u << slot);
        const Dx9Light& light = state->lights[slot];
        ASSERT_MSG(light.type == GR_LIGHT_DIRECTIONAL || light.type == GR_LIGHT_OMNI,
                   "(light.type == GR_LIGHT_DIRECTIONAL) || (light.type == GR_LIGHT_OMNI)");
        if (light.type == GR_LIGHT_DIRECTIONAL) {
            if (!(draw.materialFlags & RENDER_NO_DIRECTIONAL) && c.directionalCount < DX9_MAX_LIGHTS_PER_KIND)
                c.directional[c.directionalCount++] = int32_t(slot);
        } else if (c.pointCount < DX9_MAX_LIGHTS_PER_KIND) {
            c.point[c.pointCount++] = int32_t(slot);
        }
        // Ambient is added for each light in the mask, also for one that found no free place or
        // that the draw's flags keep out of the directional list.
        for (uint32_t k = 0; k < 4; ++k)
            c.lightColor[k] += light.ambient[k];
    }
}

// A named constant's registers, or false when the shader does not use it.
bool Register(const Dx9DrawCache& c, uint32_t id, uint32_t* reg, uint32_t* count) {
    // The low half is the first register and the high half the number of registers: 0x0004000A
    // means four registers from 10 on.
    const uint32_t word = c.registerMap[id];
    if (word == UNUSED)
        return false;
    *reg = word & 0xFFFF;
    *count = word >> 16;
    return true;
}

void SetNamed(Dx9Context* context, const Dx9DrawCache& c, uint32_t id, const float* values, uint32_t rows) {
    // A shader may reserve fewer registers than the constant has rows, so the rows are cut to its
    // count and do not spill into its neighbours. A count of 0 means no limit is known and sends
    // them all.
    uint32_t reg = 0, count = 0;
    if (Register(c, id, &reg, &count))
        Dx9BatchSetVertexConstants(context, reg, values, std::min(rows, count ? count : rows));
}

void SetLightConstants(Dx9Context* context, Dx9DrawState* state) {
    const Dx9DrawCache& c = state->cache;
    SetNamed(context, c, C_LIGHT_AMBIENT, c.lightColor, 1);
    const float zero[4] = {};
    for (uint32_t i = 0; i < c.directionalCount; ++i) {
        const Dx9Light& light = state->lights[c.directional[i]];
        // For a directional light the position field carries its direction; the fourth component
        // is 0.
        const float direction[4] = {light.position[0], light.position[1], light.position[2], 0};
        SetNamed(context, c, C_DIR_DIR + i, direction, 1);
        SetNamed(context, c, C_DIR_DIFFUSE + i, light.color, 1);
    }
    // Without a directional light the first pair is zeroed, or the registers would still hold the
    // light of an earlier draw.
    if (!c.directionalCount) {
        SetNamed(context, c, C_DIR_DIR, zero, 1);
        SetNamed(context, c, C_DIR_DIFFUSE, zero, 1);
    }
    for (uint32_t i = 0; i < c.pointCount; ++i) {
        const Dx9Light& light = state->lights[c.point[i]];
        // The spare fourth components carry the falloff: attenuation travels with the position and
        // range with the colour.
        const float position[4] = {light.position[0], light.position[1], light.position[2], light.attenuation};
        const float color[4] = {light.color[0], light.color[1], light.color[2], light.range};
        SetNamed(context, c, C_PT_POS + i, position, 1);
        SetNamed(context, c, C_PT_DIFFUSE + i, color, 1);
    }
}

// A material constant: the draw's overrides (sorted by index), then the
// device's defaults; zero when neither has it.
void MaterialConstant(const Dx9Context* context, const DdiDrawItem& draw, uint32_t index, float* out) {
    // Each record is 20 bytes: a 4-byte index and four floats. The search finds the first index
    // not below the wanted one. With indices 2, 5, 9 and 5 wanted, mid 1 sets high to 1, mid 0
    // sets low to 1, and record 1 matches. An unsorted list would make it miss entries.
    const auto* records = static_cast<const uint8_t*>(draw.constants.Get());
    uint32_t low = 0, high = records ? draw.constantCount : 0;
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        uint32_t at;
        std::memcpy(&at, records + 20 * size_t(mid), 4);
        if (at < index)
            low = mid + 1;
        else
            high = mid;
    }
    if (records && low < draw.constantCount) {
        uint32_t at;
        std::memcpy(&at, records + 20 * size_t(low), 4);
        if (at == index) {
            std::memcpy(out, records + 20 * size_t(low) + 4, 16);
            return;
        }
    }
    uint32_t count = 0;
    const float* values = nullptr;
    if (const auto get = Dx9Access().IGrDeviceGetConstants)
        get(context->id, &count, &values);
    // The device's defaults are four floats per index. Both the pointer and the count are tested
    // because the accessor may be absent, which leaves null and 0.
    if (values && index < count) {
        std::memcpy(out, values + 4 * size_t(index), 16);
        return;
    }
    std::fill_n(out, 4, 0.0f);
}

// Sends what the pass lists as pairs of constant id and register word. Ids from
// DX9_NAMED_CONSTANTS up are material constants, numbered from 0 after that base; the ones below
// are filled from the lights, the haze or the draw. CollectLights must have run for this draw.
void SetPixelConstants(Dx9Context* context, Dx9DrawState* state, const DdiDrawItem& draw, const Dx9PassInfo& pass) {
    const Dx9DrawCache& c = state->cache;
    for (uint32_t i = 0; i < pass.pixelConstantCount; ++i) {
        // The register word's low half is the register.
        const uint32_t id = pass.pixelConstants[2 * i], reg = pass.pixelConstants[2 * i + 1] & 0xFFFF;
        float value[4] = {};
        // Lights are collected from the highest slot down, so this is the directional light with
        // the highest slot number.
        const Dx9Light* first = c.directionalCount ? &state->lights[c.directional[0]] : nullptr;
        if (id >= DX9_NAMED_CONSTANTS) {
            MaterialConstant(context, draw, id - DX9_NAMED_CONSTANTS, value);
        } else if (id == C_LIGHT_AMBIENT) {
            std::copy_n(c.lightColor, 4, value);
        } else if (id == C_DIR_DIFFUSE) {
            if (first && !(draw.materialFlags & RENDER_NO_DIRECTIONAL))
                std::copy_n(first->color, 4, value);
        } else if (id == C_DIR_DIR) {
            if (first)
                std::copy_n(first->position, 3, value);
        } else if (id == C_MODEL_COLOR) {
            ColorBytes(draw.argb, value);
        } else if (id == C_HAZE_COLOR) {
            std::copy_n(state->haze.color, 4, value);
        } else {
            // Other named constants are not sent for pixels, and their registers keep what they
            // held.
            continue;
        }
        Dx9BatchSetPixelConstant(context, reg, value);
    }
}

// Works out depth function, write, test and bias from the shader, draw and pass flags. Pass 0
// draws with less-or-equal; later passes default to equal, so they touch just the pixels where the
// same depth is already stored.
void SetDepthStates(Dx9Context* context, Dx9DrawCache& c, uint32_t shaderFlags, uint32_t renderFlags,
                    uint32_t pass, uint32_t passFlags) {
    const bool depthBuffer = !context->depthDisabled;
    uint32_t func;
    if (!depthBuffer)
        func = SYS_D3DCMP_ALWAYS;
    else if (pass == 0 || (passFlags & DX9_PASS_DEPTH_LESS_EQUAL) || (renderFlags & RENDER_DEPTH_LESS_EQUAL))
        func = SYS_D3DCMP_LESSEQUAL;
    else
        func = D3DCMP_EQUAL;
    // The draw's own wish for equal overrides the pass rule and the less-or-equal flag, but not a
    // disabled depth buffer, which keeps the always function.
    if (depthBuffer && (renderFlags & RENDER_DEPTH_EQUAL))
        func = D3DCMP_EQUAL;
    SetState(context, SYS_D3DRS_ZFUNC, func, &c.depthFunc);

    // Opaque shaders write depth. Translucent ones do not, unless they are marked mixed and the
    // draw carries none of the sort flags. A shader with stencil bits never writes it, and the
    // no-write flags below override the rest.
    uint32_t write = depthBuffer && !(shaderFlags & DDI_SHADER_STENCIL_MASK) &&
                     (!(shaderFlags & DDI_SHADER_TRANSLUCENT) ||
                      ((shaderFlags & DDI_SHADER_TRANSLUCENT_MIXED) && !(renderFlags & DX9_SORT_FLAGS)));
    if ((shaderFlags & DDI_SHADER_NO_DEPTH_WRITE) || (passFlags & DX9_PASS_NO_DEPTH_WRITE))
        write = 0;
    SetState(context, SYS_D3DRS_ZWRITEENABLE, write, &c.depthWrite);
    const uint32_t test = !((shaderFlags & DDI_SHADER_NO_DEPTH_TEST) || (passFlags & DX9_PASS_NO_DEPTH_TEST));
    SetState(context, SYS_D3DRS_ZENABLE, test, &c.depthTest);
    // Each later wireframe pass is pulled one 1/65535 step nearer: pass 2 gets -2 / 65535, about
    // -0.00003. The state takes the float's bit pattern, not a converted integer.
    const float bias = (shaderFlags & DDI_SHADER_WIREFRAME) && pass > 0 ? -float(pass) / 65535.0f : 0.0f;
    SetState(context, SYS_D3DRS_DEPTHBIAS, FloatBits(bias), &c.depthBias);
}

bool Uses(const Dx9DrawCache& c, uint32_t id) { return c.registerMap[id] != UNUSED; }

// A row-vector matrix to the registers of a named constant, transposed:
// each register a column, as the shader's dot products take them.
void SetMatrix(Dx9Context* context, const Dx9DrawCache& c, uint32_t id, const float* m) {
    if (!Uses(c, id))
        return;
    float t[16];
    Transpose(m, t);
    SetNamed(context, c, id, t, 4);
}

// The bone palette: 3 x 4 rows per transform.
std::vector<float> s_boneRows;

// Fetches camera and model matrices and sends those the shader uses. The camera part is kept in
// the cache while the view id stays the same; the model is asked again for each draw, since its
// constants depend on model and submodel.
void SetTransforms(Dx9Context* context, Dx9DrawCache& c, const DdiDrawItem& draw, bool transformed) {
    const GrDdiAccessors& fe = Dx9Access();
    if (draw.viewId != c.viewId) {
        if (fe.IGrViewGetMatrices)
            fe.IGrViewGetMatrices(draw.viewId, c.view, c.projection, c.eye);
        Dx9ClipForView(context, draw.viewId, c.view, c.projection);
        Multiply(c.view, c.projection, c.viewProjection);
        c.viewId = draw.viewId;
        // The combined matrices contain the old view, so they cannot be reused even if the world
        // matrix is the same.
        c.productsValid = 0;
    }
    if (Uses(c, C_CAMERA)) {
        const float eye[4] = {c.eye[0], c.eye[1], c.eye[2], 1};
        SetNamed(context, c, C_CAMERA, eye, 1);
    }
    SetMatrix(context, c, C_VIEW, c.view);
    SetMatrix(context, c, C_PROJECTION, c.projection);
    SetMatrix(context, c, C_VIEW_PROJ, c.viewProjection);

    const GrMatrix* world = nullptr;
    if (fe.IGrModelGetWorld)
        fe.IGrModelGetWorld(draw.modelId, draw.submodel, &world);
    uint32_t groupCount = 0;
    const float* matrices = nullptr;
    if (fe.IGrModelGetTransforms)
        fe.IGrModelGetTransforms(draw.modelId, draw.submodel, &groupCount, &matrices);
    // The world matrix in row-vector form.
    float w[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Without transforms the identity stays in w, and the vertices are drawn where they are.
    if (world && groupCount) {
        // A palette larger than the shader's bones would address registers
        // past the device's: the bones beyond it are not sent.
        const uint32_t bones = std::min(groupCount, context->skinningLimit);
        uint32_t reg = 0, count = 0;
        if (bones && Register(c, DX9_FIRST_BONE_REGISTER, &reg, &count)) {
            s_boneRows.resize(size_t(bones) * 12);
            // Each transform is three rows of four floats, 48 bytes, and fills three registers: 20
            // bones take 60.
            for (uint32_t b = 0; b < bones; ++b)
                std::memcpy(&s_boneRows[12 * size_t(b)], world[b].m, 48);
            Dx9BatchSetVertexConstants(context, reg, s_boneRows.data(), bones * 3);
        }
        // The geometry fill put software-transformed vertices in the world
        // already: they must not be moved again.
        if (!transformed)
            for (uint32_t r = 0; r < 3; ++r)
                for (uint32_t k = 0; k < 4; ++k)
                    w[4 * k + r] = world[0].m[r][k];
    }
    SetMatrix(context, c, C_WORLD, w);
    // The products are costlier than a compare, so they are made just for shaders that read them.
    // The memcmp is bitwise, so a matching world matrix gives identical products.
    if (Uses(c, C_WORLD_VIEW) || Uses(c, C_WORLD_VIEW_PROJ)) {
        // Draws of one model under one camera share their products.
        if (!c.productsValid || std::memcmp(w, c.world, sizeof c.world) != 0) {
            std::memcpy(c.world, w, sizeof c.world);
            Multiply(w, c.view, c.worldView);
            Multiply(c.worldView, c.projection, c.worldViewProjection);
            c.productsValid = 1;
        }
        SetMatrix(context, c, C_WORLD_VIEW, c.worldView);
        SetMatrix(context, c, C_WORLD_VIEW_PROJ, c.worldViewProjection);
    }
}

// Sends two kinds of texture matrix as the pass flags ask: projections go to vertex registers,
// bump matrices to the texture stages. Model accessors fill an array of pointers, and a null entry
// means the model gave nothing for that stage.
void SetTextureMatrices(Dx9Context* context, Dx9DrawCache& c, const DdiDrawItem& draw, const Dx9PassInfo& pass) {
    const GrDdiAccessors& fe = Dx9Access();
    if ((pass.passFlags & DX9_PASS_TEXTURE_PROJECTIONS) && fe.IGrModelGetTexProjections) {
        ASSERT_MSG(pass.texCoordCount <= DX9_BATCH_MAX_STAGES, "selected->texCoordCount <= arrsize(sourceCoords3d)");
        // Each coordinate takes its stage's transform (the index in the
        // stage's transform word, not the coordinate set it reads), whole
        // when the coordinate is transformed as a 3-D one.
        uint32_t whole[DX9_BATCH_MAX_STAGES] = {};
        for (uint32_t i = 0; i < pass.texCoordCount; ++i)
            whole[i] = (pass.texCoordWords[i] & 0x10000) ? 1 : 0;
        const float* out[DX9_BATCH_MAX_STAGES] = {};
        fe.IGrModelGetTexProjections(draw.modelId, pass.texCoordCount, pass.transformWords, whole, out);
        // A coordinate the model does not project still reads its
        // registers: without the identity it would take whatever the
        // previous draw left there.
        static constexpr float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (uint32_t i = 0; i < pass.texCoordCount; ++i) {
            float t[16];
            Transpose(out[i] ? out[i] : IDENTITY, t);
            SetNamed(context, c, C_TEX_TRANS + i, t, 4);
        }
    }
    if ((pass.passFlags & DX9_PASS_BUMP_MATRICES) && fe.IGrModelGetTexTransforms) {
        const uint32_t stages = std::min(pass.samplerCount, DX9_BATCH_MAX_STAGES);
        const float* out[DX9_BATCH_MAX_STAGES] = {};
        fe.IGrModelGetTexTransforms(draw.modelId, stages, pass.transformWords, out);
        for (uint32_t s = 0; s < stages; ++s) {
            // A stage takes a bump matrix when bit 0x100 of its transform word is set; the others
            // keep their states.
            if (!(pass.transformWords[s] & 0x100) || !out[s])
                continue;
            for (uint32_t k = 0; k < 4; ++k) {
                // Texture transforms come from models: a value out of the
                // range a bump matrix takes is clamped, not fatal.
                float v = out[s][k];
                // Written as a negated test so that NaN, which fails every comparison, also ends
                // up as -1.
                if (!(v >= -1.0f))
                    v = -1.0f;
                if (v > 1.0f)
                    v = 1.0f;
                DX9_CHECK(context->device->SetTextureStageState(s, SYS_D3DTSS_BUMPENVMAT00 + k, FloatBits(v)));
            }
        }
    }
}

void SetTime(Dx9Context* context, const Dx9DrawCache& c) {
    uint32_t reg = 0, count = 0;
    if (!Register(c, C_TIME, &reg, &count))
        return;
    // The remainder is taken on the integer, before precision is lost. 288000000000 / 10000000 is
    // 28800, so the value runs from 0 up to 28800 and starts over; near the top a float still
    // resolves about 0.002. A shader that uses it sees a jump at the wrap.
    const float seconds = float(double(TimeGetFileTime() % 288000000000ull) / 10000000.0);
    const float value[4] = {seconds, seconds, seconds, seconds};
    Dx9BatchSetVertexConstants(context, reg, value, 1);
}

void SetHaze(Dx9Context* context, const Dx9DrawState* state) {
    const Dx9DrawCache& c = state->cache;
    const Dx9Haze& h = state->haze;
    SetNamed(context, c, C_HAZE_COLOR, h.color, 1);
    const float height[4] = {h.low, h.halfScale, h.heightScale, h.heightOffset};
    SetNamed(context, c, C_HAZE_HEIGHT, height, 1);
    const float params[4] = {h.start, h.end, h.scale, h.offset};
    SetNamed(context, c, C_HAZE_PARAMS, params, 1);
}

// Binds the buffers and draws the item's part of them as a triangle list, indexed when it has an
// index allocation. The bindings go through c.bound, which has to agree with the device.
void Draw(Dx9Context* context, Dx9DrawCache& c, const Item& item) {
    SysD3d9Device* device = context->device;
    Dx9BufferBindVertices(context, item.geometry.vertexAlloc, &c.bound);
    SysHResult result;
    if (item.geometry.indexAlloc) {
        Dx9BufferBindIndices(context, item.geometry.indexAlloc, &c.bound);
        uint32_t baseVertex = 0, vertices = 0, startIndex = 0, indices = 0;
        Dx9BufferRange(item.geometry.vertexAlloc, &baseVertex, &vertices);
        Dx9BufferRange(item.geometry.indexAlloc, &startIndex, &indices);
        // The device adds baseVertex to each index, so the indices count from the start of the
        // item's own vertices. 36 indices make 12 triangles; a remainder below three is dropped.
        result = device->DrawIndexedPrimitive(SYS_D3DPT_TRIANGLELIST, int32_t(baseVertex), 0,
                                              item.geometry.vertexCount, startIndex, indices / 3);
    } else {
        uint32_t start = 0, vertices = 0;
        Dx9BufferRange(item.geometry.vertexAlloc, &start, &vertices);
        result = device->DrawPrimitive(SYS_D3DPT_TRIANGLELIST, start, vertices / 3);
    }
    // An internal driver error is recorded instead of checked. It ends the draw loop, and the
    // batch then returns a refusal.
    if (result == SYS_D3DERR_DRIVERINTERNALERROR)
        context->driverError = 1;
    else
        DX9_CHECK(result);
}

// The packet pointers mean nothing once the batch is over, and the next batch could lie at the
// same address and compare equal. Clearing the view id makes the next batch fetch its camera
// afresh.
void ForgetAfterBatch(Dx9DrawCache& c) {
    c.texturePacket = nullptr;
    c.viewId = UNUSED;
    c.productsValid = 0;
    c.shaderPacket = nullptr;
    c.bound = {};
}

}  // namespace

// ---------------------------------------------------------------------------

Dx9DrawState* Dx9DrawStateOf(Dx9Context* context) {
    if (!context->drawState) {
        // The pointer is stored before the reset, because Dx9BatchResetState returns at once when
        // it finds none.
        context->drawState = new Dx9DrawState{};
        Dx9BatchResetState(context);
    }
    return context->drawState;
}

void Dx9BatchSetShaderHooks(const Dx9ShaderHooks* hooks) { s_hooks = hooks ? hooks : &DX9_SHADER_HOOKS; }

void Dx9BatchResetState(Dx9Context* context) {
    Dx9DrawState* state = context->drawState;
    if (!state)
        return;
    Dx9DrawCache& c = state->cache;
    // Clears the cache alone; lights and haze in the same state survive. Values that differ from
    // zero are then set one by one to match a fresh device, so this belongs after the device has
    // been put in its initial state.
    c = {};
    c.ambient = UNUSED;
    c.colorWrite = UNUSED;
    c.textureFactor = UNUSED;
    c.depthFunc = SYS_D3DCMP_LESSEQUAL;
    c.depthWrite = 1;
    c.depthTest = 1;
    c.viewId = UNUSED;
    // The device starts with fog off and multisampling on.
    c.renderFlags = RENDER_NO_HAZE;
    c.fogEnable = 0;
    c.multisample = 1;
    std::fill_n(c.directional, DX9_MAX_LIGHTS_PER_KIND, -1);
    std::fill_n(c.point, DX9_MAX_LIGHTS_PER_KIND, -1);
    std::fill_n(c.registerMap, DX9_NAMED_CONSTANTS, UNUSED);
}

void Dx9BatchDestroy(Dx9Context* context) {
    delete context->drawState;
    // Cleared so that a later Dx9DrawStateOf builds a new state instead of returning the deleted
    // one.
    context->drawState = nullptr;
}

// For use when buffers or vertex format were changed outside the batch code: with the records
// gone, the next draw no longer assumes its bindings are still in place. Render states and
// constants are not forgotten.
void Dx9BatchForgetBindings(Dx9Context* context) {
    context->currentFvf = 0;
    if (Dx9DrawState* state = context->drawState) {
        state->cache.fvf = 0;
        state->cache.bound = {};
    }
}

void Dx9BatchSetVertexConstants(Dx9Context* context, uint32_t firstRegister, const float* values, uint32_t count) {
    float(*shadow)[4] = context->vsConstants;
    // Shadowed registers are sent only when they change; a run of them that
    // did is sent as one call.
    uint32_t i = 0;
    // With four registers from 10 on, of which the first and last are unchanged, i passes 0, the
    // inner loop runs end from 1 to 3, and one call sends two registers from 11.
    while (i < count && firstRegister + i < SHADER_MAX_VS_CONST) {
        const uint32_t reg = firstRegister + i;
        if (std::memcmp(shadow[reg], values + 4 * size_t(i), 16) == 0) {
            ++i;
            continue;
        }
        uint32_t end = i;
        while (end < count && firstRegister + end < SHADER_MAX_VS_CONST &&
               std::memcmp(shadow[firstRegister + end], values + 4 * size_t(end), 16) != 0) {
            // The shadow is updated as the run is measured, so it already holds the new values
            // when the call goes out.
            std::memcpy(shadow[firstRegister + end], values + 4 * size_t(end), 16);
            ++end;
        }
        DX9_CHECK(context->device->SetVertexShaderConstantF(reg, values + 4 * size_t(i), end - i));
        i = end;
    }
    // Registers from SHADER_MAX_VS_CONST up have no shadow, so whatever is left there is sent each
    // time without a compare.
    if (i < count)
        DX9_CHECK(context->device->SetVertexShaderConstantF(firstRegister + i, values + 4 * size_t(i), count - i));
}

void Dx9BatchSetPixelConstant(Dx9Context* context, uint32_t reg, const float* values) {
    // A register outside the shadow skips both the compare and the copy, and goes to the device
    // every time.
    if (reg < SHADER_PS_CONSTS) {
        if (std::memcmp(context->psConstants[reg], values, 16) == 0)
            return;
        std::memcpy(context->psConstants[reg], values, 16);
    }
    DX9_CHECK(context->device->SetPixelShaderConstantF(reg, values, 1));
}

uint32_t Dx9CmdDrawBatch(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t bytes) {
    ASSERT_MSG(context->device, "context->device");
    const auto header = Read<DdiCmdDrawBatch>(packet);
    if (const uint32_t result = Dx9DeviceBeginScene(context))
        return result;
    Dx9DrawState* state = Dx9DrawStateOf(context);
    Dx9DrawCache& c = state->cache;
    SetState(context, SYS_D3DRS_AMBIENT, header.ambient, &c.ambient);
    // The larger of the two sizes in the header is cut to the bytes really present: batchBytes 100
    // and header size 32 with 80 bytes present gives 80. Parse takes this as its end.
    const uint32_t batchBytes = std::min(std::max(header.batchBytes, header.header.size), bytes);
    int32_t index = Parse(context, packet, batchBytes);
    if (index < 0)
        return DDI_RESULT_OK;
    // An error recorded earlier on the context refuses the batch before any of its items is drawn.
    if (context->driverError)
        return DDI_RESULT_REFUSED;

    context->drawInBatch = 1;
    Counts counts{};
    // pass describes the last selected pass and is meaningful while passValid is true. runFirst is
    // the item that the next pass of the current shader goes back to.
    Dx9PassInfo pass{};
    bool passValid = false;
    int32_t runFirst = -1;
    const uint8_t* appliedShader = nullptr;
    uint32_t appliedPass = UNUSED;
    const uint8_t* boundTextures = nullptr;
    const uint8_t* boundTexturesShader = nullptr;
    uint32_t boundTexturesPass = UNUSED;
    while (!context->driverError) {
        if (index < 0) {
            // The last run may have passes left.
            if (c.shaderPacket && passValid && !pass.lastPass) {
                ++c.pass;
                index = runFirst;
                appliedPass = UNUSED;
                continue;
            }
            break;
        }
        const Item& item = s_items[size_t(index)];
        // Items with the same shader packet form a run, and the whole run is drawn once per pass.
        // For items 0, 1, 2 with two passes and item 3 with another shader, the order is 0, 1, 2,
        // then 0, 1, 2 again with pass 1, then 3. Packets are compared by address, so selecting
        // the same shader id again starts a new run.
        if (item.shader != c.shaderPacket) {
            // The item that shows the run has ended is not drawn yet. The walk jumps back, and the
            // links lead to it again after the next pass.
            if (c.shaderPacket && passValid && !pass.lastPass) {
                ++c.pass;
                index = runFirst;
                continue;
            }
            c.shaderPacket = item.shader;
            c.pass = 0;
            runFirst = index;
        }
        const int32_t next = item.next;
        // Without a shader nothing can be drawn. Marking the pass invalid also stops the run from
        // being repeated for further passes.
        if (!item.shader || !s_hooks->applyPass) {
            passValid = false;
            index = next;
            continue;
        }
        const uint32_t shaderId = Word(item.shader, 2), shaderFlags = Word(item.shader, 3);
        // Every draw selects its pass: the shader code sends only what
        // changed.
        passValid = s_hooks->applyPass(context, shaderId, c.pass, &pass) != 0;
        if (passValid && c.pass == 0 && (appliedShader != item.shader || appliedPass != c.pass))
            ++counts.materials;
        appliedShader = item.shader;
        appliedPass = c.pass;
        // An item without vertices is skipped after its pass was selected, so pass still tells the
        // loop whether the run has passes left.
        if (!passValid || !item.geometry.vertexAlloc) {
            index = next;
            continue;
        }
        const auto draw = Read<DdiDrawItem>(item.draw);

        // The layers chosen depend on shader, pass and collage, so a change in one of the three
        // binds again; items that share all three keep their textures.
        if (boundTexturesShader != item.shader || boundTextures != item.textures || boundTexturesPass != c.pass) {
            BindTextures(context, item, pass, &counts);
            boundTexturesShader = item.shader;
            boundTextures = item.textures;
            boundTexturesPass = c.pass;
        }
        // Vertices that bring their own diffuse colour count as unlit, even under a lit shader.
        const bool lit = (shaderFlags & DDI_SHADER_LIT) && !(item.geometry.fvf & SYS_D3DFVF_DIFFUSE);
        CollectLights(state, draw, lit);

        Dx9VertexShaderRequest request{shaderId,          draw.materialFlags, c.pass,
                                       item.geometry.fvf, c.directionalCount, c.pointCount,
                                       draw.constants.Get(), draw.constantCount};
        // Emptied before each binding, so a constant the new shader does not name cannot be
        // written to a register the previous one used.
        std::fill_n(c.registerMap, DX9_NAMED_CONSTANTS, UNUSED);
        if (!s_hooks->bindVertexShader || !s_hooks->bindVertexShader(context, request, c.registerMap)) {
            index = next;
            continue;
        }
        c.fvf = item.geometry.fvf;
        SetLightConstants(context, state);

        // The mask has one bit per channel: 15 writes all four, 8 writes alpha alone and 0 leaves
        // colour untouched, as for a pass that fills just depth.
        const uint32_t colorWrite = (pass.passFlags & DX9_PASS_NO_COLOR)     ? 0
                                    : (pass.passFlags & DX9_PASS_ALPHA_ONLY) ? 8
                                                                             : 15;
        SetState(context, SYS_D3DRS_COLORWRITEENABLE, colorWrite, &c.colorWrite);
        if (shaderFlags & DDI_SHADER_DXTL)
            SetState(context, SYS_D3DRS_TEXTUREFACTOR, 0, &c.textureFactor);
        else if (shaderFlags & DDI_SHADER_CONSTANT_ARG)
            SetState(context, SYS_D3DRS_TEXTUREFACTOR, draw.argb, &c.textureFactor);
        float color[4];
        ColorBytes(draw.argb, color);
        SetNamed(context, c, C_MODEL_COLOR, color, 1);

        uint32_t renderFlags = draw.materialFlags;
        // Haze that is switched off is treated as if the draw itself had refused it, so the fog
        // state has one flag to look at.
        if (!state->haze.enabled)
            renderFlags |= RENDER_NO_HAZE;
        SetState(context, SYS_D3DRS_FOGENABLE, !(renderFlags & RENDER_NO_HAZE), &c.fogEnable);
        if (context->multiSampleType)
            SetState(context, SYS_D3DRS_MULTISAMPLEANTIALIAS, !(renderFlags & RENDER_NO_MULTISAMPLE),
                     &c.multisample);
        c.renderFlags = renderFlags;
        SetDepthStates(context, c, shaderFlags, renderFlags, c.pass, pass.passFlags);
        SetHaze(context, state);
        // Follows the vertex shader binding, like the other constant steps, because the register
        // map filled there says where each matrix goes.
        SetTransforms(context, c, draw, item.geometry.transformed != 0);
        SetPixelConstants(context, state, draw, pass);
        SetTime(context, c);
        SetTextureMatrices(context, c, draw, pass);

        Draw(context, c, item);
        ++counts.draws;
        index = next;
    }

    if (context->device) {
        // Direct3D holds a reference to bound buffers, so they are released here. c.bound is
        // cleared to match further down, otherwise the next batch would take them for still bound.
        DX9_CHECK(context->device->SetStreamSource(0, nullptr, 0, 0));
        DX9_CHECK(context->device->SetIndices(nullptr));
    }
    context->drawInBatch = 0;
    Dx9TextureUnbindAll(context);
    if (s_hooks->unbindShaders)
        s_hooks->unbindShaders(context);
    ForgetAfterBatch(c);
    if (const auto add = Dx9Access().GrPerfAddCounter) {
        // The counters are added once per batch, after the loop, so they also cover the draws made
        // before a driver error ended it.
        add(GR_COUNTER_DRAW_CALLS, counts.draws);
        add(GR_COUNTER_MATERIALS, counts.materials);
        add(GR_COUNTER_MATERIAL_PASSES, counts.passes);
    }
    return context->driverError ? DDI_RESULT_REFUSED : DDI_RESULT_OK;
}

// ---------------------------------------------------------------------------
// Haze and lights

uint32_t Dx9CmdSetHaze(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t) {
    const auto cmd = Read<DdiCmdSetHaze>(packet);
    Dx9Haze& h = Dx9DrawStateOf(context)->haze;
    // A far distance of 0 turns haze off, and so does a near one beyond it. Equal distances leave
    // it on, with scale and offset 0 because the range cannot be divided by.
    h.enabled = cmd.farDistance != 0 && cmd.nearDistance <= cmd.farDistance;
    h.start = cmd.nearDistance;
    h.end = cmd.farDistance;
    const float range = cmd.farDistance - cmd.nearDistance;
    // For near 100 and far 500 the range is 400, the scale 0.0025 and the offset 1.25. Offset
    // minus distance times scale is then 1 at the near distance and 0 at the far one.
    h.scale = range != 0 ? 1 / range : 0;
    h.offset = range != 0 ? cmd.farDistance / range : 0;
    h.color[0] = float((cmd.argb >> 16) & 0xFF) * (1 / 255.0f);
    h.color[1] = float((cmd.argb >> 8) & 0xFF) * (1 / 255.0f);
    h.color[2] = float(cmd.argb & 0xFF) * (1 / 255.0f);
    h.color[3] = 1;
    // The shaders choose their fog from these.
    context->hazeEnabled = h.enabled;
    context->hazeColor = cmd.argb;
    return DDI_RESULT_OK;
}

uint32_t Dx9CmdSetHazeHeight(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t) {
    if (context->desc.compatFlags & COMPAT_NO_HAZE_HEIGHT)
        return DDI_RESULT_OK;
    const auto cmd = Read<DdiCmdSetHazeHeight>(packet);
    Dx9Haze& h = Dx9DrawStateOf(context)->haze;
    // For bottom 10 and top 60 the range is 50, which gives halfScale 0.01, heightScale 0.02 and
    // heightOffset 1.2. An empty range stores zeros instead of dividing, and a top at or below the
    // bottom turns the height haze off.
    h.heightEnabled = cmd.top > cmd.bottom;
    const float range = cmd.top - cmd.bottom;
    h.low = cmd.bottom;
    h.halfScale = range != 0 ? 1 / (2 * range) : 0;
    h.heightScale = range != 0 ? 1 / range : 0;
    h.heightOffset = range != 0 ? cmd.top / range : 0;
    context->hazeHeightEnabled = h.heightEnabled;
    return DDI_RESULT_OK;
}

// Unpacks a light into its slot, where it stays until the slot is set again. Draws pick it through
// their light mask, so a slot must be filled before a mask names it.
uint32_t Dx9CmdSetLight(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t) {
    const auto cmd = Read<DdiCmdSetLight>(packet);
    // The slot comes from the front end's light layer, which keeps 32.
    if (cmd.slot >= DDI_LIGHT_SLOTS)
        return DDI_RESULT_FAILED;
    Dx9Light& light = Dx9DrawStateOf(context)->lights[cmd.slot];
    // Reads a float by its word number in the whole packet. The light's data begins at word 3, so
    // f(10) takes cmd.light[7].
    auto f = [&](uint32_t word) {
        float value;
        std::memcpy(&value, &cmd.light[word - 3], 4);
        return value;
    };
    light.type = cmd.light[0];
    light.position[0] = f(10);
    light.position[1] = f(11);
    light.position[2] = f(12);
    // The packet holds blue, green, red, so the words are read backwards to get red first; ambient
    // below does the same. The fourth component stays 0, and a point light's range takes its place
    // when the constants are sent.
    light.color[0] = f(6);
    light.color[1] = f(5);
    light.color[2] = f(4);
    light.color[3] = 0;
    light.ambient[0] = f(9);
    light.ambient[1] = f(8);
    light.ambient[2] = f(7);
    light.ambient[3] = 0;
    const float range = f(14);
    // The falloff gets weaker as the range grows: range 16 gives 2, range 64 gives 0.5. It uses
    // the range as it came, before the limit below.
    light.attenuation = 32 / range;
    // Limited so that the square of the range, at most about 1e38, still fits in a float.
    light.range = std::min(range, 1e19f);
    return DDI_RESULT_OK;
}
