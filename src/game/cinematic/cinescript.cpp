// The statement table and the script parser.
#include "game/cinematic/cinescript.h"

#include <bit>
#include <cmath>
#include <iterator>

namespace {

// Turns the bytes of a compiled script into events, position tokens, strings and group ranges.
// CinematicScriptParse walks the statements; ReadStatement follows each kind's field list from the
// table, reads the values in that order and stores them in the event by target number. Strings go
// to the shared string table and leave their index in the event, while converted numbers are kept
// as float bits. Group ranges are computed last, once the events are in place.
constexpr float PI = 3.14159265358979f;

// Every event statement begins with its kind, tag, group and time.
#define CINE_HEADER {0, 0}, {23, 0}, {1, 0}, {2, 2}
// Every list must close with this entry, since ReadStatement has no other stop.
#define CINE_END {24, 0}

constexpr CineField s_long1[] = {CINE_HEADER, {16, 2}, CINE_END};
// Position statements have no header: after the kind come the token and its coordinates. Their
// tag, group and time therefore stay zero.
constexpr CineField s_posXyz[] = {{0, 0}, {19, 0}, {20, 2}, {21, 2}, {22, 2}, CINE_END};
constexpr CineField s_posXy[] = {{0, 0}, {19, 0}, {20, 2}, {21, 2}, CINE_END};
constexpr CineField s_short1[] = {CINE_HEADER, {16, 1}, CINE_END};
constexpr CineField s_k12[] = {CINE_HEADER, {16, 1}, {17, 0}, CINE_END};
constexpr CineField s_k13[] = {CINE_HEADER, {16, 0}, {17, 0}, {18, 1}, CINE_END};
constexpr CineField s_k14[] = {CINE_HEADER, {16, 4}, {17, 0}, CINE_END};
constexpr CineField s_k15[] = {CINE_HEADER, {16, 2}, {17, 4}, {18, 0}, CINE_END};
constexpr CineField s_k20[] = {CINE_HEADER, {16, 1}, {17, 1}, {18, 1}, CINE_END};
constexpr CineField s_k21[] = {CINE_HEADER, {16, 0}, {17, 2}, CINE_END};
constexpr CineField s_k22[] = {CINE_HEADER, {16, 0}, {17, 0}, {18, 2}, CINE_END};
// Distance, yaw, pitch and mode fill a to d in turn; distance and yaw take two bytes each, the
// others one.
constexpr CineField s_k23[] = {CINE_HEADER, {7, 1}, {8, 1}, {9, 0}, {10, 0}, CINE_END};
constexpr CineField s_k24[] = {CINE_HEADER, {10, 0}, CINE_END};
constexpr CineField s_k25[] = {CINE_HEADER, {11, 0}, {12, 0}, CINE_END};
constexpr CineField s_k26[] = {CINE_HEADER, {12, 0}, CINE_END};
constexpr CineField s_k28[] = {CINE_HEADER, CINE_END};
constexpr CineField s_k29[] = {CINE_HEADER, {14, 0}, {13, 0}, CINE_END};
constexpr CineField s_k31[] = {CINE_HEADER, {14, 0}, {13, 0}, {15, 0}, CINE_END};
constexpr CineField s_k32[] = {CINE_HEADER, {13, 0}, CINE_END};
constexpr CineField s_k33[] = {CINE_HEADER, {14, 0}, CINE_END};
constexpr CineField s_k34[] = {CINE_HEADER, {16, 3}, {17, 0}, CINE_END};
constexpr CineField s_k37[] = {CINE_HEADER, {16, 2}, {17, 0}, {18, 1}, CINE_END};
constexpr CineField s_k40[] = {CINE_HEADER, {16, 2}, {17, 3}, CINE_END};
constexpr CineField s_k41[] = {CINE_HEADER, {16, 2}, {17, 3}, {18, 3}, CINE_END};
constexpr CineField s_k44[] = {CINE_HEADER, {16, 2}, {17, 0}, CINE_END};
constexpr CineField s_k50[] = {CINE_HEADER, {16, 2}, {17, 2}, CINE_END};
constexpr CineField s_k52[] = {CINE_HEADER, {16, 2}, {17, 2}, {18, 2}, CINE_END};
constexpr CineField s_k57[] = {CINE_HEADER, {16, 2}, {17, 2}, {18, 0}, CINE_END};
constexpr CineField s_k76[] = {CINE_HEADER, {16, 3}, {17, 3}, {18, 1}, CINE_END};
constexpr CineField s_k83[] = {CINE_HEADER, {16, 0}, CINE_END};
constexpr CineField s_k84[] = {CINE_HEADER, {16, 0}, {17, 0}, CINE_END};
constexpr CineField s_k86[] = {CINE_HEADER, {16, 0}, {17, 0}, {18, 0}, CINE_END};

// CINE_STATEMENTS: the definitions by kind.
const CineField* const CINE_STATEMENTS[CINE_STATEMENT_KINDS] = {
    /* 0 */ nullptr, s_long1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, s_posXyz, s_posXy,
    /* 10 */ s_short1, s_short1, s_k12, s_k13, s_k14, s_k15, s_k14, s_k15, s_k14, s_k15,
    /* 20 */ s_k20, s_k21, s_k22, s_k23, s_k24, s_k25, s_k26, s_long1, s_k28, s_k29,
    /* 30 */ s_k29, s_k31, s_k32, s_k33, s_k34, nullptr, nullptr, s_k37, nullptr, nullptr,
    /* 40 */ s_k40, s_k41, nullptr, nullptr, s_k44, nullptr, nullptr, nullptr, nullptr, nullptr,
    /* 50 */ s_k50, s_k50, s_k52, s_k52, s_long1, s_k50, s_k50, s_k57, s_k50, nullptr,
    /* 60 */ nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    /* 70 */ nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, s_k76, nullptr, nullptr, nullptr,
    /* 80 */ nullptr, nullptr, s_short1, s_k83, s_k84, s_short1, s_k86, nullptr, nullptr, s_k83,
    /* 90 */ s_k83, nullptr, nullptr, nullptr, nullptr,
};
static_assert(std::size(CINE_STATEMENTS) == CINE_STATEMENT_KINDS);

// Degrees to radians in -pi to pi.
float Angle(int32_t degrees) {
    float radians = float(degrees) * PI / 180.0f;
    // fmod keeps the sign and leaves a value within one full turn of zero, so a single correction
    // below is enough: 350 degrees becomes -10, and -190 becomes 170.
    radians = std::fmod(radians, 2 * PI);
    if (radians > PI)
        radians -= 2 * PI;
    else if (radians < -PI)
        radians += 2 * PI;
    return radians;
}

// A cursor over the script's bytes; at must never pass size, because the bounds check subtracts
// the two as unsigned numbers.
struct Reader {
    const uint8_t* bytes;
    uint32_t size;
    uint32_t at;

    bool Read(uint32_t count, uint32_t* value) {
        // Comparing what is left, rather than at + count, cannot overflow. On failure neither the
        // cursor nor the value changes.
        if (size - at < count)
            return false;
        uint32_t v = 0;
        // Low byte first: 0x34 followed by 0x12 gives 0x1234, whatever the machine's own byte
        // order.
        for (uint32_t i = 0; i < count; ++i)
            v |= uint32_t(bytes[at + i]) << (8 * i);
        at += count;
        *value = v;
        return true;
    }
};

// Strings have no fixed size and are read before this is asked; both long types take four bytes.
uint32_t ValueBytes(uint8_t type) {
    switch (type) {
    case CINE_VALUE_BYTE: return 1;
    case CINE_VALUE_SHORT: return 2;
    default: return 4;
    }
}

// Four-byte values are signed and shorter ones unsigned: 0xFFFFFFFF becomes -1, but a short of
// 0xFFFF becomes 65535.
float AsFloat(uint32_t value, uint8_t type) {
    return ValueBytes(type) == 4 ? float(int32_t(value)) : float(value);
}

// Collects 16-bit units up to a zero unit. If the bytes end first, nothing joins the string table;
// a full table fails the statement as well.
bool ReadString(Reader* reader, CineScriptData* data, uint32_t* index) {
    std::u16string text;
    for (;;) {
        uint32_t unit = 0;
        if (!reader->Read(2, &unit))
            return false;
        if (!unit)
            break;
        text.push_back(char16_t(unit));
    }
    return CinematicScriptAddString(data, text.c_str(), index);
}

// The caller must have checked that the kind at the cursor has a definition, for the list is
// followed without a null test. After a failure the cursor may stand inside the statement, so
// reading cannot go on from there.
bool ReadStatement(Reader* reader, bool tags, CineEvent* event, CineScriptData* data) {
    *event = {};
    // Only peeks at the kind byte; the list's first field then reads it into the event.
    for (const CineField* field = CinematicStatementGetDef(reader->bytes[reader->at]);
         field->target != CINE_TARGET_END; ++field) {
        // Without tags the stream has no byte for this field, so it must be skipped unread, or the
        // fields after it would shift by one. The tag stays 0.
        if (field->target == CINE_TARGET_TAG && !tags)
            continue;
        uint32_t value = 0;
        if (field->type == CINE_VALUE_STRING) {
            if (!ReadString(reader, data, &value))
                return false;
        } else if (!reader->Read(ValueBytes(field->type), &value)) {
            return false;
        }
        // The target decides both the slot and the conversion, and the consumer must read the slot
        // the same way: CineFloat for distances, angles and coordinates, the plain integer for the
        // rest.
        switch (field->target) {
        case 0: event->kind = value; break;
        case 1: event->group = value; break;
        // The script counts milliseconds: 1500 becomes 1.5 seconds.
        case 2: event->time = float(value) / 1000.0f; break;
        case 23: event->tag = value; break;
        case 7: event->a = CineBits(AsFloat(value, field->type)); break;
        // The cast restores the sign that the reader dropped: byte 0xE2 is 226 as read but means
        // -30 degrees.
        case 11: event->a = CineBits(Angle(int8_t(value))); break;
        case 14: case 16: case 19: event->a = value; break;
        // A yaw needs two bytes, as 180 does not fit a signed byte; 0xFFA6 becomes -90 degrees.
        case 8: event->b = CineBits(Angle(int16_t(value))); break;
        case 20: event->b = CineBits(AsFloat(value, field->type)); break;
        case 12: case 13: case 17: event->b = value; break;
        case 9: event->c = CineBits(Angle(int8_t(value))); break;
        case 21: event->c = CineBits(AsFloat(value, field->type)); break;
        case 15: case 18: event->c = value; break;
        case 10: event->d = value; break;
        case 22: event->d = CineBits(AsFloat(value, field->type)); break;
        // A target without a slot fails the statement, so a new target number in the table needs
        // its case here.
        default: return false;
        }
    }
    return true;
}

}  // namespace

// Carries the bits across unchanged, not the number: 1.0 is 0x3F800000.
float CineFloat(uint32_t bits) { return std::bit_cast<float>(bits); }
uint32_t CineBits(float value) { return std::bit_cast<uint32_t>(value); }

// Null covers both a kind past the table and a gap within it.
const CineField* CinematicStatementGetDef(uint32_t kind) {
    return kind < CINE_STATEMENT_KINDS ? CINE_STATEMENTS[kind] : nullptr;
}

bool CinematicScriptAddString(CineScriptData* data, const char16_t* text, uint32_t* index) {
    const size_t length = std::char_traits<char16_t>::length(text);
    // The extra unit is the terminator. The check comes before the append, so a refused text
    // leaves the table and the index as they were.
    if (data->strings.size() + length + 1 > CINE_STRINGS_MAX)
        return false;
    *index = uint32_t(data->strings.size());
    data->strings.append(text, length);
    data->strings.push_back(u'\0');
    return true;
}

// The pointer leads into the table itself, so adding a string may invalidate it.
const char16_t* CinematicScriptString(const CineScriptData& data, uint32_t index) {
    return index < data.strings.size() ? data.strings.c_str() + index : u"";
}

bool CinematicScriptParse(const uint8_t* bytes, uint32_t size, float (*groundHeight)(float x, float y),
                          CineScriptData* data) {
    bool ok = size > 0 && size <= CINE_SCRIPT_MAX_BYTES;
    if (ok) {
        // Any value but zero means that the event statements carry tags.
        const bool tags = bytes[0] != 0;
        // Starts after the flag byte, so a script of that one byte parses as valid and empty.
        Reader reader{bytes, size, 1};
        while (reader.at < size) {
            if (!CinematicStatementGetDef(bytes[reader.at])) {
                ok = false;
                break;
            }
            CineEvent event;
            if (!ReadStatement(&reader, tags, &event, data)) {
                ok = false;
                break;
            }
            if (event.kind == CINE_KIND_POSITION_XYZ) {
                // A token defined again replaces its earlier position.
                data->positions[event.a] = {CineFloat(event.b), CineFloat(event.c), CineFloat(event.d)};
            } else if (event.kind == CINE_KIND_POSITION_XY) {
                const float x = CineFloat(event.b), y = CineFloat(event.c);
                // The ground height is asked while parsing, so the map has to be able to answer by
                // then; without the function z is 0.
                data->positions[event.a] = {x, y, groundHeight ? groundHeight(x, y) : 0.0f};
            } else {
                data->events.push_back(event);
                // The list grows to the highest group number met. Numbers without events keep a
                // count of 0, and as the group is one byte, there are at most 256.
                if (data->groups.size() <= event.group)
                    data->groups.resize(size_t(event.group) + 1, CineGroup{0, 0});
            }
        }
    }
    // Each group from its first event to its last; the player skips the
    // events of other groups between them.
    std::vector<bool> seen(data->groups.size(), false);
    // Runs after a failed parse too, so the events already read have valid ranges. For events of
    // groups 1, 2, 1, group 1 gets first 0 and count 3, and group 2 first 1 and count 1.
    for (uint32_t i = 0; i < data->events.size(); ++i) {
        CineGroup& group = data->groups[data->events[i].group];
        // A separate mark is needed because 0 is a valid first index and cannot stand for not yet
        // set.
        if (!seen[data->events[i].group]) {
            seen[data->events[i].group] = true;
            group.first = i;
        }
        group.count = i - group.first + 1;
    }
    return ok;
}
