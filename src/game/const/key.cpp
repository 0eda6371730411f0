#include "game/const/key.h"

#include "engine/event/osinput.h"
#include "engine/text/text.h"
#include "game/const/keydata.h"
#include "game/const/tablecheck.h"

#include <iterator>

namespace {

// The keys 0 to 116 are named by consecutive strings.
constexpr TextStringId KEY_NAME_FIRST = 1521;
// The coded text that shows one character, the argument of type 7.
constexpr TextStringId KEY_CHAR_TEXT = 8;

// Keys 91 to 106 are the keypad: they keep their names, not the characters
// they share with the main keys.
constexpr uint32_t KEY_KEYPAD_FIRST = 91;
constexpr uint32_t KEY_KEYPAD_LAST = 106;

// Keys whose name takes a number: argument 1 counts from first, and
// argument 2 (when not 0) is fixed.
struct NumberedKeys {
    uint32_t first;
    uint32_t last;
    uint32_t number;   // argument 1 of the first key
    uint32_t second;   // argument 2, 0 for none
};
constexpr NumberedKeys s_numberedKeys[] = {
    // Plain keys: the function keys and the keypad.
    {32, 43, 1, 0},
    {95, 104, 0, 0},
    {107, 111, 1, 0},
    // Named keys.
    {129, 132, 1, 0},
    {150, 157, 1, 0},
    {164, 171, 1, 0},
    {180, 181, 1, 0},
    {198, 201, 9, 0},
    {229, 236, 1, 1},
    {237, 244, 1, 2},
    {245, 252, 1, 3},
    {262, 269, 1, 4},
    {270, 277, 1, 5},
    {278, 285, 1, 6},
    {286, 293, 1, 7},
};

const NumberedKeys* FindNumbered(uint32_t key) {
    for (const NumberedKeys& keys : s_numberedKeys)
        if (key >= keys.first && key <= keys.last)
            return &keys;
    return nullptr;
}

const char16_t* EncodeName(TextStringId name, uint32_t key) {
    const NumberedKeys* keys = FindNumbered(key);
    if (!keys)
        return TextEncodeId(name);
    uint32_t number = key - keys->first + keys->number;
    if (!keys->second)
        return TextEncode(name, TEXT_PARAM_NUMBER_FIRST, number, 0);
    return TextEncode(name, TEXT_PARAM_NUMBER_FIRST, number, TEXT_PARAM_NUMBER_FIRST + 1, keys->second, 0);
}

constexpr uint32_t s_defaultKeyMap[] = {
    137, 148, 208, 160, 147, 5,   6,   7,   8,   175, 158, 11,  12,  149, 195, 192, 174, 161, 190, 19,
    136, 128, 149, 23,  24,  25,  26,  27,  172, 162, 163, 173, 129, 130, 131, 132, 178, 179, 180, 181,
    184, 228, 141, 135, 116, 116, 116, 116, 48,  164, 165, 166, 167, 168, 169, 170, 171, 57,  116, 116,
    116, 116, 116, 116, 116, 162, 194, 147, 163, 146, 160, 186, 138, 139, 218, 143, 142, 140, 185, 189,
    191, 145, 183, 172, 159, 182, 188, 173, 177, 253, 144, 91,  92,  93,  94,  95,  96,  97,  98,  99,
    100, 101, 102, 103, 104, 136, 106, 116, 116, 116, 110, 111, 116, 187, 116, 187, 116,
};
static_assert(std::size(s_defaultKeyMap) == CONST_KEYS);

}  // namespace

const ConstKeyInfo s_keyInfo[] = {
#include "keyinfo.inc"
};
static_assert(std::size(s_keyInfo) == CONST_KEY_INFOS);

const char16_t* ConstKeyGetName(uint32_t key) {
    if (key < CONST_KEYS) {
        if (key < KEY_KEYPAD_FIRST || key > KEY_KEYPAD_LAST) {
            char16_t character[2] = {OsInputKeyToChar(key), 0};
            if (character[0] > u' ' && character[0] != 127)
                return TextEncode(KEY_CHAR_TEXT, TEXT_PARAM_LITERAL_FIRST, character, 0);
        }
        return EncodeName(KEY_NAME_FIRST + key, key);
    }
    // Codes 117 to 127 wrap round to the top and fail too.
    if (!CONST_CHECK_INDEX(key - CONST_KEY_FIRST, CONST_KEY_INFOS, "key - CONST_KEY_FIRST < arrsize(s_keyInfo)"))
        return nullptr;
    return EncodeName(s_keyInfo[key - CONST_KEY_FIRST].shortName, key);
}

const char16_t* ConstKeyGetLongName(uint32_t key) {
    if (!CONST_CHECK_INDEX(key - CONST_KEY_FIRST, CONST_KEY_INFOS, "key >= CONST_KEY_FIRST && key < CONST_KEY_TERM"))
        return nullptr;
    return EncodeName(s_keyInfo[key - CONST_KEY_FIRST].longName, key);
}

const uint32_t* ConstKeyGetDefaultMap() { return s_defaultKeyMap; }
