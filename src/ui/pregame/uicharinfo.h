// The character info panel of character select: the selected character's
// name, chapter, level, location, kind (PvP or PvE) and professions, read
// from the summary the client interface keeps for it; a summary that does
// not decode, or only after conversion, shows the name and one line saying
// so. The select screen asks it what it showed (messages below).
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The lines, by child code.
enum : int32_t {
    UI_CHAR_INFO_CHILD_CHAPTER = 0,
    UI_CHAR_INFO_CHILD_LEVEL = 1,
    UI_CHAR_INFO_CHILD_LOCATION = 2,
    UI_CHAR_INFO_CHILD_NAME = 3,
    UI_CHAR_INFO_CHILD_PROFESSIONS = 4,
    UI_CHAR_INFO_CHILD_INVALID = 5,
    UI_CHAR_INFO_CHILD_KIND = 6,
};

enum : uint32_t {
    UI_CHAR_INFO_MSG_GET_CHAPTER = 70,     // out: uint32_t (-1 for an invalid summary)
    UI_CHAR_INFO_MSG_GET_PVP = 71,         // out: uint32_t, bit 0
    UI_CHAR_INFO_MSG_GET_PRIMARY = 72,     // out: uint32_t (11: none)
    UI_CHAR_INFO_MSG_GET_SECONDARY = 73,   // out: uint32_t
    UI_CHAR_INFO_MSG_GET_VALID = 74,       // out: uint32_t, bit 1
    UI_CHAR_INFO_MSG_SHOW = 75,            // msg: the name
};

constexpr uint32_t UI_CHAR_INFO_FLAG_PVP = 0x1;
constexpr uint32_t UI_CHAR_INFO_FLAG_VALID = 0x2;
constexpr uint32_t UI_CHAR_INFO_FLAG_WEAPONS = 0x4;
constexpr uint32_t UI_CHAR_INFO_PROFESSION_NONE = 11;
constexpr float UI_CHAR_INFO_INSET = 15.0f;
constexpr float UI_CHAR_INFO_MIN_WIDTH = 256.0f;
constexpr float UI_CHAR_INFO_MIN_HEIGHT = 140.0f;

// The create parameter is the character's name (const char16_t*).
int32_t UiCharInfoProc(const FrameMsgHdr* hdr, void* msg, void* out);
