/*
 * Serializes a props chunk description into little-endian bytes and builds the values such
 * descriptions take: name lists, archive names and scale codes. The writer goes through the
 * MapWrite templates, which ask only Add and Append of a buffer, so a thin adapter over a
 * std::vector serves them. Placement, id and texture counts are stored in 16 bits and a
 * placement's point count in 8, so a chunk has to stay within 65535 and 255.
 */
#include "engine/map/props/prwrite_testing.h"

#include "base/file/file.h"
#include "engine/map/props/props.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mapreader.h"

#include <cmath>

namespace {

struct Bytes {
    std::vector<uint8_t>* v;
    void Add(uint8_t b) { v->push_back(b); }
    void Append(const uint8_t* p, size_t n) { v->insert(v->end(), p, p + n); }
};

}  // namespace

std::vector<uint8_t> PropsWriteStripped(const PropsTestChunk& chunk) {
    std::vector<uint8_t> bytes;
    Bytes out{&bytes};
    MapWriteU32(&out, PROPS_SIGNATURE);
    MapWriteU8(&out, chunk.version);
    MapWriteU8(&out, uint8_t(PROPS_TAG_PLACEMENTS));
    MapWriteU16(&out, uint16_t(chunk.placements.size()));
    for (const PropsTestPlacement& p : chunk.placements) {
        MapWriteU16(&out, p.nameIndex);
        MapWriteF32(&out, p.x);
        MapWriteF32(&out, p.y);
        MapWriteF32(&out, p.z);
        for (uint8_t a : p.angles)
            MapWriteU8(&out, a);
        MapWriteU8(&out, p.scaleCode);
        MapWriteU8(&out, p.flags);
        MapWriteU8(&out, uint8_t(p.points.size()));
        for (const auto& [dx, dy] : p.points) {
            // The cast keeps the two's complement bits: -2 is stored as 0xFFFE, bytes FE FF.
            MapWriteU16(&out, uint16_t(dx));
            MapWriteU16(&out, uint16_t(dy));
        }
    }
    MapWriteU8(&out, uint8_t(PROPS_TAG_IDS));
    MapWriteU16(&out, uint16_t(chunk.ids.size()));
    for (const auto& [id, index] : chunk.ids) {
        MapWriteU16(&out, id);
        MapWriteU16(&out, index);
    }
    // Without textures the whole section is left out, tag included; with the flag set and an empty
    // list, its tag and a zero count are still written.
    if (chunk.hasTextures) {
        MapWriteU8(&out, uint8_t(PROPS_TAG_TEXTURES));
        MapWriteU8(&out, 0);
        MapWriteU16(&out, uint16_t(chunk.textures.size()));
        for (const auto& [index, name] : chunk.textures) {
            MapWriteU16(&out, index);
            MapWriteU16(&out, name);
        }
    }
    MapWriteU8(&out, 255);
    return bytes;
}

std::u16string PropsTestNames(const std::vector<std::u16string>& names) {
    std::u16string out;
    for (const std::u16string& name : names) {
        out += name;
        out += char16_t(0);
    }
    out += char16_t(0);
    return out;
}

std::u16string PropsTestArchiveName(uint32_t fileId) {
    char16_t chars[3] = {};
    FormatArchiveFileId(fileId, chars);
    return std::u16string(chars);
}

// Inverts scale = 0.0078125 + code * 0.0077819824, rounded and clamped to a byte: 1.0 gives
// 127.498, so 127; 0 gives -1, clamped to 0.
uint8_t PropsTestScaleCode(float scale) {
    const float code = std::round((scale - 0.0078125f) / 0.0077819824f);
    return uint8_t(code < 0 ? 0 : code > 255 ? 255 : code);
}
