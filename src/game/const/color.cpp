/*
 * Turns the stored forms of a colour into the five floats of a ConstColorRecord and serves lookups
 * in constant tables of item, guild, team and tabard data. ITEM_FLAG_DYED picks one of two paths
 * for an item colour: the bit fields of a packed number go through UnpackItemColor, while dye
 * nibbles become byte colours from the table, are blended by MixBytes where needed and end in
 * ConstColorUnpackBytes. Guild records are worked out from a row and a brightness; team records
 * are stored complete. The tables never change, so the functions need no setup and no order of
 * calls.
 */
#include "game/const/color.h"

#include "base/rtl/math/colour.h"
#include "base/rtl/math/math.h"
#include "core/error/error.h"
#include "game/const/color_internal.h"
#include "game/const/tablecheck.h"

#include <iterator>

namespace {

constexpr uint32_t GUILD_EMBLEMS = 174;
constexpr uint32_t GUILD_EMBLEMS_VALID = 172;
constexpr uint32_t GUILD_TABARD_SHAPES = 9;
constexpr uint32_t GUILD_TABARD_PATTERNS = 32;

// One row per material, one byte colour per dye colour.
const ConstColorBytes s_itemColor[][ITEM_COLORS] = {
#include "itemcolor.inc"
};
// Makes material < ITEM_MATERIALS a sufficient bound for the row index. Only rows are counted: a
// braced row with too few colours would still compile and end in zero bytes.
static_assert(std::size(s_itemColor) == ITEM_MATERIALS);

const uint32_t s_guildEmblem[] = {
#include "guildemblem.inc"
};
static_assert(std::size(s_guildEmblem) == GUILD_EMBLEMS);

const uint32_t s_tabardShape[][2] = {
#include "tabardshape.inc"
};
static_assert(std::size(s_tabardShape) == GUILD_TABARD_SHAPES);

const uint32_t s_tabardPattern[] = {
#include "tabardpattern.inc"
};
static_assert(std::size(s_tabardPattern) == GUILD_TABARD_PATTERNS);

constexpr float PI = 3.14159265358979f;
constexpr float TWO_PI = 2.0f * PI;

// ---- Packed item colour: five fields mapped linearly onto their ranges ----

struct PackedField {
    uint32_t bits;
    uint32_t shift;
    float min;
    float max;
    // Divides by the largest value the field can hold, so that value lands on max: 2 bits from 0.5
    // to 1.25 give steps of 0.75 / 3 = 0.25.
    constexpr float Factor() const { return (max - min) / float((1u << bits) - 1); }
};
// Entry i fills c[i] of the record. The fields must not overlap: 2 + 2 + 5 + 5 + 2 bits cover bits
// 15 down to 0 without a gap.
constexpr PackedField s_packedField[5] = {
    {2, 14, -0.25f, 0.0f},
    {2, 12, 0.5f, 1.25f},
    {5, 7, 0.0f, TWO_PI},
    {5, 2, 0.0f, 2.214f},
    {2, 0, 1.0f, 1.3f},
};
constexpr float s_packedFactor[5] = {
    s_packedField[0].Factor(), s_packedField[1].Factor(), s_packedField[2].Factor(),
    s_packedField[3].Factor(), s_packedField[4].Factor(),
};

// The masks drop everything above bit 15. 57400 (0xE038) holds the field values 3, 2, 0, 14 and 0,
// which give 0, 1, 0, 14 * 2.214 / 31 = 0.99987 and 1.
void UnpackItemColor(uint32_t packed, ConstColorRecord* record) {
    for (uint32_t i = 0; i < 5; ++i) {
        const PackedField& field = s_packedField[i];
        uint32_t value = (packed >> field.shift) & ((1u << field.bits) - 1);
        record->c[i] = float(value) * s_packedFactor[i] + field.min;
    }
}

// ---- Guild colours ----

struct GuildColor {
    float lo;
    float hi;
    float c[4];   // c1 to c4
};
// The row number is the guild colour number, so moving a row changes what packed guild bytes mean.
constexpr GuildColor s_guildColor[] = {
    {-0.4f, 0.4f, {1.0f, 0.0f, 1.0f, 1.0f}},
    {-0.1f, 0.3f, {1.0f, 0.6f, 1.0f, 1.0f}},
    {-0.15f, 0.3f, {1.0f, 0.73f, 0.8f, 0.7f}},
    {-0.1f, 0.7f, {1.0f, 0.96f, 1.0f, 0.5f}},
    {-1.0f, 0.1f, {1.0f, 1.41f, 1.0f, 0.2f}},
    {-0.1f, 0.3f, {1.0f, 1.8f, 0.6f, 1.0f}},
    {0.1f, 0.5f, {1.0f, 0.9f, 1.0f, 1.0f}},
    {-0.1f, 0.35f, {1.0f, 2.78f, 0.8f, 0.8f}},
    {-0.3f, 0.3f, {1.0f, 4.16f, 1.0f, 1.0f}},
    {-0.5f, 0.0f, {1.0f, 3.84f, 0.9f, 0.8f}},
    {-0.1f, 0.6f, {1.0f, 3.42f, 1.0f, 1.0f}},
    {-0.3f, 0.3f, {1.0f, 5.32f, 0.8f, 0.4f}},
    {-0.1f, 0.5f, {1.0f, 4.83f, 0.8f, 0.69f}},
    {-0.4f, 0.7f, {1.0f, 5.55f, 1.0f, 0.15f}},
    {-0.05f, 0.5f, {1.0f, 5.9f, 0.8f, 0.6f}},
    {-0.2f, 0.6f, {1.0f, 0.0f, 0.0f, 1.0f}},
};
static_assert(std::size(s_guildColor) == COLOR_COUNT_GUILD);

// ---- Team colours, ids 1 to 7 in rows 0 to 6 ----

struct TeamColor {
    TextStringId name;
    uint32_t argbA;
    uint32_t argbB;
    ConstColorRecord record;
};
constexpr TeamColor s_teamColor[] = {
    {2174, 0xFF0000FF, 0xFF99CCFF, {{0.0f, 1.0f, 3.89f, 0.59f, 1.0f}}},
    {2175, 0xFFFF0000, 0xFFFF9999, {{0.0f, 1.0f, 0.0f, 1.01f, 1.0f}}},
    {2176, 0xFFFFFF00, 0xFFFFFF99, {{0.0f, 1.0f, 1.05f, 1.18f, 1.08f}}},
    {2177, 0xFF00FFFF, 0xFF99FFFF, {{0.0f, 1.0f, 3.0f, 0.73f, 1.0f}}},
    {2178, 0xFFFF00FF, 0xFFFF99FF, {{0.0f, 1.0f, 4.68f, 0.66f, 1.09f}}},
    {2179, 0xFF00FF00, 0xFF99FF99, {{0.0f, 1.0f, 1.89f, 0.73f, 1.0f}}},
    {2180, 0xFF606060, 0xFFCCCCCC, {{0.0f, 1.0f, 0.0f, 0.0f, 1.0f}}},
};
static_assert(std::size(s_teamColor) == COLOR_TEAM_LAST - COLOR_TEAM_FIRST + 1);

// No team: not a colour a server should send, so it is logged.
constexpr TeamColor s_noTeam = {TEXT_STRING_NONE, 0, 0, CONST_COLOR_IDENTITY};

// The clamp comes before the subtraction: 0xFFFFFFFF becomes 7 and reads row 6. The reference is
// to constant static data and stays valid after the call.
const TeamColor& TeamColorGet(uint32_t colorId) {
    if (colorId > COLOR_TEAM_LAST)
        colorId = COLOR_TEAM_LAST;
    // Id 0 wraps round to the top and fails.
    if (!CONST_CHECK_INDEX(colorId - COLOR_TEAM_FIRST, std::size(s_teamColor), "colorId"))
        return s_noTeam;
    return s_teamColor[colorId - COLOR_TEAM_FIRST];
}

// ---- Item colours ----

constexpr TextStringId s_itemColorName[] = {
    2156, 2157, 2158, 2159, 2160, 2161, 2162, 2163, 2164, 2165, 2166, 53231, 53649, 92318,
};
static_assert(std::size(s_itemColorName) == ITEM_COLORS);

// The position is not the colour number: position 0 holds 9, positions 1 to 7 hold 2 to 8.
constexpr uint32_t s_dyeColor[] = {9, 2, 3, 4, 5, 6, 7, 8};
static_assert(std::size(s_dyeColor) == ITEM_DYE_COLORS);

// A byte colour whose record is the identity.
constexpr ConstColorBytes s_neutralBytes = {{128, 64, 0, 64, 128}};

constexpr uint32_t DYE_NIBBLE_SKIP_FIRST = 14;   // 14 and 15 are no dye colours

// The byte colours of the dyes of a combination, lowest nibble first. False
// when it holds no dye colour, or more than fit into one combination.
bool GatherDyes(uint32_t packed, uint32_t material, ConstColorBytes* dyes, uint32_t* count) {
    *count = 0;
    // Ends after the highest nonzero nibble and skips empty ones on the way: 0x5E03 yields dye 3,
    // then dye 5. The material is not checked here, so the caller must have it in range.
    for (uint32_t rest = packed; rest; rest >>= 4) {
        uint32_t dye = rest & 0xF;
        if (dye == ITEM_COLOR_IDENTITY || dye >= DYE_NIBBLE_SKIP_FIRST)
            continue;
        // Tested before the write, as dyes has room for DYE_MIX_MAX entries. 0x11111 gets here
        // with a count of 4 and fails.
        if (!CONST_CHECK_INDEX(*count, IConstColor::DYE_MIX_MAX, "dye combination: colorCount < arrsize(colors)"))
            return false;
        dyes[(*count)++] = s_itemColor[material][dye];
    }
    return *count != 0;
}

}  // namespace

// A byte of 128 in b[0] means no shift, 64 in b[1] and b[3] and 128 in b[4] mean a scale of 1. The
// hue has 256 steps to a turn, so 255 stays just short of one.
void ConstColorUnpackBytes(const ConstColorBytes& bytes, ConstColorRecord* record) {
    ASSERT(record);
    record->c[0] = (float(bytes.b[0]) - 128.0f) / 255.0f;
    record->c[1] = 4.0f * float(bytes.b[1]) / 256.0f;
    record->c[2] = 2.0f * float(bytes.b[2]) * PI / 256.0f;
    record->c[3] = 4.0f * float(bytes.b[3]) / 256.0f;
    record->c[4] = 2.0f * float(bytes.b[4]) / 256.0f;
}

// Uses b[2], b[3] and b[4] only, which is why MixBytes averages b[0] and b[1] itself. The
// lightness byte spans 0.25 to 0.75: with no saturation, 0 gives channels of 63.75, rounded to 64.
void ConstColorBytesToRgb(const ConstColorBytes& bytes, uint8_t rgb[3]) {
    ASSERT(rgb);
    float saturation = float(bytes.b[3]) / 64.0f;
    if (saturation > 1.0f)
        saturation = 1.0f;
    float r, g, b;
    ColorHslToRgb(float(bytes.b[2]) / 255.0f, saturation, float(bytes.b[4]) / 510.0f + 0.25f, &r, &g, &b);
    const float channels[3] = {b, g, r};
    for (uint32_t i = 0; i < 3; ++i) {
        int32_t value = MathRoundToInt(channels[i] * 255.0f);
        rgb[i] = uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
    }
}

// The turn is added once at most: -10 becomes 90, or 0.9 of a turn, while -128 becomes -28 and
// stays a negative angle. A percentage of -50 gives the scale 0.5.
void ConstColorHueScale(int8_t hue, int8_t a, int8_t b, float out[3]) {
    ASSERT(out);
    // A negative shift counts back from a whole turn of 100.
    int32_t shift = hue < 0 ? hue + 100 : hue;
    out[0] = float(shift) * TWO_PI / 100.0f;
    out[1] = float(a) / 100.0f + 1.0f;
    out[2] = float(b) / 100.0f + 1.0f;
}

uint32_t ConstColorGuildPack(uint32_t color, uint32_t brightness) {
    if (!CONST_CHECK_INDEX(color, COLOR_COUNT_GUILD, "colorGuild.colorId < COLOR_COUNT_GUILD") ||
        !CONST_CHECK_INDEX(brightness, COLOR_COUNT_GUILD_BRIGHTNESS,
                        "colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS"))
        return 0;
    // Both parts are below 16 here, so the result fits into a byte: 3 and 15 give 63. The failure
    // value 0 is also the valid pack of 0 and 0.
    return color * COLOR_COUNT_GUILD_BRIGHTNESS + brightness;
}

bool ConstColorGuildUnpack(uint32_t packed, uint32_t* color, uint32_t* brightness) {
    ASSERT(color && brightness);
    *color = 0;
    *brightness = 0;
    if (!CONST_CHECK_INDEX(packed, COLOR_COUNT_GUILD * COLOR_COUNT_GUILD_BRIGHTNESS, "packed < 256"))
        return false;
    *color = packed / COLOR_COUNT_GUILD_BRIGHTNESS;
    *brightness = packed % COLOR_COUNT_GUILD_BRIGHTNESS;
    return true;
}

void ConstColorGuildRecord(uint32_t color, uint32_t brightness, ConstColorRecord* record) {
    ASSERT_MSG(record, "result");
    if (!CONST_CHECK_INDEX(color, COLOR_COUNT_GUILD, "colorGuild.colorId < COLOR_COUNT_GUILD") ||
        !CONST_CHECK_INDEX(brightness, COLOR_COUNT_GUILD_BRIGHTNESS,
                        "colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS")) {
        *record = CONST_COLOR_IDENTITY;
        return;
    }
    const GuildColor& row = s_guildColor[color];
    // Brightness 15 must reach hi, hence 15 and not 16: colour 3 gives -0.1 + 1 * 0.8 = 0.7.
    record->c[0] = row.lo + (float(brightness) / 15.0f) * (row.hi - row.lo);
    for (uint32_t i = 0; i < 4; ++i)
        record->c[i + 1] = row.c[i];
}

uint32_t ConstColorGetTeamColorA(uint32_t colorId) { return TeamColorGet(colorId).argbA; }
uint32_t ConstColorGetTeamColorB(uint32_t colorId) { return TeamColorGet(colorId).argbB; }
TextStringId ConstColorGetTeamColorName(uint32_t colorId) { return TeamColorGet(colorId).name; }
const ConstColorRecord& ConstColorGetTeamColor(uint32_t colorId) { return TeamColorGet(colorId).record; }

const ConstColorBytes& ConstItemGetColor(uint32_t color, uint32_t material) {
    if (!CONST_CHECK_INDEX(color, ITEM_COLORS, "color < ITEM_COLORS") ||
        !CONST_CHECK_INDEX(material, ITEM_MATERIALS, "material < ITEM_MATERIALS"))
        return s_neutralBytes;
    return s_itemColor[material][color];
}

TextStringId ConstItemGetColorName(uint32_t color) {
    if (!CONST_CHECK_INDEX(color, ITEM_COLORS, "color < ITEM_COLORS"))
        return TEXT_STRING_NONE;
    return s_itemColorName[color];
}

// The flag decides how the number is read: 0 is no dye in a dye combination, but as a packed
// colour it is a real tint with c[0] at -0.25.
bool ConstItemColorIsIdentity(uint32_t packed, uint32_t flags) {
    if (flags & ITEM_FLAG_DYED)
        return packed == ITEM_COLOR_IDENTITY;
    return packed == ITEM_COLOR_PACKED_IDENTITY;
}

void ConstItemColorUnpack(uint32_t packed, uint32_t flags, uint32_t material, ConstColorRecord* record) {
    ASSERT(record);
    if (!(flags & ITEM_FLAG_DYED)) {
        UnpackItemColor(packed, record);
        return;
    }
    // Dye combinations come from server item records: no dye, or only
    // nibbles that name no dye colour, leave the item untinted.
    *record = CONST_COLOR_IDENTITY;
    if (packed == ITEM_COLOR_IDENTITY)
        return;
    // Has to stand before both table reads, the one below and the one in GatherDyes.
    if (material >= ITEM_MATERIALS)
        material = 1;
    // A lone dye bypasses MixBytes and keeps its table colour, without the 10 that mixing adds to
    // b[1]. 14 and 15 fail the check and leave the identity set above.
    if (packed < 16) {
        if (CONST_CHECK_INDEX(packed, ITEM_COLORS, "color < ITEM_COLORS"))
            ConstColorUnpackBytes(s_itemColor[material][packed], record);
        return;
    }
    ConstColorBytes dyes[IConstColor::DYE_MIX_MAX];
    uint32_t count;
    if (!GatherDyes(packed, material, dyes, &count))
        return;
    ConstColorBytes mixed;
    IConstColor::MixBytes(dyes, count, &mixed);
    ConstColorUnpackBytes(mixed, record);
}

// Averages b[0] and b[1] as numbers, but blends the rest as RGB, because hue is an angle: hue
// bytes 0 and 250 both lie near red, yet their average, 125, lies near cyan. count divides the
// sums, so it must not be 0.
void IConstColor::MixBytes(const ConstColorBytes* dyes, uint32_t count, ConstColorBytes* mixed) {
    ASSERT(count && count <= DYE_MIX_MAX);
    uint8_t colors[DYE_MIX_MAX][3];
    uint32_t sum0 = 0;
    uint32_t sum1 = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sum0 += dyes[i].b[0];
        sum1 += dyes[i].b[1];
        ConstColorBytesToRgb(dyes[i], colors[i]);
    }
    uint8_t mix[3];
    ColorAverage(count, &colors[0][0], mix);
    float h, s, l;
    // The average keeps the blue-first order of ConstColorBytesToRgb, so red is mix[2].
    ColorRgbToHsl(mix[2] / 255.0f, mix[1] / 255.0f, mix[0] / 255.0f, &h, &s, &l);

    // The mix raises the contrast byte by 10; a byte near its top would wrap
    // round to almost no contrast, so it stops at 255.
    uint32_t b1 = 10 + sum1 / count;
    mixed->b[0] = uint8_t(sum0 / count);
    mixed->b[1] = uint8_t(b1 > 255 ? 255 : b1);
    mixed->b[2] = uint8_t(MathRoundToInt(h * 255.0f));
    // Full saturation is about 64, the scale ConstColorBytesToRgb reads. The added 0.1 lifts a
    // grey from 0 to 6 and full saturation to 70, well inside a byte.
    mixed->b[3] = uint8_t(MathRoundToInt((s + 0.1f) * 255.0f / 4.0f));
    mixed->b[4] = uint8_t(MathRoundToInt(l * 255.0f));
}

const uint32_t* ConstItemGetDyeColor(uint32_t index) {
    return index < ITEM_DYE_COLORS ? &s_dyeColor[index] : nullptr;
}

uint32_t ConstGuildGetEmblemCount() { return GUILD_EMBLEMS; }
uint32_t ConstGuildGetValidEmblemCount() { return GUILD_EMBLEMS_VALID; }
// An index beyond the table gives entry 0 without logging. 172 and 173 are above the valid count
// but still return their own entries.
uint32_t ConstGuildGetEmblemFile(uint32_t index) { return s_guildEmblem[index < GUILD_EMBLEMS ? index : 0]; }
uint32_t ConstGuildGetTabardShapeCount() { return GUILD_TABARD_SHAPES; }
const uint32_t* ConstGuildGetTabardShape(uint32_t index) {
    return s_tabardShape[index < GUILD_TABARD_SHAPES ? index : 0];
}
uint32_t ConstGuildGetTabardPatternCount() { return GUILD_TABARD_PATTERNS; }
uint32_t ConstGuildGetTabardPattern(uint32_t index) {
    return s_tabardPattern[index < GUILD_TABARD_PATTERNS ? index : 0];
}
