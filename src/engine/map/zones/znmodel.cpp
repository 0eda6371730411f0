// The model tables: card textures by name for the level-0 layers, and model
// records for the others, made on first use from the model's collision
// data.
#include "core/error/error.h"
#include "engine/map/props/prmodelcalls.h"
#include "engine/map/zones/zntypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Resolves model names to shared table entries, folding them to upper case so lookups ignore ASCII
// case. Card lookups only search the existing map, while a model lookup inserts a record on first
// request, fills it from collision shapes and returns that same record afterwards.
constexpr float VIEW_DISTANCE_PER_SIZE = 5.2083335f / 0.767327f;
constexpr float VIEW_DISTANCE_MIN = 3000.0f;
constexpr float VIEW_DISTANCE_MAX = 16000.0f;
constexpr uint32_t SHAPE_BYTES = 16;

// A shape is a 4-byte kind followed by floats, so index 1 reads bytes 8 to 11; memcpy avoids any
// alignment requirement.
float ShapeValue(const uint8_t* shape, uint32_t index) {
    float value;
    std::memcpy(&value, shape + 4 + 4 * index, 4);
    return value;
}

}  // namespace

std::u16string ZonesUpper(const std::u16string& name) {
    std::u16string key(name);
    for (char16_t& c : key)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
    return key;
}

// Code 3 gives 32 by 16 and code 4 gives 32 by 32: width doubles on odd codes, height on even
// ones.
void ZonesCardSize(uint32_t code, uint32_t* width, uint32_t* height) {
    ASSERT(code < 16);
    *width = 8u << ((code + 1) / 2);
    *height = 8u << (code / 2);
}

ZoneCardTexture* ZonesFindCard(const Zones* zones, const std::u16string& name) {
    auto it = zones->cards.find(ZonesUpper(name));
    return it == zones->cards.end() ? nullptr : it->second.get();
}

ZoneModelRecord* ZonesModelRecord(Zones* zones, const std::u16string& name) {
    auto& slot = zones->models[ZonesUpper(name)];
    if (slot)
        return slot.get();
    // Stored before the read, so a failed read leaves a default record that later calls return
    // without retrying.
    slot = std::make_unique<ZoneModelRecord>();
    slot->name = name;
    PropsCollisionData data;
    if (PropsModel()->ReadCollision && PropsModel()->ReadCollision(name.c_str(), &data)) {
        const uint32_t shapes = data.shapes.Count() / SHAPE_BYTES;
        for (uint32_t i = 0; i < shapes; ++i) {
            const uint8_t* shape = data.shapes.Ptr() + i * SHAPE_BYTES;
            uint32_t kind;
            std::memcpy(&kind, shape, 4);
            const float first = ShapeValue(shape, 0), second = ShapeValue(shape, 1);
            if (!std::isfinite(first) || !std::isfinite(second))
                continue;
            if (kind == 0) {
                const float size = std::max(2 * first, second);
                // The factor is about 6.79: size 1000 gives roughly 6788, while sizes below about
                // 442 get the minimum.
                slot->viewDistance = std::clamp(size * VIEW_DISTANCE_PER_SIZE, VIEW_DISTANCE_MIN, VIEW_DISTANCE_MAX);
                if (slot->height == 0)
                    slot->height = second;
            } else if (kind == 1) {
                slot->radius = first;
                slot->height = second;
            }
        }
    }
    return slot.get();
}
