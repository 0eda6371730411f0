/*
 * Finds the run of hair or skin colours open to a race, profession and sex, and the flag word of
 * one list entry. Both colour getters go through one template, which takes a run from a
 * [race][profession] table and points into the list of the given sex. The rows are compiled in
 * from .inc files, so the pointers handed out lead into constant tables that the caller must not
 * free.
 */
#include "game/const/colorlist.h"

#include "game/const/character.h"
#include "game/const/tablecheck.h"

#include <iterator>

namespace {

struct ColorInfo {
    uint32_t first;   // into the list of each sex
    uint32_t count;
};

// [race][profession]
const ColorInfo s_hairInfo[CONST_COLOR_RACES][CHAR_PROFESSIONS] = {
#include "hairinfo.inc"
};
const ColorInfo s_skinInfo[CONST_COLOR_RACES][CHAR_PROFESSIONS] = {
#include "skininfo.inc"
};

// [sex][entry]: the two lists lie one after the other.
const ConstColorBytes s_hairColors[CHAR_APPEARANCE_SEXES][CONST_COLOR_HAIR_COLORS] = {
#include "haircolor.inc"
};
static_assert(std::size(s_hairColors) == CHAR_APPEARANCE_SEXES);
const ConstColorBytes s_skinColors[CHAR_APPEARANCE_SEXES][CONST_COLOR_SKIN_COLORS] = {
#include "skincolor.inc"
};
static_assert(std::size(s_skinColors) == CHAR_APPEARANCE_SEXES);

const uint32_t s_hairFlags[] = {
#include "hairflags.inc"
};
// The flag array takes its length from the included rows, so this stops the build unless there is
// exactly one flag word per hair entry. The two sexes share these words.
static_assert(std::size(s_hairFlags) == CONST_COLOR_HAIR_COLORS);
const uint32_t s_skinFlags[] = {
#include "skinflags.inc"
};
static_assert(std::size(s_skinFlags) == CONST_COLOR_SKIN_COLORS);

template <size_t N>
const ConstColorBytes* Colors(const ColorInfo (&info)[CONST_COLOR_RACES][CHAR_PROFESSIONS],
                              const ConstColorBytes (&lists)[CHAR_APPEARANCE_SEXES][N], uint32_t race, uint32_t sex,
                              uint32_t profession, uint32_t* count) {
    *count = 0;
    if (!CONST_CHECK_INDEX(race, CONST_COLOR_RACES, "race < arrsize(s_colorInfo)") ||
        !CONST_CHECK_INDEX(profession, CHAR_PROFESSIONS, "profession < arrsize(s_colorInfo[0])") ||
        !CONST_CHECK_INDEX(sex, CHAR_APPEARANCE_SEXES, "sex <= 1"))
        return nullptr;
    // The limit N + 1 lets a run end exactly at the end of its list: for the 243 hair colours,
    // first 200 with count 43 gives 243 < 244 and passes, while count 44 is refused.
    const ColorInfo& run = info[race][profession];
    // A run past its list would be a fault of the content, not of the
    // caller: it is refused the same way.
    if (!CONST_CHECK_INDEX(run.first + run.count, N + 1, "first + count <= colours of the list") ||
        !CONST_CHECK_INDEX(run.first, N + 1, "first <= colours of the list"))
        return nullptr;
    *count = run.count;
    // The run is the same for both sexes; only the list differs. An empty run still gives a
    // non-null pointer, perhaps one past the list, so callers must go by the count before reading.
    return &lists[sex][run.first];
}

}  // namespace

const ConstColorBytes* ConstColorHairGetColors(uint32_t race, uint32_t sex, uint32_t profession, uint32_t* count) {
    return Colors(s_hairInfo, s_hairColors, race, sex, profession, count);
}

const ConstColorBytes* ConstColorSkinGetColors(uint32_t race, uint32_t sex, uint32_t profession, uint32_t* count) {
    return Colors(s_skinInfo, s_skinColors, race, sex, profession, count);
}

uint32_t ConstColorHairGetFlags(uint32_t index) {
    const uint32_t* flags = CONST_TABLE_ROW(s_hairFlags, index, "index < arrsize(s_flags)");
    // A result of 0 can be a stored word as well as a refused index; only the log tells them
    // apart.
    return flags ? *flags : 0;
}

uint32_t ConstColorSkinGetFlags(uint32_t index) {
    const uint32_t* flags = CONST_TABLE_ROW(s_skinFlags, index, "index < arrsize(s_flags)");
    return flags ? *flags : 0;
}
