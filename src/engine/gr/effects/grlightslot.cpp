// The light slots of the back end and the choice of the lights that reach a
// model.
#include "core/error/error.h"
#include "engine/gr/transform/grbound.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/effects/grlight.h"
#include "engine/gr/device/grperf.h"

#include <cstring>

namespace {

struct LightSlot {
    uint32_t index;
    const CGrLight* light;   // null: free
    TLink link;
};

// Free or freed slots at the head, slots in use at the tail in the order
// they were last used: the head is always the next to reuse.
struct SlotTable {
    LightSlot slots[DDI_LIGHT_SLOTS];
    TList<LightSlot> order{&LightSlot::link};
    // The device the slots were filled for: each back end keeps its own table.
    uint32_t deviceId = 0;
    SlotTable() {
        for (uint32_t i = 0; i < DDI_LIGHT_SLOTS; ++i) {
            slots[i].index = i;
            slots[i].light = nullptr;
            order.Link(&slots[i], LIST_LINK_BEFORE);
        }
        IGrDeviceSetHook(GR_HOOK_RELEASE_LIGHTS, [](uint32_t) { IGrLightReleaseSlots(); });
        IGrDeviceSetHook(GR_HOOK_LIGHT_END_FRAME, [](uint32_t) { IGrLightEndFrame(); });
    }
};

SlotTable& Slots() {
    static SlotTable s_table;
    return s_table;
}

// The most lights one zone gave in one selection this frame.
uint32_t s_maxLightsPerZone;
// No operation sets it: every batch goes out with ambient 0.
uint32_t s_ambient;

void SendLight(uint32_t deviceId, uint32_t slot, const CGrLight* light) {
    auto* packet = IGrDeviceAppendPacket<DdiCmdSetLight>(deviceId);
    packet->slot = slot;
    uint32_t* words = packet->light;
    words[0] = light->m_type;
    std::memcpy(&words[1], light->m_diffuse, sizeof light->m_diffuse);
    std::memcpy(&words[4], light->m_ambient, sizeof light->m_ambient);
    std::memcpy(&words[7], light->m_vector, sizeof light->m_vector);
    std::memcpy(&words[10], &light->m_nearDist, sizeof(float));
    std::memcpy(&words[11], &light->m_farDist, sizeof(float));
}

// The slot index, or DDI_LIGHT_SLOTS when every slot is used by the batch.
uint32_t IGrLightAcquireSlot(uint32_t deviceId, CGrLight* light, uint32_t batchMask) {
    SlotTable& table = Slots();
    LightSlot* slot = &table.slots[light->m_slot];
    if (slot->light == light) {
        table.order.Link(slot, LIST_LINK_BEFORE);
        return slot->index;
    }
    if (slot->light) {
        for (slot = table.order.Head(); slot; slot = table.order.Next(slot))
            if (!(batchMask & (1u << slot->index)))
                break;
        if (!slot)
            return DDI_LIGHT_SLOTS;
    }
    slot->light = light;
    table.order.Link(slot, LIST_LINK_BEFORE);
    light->m_slot = slot->index;
    SendLight(deviceId, slot->index, light);
    return slot->index;
}

// A light with a range reaches the bound when the cube of its far distance
// around it overlaps or touches the bound's box: a flat bound (a floor, a
// water plane) never overlaps strictly and would get no light at all.
bool InRange(const CGrLight* light, const GrBound* bound) {
    if (light->m_nearDist == UNATTENUATING_NEAR_DIST)
        return true;
    const float* v = light->m_vector;
    const float r = light->m_farDist;
    const GrVector3 min{v[0] - r, v[1] - r, v[2] - r};
    const GrVector3 max{v[0] + r, v[1] + r, v[2] + r};
    return GrBoundTouchesBox(bound, &min, &max);
}

bool Take(uint32_t deviceId, CGrLight* light, uint32_t* modelMask, uint32_t* batchMask, uint32_t* count) {
    uint32_t slot = IGrLightAcquireSlot(deviceId, light, *batchMask);
    if (slot == DDI_LIGHT_SLOTS)
        return false;
    *modelMask |= 1u << slot;
    *batchMask |= 1u << slot;
    ++*count;
    return true;
}

uint32_t IGrLightZoneSelect(uint32_t deviceId, const CGrLightZone* zone, const GrBound* bound,
                            uint32_t pointLightsAllowed, uint32_t* modelMask, uint32_t* batchMask) {
    IPartition* partition = zone->m_partition.get();
    uint32_t count = 0;
    for (CGrLight* light = zone->m_lights.Head(); light; light = zone->m_lights.Next(light)) {
        ASSERT_MSG(!partition || !light->IsOmni() || light->GetFarDist() == UNATTENUATING_NEAR_DIST,
                   "!light->IsOmni() || light->GetFarDist() == UNATTENUATING_NEAR_DIST");
        if (!InRange(light, bound))
            continue;
        if (light->IsOmni() && !pointLightsAllowed)
            continue;
        if (!Take(deviceId, light, modelMask, batchMask, &count))
            return 0;
    }
    if (partition && pointLightsAllowed) {
        const float x = bound->center.x, y = bound->center.y, r = bound->m_sphereRadius;
        PartitionQueryRange(partition, PartitionGetChunkRange(partition, {x - r, y - r, x + r, y + r}));
        // A light sits in every chunk its circle covers: the stamp takes
        // each once.
        const uint32_t stamp = ++const_cast<CGrLightZone*>(zone)->m_queryStamp;
        static TArray<CGrLight*> s_found{64};
        s_found.SetCount(0);
        for (uint32_t i = 0; i < partition->result.Count(); ++i) {
            const TList<IPartition::Tag>& tags = partition->result[i]->tags;
            for (IPartition::Tag* tag = tags.Head(); tag; tag = tags.Next(tag)) {
                auto* light = static_cast<CGrLight*>(tag->item);
                if (light->m_queryStamp == stamp)
                    continue;
                light->m_queryStamp = stamp;
                s_found.Add(light);
            }
        }
        for (uint32_t i = 0; i < s_found.Count(); ++i)
            if (InRange(s_found[i], bound) && !Take(deviceId, s_found[i], modelMask, batchMask, &count))
                return 0;
    }
    if (count > s_maxLightsPerZone)
        s_maxLightsPerZone = count;
    return 1;
}

}  // namespace

void IGrLightInvalidateSlot(CGrLight* light) {
    ASSERT_MSG(light->m_slot < DDI_LIGHT_SLOTS, "bit < BIT_COUNT");
    SlotTable& table = Slots();
    LightSlot* slot = &table.slots[light->m_slot];
    if (slot->light != light)
        return;
    slot->light = nullptr;
    table.order.Link(slot, LIST_LINK_AFTER);
}

uint32_t IGrLightSelect(uint32_t deviceId, const CGrLightZone* modelZone, const CGrLightZone* ownZone,
                        const GrBound* bound, uint32_t pointLightsAllowed, uint32_t* modelMask,
                        uint32_t* batchMask) {
    // Tests may have cleared the device's hooks since the table was made.
    if (!IGrDeviceGetHook(GR_HOOK_RELEASE_LIGHTS))
        IGrDeviceSetHook(GR_HOOK_RELEASE_LIGHTS, [](uint32_t) { IGrLightReleaseSlots(); });
    // Another device's back end has none of the lights this table names.
    if (Slots().deviceId != deviceId) {
        IGrLightReleaseSlots();
        Slots().deviceId = deviceId;
    }
    *modelMask = 0;
    if (ownZone && !IGrLightZoneSelect(deviceId, ownZone, bound, pointLightsAllowed, modelMask, batchMask))
        return 0;
    const CGrLightZone* zone = modelZone ? modelZone : IGrLightZoneGetDefault();
    if (!zone)
        return 1;
    if (!IGrLightZoneSelect(deviceId, zone, bound, pointLightsAllowed, modelMask, batchMask))
        return 0;
    const CGrLightZone* builtIn = IGrLightZoneGetBuiltIn();
    if (builtIn && zone != builtIn && !(zone->m_flags & GR_LIGHTZONE_NO_BUILTIN))
        return IGrLightZoneSelect(deviceId, builtIn, bound, pointLightsAllowed, modelMask, batchMask);
    return 1;
}

void IGrLightReleaseSlots() {
    SlotTable& table = Slots();
    for (LightSlot& slot : table.slots)
        slot.light = nullptr;
}

uint32_t IGrLightGetAmbient() { return s_ambient; }

void IGrLightEndFrame() {
    IGrPerfCount(GR_COUNTER_LIGHTS, s_maxLightsPerZone);
    s_maxLightsPerZone = 0;
}

const CGrLight* IGrLightSlotLight(uint32_t slot) {
    ASSERT(slot < DDI_LIGHT_SLOTS);
    return Slots().slots[slot].light;
}

void IGrLightSlotOrder(uint32_t order[DDI_LIGHT_SLOTS]) {
    uint32_t i = 0;
    const SlotTable& table = Slots();
    for (const LightSlot* slot = table.order.Head(); slot; slot = table.order.Next(slot))
        order[i++] = slot->index;
}
