// Lights and light zones: creation, the setters, and where an enabled light
// lives in its zone (list or partition).
#include "engine/gr/effects/grlight.h"

#include "base/rtl/math/math.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/transform/grtransform.h"

#include <cstring>

namespace {

constexpr uint32_t LIGHT_TAG = HandleTag("grlt");
constexpr uint32_t ZONE_TAG = HandleTag("grlz");

// Neither holds a reference: the built-in zone lives while its lights do,
// and the default zone is whatever the map made default.
CGrLightZone* s_builtIn;
CGrLightZone* s_default;
uint32_t s_zoneCount;

// Built on first use, so it is ready for the first light whenever that is made. The constructor of
// a light links it here and the destructor takes it out.
TList<CGrLight>& LiveLights() {
    static TList<CGrLight> s_lights(&CGrLight::m_allLink);
    return s_lights;
}

// The colour's three low bytes in memory order (blue, green, red).
void ColorToFloats(float out[3], uint32_t color, float intensity) {
    // A byte of 255 at intensity 1 becomes 1. Nothing is clamped: 255 at intensity 2 becomes 2.
    const float scale = intensity / 255;
    for (uint32_t i = 0; i < 3; ++i)
        out[i] = float((color >> (8 * i)) & 0xFF) * scale;
}

void NormalizeFast(float v[3]) {
    // Holds the squared length first, then its reciprocal root, which the call writes back in
    // place.
    float scale = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    MathFastRecipSqrt(&scale);
    for (uint32_t i = 0; i < 3; ++i)
        v[i] *= scale;
}

// The partition is flat: the light counts as a circle around its x and y with the far distance as
// radius, and its height is ignored.
void InsertIntoPartition(CGrLightZone* zone, CGrLight* light) {
    PartitionInsertCircle(zone->m_partition.get(), light, light->m_vector[0], light->m_vector[1],
                          light->m_farDist);
}

void MakePartition(CGrLightZone* zone, const GrRectF& rect, uint32_t chunkTiles) {
    zone->m_partition = std::make_unique<IPartition>();
    IPartition* partition = zone->m_partition.get();
    PartitionInit(partition);
    // Tells the partition which member of a light holds its links.
    partition->linkOffset = LinkOffset(&CGrLight::m_partitionItem);
    // The zone's query stamp keeps counting: its lights still carry stamps
    // of the old partition's queries.
    PartitionCreate(partition, {rect.left, rect.bottom, rect.right, rect.top}, chunkTiles);
    // The rectangle is kept because CollectPartitionLights asks for all of it again, and a clone
    // builds its own partition from it.
    zone->m_rect = rect;
    zone->m_chunkTiles = chunkTiles;
}

// The lights of the zone's partition, each once, though they sit in
// several chunks.
void CollectPartitionLights(const CGrLightZone* zone, TArray<CGrLight*>* found) {
    IPartition* partition = zone->m_partition.get();
    const GrRectF& r = zone->m_rect;
    // The query leaves its chunks in partition->result, so even a const zone has its partition's
    // result overwritten here.
    PartitionQueryRange(partition, PartitionGetChunkRange(partition, {r.left, r.bottom, r.right, r.top}));
    for (uint32_t i = 0; i < partition->result.Count(); ++i) {
        const TList<IPartition::Tag>& tags = partition->result[i]->tags;
        for (IPartition::Tag* tag = tags.Head(); tag; tag = tags.Next(tag)) {
            auto* light = static_cast<CGrLight*>(tag->item);
            bool seen = false;
            // A linear search through the lights found so far: one that lies across four chunks is
            // met four times and added once. The cost grows with the square of the number of
            // lights.
            for (uint32_t j = 0; j < found->Count() && !seen; ++j)
                seen = (*found)[j] == light;
            if (!seen)
                found->Add(light);
        }
    }
}

// Does nothing for a zone without a partition, so the destructor and GrLightZoneSetPartition can
// call it freely.
void DestroyPartition(CGrLightZone* zone) {
    if (!zone->m_partition)
        return;
    PartitionRemoveAll(zone->m_partition.get());
    PartitionDestroy(zone->m_partition.get());
    zone->m_partition.reset();
}

CGrLight* NewLight(CGrLightZone* zone, uint32_t type, const uint32_t* color, float intensity) {
    ASSERT_MSG(type < GR_LIGHTTYPES, "type < GR_LIGHTTYPES");
    ASSERT_MSG(color, "color");
    auto* light = new CGrLight(zone, type);
    ColorToFloats(light->m_diffuse, *color, intensity);
    // A new light records slot 0: that slot forgets any older light of the
    // same address.
    IGrLightInvalidateSlot(light);
    // Last, because the place depends on the zone, the type, the range and the enabled state.
    IGrLightRelink(light);
    return light;
}

HGrLight MakeLightHandle(CGrLight* light) {
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    return HandleCreate(light, "HGrLight", LIGHT_TAG, nullptr, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Objects

CGrLight::CGrLight(CGrLightZone* zone, uint32_t type) : m_zone(zone), m_type(type) {
    // Keeps the zone alive as long as the light. IGrLightZoneClone gives this reference back for
    // the lights it makes.
    zone->AddRef();
    LiveLights().Link(this, LIST_LINK_BEFORE);
}

CGrLight::~CGrLight() {
    // The light leaves the list and the partition before the reference goes, as the release may
    // end the zone that holds them.
    m_zoneLink.Unlink();
    if (IsOmni() && m_zone->m_partition)
        PartitionRemove(m_zone->m_partition.get(), this);
    m_allLink.Unlink();
    // A clone's light has already given its reference back; releasing here would count it twice.
    if (!m_ownedByZone)
        m_zone->Release();
}

CGrLightZone::CGrLightZone(uint32_t flags) : m_flags(flags) { ++s_zoneCount; }

CGrLightZone::~CGrLightZone() {
    // The built-in pointer is cleared first, so a built-in zone that is also the default leaves
    // the default null and not pointing at itself.
    if (s_builtIn == this)
        s_builtIn = nullptr;
    if (s_default == this)
        s_default = s_builtIn;
    // Lights of a clone die with it; any other light holds a reference, so
    // none is left here.
    CGrLight* next;
    for (CGrLight* light = LiveLights().Head(); light; light = next) {
        // Read before the delete, which unlinks the light from the list being walked.
        next = LiveLights().Next(light);
        if (light->m_zone == this && light->m_ownedByZone)
            delete light;
    }
    // After the lights, whose destructor still takes them out of this partition.
    DestroyPartition(this);
    m_lights.UnlinkAll();
    --s_zoneCount;
}

CGrLight* IGrLightFromHandle(HGrLight light) {
    auto* ptr = static_cast<CGrLight*>(HandleGetObject(light, LIGHT_TAG));
    ASSERT_MSG(ptr, "ptr");
    return ptr;
}

CGrLightZone* IGrLightZoneFromHandle(HGrLightZone zone) {
    auto* ptr = static_cast<CGrLightZone*>(HandleGetObject(zone, ZONE_TAG));
    ASSERT_MSG(ptr, "zonePtr");
    return ptr;
}

const TList<CGrLight>& IGrLightGetLive() { return LiveLights(); }
uint32_t IGrLightZoneLiveCount() { return s_zoneCount; }

// ---------------------------------------------------------------------------
// Where a light lives

void IGrLightRelink(CGrLight* light) {
    // Puts a light where its present state wants it, and must run after a change of position,
    // range or enabled state. A disabled light is in neither place. An enabled point light is in
    // the partition if there is one and its far distance allows it; other enabled lights are in
    // the list.
    CGrLightZone* zone = light->m_zone;
    IPartition* partition = zone->m_partition.get();
    if (!light->m_enabled) {
        light->m_zoneLink.Unlink();
        if (partition && light->IsOmni())
            PartitionRemove(partition, light);
        return;
    }
    if (partition && light->IsOmni()) {
        // A far distance equal to this constant keeps a point light in the list, outside the
        // search by area.
        if (light->m_farDist != UNATTENUATING_NEAR_DIST) {
            InsertIntoPartition(zone, light);
            // A light must be in one place only: IGrLightZoneClone walks both list and partition
            // and would copy it twice.
            light->m_zoneLink.Unlink();
        } else {
            PartitionRemove(partition, light);
            zone->m_lights.Link(light, LIST_LINK_BEFORE);
        }
        return;
    }
    // Directional lights first: each zone's walk meets them before any
    // point light.
    zone->m_lights.Link(light, light->IsOmni() ? LIST_LINK_BEFORE : LIST_LINK_AFTER);
}

// ---------------------------------------------------------------------------
// Lights

HGrLight GrLightCreate(uint32_t type, const uint32_t* color, float intensity) {
    // Made with the first light and again after the zone has died with its last light, as its
    // destructor clears the pointer. A default already set is left alone.
    if (!s_builtIn) {
        s_builtIn = new CGrLightZone(0);
        if (!s_default)
            s_default = s_builtIn;
    }
    return MakeLightHandle(NewLight(s_builtIn, type, color, intensity));
}

HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const uint32_t* color, float intensity) {
    CGrLightZone* zonePtr = static_cast<CGrLightZone*>(HandleGetObject(zone, ZONE_TAG));
    ASSERT_MSG(zonePtr, "zonePtr");
    return MakeLightHandle(NewLight(zonePtr, type, color, intensity));
}

void GrLightSetDiffuse(HGrLight light, const uint32_t* color, float intensity) {
    CGrLight* ptr = IGrLightFromHandle(light);
    ASSERT_MSG(color, "color");
    ColorToFloats(ptr->m_diffuse, *color, intensity);
    // Colour has no say in where the light lives, so there is no relink here or in
    // GrLightSetAmbient.
    IGrLightInvalidateSlot(ptr);
}

void GrLightSetAmbient(HGrLight light, const uint32_t* color, float intensity) {
    CGrLight* ptr = IGrLightFromHandle(light);
    ASSERT_MSG(color, "color");
    ColorToFloats(ptr->m_ambient, *color, intensity);
    IGrLightInvalidateSlot(ptr);
}

void GrLightSetDirection(HGrLight light, const GrVector3* direction, uint32_t inWorld) {
    CGrLight* ptr = IGrLightFromHandle(light);
    ASSERT_MSG(ptr->m_type == GR_LIGHT_DIRECTIONAL, "m_type == GR_LIGHT_DIRECTIONAL");
    ASSERT_MSG(direction, "direction");
    GrVector3 v = *direction;
    if (inWorld)
        GrMatrixTransformVector(&v, GrTransformGetCurrent(GR_TRANSFORM_WORLD), direction);
    ptr->m_vector[0] = v.x;
    ptr->m_vector[1] = v.y;
    ptr->m_vector[2] = v.z;
    // After the transform, as a world matrix with a scale would change the length.
    NormalizeFast(ptr->m_vector);
    IGrLightInvalidateSlot(ptr);
}

void GrLightSetPosition(HGrLight light, const GrVector3* position, uint32_t inWorld) {
    CGrLight* ptr = IGrLightFromHandle(light);
    // m_vector holds a position for these lights and a direction for directional ones, so the type
    // decides which setter may write it.
    ASSERT_MSG(ptr->m_type != GR_LIGHT_DIRECTIONAL, "m_type != GR_LIGHT_DIRECTIONAL");
    ASSERT_MSG(position, "position");
    GrVector3 v = *position;
    if (inWorld)
        GrMatrixTransformPoint(&v, GrTransformGetCurrent(GR_TRANSFORM_WORLD), position);
    // An exact comparison: setting the same position again costs neither a slot nor a relink.
    if (v.x == ptr->m_vector[0] && v.y == ptr->m_vector[1] && v.z == ptr->m_vector[2])
        return;
    ptr->m_vector[0] = v.x;
    ptr->m_vector[1] = v.y;
    ptr->m_vector[2] = v.z;
    IGrLightInvalidateSlot(ptr);
    // The partition files the light by its position, so a move must be entered there.
    IGrLightRelink(ptr);
}

void GrLightSetRange(HGrLight light, float nearDistance, float farDistance) {
    CGrLight* ptr = IGrLightFromHandle(light);
    ASSERT_MSG(ptr->m_type != GR_LIGHT_DIRECTIONAL, "m_type != GR_LIGHT_DIRECTIONAL");
    if (nearDistance == ptr->m_nearDist && farDistance == ptr->m_farDist)
        return;
    ptr->m_nearDist = nearDistance;
    ptr->m_farDist = farDistance;
    IGrLightInvalidateSlot(ptr);
    // A new far distance changes the circle and can move the light between list and partition.
    IGrLightRelink(ptr);
}

static void SetEnabled(HGrLight light, uint32_t enabled) {
    CGrLight* ptr = IGrLightFromHandle(light);
    // Compared as numbers; the two callers pass just 1 and 0.
    if (ptr->m_enabled == enabled)
        return;
    ptr->m_enabled = enabled;
    IGrLightRelink(ptr);
    IGrLightInvalidateSlot(ptr);
}

void GrLightEnable(HGrLight light) { SetEnabled(light, 1); }
void GrLightDisable(HGrLight light) { SetEnabled(light, 0); }

// ---------------------------------------------------------------------------
// Zones

HGrLightZone GrLightZoneCreate(uint32_t flags) {
    auto* zone = new CGrLightZone(flags);
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    return HandleCreate(zone, "HGrLightZone", ZONE_TAG, nullptr, nullptr);
}

void GrLightZoneSetPartition(HGrLightZone zone, const GrRectF* rect, uint32_t chunkTiles) {
    // No handle means the built-in zone. That one exists only while it has lights, so without any
    // the assertion below fires.
    CGrLightZone* ptr = zone ? static_cast<CGrLightZone*>(HandleGetObject(zone, ZONE_TAG)) : s_builtIn;
    ASSERT_MSG(ptr, "ptr");
    ASSERT_MSG(rect, "rect");
    // The lights of an old partition go back to the list first, so that a
    // zone given a partition again (a map loaded again) keeps them.
    if (ptr->m_partition) {
        TArray<CGrLight*> found;
        CollectPartitionLights(ptr, &found);
        for (uint32_t i = 0; i < found.Count(); ++i)
            ptr->m_lights.Link(found[i], LIST_LINK_BEFORE);
    }
    // After the lights have been collected and linked, since the tags that lead to them go with
    // the partition.
    DestroyPartition(ptr);
    MakePartition(ptr, *rect, chunkTiles);
    CGrLight* next;
    for (CGrLight* light = ptr->m_lights.Head(); light; light = next) {
        // Read before the light is unlinked from this list.
        next = ptr->m_lights.Next(light);
        // Directional lights and those without a circle stay in the list. Disabled lights are in
        // neither place and reach the new partition through IGrLightRelink when enabled.
        if (light->IsOmni() && light->m_farDist != UNATTENUATING_NEAR_DIST) {
            InsertIntoPartition(ptr, light);
            light->m_zoneLink.Unlink();
        }
    }
}

void GrLightZoneSetDefault(HGrLightZone zone) { s_default = IGrLightZoneFromHandle(zone); }
void GrLightZoneResetDefault() { s_default = s_builtIn; }

CGrLightZone* IGrLightZoneGetDefault() { return s_default; }
CGrLightZone* IGrLightZoneGetBuiltIn() { return s_builtIn; }

CGrLightZone* IGrLightZoneClone(const CGrLightZone* zone) {
    ASSERT_MSG(zone, "zone");
    auto* copy = new CGrLightZone(zone->m_flags);
    // The caller's reference. It also keeps the count above zero while cloneLight gives back the
    // reference of each new light.
    copy->AddRef();
    copy->m_rect = zone->m_rect;
    copy->m_chunkTiles = zone->m_chunkTiles;
    if (zone->m_partition)
        MakePartition(copy, zone->m_rect, zone->m_chunkTiles);

    auto cloneLight = [copy](const CGrLight* source) {
        auto* light = new CGrLight(copy, source->m_type);
        // The clone's lights belong to it: they must not keep it alive.
        copy->Release();
        light->m_ownedByZone = true;
        std::memcpy(light->m_diffuse, source->m_diffuse, sizeof light->m_diffuse);
        std::memcpy(light->m_ambient, source->m_ambient, sizeof light->m_ambient);
        std::memcpy(light->m_vector, source->m_vector, sizeof light->m_vector);
        light->m_nearDist = source->m_nearDist;
        light->m_farDist = source->m_farDist;
        light->m_enabled = source->m_enabled;
        light->m_slot = source->m_slot;
        // After the fields are copied, because the type, range, position and enabled state choose
        // the place in the copy.
        IGrLightRelink(light);
    };
    // Disabled lights are in neither the list nor the partition, so the clone doesn't get them.
    for (const CGrLight* light = zone->m_lights.Head(); light; light = zone->m_lights.Next(light))
        cloneLight(light);
    if (zone->m_partition) {
        TArray<CGrLight*> found;
        // Each light once, however many chunks it covers, so the copy gets no duplicates.
        CollectPartitionLights(zone, &found);
        for (uint32_t i = 0; i < found.Count(); ++i)
            cloneLight(found[i]);
    }
    return copy;
}
