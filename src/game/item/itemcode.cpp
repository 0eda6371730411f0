/*
 * Reads item codes by linear scan: both getters share one search for a property's first word and
 * differ only in the bits they take from it, while the measuring call finds a code's length.
 */
#include "game/item/itemcode.h"

namespace {

const uint32_t* FindProperty(const uint32_t* code, uint32_t count, uint32_t propertyId) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t word = code[i];
        if (word == ITEM_CODE_TERMINATOR)
            break;
        // Reserved forms above the terminator are skipped, since their bits 20-29 could match a
        // property id.
        if (ItemCodeIsProperty(word) && ItemCodeProperty(word) == propertyId)
            return &code[i];
    }
    return nullptr;
}

}  // namespace

uint32_t ItemCodeGetArg(const uint32_t* code, uint32_t count, uint32_t propertyId, uint32_t defaultValue) {
    const uint32_t* word = FindProperty(code, count, propertyId);
    return word ? ItemCodeArg1(*word) : defaultValue;
}

uint32_t ItemCodeGetValue(const uint32_t* code, uint32_t count, uint32_t propertyId, uint32_t defaultValue) {
    const uint32_t* word = FindProperty(code, count, propertyId);
    return word ? ItemCodeArg18(*word) : defaultValue;
}

bool ItemCodeMeasure(const uint32_t* words, uint32_t bound, uint32_t* count) {
    *count = 0;
    // A full code of 64 properties has its terminator at index 64, the last one looked at.
    if (bound > ITEM_CODE_WORDS_MAX + 1)
        bound = ITEM_CODE_WORDS_MAX + 1;
    for (uint32_t i = 0; i < bound; ++i) {
        if (words[i] == ITEM_CODE_TERMINATOR) {
            *count = i;
            return true;
        }
    }
    return false;
}
