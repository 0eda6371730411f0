/*
 * Turns a spec of plain tables into a flat byte stream, section by section in a fixed order,
 * through one small appender. EnvWorldSpec fills such a spec with a lake, a valley and an evening;
 * its records point at table entries by position, so the order of the pushes is part of the data.
 * The seed functions put a short head before a chunk to make a whole fuzz input, either from a
 * written spec or from a few literal bytes. Nothing is kept between calls, so the same arguments
 * give the same bytes.
 */
#include "engine/map/env/envwrite_testing.h"

#include "engine/map/env/env_internal.h"

#include <bit>
#include <cmath>
#include <numbers>

namespace {

// Wider values are built from narrower ones, low part first, so the layout is little-endian on any
// host: 0x00010010 goes out as 10 00 01 00. Floats travel as their bit pattern and go the same
// way.
struct Out {
    std::vector<uint8_t> bytes;
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
    void C3(EnvColor3 c) {
        U8(c.b);
        U8(c.g);
        U8(c.r);
    }
    void C4(EnvColor4 c) {
        U8(c.b);
        U8(c.g);
        U8(c.r);
        U8(c.a);
    }
    void Groups(const EnvWriteGroups& g) {
        for (uint16_t i : g.index)
            U16(i);
    }
};

}  // namespace

std::vector<uint8_t> EnvWriteChunk(const EnvWriteChunkSpec& spec) {
    Out o;
    o.U32(ENV_CHUNK_MAGIC);
    o.U32(spec.version);
    // A table is written as a section byte, a 16-bit count and its entries. The count is cut to 16
    // bits while the loop writes the whole table, so a table must stay within 65535 entries for
    // the two to agree.
    o.U8(0);
    o.U16(uint16_t(spec.clouds.size()));
    for (const EnvWriteCloud& c : spec.clouds) {
        o.U8(c.opacity);
        o.U8(c.thickness);
        o.F32(c.altitude);
        o.U8(c.tiling);
        o.U8(c.speed);
        o.U16(c.texture);
    }
    o.U8(1);
    o.U16(uint16_t(spec.posts.size()));
    for (const EnvWritePost& p : spec.posts) {
        o.U8(p.blur);
        o.U8(p.saturation);
        o.U8(p.amount);
        o.C3(p.tint);
    }
    o.U8(2);
    o.U16(uint16_t(spec.fogs.size()));
    for (const EnvWriteFog& f : spec.fogs) {
        o.C3(f.colour);
        o.F32(f.start);
        o.F32(f.end);
        o.U32(uint32_t(f.low));
        o.U32(uint32_t(f.high));
    }
    o.U8(3);
    o.U16(uint16_t(spec.lights.size()));
    for (const EnvWriteLight& l : spec.lights) {
        o.C3(l.ambient);
        o.U8(l.ambientIntensity);
        o.C3(l.sun);
        o.U8(l.sunIntensity);
    }
    o.U8(4);
    o.U16(uint16_t(spec.lists.size()));
    for (uint16_t l : spec.lists)
        o.U16(l);
    o.U8(5);
    o.U16(uint16_t(spec.skies.size()));
    for (const EnvWriteSky& s : spec.skies) {
        o.U8(s.domeScale);
        for (uint16_t t : s.textures)
            o.U16(t);
        o.U16(s.sunTexture);
        o.U8(s.hazeDistance);
        o.U16(s.scrollX);
        o.U16(s.scrollY);
        o.U8(s.sunSize);
        // The entry size depends on the version: 15 bytes up to sunSize, and one more when the
        // high half is set. Version 16 gives the short form, 0x00010010 the long one.
        if (spec.version >> 16)
            o.U8(s.hazeOffset);
    }
    o.U8(6);
    o.U16(uint16_t(spec.waters.size()));
    for (const EnvWriteWater& w : spec.waters) {
        o.U8(w.kind);
        o.U8(w.reflectFlags);
        // Three zero bytes stand between the flags and the numbers, so the first float starts at
        // byte 5 of the entry, and an entry takes 57 bytes.
        o.U8(0);
        o.U8(0);
        o.U8(0);
        for (float f : w.numbers)
            o.F32(f);
        o.C4(w.absorption);
        o.C4(w.pattern);
        o.U16(w.patternTexture);
        o.U16(w.perturbationTexture);
    }
    o.U8(7);
    o.U16(uint16_t(spec.winds.size()));
    for (const EnvWriteWind& w : spec.winds) {
        o.U8(w.azimuth);
        o.U8(w.elevation);
        o.U8(w.gust);
        o.U8(w.strength);
    }
    // The global record is single, so no count follows its section byte, unlike the tables before
    // it.
    o.U8(8);
    o.Groups(spec.global);
    o.U8(spec.sunAngle);
    o.U8(9);
    o.U16(uint16_t(spec.locals.size()));
    for (const EnvWriteLocal& l : spec.locals) {
        o.Groups(l.groups);
        o.U32(uint32_t(l.x));
        o.U32(uint32_t(l.y));
        o.U32(l.inner);
        o.U32(l.outer);
    }
    o.U8(11);
    o.U16(uint16_t(spec.tags.size()));
    for (const EnvWriteTag& t : spec.tags) {
        o.U16(t.number);
        o.U16(t.index);
        o.U8(t.flags);
    }
    // Clearing writePolygons leaves the whole section out, which differs from an empty list: that
    // still writes the section byte and a count of 0.
    if (spec.writePolygons) {
        o.U8(12);
        o.U16(uint16_t(spec.polygons.size()));
        for (const EnvWritePolygon& p : spec.polygons) {
            // The point count is one byte, so a polygon can have at most 255 points.
            o.U8(uint8_t(p.points.size()));
            o.U16(p.index);
            for (const CVector2& v : p.points) {
                o.F32(v.x);
                o.F32(v.y);
            }
        }
    }
    o.U8(255);
    return o.bytes;
}

// The names a and b give a, 0, b, 0, 0. An empty name inside the list adds a lone zero, which
// looks just like the end mark.
std::u16string EnvWriteNames(const std::vector<std::u16string>& names) {
    std::u16string out;
    for (const std::u16string& name : names) {
        out += name;
        out += u'\0';
    }
    out += u'\0';
    return out;
}

EnvWriteChunkSpec EnvWorldSpec(float lakeX, float lakeY, float lakeRadius, float lakeLevel, float valleyX,
                               float valleyY, float valleyRadius) {
    // A fresh spec already holds one default entry in each of the eight tables, so entry 0 can be
    // assigned directly and the first push lands at index 1.
    EnvWriteChunkSpec spec;
    // Entry 0 of each table is the daylight; the others are indexed below.
    spec.fogs[0] = {{0xC8, 0xB4, 0xA0}, 9000.0f, 40000.0f, -1000, -1000};
    spec.lights[0] = {{0xC0, 0xB0, 0xA8}, 140, {0xC8, 0xF0, 0xFF}, 230};
    spec.winds[0] = {32, 0, 40, 60};
    EnvWriteWater lake;
    // A lake that mirrors the world: the reflection through a perturbation,
    // lightly tinted by a blue-green absorption (the hills stay plain in
    // it), with a fresnel ramp and the sun.
    lake.numbers[0] = lakeLevel;
    lake.numbers[1] = 1.5f;
    lake.numbers[2] = 1.0f;
    lake.numbers[3] = 1.0f;
    lake.numbers[4] = 0.5f;
    lake.numbers[5] = 1.0f;
    lake.numbers[6] = 0.5f;
    lake.numbers[7] = 0.6f;
    lake.numbers[8] = 0.8f;
    lake.numbers[9] = 0.4f;
    lake.absorption = {0x70, 0x58, 0x20, 0x68};
    lake.pattern = {0xE0, 0xE0, 0xE0, 0x20};
    spec.waters[0] = lake;
    // 1: the mist over the lake.
    spec.fogs.push_back({{0xD8, 0xD0, 0xC8}, 200.0f, 6000.0f, -1000, -1000});
    spec.posts.push_back({40, 200, 60, {0xE8, 0xE0, 0xD8}});
    // 2: the valley's darker light.
    spec.lights.push_back({{0x90, 0x70, 0x60}, 90, {0x90, 0xA0, 0xB0}, 120});
    // 2 of fog, post-processing and light, 1 of wind: the evening.
    spec.fogs.push_back({{0x50, 0x60, 0xA0}, 4000.0f, 22000.0f, -1000, -1000});
    spec.posts.push_back({20, 230, 80, {0x80, 0xA0, 0xFF}});
    spec.lights.push_back({{0xA0, 0x70, 0x60}, 110, {0x60, 0x90, 0xFF}, 170});
    spec.winds.push_back({96, 0, 120, 150});

    // The mist's outer radius stays 0; its extent comes from the polygon added at the end. The
    // radii are converted to unsigned, so they must not be negative.
    EnvWriteLocal mist;
    mist.groups.index[1] = 1;
    mist.groups.index[2] = 1;
    mist.x = int32_t(lakeX);
    mist.y = int32_t(lakeY);
    mist.inner = uint32_t(lakeRadius * 0.35f);   // the fade width inside the shore
    spec.locals.push_back(mist);
    EnvWriteLocal valley;
    // Group 3 is the light. The valley's light was the first one pushed after the default, so it
    // is entry 1. The groups not set here stay at 0 and name the daylight entries.
    valley.groups.index[3] = 1;
    valley.x = int32_t(valleyX);
    valley.y = int32_t(valleyY);
    valley.inner = uint32_t(valleyRadius * 0.4f);
    valley.outer = uint32_t(valleyRadius);
    spec.locals.push_back(valley);
    EnvWriteLocal evening;
    evening.groups.index[1] = 2;
    evening.groups.index[2] = 2;
    evening.groups.index[3] = 2;
    evening.groups.index[7] = 1;
    spec.locals.push_back(evening);
    spec.tags.push_back({uint16_t(ENV_WORLD_DAY_TAG), 0xFFFF, 0});
    // The 2 is the evening's position in locals, after the mist at 0 and the valley at 1, so a new
    // record must go behind these or the tag must change with it.
    spec.tags.push_back({uint16_t(ENV_WORLD_EVENING_TAG), 2, ENV_TAG_NO_BLEND});

    // The mist's polygon: an octagon round the lake, a little wider.
    EnvWritePolygon polygon;
    polygon.index = 0;
    // Corners lie at 1.3 times the radius, 45 degrees apart. The middle of a side is then still
    // about 1.2 radii out, so the outline clears the shore all round: for a radius of 1500,
    // corners at 1950 and sides at about 1802.
    for (uint32_t k = 0; k < 8; ++k) {
        const float a = float(k) * std::numbers::pi_v<float> / 4;
        polygon.points.push_back({lakeX + std::cos(a) * lakeRadius * 1.3f, lakeY + std::sin(a) * lakeRadius * 1.3f});
    }
    spec.polygons.push_back(polygon);
    return spec;
}

namespace {

void AppendF32(std::vector<uint8_t>* out, float v) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(bits >> (8 * i)));
}

}  // namespace

std::u16string EnvFuzzNames() { return EnvWriteNames({u"a.tex", u"b.tex", u"c.tex", u"d.tex"}); }

std::u16string WaterFuzzNames(uint32_t count) {
    std::vector<std::u16string> names;
    // Letters repeat after 26 names, so the list has duplicates from index 26 on. Index 40 is an
    // empty name, present when count is above 40.
    for (uint32_t i = 0; i < count; ++i)
        names.push_back(i == 40 ? u"" : u"Water\\Noise" + std::u16string(1, char16_t(u'A' + i % 26)) + u".dds");
    return EnvWriteNames(names);
}

std::vector<std::vector<uint8_t>> EnvFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // The count byte limits a seed to 255 positions. One position makes a head of 9 bytes before
    // the chunk.
    const auto seed = [&](const EnvWriteChunkSpec& spec, std::vector<CVector2> points) {
        std::vector<uint8_t> input = {uint8_t(points.size())};
        for (const CVector2& p : points) {
            AppendF32(&input, p.x);
            AppendF32(&input, p.y);
        }
        const std::vector<uint8_t> chunk = EnvWriteChunk(spec);
        input.insert(input.end(), chunk.begin(), chunk.end());
        seeds.push_back(input);
    };
    seed(EnvWriteChunkSpec{}, {{100, 100}});
    EnvWriteChunkSpec world = EnvWorldSpec(3000, 3000, 1500, 0, 8000, 8000, 2000);
    world.version = 0x00010010;
    // The positions cover the lake's centre, a point 1700 from it (past the shore, within the
    // mist's polygon), one 500 from the valley's centre (within its inner 800), one about 1414
    // from it (between inner and outer 2000), and one far from both.
    seed(world, {{3000, 3000}, {3000, 4700}, {8000, 8500}, {7000, 7000}, {-100, 50000}});
    EnvWriteChunkSpec noPolygons = world;
    noPolygons.writePolygons = false;
    seed(noPolygons, {{3000, 3500}, {8000, 8000}});
    return seeds;
}

std::vector<std::vector<uint8_t>> WaterFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // The head is 54 bytes: two count and capability bytes, eleven floats and eight colour bytes.
    // Just three of the floats vary between the seeds.
    const auto seed = [&](uint8_t names, uint8_t caps, float fresnel, float perturb, float specular,
                          std::vector<uint8_t> chunk) {
        std::vector<uint8_t> input = {names, caps};
        const float numbers[11] = {0, 1.5f, 1, perturb, 0.5f, 1, 0.5f, fresnel, specular, 0.4f, 0};
        for (float f : numbers)
            AppendF32(&input, f);
        const uint8_t colours[8] = {0x70, 0x58, 0x20, 0xC0, 0xE0, 0xE0, 0xE0, 0x20};
        input.insert(input.end(), colours, colours + 8);
        input.insert(input.end(), chunk.begin(), chunk.end());
        seeds.push_back(input);
    };
    const std::vector<uint8_t> high = {1, 0, 0, 0, 1};
    // The seeds go from fresnel, perturbation and specular all on, through fewer effects and
    // names, to no names with an empty chunk.
    seed(32, 0xFF, 0.6f, 1, 0.8f, high);
    seed(32, 0x0F, 0, 1, 0, high);
    seed(3, 0x03, 0, 0, 0, {1, 0, 0, 0, 0});
    seed(0, 0xFF, 0.5f, 0, 0, {});
    return seeds;
}
