// SDL's scancodes (key positions, named for the US layout) as the US
// layout's virtual keys.
#include "sys/user/user_sdl.h"

#include <SDL2/SDL_scancode.h>

namespace ISysUser {

// Tries the contiguous ranges first, then the keypad table, then single keys, and returns 0 for a
// scancode that none of them covers. Modifiers keep their left or right side. The keypad pointer
// must be valid, since it is written on every call; it ends up true only for keypad Enter and for
// the digit and point keys when Num Lock is off.
uint32_t SdlScancodeToVk(int scancode, bool numLock, bool* keypad) {
    *keypad = false;
    // SDL numbers the letters consecutively, so the distance from A carries over: SDL_SCANCODE_C
    // is two past A and gives 'C'.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return 'A' + uint32_t(scancode - SDL_SCANCODE_A);
    // Zero is left to kKeys because SDL places it after 9, whereas the character '0' comes before
    // '1'.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return '1' + uint32_t(scancode - SDL_SCANCODE_1);
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return SYS_VK_F1 + uint32_t(scancode - SDL_SCANCODE_F1);
    // SDL's F13 does not directly follow its F12, so this needs a second range. The virtual keys
    // do run on, which makes F13 equal to SYS_VK_F1 + 12.
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
        return SYS_VK_F1 + 12 + uint32_t(scancode - SDL_SCANCODE_F13);
    // The keypad's digits and point: numbers with Num Lock on, otherwise
    // the keys they double as.
    static const struct {
        // Each row pairs a keypad position with its Num Lock key (number) and its navigation or
        // editing key (other).
        int scancode;
        uint32_t number;
        uint32_t other;
    } kPad[] = {
        {SDL_SCANCODE_KP_0, SYS_VK_NUMPAD0, SYS_VK_INSERT},     {SDL_SCANCODE_KP_1, SYS_VK_NUMPAD0 + 1, SYS_VK_END},
        {SDL_SCANCODE_KP_2, SYS_VK_NUMPAD0 + 2, SYS_VK_DOWN},   {SDL_SCANCODE_KP_3, SYS_VK_NUMPAD0 + 3, SYS_VK_NEXT},
        {SDL_SCANCODE_KP_4, SYS_VK_NUMPAD0 + 4, SYS_VK_LEFT},   {SDL_SCANCODE_KP_5, SYS_VK_NUMPAD0 + 5, SYS_VK_CLEAR},
        {SDL_SCANCODE_KP_6, SYS_VK_NUMPAD0 + 6, SYS_VK_RIGHT},  {SDL_SCANCODE_KP_7, SYS_VK_NUMPAD0 + 7, SYS_VK_HOME},
        {SDL_SCANCODE_KP_8, SYS_VK_NUMPAD0 + 8, SYS_VK_UP},     {SDL_SCANCODE_KP_9, SYS_VK_NUMPAD0 + 9, SYS_VK_PRIOR},
        {SDL_SCANCODE_KP_PERIOD, SYS_VK_DECIMAL, SYS_VK_DELETE},
    };
    for (const auto& key : kPad) {
        if (key.scancode != scancode)
            continue;
        // The numeric codes already identify the keypad, so the flag stays false here. With Num
        // Lock off, keypad 7 returns the same SYS_VK_HOME as the separate Home key, and only the
        // flag distinguishes them.
        if (numLock)
            return key.number;
        *keypad = true;
        return key.other;
    }
    // Positions with one fixed virtual key, whatever the Num Lock state. Two scancodes may share a
    // key, as BACKSLASH and NONUSHASH do, but each scancode has a single row, so the order of rows
    // does not matter.
    static const struct {
        int scancode;
        uint32_t vk;
    } kKeys[] = {
        {SDL_SCANCODE_0, '0'},
        {SDL_SCANCODE_RETURN, SYS_VK_RETURN},
        {SDL_SCANCODE_ESCAPE, SYS_VK_ESCAPE},
        {SDL_SCANCODE_BACKSPACE, SYS_VK_BACK},
        {SDL_SCANCODE_TAB, SYS_VK_TAB},
        {SDL_SCANCODE_SPACE, SYS_VK_SPACE},
        {SDL_SCANCODE_MINUS, SYS_VK_OEM_MINUS},
        {SDL_SCANCODE_EQUALS, SYS_VK_OEM_PLUS},
        {SDL_SCANCODE_LEFTBRACKET, SYS_VK_OEM_4},
        {SDL_SCANCODE_RIGHTBRACKET, SYS_VK_OEM_6},
        {SDL_SCANCODE_BACKSLASH, SYS_VK_OEM_5},
        {SDL_SCANCODE_NONUSHASH, SYS_VK_OEM_5},
        {SDL_SCANCODE_SEMICOLON, SYS_VK_OEM_1},
        {SDL_SCANCODE_APOSTROPHE, SYS_VK_OEM_7},
        {SDL_SCANCODE_GRAVE, SYS_VK_OEM_3},
        {SDL_SCANCODE_COMMA, SYS_VK_OEM_COMMA},
        {SDL_SCANCODE_PERIOD, SYS_VK_OEM_PERIOD},
        {SDL_SCANCODE_SLASH, SYS_VK_OEM_2},
        {SDL_SCANCODE_CAPSLOCK, SYS_VK_CAPITAL},
        {SDL_SCANCODE_PRINTSCREEN, SYS_VK_SNAPSHOT},
        {SDL_SCANCODE_SCROLLLOCK, SYS_VK_SCROLL},
        {SDL_SCANCODE_PAUSE, SYS_VK_PAUSE},
        {SDL_SCANCODE_INSERT, SYS_VK_INSERT},
        {SDL_SCANCODE_HOME, SYS_VK_HOME},
        {SDL_SCANCODE_PAGEUP, SYS_VK_PRIOR},
        {SDL_SCANCODE_DELETE, SYS_VK_DELETE},
        {SDL_SCANCODE_END, SYS_VK_END},
        {SDL_SCANCODE_PAGEDOWN, SYS_VK_NEXT},
        {SDL_SCANCODE_RIGHT, SYS_VK_RIGHT},
        {SDL_SCANCODE_LEFT, SYS_VK_LEFT},
        {SDL_SCANCODE_DOWN, SYS_VK_DOWN},
        {SDL_SCANCODE_UP, SYS_VK_UP},
        {SDL_SCANCODE_NUMLOCKCLEAR, SYS_VK_NUMLOCK},
        {SDL_SCANCODE_KP_DIVIDE, SYS_VK_DIVIDE},
        {SDL_SCANCODE_KP_MULTIPLY, SYS_VK_MULTIPLY},
        {SDL_SCANCODE_KP_MINUS, SYS_VK_SUBTRACT},
        {SDL_SCANCODE_KP_PLUS, SYS_VK_ADD},
        {SDL_SCANCODE_APPLICATION, SYS_VK_APPS},
        {SDL_SCANCODE_LCTRL, SYS_VK_LCONTROL},
        {SDL_SCANCODE_LSHIFT, SYS_VK_LSHIFT},
        {SDL_SCANCODE_LALT, SYS_VK_LMENU},
        {SDL_SCANCODE_LGUI, SYS_VK_LWIN},
        {SDL_SCANCODE_RCTRL, SYS_VK_RCONTROL},
        {SDL_SCANCODE_RSHIFT, SYS_VK_RSHIFT},
        {SDL_SCANCODE_RALT, SYS_VK_RMENU},
        {SDL_SCANCODE_RGUI, SYS_VK_RWIN},
    };
    // Handled apart from kKeys because its rows cannot set the flag. Both Enter keys return
    // SYS_VK_RETURN, so the flag is what tells the keypad one from the main one.
    if (scancode == SDL_SCANCODE_KP_ENTER) {
        *keypad = true;
        return SYS_VK_RETURN;
    }
    for (const auto& key : kKeys)
        if (key.scancode == scancode)
            return key.vk;
    return 0;
}

}  // namespace ISysUser
