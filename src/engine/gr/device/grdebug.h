// The device's debug modes: mode 1 shows the back end's performance
// overlay, modes 2 to 5 draw every model with a few built-in flat materials
// instead of its own, to show overdraw (2), overdraw with wireframes (3),
// wireframes over lit surfaces (4) or the kinds of draws in colours (5).
// The device keeps the override object of its mode and consults it when it
// clears and when it draws.
#pragma once

#include "base/rtl/shared/handle.h"

#include <cstdint>

class CIGrMaterial;

constexpr uint32_t GR_DEBUGS = 6;
constexpr uint32_t GR_DEBUG_ENTRIES = 6;
// The colour every clear gets in modes 2 and 3: dark blue.
constexpr uint32_t GR_DEBUG_CLEAR_COLOR = 0x00000080;

class GrDebugOverride : public CRefObject {
public:
    ~GrDebugOverride() override;

    // The draw's shader words and flags in, the entry's out: shader word A
    // (shader id), shader word B (shader flags), the DDI id (collage) and
    // the material flags.
    virtual void GetMaterial(uint32_t* shaderWordA, uint32_t* shaderWordB, uint32_t* ddiId, uint32_t* materialFlags);

    struct Entry {
        CIGrMaterial* material = nullptr;   // one reference
        uint32_t shaderId = 0;
        uint32_t shaderFlags = 0;
        uint32_t collageId = 0;
        uint32_t materialFlags = 0;
    };
    uint32_t m_clear = 0;
    uint32_t m_entryCount = 0;
    Entry m_entries[GR_DEBUG_ENTRIES];
};

// The override of a mode (one reference for the device; null for modes 0
// and 1 and any other value); always queues the overlay command (14) to the
// device, on for mode 1, else off.
GrDebugOverride* IGrDebugCreate(uint32_t deviceId, uint32_t mode);
// In modes 2 and 3 every clear clears the colour target to dark blue.
void IGrDebugAdjustClear(const GrDebugOverride* debug, uint32_t* clearFlags, uint32_t* clearColor);
