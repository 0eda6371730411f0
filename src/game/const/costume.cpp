/*
 * Looks up costume body and hat sets by number, and finds a set again from its model key. Set
 * numbers start at 1 while the rows start at 0, so the getters go through two helpers that check
 * the number and shift it. The searches walk the rows directly and return a set number, which
 * leaves 0 free to mean none.
 */
#include "game/const/costume.h"

#include "game/const/tablecheck.h"

#include <iterator>

namespace {

struct CostumeBody {
    uint32_t value;
    // The profession comes first here, although ConstCostumeGetBodyModel takes the slot before the
    // profession.
    uint32_t model[CHAR_PROFESSIONS][COSTUME_BODY_SLOTS];
};

struct CostumeHat {
    uint32_t value;
    uint32_t model[CHAR_PROFESSIONS];
};

// Set n is row n - 1.
const CostumeBody s_costumeBody[] = {
#include "costumebody.inc"
};
// The range check in Body relies on this count, so a row added to or missing from the included
// data stops the build.
static_assert(std::size(s_costumeBody) == COSTUME_BODY_COUNT);

const CostumeHat s_costumeHat[] = {
#include "costumehat.inc"
};
static_assert(std::size(s_costumeHat) == COSTUME_HAT_COUNT);

// One comparison covers both ends: set 0 wraps to 0xFFFFFFFF and fails, and set 24 gives 23, which
// is not below 23.
const CostumeBody* Body(uint32_t set) {
    return CONST_CHECK_INDEX(set - 1, COSTUME_BODY_COUNT, "set - 1 < COSTUME_BODY_COUNT") ? &s_costumeBody[set - 1]
                                                                                         : nullptr;
}

const CostumeHat* Hat(uint32_t set) {
    return CONST_CHECK_INDEX(set - 1, COSTUME_HAT_COUNT, "set - 1 < COSTUME_HAT_COUNT") ? &s_costumeHat[set - 1]
                                                                                       : nullptr;
}

bool CheckProfession(uint32_t profession) {
    return CONST_CHECK_INDEX(profession, CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
}

}  // namespace

uint32_t ConstCostumeGetBody(uint32_t set) {
    const CostumeBody* body = Body(set);
    return body ? body->value : 0;
}

uint32_t ConstCostumeGetBodyModel(uint32_t set, uint32_t slot, uint32_t profession) {
    const CostumeBody* body = Body(set);
    // The checks stop at the first failure, so a call with several bad arguments logs only one of
    // them.
    if (!body || !CONST_CHECK_INDEX(slot, COSTUME_BODY_SLOTS, "slot < 4") || !CheckProfession(profession))
        return 0;
    return body->model[profession][slot];
}

uint32_t ConstCostumeGetHat(uint32_t set) {
    const CostumeHat* hat = Hat(set);
    return hat ? hat->value : 0;
}

uint32_t ConstCostumeGetHatModel(uint32_t set, uint32_t profession) {
    const CostumeHat* hat = Hat(set);
    if (!hat || !CheckProfession(profession))
        return 0;
    return hat->model[profession];
}

uint32_t ConstCostumeFindBody(uint32_t profession, uint32_t key) {
    if (!CheckProfession(profession))
        return 0;
    // Rows are tried in rising order, so of several sets that share a key the lowest number wins.
    // Only slot 0 is compared; a key found in another slot does not match.
    for (uint32_t set = 1; set <= COSTUME_BODY_COUNT; ++set)
        if (s_costumeBody[set - 1].model[profession][0] == key)
            return set;
    return 0;
}

uint32_t ConstCostumeFindHat(uint32_t profession, uint32_t key) {
    if (!CheckProfession(profession))
        return 0;
    for (uint32_t set = 1; set <= COSTUME_HAT_COUNT; ++set)
        if (s_costumeHat[set - 1].model[profession] == key)
            return set;
    return 0;
}
