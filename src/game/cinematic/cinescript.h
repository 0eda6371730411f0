// A cinematic script as the game server compiles it: statements that define
// position tokens, and events in groups that the server plays one at a time
// (camera keyframes, sounds, texts, character acting, screen effects).
//
// The format is little-endian bytes: byte 0 says whether statements carry a
// tag, then statements to the end. A statement's kind byte chooses its
// definition in the statement table, which lists its fields in order.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Kinds below this have a place in the statement table.
constexpr uint32_t CINE_STATEMENT_KINDS = 95;
// Target fields and value types of a statement definition.
constexpr uint8_t CINE_TARGET_KIND = 0;
constexpr uint8_t CINE_TARGET_GROUP = 1;
constexpr uint8_t CINE_TARGET_TIME = 2;
constexpr uint8_t CINE_TARGET_TAG = 23;
constexpr uint8_t CINE_TARGET_END = 24;
constexpr uint8_t CINE_VALUE_BYTE = 0;
constexpr uint8_t CINE_VALUE_SHORT = 1;
constexpr uint8_t CINE_VALUE_LONG = 2;
constexpr uint8_t CINE_VALUE_STRING = 3;
constexpr uint8_t CINE_VALUE_LONG2 = 4;

// Statements that define position tokens instead of events.
constexpr uint32_t CINE_KIND_POSITION_XYZ = 8;
constexpr uint32_t CINE_KIND_POSITION_XY = 9;

// A script is refused past this many bytes (its chunks come from the
// server), and its string table past twice that (names of bound
// characters join it).
constexpr uint32_t CINE_SCRIPT_MAX_BYTES = 1u << 20;
constexpr uint32_t CINE_STRINGS_MAX = 2 * CINE_SCRIPT_MAX_BYTES;

struct CineField {
    uint8_t target;
    uint8_t type;
};
// The definition of a kind, ended by CINE_TARGET_END; null for a kind
// without one.
const CineField* CinematicStatementGetDef(uint32_t kind);

// One event; a to d hold an integer or a float's bits by the field that
// filled them.
struct CineEvent {
    uint32_t kind;
    uint32_t tag;
    uint32_t group;
    float time;   // seconds from the start of its group
    uint32_t a, b, c, d;
};
float CineFloat(uint32_t bits);
uint32_t CineBits(float value);

struct CineGroup {
    uint32_t first;
    uint32_t count;   // events from first to the group's last one
};

struct CinePosition {
    float x, y, z;
};

struct CineCharToken {
    uint32_t agent;
    uint32_t name;   // string index
};

struct CineScriptData {
    std::vector<CineGroup> groups;
    std::vector<CineEvent> events;
    std::u16string strings;   // zero-terminated texts; a string is its first unit's index
    std::unordered_map<uint32_t, CinePosition> positions;
    std::unordered_map<uint32_t, CineCharToken> characters;
};

// Reads a script into data (which starts empty). False for a script that
// is empty or breaks off (an unknown kind, a statement past the end): the
// statements read before stay. groundHeight gives kind 9 its z.
bool CinematicScriptParse(const uint8_t* bytes, uint32_t size, float (*groundHeight)(float x, float y),
                          CineScriptData* data);
// Appends a zero-terminated text to the string table; its index, or false
// when the table is full.
bool CinematicScriptAddString(CineScriptData* data, const char16_t* text, uint32_t* index);
// The text at a string index; an empty text for an index past the table.
const char16_t* CinematicScriptString(const CineScriptData& data, uint32_t index);
