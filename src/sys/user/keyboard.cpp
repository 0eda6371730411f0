// The US keyboard layout: virtual keys, set-1 scan codes and characters.
#include "sys/user/user_internal.h"

#include <cstring>

namespace ISysUser {

namespace {

// Scan code -> virtual key for keys without the E0 prefix. The modifiers
// give their left (or only) side; callers fold them to the generic codes.
constexpr uint8_t kBase[0x80] = {
    //       0     1     2     3     4     5     6     7     8     9     A     B     C     D     E     F
    /*00*/ 0x00, 0x1B, '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',  '0',  0xBD, 0xBB, 0x08, 0x09,
    /*10*/ 'Q',  'W',  'E',  'R',  'T',  'Y',  'U',  'I',  'O',  'P',  0xDB, 0xDD, 0x0D, 0xA2, 'A',  'S',
    /*20*/ 'D',  'F',  'G',  'H',  'J',  'K',  'L',  0xBA, 0xDE, 0xC0, 0xA0, 0xDC, 'Z',  'X',  'C',  'V',
    /*30*/ 'B',  'N',  'M',  0xBC, 0xBE, 0xBF, 0xA1, 0x6A, 0xA4, 0x20, 0x14, 0x70, 0x71, 0x72, 0x73, 0x74,
    /*40*/ 0x75, 0x76, 0x77, 0x78, 0x79, 0x90, 0x91, 0x24, 0x26, 0x21, 0x6D, 0x25, 0x0C, 0x27, 0x6B, 0x23,
    /*50*/ 0x28, 0x22, 0x2D, 0x2E, 0x2C, 0x00, 0xE2, 0x7A, 0x7B, 0x00, 0x00, 0x5B, 0x5C, 0x5D, 0x00, 0x00,
    /*60*/ 0x00, 0x00, 0x00, 0x00, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x00,
    /*70*/ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x87, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// One key whose meaning changes under the E0 prefix. The prefix is not stored: scan is the byte
// that follows it, so it shares its range with the kBase index.
struct ExtendedKey {
    uint8_t scan;
    uint8_t vk;
};

// Keys with the E0 prefix whose key differs from the one without it.
constexpr ExtendedKey kExtended[] = {
    {0x1C, 0x0D}, {0x1D, 0xA3}, {0x35, 0x6F}, {0x37, 0x2C}, {0x38, 0xA5}, {0x45, 0x90}, {0x47, 0x24},
    {0x48, 0x26}, {0x49, 0x21}, {0x4B, 0x25}, {0x4D, 0x27}, {0x4F, 0x23}, {0x50, 0x28}, {0x51, 0x22},
    {0x52, 0x2D}, {0x53, 0x2E}, {0x5B, 0x5B}, {0x5C, 0x5C}, {0x5D, 0x5D},
};

// Folds left and right modifiers into one code and passes other keys through. UsScanToVk applies
// it when the caller does not ask for sides, so 0x2A and 0x36 both come out as SYS_VK_SHIFT.
uint32_t Generic(uint32_t vk) {
    switch (vk) {
    case SYS_VK_LSHIFT:
    case SYS_VK_RSHIFT:
        return SYS_VK_SHIFT;
    case SYS_VK_LCONTROL:
    case SYS_VK_RCONTROL:
        return SYS_VK_CONTROL;
    case SYS_VK_LMENU:
    case SYS_VK_RMENU:
        return SYS_VK_MENU;
    default:
        return vk;
    }
}

// Unshifted and shifted characters of the keys that type one.
struct KeyChars {
    uint8_t vk;
    char16_t plain;
    char16_t shifted;
};

// Letters and keypad digits have no row because UsVkToChar computes them before it searches here.
// Keys such as Tab and Enter repeat their character, so Shift does not change them.
constexpr KeyChars kChars[] = {
    {'1', u'1', u'!'},         {'2', u'2', u'@'},          {'3', u'3', u'#'},          {'4', u'4', u'$'},
    {'5', u'5', u'%'},         {'6', u'6', u'^'},          {'7', u'7', u'&'},          {'8', u'8', u'*'},
    {'9', u'9', u'('},         {'0', u'0', u')'},          {0xBA, u';', u':'},         {0xBB, u'=', u'+'},
    {0xBC, u',', u'<'},        {0xBD, u'-', u'_'},         {0xBE, u'.', u'>'},         {0xBF, u'/', u'?'},
    {0xC0, u'`', u'~'},        {0xDB, u'[', u'{'},         {0xDC, u'\\', u'|'},        {0xDD, u']', u'}'},
    {0xDE, u'\'', u'"'},       {0xE2, u'\\', u'|'},        {0x20, u' ', u' '},         {0x08, u'\b', u'\b'},
    {0x09, u'\t', u'\t'},      {0x0D, u'\r', u'\r'},       {0x1B, 0x1B, 0x1B},         {0x6A, u'*', u'*'},
    {0x6B, u'+', u'+'},        {0x6D, u'-', u'-'},         {0x6E, u'.', u'.'},         {0x6F, u'/', u'/'},
};

}  // namespace

// Gives the scan code without any E0 prefix, so both Control keys return 0x1D and the caller
// cannot tell the sides apart from the result. The generic modifiers need their own cases because
// the tables hold only sided codes.
uint32_t UsVkToScan(uint32_t vk) {
    switch (vk) {
    case SYS_VK_SHIFT:
        return 0x2A;
    case SYS_VK_CONTROL:
    case SYS_VK_RCONTROL:
        return 0x1D;
    case SYS_VK_MENU:
    case SYS_VK_RMENU:
        return 0x38;
    case SYS_VK_PAUSE:
        return 0x45;
    case SYS_VK_NUMPAD0:
        return 0x52;
    case SYS_VK_DECIMAL:
        return 0x53;
    case SYS_VK_DIVIDE:
        return 0x35;
    // Must be settled before the table search, which would find 0x2C at 0x54 in kBase first.
    case SYS_VK_SNAPSHOT:
        return 0x37;
    default:
        break;
    }
    if (vk >= SYS_VK_NUMPAD0 + 1 && vk <= SYS_VK_NUMPAD0 + 9) {
        // The digits sit where the navigation keys are without Num Lock.
        constexpr uint8_t digits[9] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
        // Keypad 0 was handled in the switch, so the index starts from 1: keypad 5 reads
        // digits[4], which is 0x4C.
        return digits[vk - SYS_VK_NUMPAD0 - 1];
    }
    // The lowest matching scan code wins, and kBase is searched before kExtended.
    for (uint32_t scan = 1; scan < 0x80; ++scan)
        if (kBase[scan] == vk)
            return scan;
    for (const ExtendedKey& key : kExtended)
        if (key.vk == vk)
            return key.scan;
    return 0;
}

// Expects the scan code with its E0 prefix already removed and reported through extended. Returns
// 0 for positions without a key.
uint32_t UsScanToVk(uint32_t scan, bool extended, bool sides) {
    // Keeps the index within kBase, which has 0x80 entries.
    if (scan >= 0x80)
        return 0;
    uint32_t vk = kBase[scan];
    // A row in kExtended overrides the base key: 0x35 changes from 0xBF to 0x6F. A code without a
    // row, such as 0x1E, keeps its base key.
    if (extended)
        for (const ExtendedKey& key : kExtended)
            if (key.scan == scan)
                vk = key.vk;
    return sides ? vk : Generic(vk);
}

// Only Shift is considered; Caps Lock has no input here. A result of 0 means the key types no
// character.
char16_t UsVkToChar(uint32_t vk, bool shift) {
    // Letter keys equal their capital ASCII codes, so 'C' without Shift becomes 'C' - 'A' + 'a',
    // which is 'c'.
    if (vk >= 'A' && vk <= 'Z')
        return shift ? char16_t(vk) : char16_t(vk - 'A' + 'a');
    if (vk >= SYS_VK_NUMPAD0 && vk <= SYS_VK_NUMPAD0 + 9)
        return char16_t(u'0' + (vk - SYS_VK_NUMPAD0));
    for (const KeyChars& key : kChars)
        if (key.vk == vk)
            return shift ? key.shifted : key.plain;
    return 0;
}

}  // namespace ISysUser

using namespace ISysUser;

// Accepts only this exact name and ignores the second argument. Null or another name returns 0.
SysHkl SysLoadKeyboardLayout(const char* name, uint32_t) {
    return name && std::strcmp(name, "00000409") == 0 ? SYS_HKL_US : 0;
}

SysHkl SysGetKeyboardLayout(uint32_t) { return SYS_HKL_US; }

// The caller must supply at least nine bytes, for eight digits and the terminating zero. The array
// parameter is really a pointer, so its size is not enforced.
bool SysGetKeyboardLayoutName(char name[9]) {
    if (!name)
        return false;
    std::memcpy(name, "00000409", 9);
    return true;
}

// A layout of 0 is treated as the US layout. Other layouts and unknown map types give 0.
uint32_t SysMapVirtualKeyEx(uint32_t code, uint32_t mapType, SysHkl layout) {
    if (layout != SYS_HKL_US && layout != 0)
        return 0;
    switch (mapType) {
    case SYS_MAPVK_VK_TO_VSC:
        return UsVkToScan(code);
    case SYS_MAPVK_VSC_TO_VK:
        return code > 0xFF ? 0 : UsScanToVk(code, false, false);
    case SYS_MAPVK_VSC_TO_VK_EX:
        // The high byte may only be empty or E0. For example, 0xE01D becomes scan 0x1D with the
        // extended flag and yields the right Control, while 0xE11D is refused.
        if ((code & ~0xFFu) != 0 && (code & ~0xFFu) != 0xE000)
            return 0;
        return UsScanToVk(code & 0xFF, (code & 0xE000) == 0xE000, true);
    case SYS_MAPVK_VK_TO_CHAR: {
        char16_t c = UsVkToChar(code, false);
        // Letters are reported as capitals although the lookup is unshifted: 'A' gives 'a' and
        // then 'A' again. Other keys keep their plain character, such as ';' for 0xBA.
        return c >= u'a' && c <= u'z' ? uint32_t(c - u'a' + u'A') : c;
    }
    default:
        return 0;
    }
}
