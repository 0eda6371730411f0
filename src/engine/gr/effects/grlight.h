// Lights and light zones: the objects behind HGrLight and HGrLightZone, and
// the light layer's part in drawing models.
//
// A zone keeps its enabled lights in a list (directional lights first) and,
// once it has a partition, its point lights with a range in that partition,
// so that a model finds them by area instead of by a walk over every light.
// The back end has DDI_LIGHT_SLOTS light slots; this layer decides which
// light occupies which slot, least recently used first, and sends a light
// to its slot (command 29) only when it takes one. A slot assignment holds
// until the light changes or the device releases every slot after a flush.
//
// The public calls are in gr.h. Everything runs on the game context's thread.
#pragma once

#include "base/rtl/shared/handle.h"
#include "base/rtl/container/list.h"
#include "engine/gr/device/ddi.h"
#include "engine/gr/gr.h"
#include "engine/services/partition.h"

#include <cstdint>
#include <memory>

struct GrBound;
class CGrLightZone;

// A light whose near distance is this has no range: it reaches everything.
constexpr float UNATTENUATING_NEAR_DIST = __builtin_huge_valf();

// Zone flag: the zone's models get no light of the built-in zone.
constexpr uint32_t GR_LIGHTZONE_NO_BUILTIN = 0x1;

class CGrLight : public CRefObject {
public:
    explicit CGrLight(CGrLightZone* zone, uint32_t type);
    ~CGrLight() override;

    bool IsOmni() const { return m_type == GR_LIGHT_OMNI; }
    float GetFarDist() const { return m_farDist; }

    CGrLightZone* m_zone;
    uint32_t m_type;
    float m_diffuse[3] = {};   // blue, green, red
    float m_ambient[3] = {};
    float m_vector[3] = {};    // direction (directional) or position (omni)
    float m_nearDist = UNATTENUATING_NEAR_DIST;
    float m_farDist = UNATTENUATING_NEAR_DIST;
    uint32_t m_enabled = 1;
    uint32_t m_slot = 0;
    TLink m_zoneLink;
    PartitionItem m_partitionItem;
    uint32_t m_queryStamp = 0;
    TLink m_allLink;
    // A light made by cloning a zone belongs to that zone, which destroys it;
    // it holds no reference on the zone (nothing else holds it).
    bool m_ownedByZone = false;
};

class CGrLightZone : public CRefObject {
public:
    explicit CGrLightZone(uint32_t flags);
    ~CGrLightZone() override;

    TList<CGrLight> m_lights{&CGrLight::m_zoneLink};
    uint32_t m_flags;
    uint32_t m_chunkTiles = 0;
    GrRectF m_rect{};
    std::unique_ptr<IPartition> m_partition;
    uint32_t m_queryStamp = 0;
};

// The object of a handle; a bad handle asserts "ptr".
CGrLight* IGrLightFromHandle(HGrLight light);
CGrLightZone* IGrLightZoneFromHandle(HGrLightZone zone);

// Puts an enabled light into its zone's list or partition, or takes a
// disabled one out of both.
void IGrLightRelink(CGrLight* light);
// The light loses its slot: it is sent again when a model next needs it.
void IGrLightInvalidateSlot(CGrLight* light);

// The zone models without a zone of their own are lit by (may be null).
CGrLightZone* IGrLightZoneGetDefault();
// The built-in zone of GrLightCreate, null until the first such light.
CGrLightZone* IGrLightZoneGetBuiltIn();
// A new zone with copies of the source's settings and lights; one reference.
CGrLightZone* IGrLightZoneClone(const CGrLightZone* zone);

// Chooses light slots for a model's bound from its own zone, then its zone
// (or the default zone), then the built-in zone, within the slots the batch
// has used so far (batchMask). Sets the model's mask and adds to the batch's.
// 1 when every light found a slot, 0 when the slots ran out.
uint32_t IGrLightSelect(uint32_t deviceId, const CGrLightZone* modelZone, const CGrLightZone* ownZone,
                        const GrBound* bound, uint32_t pointLightsAllowed, uint32_t* modelMask,
                        uint32_t* batchMask);
// Forgets every slot assignment (after a flush, a capture, a new target).
void IGrLightReleaseSlots();
// The ambient colour every draw batch carries.
uint32_t IGrLightGetAmbient();
// Adds the frame's largest per-zone light count to counter 5 and resets it.
void IGrLightEndFrame();

// Tests: the light in a slot (null when free), and the slot indices from
// least to most recently used.
const CGrLight* IGrLightSlotLight(uint32_t slot);
void IGrLightSlotOrder(uint32_t order[DDI_LIGHT_SLOTS]);
// Every light alive, oldest first, and the zones alive (engine_gr_readback
// reads them back for the frame system's and the controls' tests).
const TList<CGrLight>& IGrLightGetLive();
uint32_t IGrLightZoneLiveCount();
