// The conventions every game data table keeps.
//
// A table is a constant array compiled into the program, indexed from 0 by
// the id its rows describe; an id equal to the row count means "none". Texts
// are string ids of the text system, art and sound archive file ids or
// archive paths.
//
// Ids reach the accessors from servers and downloaded content as well as
// from the program itself, so an accessor never asserts on its index: an id
// out of range is logged (naming the bound, as in "index < arrsize(s_font)")
// and answered with the accessor's empty answer, which its comment gives:
// null for a row, TEXT_STRING_NONE for a string id, an empty text for a
// text, 0 or false for a number or a flag.
#pragma once

#include "engine/text/text.h"

#include <cstdint>

// The counts that other tables use as their "none".
constexpr uint32_t CONST_SKILLS = 3422;     // skill ids; CONST_SKILLS is no skill
constexpr uint32_t MISSIONS = 877;          // map ids; MISSIONS is no map
constexpr uint32_t CONST_EFFECTS = 2077;    // visual effect ids; CONST_EFFECTS is no effect
constexpr uint32_t CONST_ATTRIBS = 51;      // attribute ids; CONST_ATTRIBS is no attribute
constexpr uint32_t CHAR_PROFESSIONS = 11;   // professions 1 to 10; 0 is none
constexpr uint32_t CHAR_PROFESSION_NONE = 0;
