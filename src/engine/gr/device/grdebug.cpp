// The debug modes' override objects: their flat materials and the choice of
// one for each draw.
#include "engine/gr/device/grdebug.h"

#include "core/error/error.h"
#include "engine/gr/device/ddi.h"
#include "engine/gr/materials/grmaterial.h"
#include "engine/gr/device/grqueue.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"

namespace {

// Replaces the material of each draw with a flat-coloured one while a debug mode from 2 up is
// active. IGrDebugCreate builds the mode's entries once, each a layered material over small solid
// textures with its render info read out in advance. GetMaterial then picks an entry from the
// draw's flags and overwrites the draw's values with it, while IGrDebugAdjustClear changes the
// frame's clear for the modes that need it.
constexpr uint32_t MAX_LAYERS = 2;
constexpr uint32_t NO_ARGUMENT = 0xFFFFFFFF;
constexpr uint32_t WIREFRAME_PASS = 0x400000;    // a pass of its own, drawn as wireframe
constexpr uint32_t MODULATE_DIFFUSE = 0x22;      // the texture times the diffuse colour
constexpr uint32_t TEXOP_LOAD = 0;
constexpr uint32_t TEXOP_ADD = 3;                // adds to the frame buffer
// Entry 2k and 2k + 1.
constexpr uint32_t ENTRY_FLAGS[2] = {0x100, 0x180};

struct Layer {
    uint32_t color;   // 0xRRGGBB
    uint32_t texOp;
    uint32_t flags;
};

struct EntryDef {
    uint32_t layerCount;
    Layer layers[MAX_LAYERS];
};

const EntryDef MODE2 = {1, {{0x202020, TEXOP_ADD, 0}}};
const EntryDef MODE3 = {2, {{0x202020, TEXOP_ADD, 0}, {0x202020, TEXOP_ADD, WIREFRAME_PASS}}};
const EntryDef MODE4 = {2, {{0xE0E0FF, TEXOP_LOAD, MODULATE_DIFFUSE}, {0x303040, TEXOP_LOAD, WIREFRAME_PASS}}};
// Indexed as GetMaterial computes it: pairs 0-1, 2-3 and 4-5 are the three draw classes, and the
// odd one of each pair serves draws with material flag 0x80.
const uint32_t MODE5_COLORS[GR_DEBUG_ENTRIES] = {0xE0E0E0, 0x00A0FF, 0xFF0000, 0xFF0000, 0xE000E0, 0xE000E0};

// A 4 x 4 "DXT1" texture of one opaque colour, whose one-level block the
// texture takes over; one reference for the caller.
CIGrTexture* SolidTexture(uint32_t rgb) {
    void** bits = ImgMemAlloc(GR_FORMAT_DXT1, {4, 4}, 1, nullptr);
    // A DXT1 block covers 4 x 4 texels in 8 bytes, so two words fill the whole level.
    uint32_t block[2];
    ImgDxtEncodeSolidBlock(block, 0xFF000000u | rgb, false);
    ImgDxtStoreWords(static_cast<uint8_t*>(bits[0]), block, 2);
    // The texture owns the allocation from here on, so it must not be freed in this function.
    return IGrTextureCreate(bits, GR_FORMAT_DXT1, {4, 4}, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// The local arrays hold MAX_LAYERS elements, so a definition's layerCount must not exceed 2.
void MakeEntry(GrDebugOverride::Entry* entry, const EntryDef& def, uint32_t materialFlags) {
    CIGrTexture* textures[MAX_LAYERS];
    uint32_t texOps[MAX_LAYERS], texFlags[MAX_LAYERS];
    int32_t arguments[MAX_LAYERS];
    for (uint32_t i = 0; i < def.layerCount; ++i) {
        textures[i] = SolidTexture(def.layers[i].color);
        texOps[i] = def.layers[i].texOp;
        texFlags[i] = def.layers[i].flags;
        arguments[i] = int32_t(NO_ARGUMENT);
    }
    entry->material = IGrMaterialCreateLayered(def.layerCount, textures, texOps, texFlags, nullptr, arguments,
                                               materialFlags, 0);
    ASSERT_MSG(entry->material, "material");
    // The material holds its textures now.
    for (uint32_t i = 0; i < def.layerCount; ++i)
        textures[i]->Release();
    uint32_t sortOrder;
    // Copies the render info into the entry, so choosing a material for a draw needs no further
    // query. The sort order is required by the call but not kept.
    IGrMaterialGetRenderInfo(entry->material, &entry->shaderId, &entry->shaderFlags, &entry->collageId,
                             &entry->materialFlags, &sortOrder);
}

}  // namespace

// Drops the one material reference held by each entry in use; entries past m_entryCount are never
// touched.
GrDebugOverride::~GrDebugOverride() {
    for (uint32_t i = 0; i < m_entryCount; ++i) {
        ASSERT_MSG(m_entries[i].material, "m_material");
        m_entries[i].material->Release();
    }
}

// The parameters are both input and output: the draw's flags must be read to choose the index
// before the entry's values replace them.
void GrDebugOverride::GetMaterial(uint32_t* shaderWordA, uint32_t* shaderWordB, uint32_t* ddiId,
                                   uint32_t* materialFlags) {
    uint32_t index;
    if (m_entryCount == 2) {
        index = *materialFlags & 0x80 ? 1 : 0;
    } else {
        // The 0xE0000 test wins over the shader's 0x4000000 bit. Material flags 0x20080 give 4 + 1
        // = entry 5, whatever the shader word; flags 0x80 with the shader bit set give 2 + 1 =
        // entry 3.
        index = *materialFlags & 0xE0000 ? 4 : *shaderWordB & 0x4000000 ? 2 : 0;
        index += *materialFlags & 0x80 ? 1 : 0;
    }
    const Entry& entry = m_entries[index];
    ASSERT_MSG(entry.material, "m_material");
    *shaderWordA = entry.shaderId;
    *shaderWordB = entry.shaderFlags;
    *ddiId = entry.collageId;
    *materialFlags = entry.materialFlags;
}

// Returns an object carrying one reference for the caller to release, or null for modes 0, 1 and
// those from GR_DEBUGS up.
GrDebugOverride* IGrDebugCreate(uint32_t deviceId, uint32_t mode) {
    GrDebugOverride* debug = nullptr;
    if (mode >= 2 && mode < GR_DEBUGS) {
        debug = new GrDebugOverride;
        debug->AddRef();
        if (mode == 5) {
            debug->m_entryCount = GR_DEBUG_ENTRIES;
            for (uint32_t i = 0; i < GR_DEBUG_ENTRIES; ++i)
                MakeEntry(&debug->m_entries[i], {1, {{MODE5_COLORS[i], TEXOP_LOAD, MODULATE_DIFFUSE}}},
                          ENTRY_FLAGS[i & 1]);
        } else {
            const EntryDef& def = mode == 2 ? MODE2 : mode == 3 ? MODE3 : MODE4;
            debug->m_entryCount = 2;
            for (uint32_t i = 0; i < 2; ++i)
                MakeEntry(&debug->m_entries[i], def, ENTRY_FLAGS[i]);
            // Modes 2 and 3 add to the frame buffer, so what it held before would show through.
            // Each layer adds 0x20 per channel: three overlapping mode 2 draws add 0x60.
            debug->m_clear = mode == 2 || mode == 3;
        }
    }
    // Sent for every mode, so switching from mode 1 to another also turns the overlay off.
    IGrDeviceAppendPacket<DdiCmdPerfOverlay>(deviceId)->on = mode == 1;
    return debug;
}

// Adds the colour bit and leaves the caller's other clear flags as they were; without an override
// object both values stay unchanged.
void IGrDebugAdjustClear(const GrDebugOverride* debug, uint32_t* clearFlags, uint32_t* clearColor) {
    if (!debug || !debug->m_clear)
        return;
    *clearFlags |= DDI_CLEAR_COLOR;
    *clearColor = GR_DEBUG_CLEAR_COLOR;
}
