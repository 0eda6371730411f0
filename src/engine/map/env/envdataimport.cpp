// The import of the Environment chunk: eight tables of group settings, the
// global record, the local environments that pick one entry of each table,
// the tags and the polygons. A fixed table of steps reads it; the first
// failing step ends the import and the partly built environment goes.
//
// The chunk comes from a downloaded map: every index is checked against
// its table, and polygons that would give no area, no edge or no finite
// weight are refused with the chunk rather than reaching the blend.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/env/env_internal.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/services/mschunk.h"

#include <cmath>
#include <numbers>

namespace {

// Decodes the chunk's packed tables into plain floats held in an ImportContext, then builds the
// global and local records by copying the entries they choose. The steps share one reader and one
// context, so their order is the byte order of the chunk as well as the order in which the data
// becomes usable. Name indices stay numbers in the tables and become pointers in Groups;
// EnvRecordAcquire then swaps those for interned ones. EnvLoad runs the steps, frees the
// environment when one returns false, and calls EnvSetUp only after the last has succeeded.
constexpr float TWO_PI = 2 * std::numbers::pi_v<float>;
// This index means that an entry has no name. Name turns it into a null pointer, where other
// indices past the name list fail the import.
constexpr uint16_t NO_NAME = 0xFFFF;
// Polygon points lie on a map (whose coordinates stay within 0x1FFFFF);
// farther ones would overflow the squared distances of the blend.
constexpr float ENV_MAX_COORD = 4194304.0f;
// Distances, levels and scales: blends sum them over several environments,
// which must not overflow.
constexpr float ENV_MAX_VALUE = 1e9f;

// Written as "within the limit" so that NaN, which compares false with everything, is refused
// together with infinity and oversized values.
bool Sane(float v) { return std::fabs(v) <= ENV_MAX_VALUE; }

// The entry holds values already scaled from their bytes, except that the texture is still an
// index into ImportContext::names, resolved by Groups.
struct CloudEntry {
    float opacity, thickness, altitude, tiling, speed;
    uint16_t texture;
};
struct PostEntry {
    float blur, saturation, amount;
    EnvColor3 tint;
};
struct FogEntry {
    EnvColor3 colour;
    float start, end, low, high;
};
struct LightEntry {
    EnvColor3 ambient;
    float ambientIntensity;
    EnvColor3 sun;
    float sunIntensity;
};
// The texture fields are name indices. hazeOffset comes from the extra byte of the 16-byte form
// and is 0 for entries of the 15-byte form.
struct SkyEntry {
    float domeScale;
    uint16_t textures[3];
    uint16_t sunTexture;
    float hazeDistance, scrollX, scrollY, sunSize, hazeOffset;
};
struct WaterEntry {
    uint32_t kind, reflectFlags;
    float numbers[10];   // level to specular size, in the record's order
    EnvColor4 absorption, pattern;
    uint16_t patternTexture, perturbationTexture;
};
struct WindEntry {
    float azimuth, elevation, gust, strength;
};

// State passed from step to step. The tables are needed only during the import, since Groups
// copies their values into the records; names points into the caller's buffer and owns nothing.
struct ImportContext {
    MapEnvironment* environment;
    std::vector<const char16_t*> names;
    // Set by StepHeader and read by StepSkies, which needs it to know the size of a sky entry.
    bool longSky = false;
    std::vector<CloudEntry> clouds;
    std::vector<PostEntry> posts;
    std::vector<FogEntry> fogs;
    std::vector<LightEntry> lights;
    std::vector<uint16_t> lists;
    std::vector<SkyEntry> skies;
    std::vector<WaterEntry> waters;
    std::vector<WindEntry> winds;
    bool envGlobal = false;
};

using Step = bool (*)(CMapReader* reader, ImportContext* context);

// The tag is tested through a copy of the cursor, and the reader itself moves past the tag byte
// only after a match.
bool Tag(CMapReader* reader, uint32_t tag) {
    const uint8_t* cursor = reader->Cursor();
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &cursor, reader->End(), tag, nullptr))
        return false;
    return reader->Skip(1);
}

// Colours are stored blue first. The && chain fixes the order of the reads, which separate
// function arguments would not.
bool Color3(CMapReader* reader, EnvColor3* c) { return reader->U8(&c->b) && reader->U8(&c->g) && reader->U8(&c->r); }
bool Color4(CMapReader* reader, EnvColor4* c) {
    return reader->U8(&c->b) && reader->U8(&c->g) && reader->U8(&c->r) && reader->U8(&c->a);
}
// Maps a byte to 0 up to just under 1: 128 gives 0.5 and 255 gives about 0.996, so 1 itself is not
// reached.
float Unit(uint8_t v) { return float(v) / 256.0f; }

// A table: its tag, a u16 count and count entries that must all fit.
template <class T, class Read>
bool Table(CMapReader* reader, uint32_t tag, size_t entryBytes, std::vector<T>* out, Read read) {
    uint16_t count = 0;
    // The size check covers the whole table before anything is allocated, which is why the entry
    // readers may ignore the results of their single reads. entryBytes must therefore equal the
    // bytes that the callback consumes; a change to one needs the other.
    if (!Tag(reader, tag) || !reader->U16(&count) || !reader->Has(size_t(count) * entryBytes))
        return false;
    out->resize(count);
    for (T& entry : *out)
        if (!read(reader, &entry))
            return false;
    return true;
}

// The low half of the version word must match exactly, while a non-zero high half selects the long
// sky entries. A high half of 1 with the right low half is thus accepted and makes each sky entry
// 16 bytes.
bool StepHeader(CMapReader* reader, ImportContext* context) {
    uint32_t magic = 0, version = 0;
    if (!reader->U32(&magic) || !reader->U32(&version))
        return false;
    context->longSky = (version >> 16) != 0;
    return magic == ENV_CHUNK_MAGIC && (version & 0xFFFF) == ENV_CHUNK_VERSION;
}

bool StepClouds(CMapReader* reader, ImportContext* context) {
    // Ten bytes: two single bytes, a float, two single bytes and a 16-bit name index.
    return Table(reader, 0, 10, &context->clouds, [](CMapReader* r, CloudEntry* e) {
        uint8_t opacity = 0, thickness = 0, tiling = 0, speed = 0;
        r->U8(&opacity);
        r->U8(&thickness);
        r->F32(&e->altitude);
        r->U8(&tiling);
        r->U8(&speed);
        r->U16(&e->texture);
        e->opacity = Unit(opacity);
        e->thickness = Unit(thickness);
        // Spreads the byte over 1 to just under 16, so the tiling is never 0: 0 gives 1, 128 gives
        // 8.5 and 255 gives about 15.94.
        e->tiling = float(tiling) * 15.0f / 256.0f + 1.0f;
        e->speed = Unit(speed);
        // The altitude is the one raw float of the entry and could hold any bit pattern; the other
        // numbers come from bytes and are bounded by their scaling.
        return Sane(e->altitude);
    });
}

bool StepPosts(CMapReader* reader, ImportContext* context) {
    return Table(reader, 1, 6, &context->posts, [](CMapReader* r, PostEntry* e) {
        uint8_t blur = 0, saturation = 0, amount = 0;
        r->U8(&blur);
        r->U8(&saturation);
        r->U8(&amount);
        Color3(r, &e->tint);
        e->blur = Unit(blur);
        e->saturation = Unit(saturation);
        e->amount = Unit(amount);
        return true;
    });
}

bool StepFogs(CMapReader* reader, ImportContext* context) {
    // Nineteen bytes: three of colour, two floats and two 32-bit integers, the last two converted
    // to float for the record.
    return Table(reader, 2, 19, &context->fogs, [](CMapReader* r, FogEntry* e) {
        int32_t low = 0, high = 0;
        Color3(r, &e->colour);
        r->F32(&e->start);
        r->F32(&e->end);
        r->I32(&low);
        r->I32(&high);
        e->low = float(low);
        e->high = float(high);
        return Sane(e->start) && Sane(e->end);
    });
}

bool StepLights(CMapReader* reader, ImportContext* context) {
    return Table(reader, 3, 8, &context->lights, [](CMapReader* r, LightEntry* e) {
        uint8_t ambient = 0, sun = 0;
        Color3(r, &e->ambient);
        r->U8(&ambient);
        Color3(r, &e->sun);
        r->U8(&sun);
        e->ambientIntensity = Unit(ambient);
        e->sunIntensity = Unit(sun);
        return true;
    });
}

bool StepLists(CMapReader* reader, ImportContext* context) {
    // An entry is just a name index. It is not checked here, but in Groups when a record picks it.
    return Table(reader, 4, 2, &context->lists, [](CMapReader* r, uint16_t* e) { return r->U16(e); });
}

bool StepSkies(CMapReader* reader, ImportContext* context) {
    const bool longSky = context->longSky;
    // The entry size and the optional last read below both follow longSky. If they disagreed,
    // every later entry and table would be read from the wrong offset.
    return Table(reader, 5, longSky ? 16 : 15, &context->skies, [longSky](CMapReader* r, SkyEntry* e) {
        uint8_t scale = 0, haze = 0, sunSize = 0, offset = 0;
        uint16_t scrollX = 0, scrollY = 0;
        r->U8(&scale);
        for (uint16_t& t : e->textures)
            r->U16(&t);
        r->U16(&e->sunTexture);
        r->U8(&haze);
        r->U16(&scrollX);
        r->U16(&scrollY);
        r->U8(&sunSize);
        if (longSky)
            r->U8(&offset);
        e->domeScale = Unit(scale);
        e->hazeDistance = Unit(haze);
        // Maps the 16-bit value to -1 up to just under 1, with 32768 as standstill: 0 gives -1,
        // 32768 gives 0 and 49152 gives 0.5.
        e->scrollX = float(scrollX) / 32768.0f - 1.0f;
        e->scrollY = float(scrollY) / 32768.0f - 1.0f;
        e->sunSize = Unit(sunSize);
        e->hazeOffset = Unit(offset);
        return true;
    });
}

bool StepWaters(CMapReader* reader, ImportContext* context) {
    // Fifty-seven bytes: two single bytes, three skipped, ten floats, two four-byte colours and
    // two name indices.
    return Table(reader, 6, 57, &context->waters, [](CMapReader* r, WaterEntry* e) {
        uint8_t kind = 0, flags = 0;
        r->U8(&kind);
        r->U8(&flags);
        r->Skip(3);
        for (float& f : e->numbers)
            r->F32(&f);
        Color4(r, &e->absorption);
        Color4(r, &e->pattern);
        r->U16(&e->patternTexture);
        r->U16(&e->perturbationTexture);
        e->kind = kind;
        // Only the low three bits are kept, so a byte of 0x0D is stored as 5.
        e->reflectFlags = flags & 7u;
        // Levels and scales reach the transforms and the shader constants.
        for (float f : e->numbers)
            if (!Sane(f))
                return false;
        // The four kinds 0 to 3 are accepted; a larger one refuses the whole chunk.
        return kind <= 3;
    });
}

bool StepWinds(CMapReader* reader, ImportContext* context) {
    return Table(reader, 7, 4, &context->winds, [](CMapReader* r, WindEntry* e) {
        uint8_t azimuth = 0, elevation = 0, gust = 0, strength = 0;
        r->U8(&azimuth);
        r->U8(&elevation);
        r->U8(&gust);
        r->U8(&strength);
        // A full turn is 256 steps, so 64 is a quarter turn and 255 stops one step short of the
        // start.
        e->azimuth = float(azimuth) * TWO_PI / 256.0f;
        e->elevation = float(elevation) * TWO_PI / 256.0f;
        // Angles past a quarter turn become negative, so that a byte can express a downward slope:
        // 192 is first three quarters of a turn and ends as minus a quarter. 64 is exactly a
        // quarter turn and stays positive.
        if (e->elevation > std::numbers::pi_v<float> / 2)
            e->elevation -= TWO_PI;
        e->gust = Unit(gust);
        // Scales to 0 up to just under 1000; 128 gives 500.
        e->strength = float(strength) * 1000.0f / 256.0f;
        return true;
    });
}

// Resolves an index to a pointer into the caller's name buffer. The result is not interned, so it
// must go through EnvRecordAcquire before the record is kept.
bool Name(const ImportContext* context, uint16_t index, const char16_t** name) {
    if (index == NO_NAME) {
        *name = nullptr;
        return true;
    }
    if (index >= context->names.size())
        return false;
    *name = context->names[index];
    return true;
}

// The eight group indices: each entry is read into the record and each
// non-zero index sets its group's flag.
bool Groups(CMapReader* reader, const ImportContext* context, EnvRecord* record) {
    // The indices come in table order, clouds to wind, and all are read before one is used. s_bits
    // below relies on the same order.
    uint16_t index[8] = {};
    for (uint16_t& i : index)
        if (!reader->U16(&i))
            return false;
    // Index 0 is checked like the others, so an empty table refuses any record: each of the eight
    // tables needs at least one entry.
    if (index[0] >= context->clouds.size() || index[1] >= context->posts.size() ||
        index[2] >= context->fogs.size() || index[3] >= context->lights.size() ||
        index[4] >= context->lists.size() || index[5] >= context->skies.size() ||
        index[6] >= context->waters.size() || index[7] >= context->winds.size())
        return false;
    static constexpr uint32_t s_bits[8] = {ENV_GROUP_CLOUDS, ENV_GROUP_POST, ENV_GROUP_FOG, ENV_GROUP_LIGHT,
                                           ENV_GROUP_LIST,   ENV_GROUP_SKY,  ENV_GROUP_WATER, ENV_GROUP_WIND};
    record->groupFlags = 0;
    // Entry 0 still supplies values below, but leaves the flag clear. Indices of 3, 0, 2 and then
    // zeros set only the cloud and fog flags, while the post values come from entry 0.
    for (uint32_t i = 0; i < 8; ++i)
        if (index[i])
            record->groupFlags |= s_bits[i];

    const CloudEntry& cloud = context->clouds[index[0]];
    record->cloudOpacity = cloud.opacity;
    record->cloudThickness = cloud.thickness;
    record->cloudAltitude = cloud.altitude;
    record->cloudTiling = cloud.tiling;
    record->cloudSpeed = cloud.speed;
    const PostEntry& post = context->posts[index[1]];
    record->blurBase = post.blur;
    record->tintSaturation = post.saturation;
    record->tintAmount = post.amount;
    record->tintColour = post.tint;
    const FogEntry& fog = context->fogs[index[2]];
    record->fogColour = fog.colour;
    record->fogStart = fog.start;
    record->fogEnd = fog.end;
    record->hazeLow = fog.low;
    record->hazeHigh = fog.high;
    const LightEntry& light = context->lights[index[3]];
    record->ambientColour = light.ambient;
    record->ambientIntensity = light.ambientIntensity;
    record->sunColour = light.sun;
    record->sunIntensity = light.sunIntensity;
    const SkyEntry& sky = context->skies[index[5]];
    record->skyDomeScale = sky.domeScale;
    record->skyHazeOffset = sky.hazeOffset;
    record->skyHazeDistance = sky.hazeDistance;
    record->cloudScrollX = sky.scrollX;
    record->cloudScrollY = sky.scrollY;
    record->sunSize = sky.sunSize;
    const WaterEntry& water = context->waters[index[6]];
    record->waterKind = water.kind;
    record->waterReflectFlags = water.reflectFlags;
    // The order of these pointers must match the order of the floats in the water entry, since the
    // copy pairs them by position alone.
    float* numbers[10] = {&record->waterLevel,         &record->waveAmplitude,      &record->noiseScale,
                          &record->perturbStrength,    &record->perturbScrollSpeed, &record->patternScale,
                          &record->patternScrollSpeed, &record->fresnel,            &record->specularIntensity,
                          &record->specularSize};
    for (uint32_t i = 0; i < 10; ++i)
        *numbers[i] = water.numbers[i];
    record->absorptionColour = water.absorption;
    record->patternColour = water.pattern;
    const WindEntry& wind = context->winds[index[7]];
    record->windAzimuth = wind.azimuth;
    record->windElevation = wind.elevation;
    record->windGust = wind.gust;
    record->windStrength = wind.strength;
    // The names last: they are interned by the caller.
    return Name(context, cloud.texture, &record->cloudTexture) &&
           Name(context, context->lists[index[4]], &record->listName) &&
           Name(context, sky.textures[0], &record->skyTextures[0]) &&
           Name(context, sky.textures[1], &record->skyTextures[1]) &&
           Name(context, sky.textures[2], &record->skyTextures[2]) &&
           Name(context, sky.sunTexture, &record->sunTexture) &&
           Name(context, water.patternTexture, &record->patternTexture) &&
           Name(context, water.perturbationTexture, &record->perturbationTexture);
}

// Nulls the pointers without releasing them. It suits a record whose names were just released, or
// one that copied them from another record and holds no references of its own.
void ClearNames(EnvRecord* record) {
    record->cloudTexture = record->listName = record->sunTexture = nullptr;
    record->patternTexture = record->perturbationTexture = nullptr;
    record->skyTextures[0] = record->skyTextures[1] = record->skyTextures[2] = nullptr;
}

bool StepGlobal(CMapReader* reader, ImportContext* context) {
    if (!Tag(reader, 8))
        return false;
    EnvRecord& global = context->environment->global;
    // Names already held by the global record are given back first, then cleared, so that a
    // failure further down leaves no released pointer behind in it.
    EnvRecordRelease(&global);
    ClearNames(&global);
    // Work goes on in a copy. Until Groups has succeeded and the names are interned, env->global
    // keeps null names and never holds pointers into the caller's buffer.
    EnvRecord record = global;
    uint8_t angle = 0;
    if (!Groups(reader, context, &record) || !reader->U8(&angle))
        return false;
    record.sunAngle = float(angle) * TWO_PI / 256.0f;
    // Replaces the flags that Groups derived: the global record counts as setting each group, even
    // where its index is 0.
    record.groupFlags = ENV_GROUP_ALL;
    EnvRecordAcquire(&record);
    global = record;
    // Lets StepTags accept a tag that names the global environment.
    context->envGlobal = true;
    return true;
}

bool StepLocals(CMapReader* reader, ImportContext* context) {
    uint16_t count = 0;
    // An entry takes 32 bytes: eight 16-bit indices, two signed centre coordinates and two
    // unsigned extents.
    if (!Tag(reader, 9) || !reader->U16(&count) || !reader->Has(size_t(count) * 32))
        return false;
    MapEnvironment* env = context->environment;
    for (uint32_t i = 0; i < count; ++i) {
        auto local = std::make_unique<EnvLocal>();
        // Starting from the global record gives fields that the chunk doesn't store per
        // environment a defined value. The copied name pointers carry no references, so they are
        // cleared at once instead of being released.
        local->record = env->global;
        ClearNames(&local->record);
        int32_t x = 0, y = 0;
        uint32_t inner = 0, outer = 0;
        if (!Groups(reader, context, &local->record) || !reader->I32(&x) || !reader->I32(&y) ||
            !reader->U32(&inner) || !reader->U32(&outer))
            return false;
        local->record.centreX = float(x);
        local->record.centreY = float(y);
        // Both extents are squared here; an outer value of 100 is stored as 10000. The conversion
        // to float comes before the multiplication, which would wrap in 32 bits from 65536 on.
        local->record.innerExtent = float(inner) * float(inner);
        local->record.outerRadiusSq = float(outer) * float(outer);
        local->record.sunAngle = env->global.sunAngle;
        // Interning must precede the push: from then on the environment owns the record, and its
        // names must not depend on the import's buffer.
        EnvRecordAcquire(&local->record);
        // The index equals the position in locals, which tags and polygons use to name the
        // environment.
        local->index = uint32_t(env->locals.size());
        env->locals.push_back(std::move(local));
    }
    return true;
}

bool StepTags(CMapReader* reader, ImportContext* context) {
    uint16_t count = 0;
    if (!Tag(reader, 11) || !reader->U16(&count) || !reader->Has(size_t(count) * 5))
        return false;
    MapEnvironment* env = context->environment;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t number = 0, index = 0;
        uint8_t flags = 0;
        reader->U16(&number);
        reader->U16(&index);
        reader->U8(&flags);
        // The 16-bit 0xFFFF stands for the global environment and is widened to the engine's own
        // constant; other values are positions in locals.
        const uint32_t envIndex = index == 0xFFFF ? ENV_INDEX_GLOBAL : index;
        if (envIndex == ENV_INDEX_GLOBAL ? !context->envGlobal : envIndex >= env->locals.size()) {
            LogMsg(LOG_SEVERITY_ERROR, "Environment tag %u names environment %u of %u", unsigned(number),
                   unsigned(index), unsigned(env->locals.size()));
            return false;
        }
        // A tag number given twice names the later environment.
        auto found = env->tags.find(number);
        // The environment that the earlier tag pointed to must let go of it before the entry is
        // overwritten, or it would go on pointing at a tag that now names another environment.
        if (found != env->tags.end())
            EnvUnlinkTag(env, &found->second);
        // The address of this map entry is kept by the environment, so entries must not move when
        // further tags are added.
        EnvTag& tag = env->tags[number];
        tag = {number, envIndex, uint32_t(flags)};
        if (envIndex == ENV_INDEX_GLOBAL)
            env->globalTag = &tag;
        else
            env->locals[envIndex]->tag = &tag;
    }
    return true;
}

// The squared length of the shortest edge; 0 when two neighbours repeat.
float ShortestEdge(const std::vector<CVector2>& points) {
    // An empty list returns infinity; the callers' lists hold at least three points.
    float shortest = INFINITY;
    for (size_t i = 0; i < points.size(); ++i) {
        const CVector2& a = points[i];
        // The modulo closes the ring: with four points, the last round measures from point 3 back
        // to point 0.
        const CVector2& b = points[(i + 1) % points.size()];
        const float dx = b.x - a.x, dy = b.y - a.y;
        shortest = std::fmin(shortest, dx * dx + dy * dy);
    }
    return shortest;
}

bool StepPolygons(CMapReader* reader, ImportContext* context) {
    // The polygons may be absent: the read goes back before the tag.
    const uint8_t* at = reader->Cursor();
    // A missing tag is no error here. StepEnd then looks for the end tag at the restored position,
    // and the environments keep the centre and radius from StepLocals.
    if (!Tag(reader, 12)) {
        *reader = CMapReader(at, reader->End());
        return true;
    }
    uint16_t count = 0;
    if (!reader->U16(&count))
        return false;
    MapEnvironment* env = context->environment;
    // Marks the environments that received points, so the second loop leaves the circles of the
    // others alone.
    std::vector<bool> touched(env->locals.size(), false);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t n = 0;
        uint16_t index = 0;
        if (!reader->U8(&n) || !reader->U16(&index) || !reader->Has(size_t(n) * 8))
            return false;
        // Fewer than three points enclose nothing, and the index must name a local environment;
        // the global one can't have a polygon.
        if (index >= env->locals.size() || n < 3) {
            LogMsg(LOG_SEVERITY_ERROR, "Environment polygon %u: %u points for environment %u of %u", i,
                   unsigned(n), unsigned(index), unsigned(env->locals.size()));
            return false;
        }
        EnvLocal* local = env->locals[index].get();
        for (uint32_t k = 0; k < n; ++k) {
            CVector2 p{};
            reader->F32(&p.x);
            reader->F32(&p.y);
            // The negated comparison also refuses NaN, which a plain "greater than" test would let
            // through.
            if (!(std::fabs(p.x) <= ENV_MAX_COORD) || !(std::fabs(p.y) <= ENV_MAX_COORD))
                return false;
            // Points are appended, so two polygons for one environment form a single list: three
            // points and then four give seven. The edge and centre checks therefore wait until all
            // polygons are read.
            local->polygon.push_back(p);
        }
        touched[index] = true;
    }
    for (size_t i = 0; i < touched.size(); ++i) {
        if (!touched[i])
            continue;
        EnvLocal* local = env->locals[i].get();
        // Neighbours at the same place give an edge of length 0. The test includes the closing
        // edge, so a list that repeats its first point at the end is refused too.
        if (!(ShortestEdge(local->polygon) > 0)) {
            LogMsg(LOG_SEVERITY_ERROR, "Environment polygon of environment %u repeats a point", unsigned(i));
            return false;
        }
        // The sums are kept in double so that many large coordinates don't lose their low digits
        // before the division.
        double sx = 0, sy = 0;
        for (const CVector2& p : local->polygon) {
            sx += p.x;
            sy += p.y;
        }
        const float cx = float(sx / double(local->polygon.size())), cy = float(sy / double(local->polygon.size()));
        float radiusSq = 0;
        for (const CVector2& p : local->polygon) {
            const float dx = p.x - cx, dy = p.y - cy;
            radiusSq = std::fmax(radiusSq, dx * dx + dy * dy);
        }
        // The centre becomes the mean of the points and the radius reaches the farthest one,
        // replacing the values from StepLocals. For the square (0,0), (4,0), (4,4), (0,4) that is
        // centre (2,2) and squared radius 8. innerExtent is left as read.
        local->record.centreX = cx;
        local->record.centreY = cy;
        local->record.outerRadiusSq = radiusSq;
    }
    return true;
}

bool StepEnd(CMapReader* reader, ImportContext*) { return Tag(reader, MS_CHUNK_TAG_END); }

// The order carries dependencies: the header decides the sky size, the records need all eight
// tables, locals start from the finished global record, and tags and polygons index the locals.
constexpr Step s_steps[] = {StepHeader, StepClouds, StepPosts, StepFogs,     StepLights, StepLists, StepSkies,
                            StepWaters, StepWinds,  StepGlobal, StepLocals, StepTags,   StepPolygons, StepEnd};

}  // namespace

// Returns null on failure, with the partial environment already freed. The names buffer must stay
// valid during the call; the records keep interned copies.
MapEnvironment* EnvLoad(uint32_t payloadBytes, const uint8_t* payload, const char16_t* names, const CRect& mapRect,
                        ITerrain::Terrain* terrain, MapWater* water) {
    ImportContext context;
    context.environment = EnvAllocate(mapRect, water);
    // The names lie one after another, each ended by a zero, and an empty one ends the list. A
    // name's index is its position, so "a", "b" and the empty end give indices 0 and 1. A null
    // buffer gives no names.
    for (const char16_t* name = names; name && *name;) {
        context.names.push_back(name);
        while (*name)
            ++name;
        ++name;
    }
    CMapReader reader(payload, payload ? payload + payloadBytes : nullptr);
    for (Step step : s_steps) {
        if (!step(&reader, &context)) {
            EnvFree(context.environment);
            return nullptr;
        }
    }
    EnvSetUp(context.environment, terrain);
    return context.environment;
}
