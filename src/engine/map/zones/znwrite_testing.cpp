// The Stripped Zones payload writer.
#include "engine/map/zones/znwrite_testing.h"

#include "engine/map/services/mapreader.h"
#include "engine/map/zones/zones.h"

#include <algorithm>
#include <cmath>

namespace {

// Serialises a test chunk into one little payload: signature and version, then tagged definitions,
// cards and zones, then an end tag. Bytes is the sink handed to the MapWrite helpers, and the card
// section is built in a second one because its byte length precedes it. Model names are left out
// of the payload; ZonesTestModelNames returns them separately.
struct Bytes {
    std::vector<uint8_t> v;
    void Add(uint8_t b) { v.push_back(b); }
    void Append(const uint8_t* p, size_t n) { v.insert(v.end(), p, p + n); }
};

}  // namespace

// Walks definitions, layers and models in the order the writer emits weights and flags, keeping
// duplicates, so a name's position matches its model's.
std::vector<std::u16string> ZonesTestModelNames(const ZonesTestChunk& chunk) {
    std::vector<std::u16string> names;
    for (const ZonesTestDef& d : chunk.defs)
        for (const ZonesTestLayer& l : d.layers)
            for (const ZonesTestModel& m : l.models)
                names.push_back(m.name);
    return names;
}

std::vector<uint8_t> ZonesWriteStripped(const ZonesTestChunk& chunk) {
    Bytes b;
    MapWriteU32(&b, ZONES_SIGNATURE);
    MapWriteU8(&b, uint8_t(ZONES_VERSION));
    MapWriteU8(&b, uint8_t(ZONES_TAG_DEFINITIONS));
    MapWriteU32(&b, uint32_t(chunk.defs.size()));
    for (const ZonesTestDef& d : chunk.defs) {
        MapWriteU32(&b, d.id);
        for (char16_t c : d.name)
            MapWriteU16(&b, uint16_t(c));
        MapWriteU16(&b, 0);
        // The model total across the layers must precede the per-layer arrays, so it is summed
        // first.
        uint32_t models = 0;
        for (const ZonesTestLayer& l : d.layers)
            models += uint32_t(l.models.size());
        MapWriteU32(&b, uint32_t(d.layers.size()));
        MapWriteU32(&b, models);
        // Layer fields are stored as columns, one field for all layers before the next, so these
        // loops cannot be merged without changing the format.
        for (const ZonesTestLayer& l : d.layers)
            MapWriteU32(&b, l.sizeClass);
        for (const ZonesTestLayer& l : d.layers)
            MapWriteF32(&b, l.spacing);
        for (const ZonesTestLayer& l : d.layers)
            MapWriteF32(&b, l.clearance);
        for (const ZonesTestLayer& l : d.layers)
            MapWriteF32(&b, l.density);
        for (const ZonesTestLayer& l : d.layers)
            MapWriteF32(&b, l.scale);
        for (const ZonesTestLayer& l : d.layers)
            MapWriteU8(&b, l.pattern);
        for (const ZonesTestLayer& l : d.layers)
            MapWriteU32(&b, uint32_t(l.models.size()));
        for (const ZonesTestLayer& l : d.layers)
            for (const ZonesTestModel& m : l.models)
                MapWriteF32(&b, m.weight);
        for (const ZonesTestLayer& l : d.layers)
            for (const ZonesTestModel& m : l.models)
                MapWriteU32(&b, m.flags);
    }
    // The card textures: a record with its length.
    Bytes cards;
    // The count takes one byte, so it can represent at most 255 cards.
    MapWriteU8(&cards, uint8_t(chunk.cards.size()));
    for (const auto& c : chunk.cards)
        MapWriteU32(&cards, c.first);
    // Two 4-bit size codes share a byte, the earlier card in the low half: codes 3 and 10 pack to
    // 0xA3. An odd last card leaves the high half zero.
    for (size_t i = 0; i < chunk.cards.size(); i += 2) {
        uint8_t packed = chunk.cards[i].second & 0xF;
        if (i + 1 < chunk.cards.size())
            packed = uint8_t(packed | ((chunk.cards[i + 1].second & 0xF) << 4));
        MapWriteU8(&cards, packed);
    }
    MapWriteU8(&b, uint8_t(ZONES_TAG_CARDS));
    MapWriteU32(&b, uint32_t(cards.v.size()));
    b.Append(cards.v.data(), cards.v.size());
    MapWriteU8(&b, uint8_t(ZONES_TAG_ZONES));
    MapWriteU32(&b, uint32_t(chunk.zones.size()));
    for (const ZonesTestZone& z : chunk.zones) {
        MapWriteU32(&b, z.defId);
        MapWriteU8(&b, z.seed);
        // Altitude becomes a 16-bit step count from -25000, so altitude 0 is stored as 32768.
        // Clamping comes before the cast because converting an out-of-range float to an integer is
        // undefined.
        const float code = std::round((z.altitude + 25000.0f) / 0.762939453125f);
        MapWriteU16(&b, uint16_t(std::clamp(code, 0.0f, 65535.0f)));
        MapWriteU32(&b, uint32_t(z.vertices.size()));
        for (const auto& v : z.vertices) {
            MapWriteF32(&b, v.first);
            MapWriteF32(&b, v.second);
        }
    }
    MapWriteU8(&b, 255);
    MapWriteU32(&b, 0);
    return b.v;
}
