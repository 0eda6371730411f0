// The Root frame: the one top-level frame of the UI. It hosts the Game
// frame (one child per top-level UI state), draws the game's own caption
// buttons when the game runs full screen or borderless, asks before web
// links open, and runs the per-frame housekeeping of the text cache and the
// sound engine while no game world is shown.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Children of the Root frame.
enum UiRootChild : int32_t {
    UI_ROOT_CHILD_OPTIONS = 0,
    UI_ROOT_CHILD_QUIT = 1,
    UI_ROOT_CHILD_GAME = 2,
    UI_ROOT_CHILD_BTN_EXIT = 3,
    UI_ROOT_CHILD_BTN_RESTORE = 4,
    UI_ROOT_CHILD_BTN_MIN = 5,
    UI_ROOT_CHILD_RATING = 6,
    UI_ROOT_CHILD_URL_CONFIRM = 8,
    UI_ROOT_CHILD_ACCOUNT_NOTICE = 9,
};

// Preference flags: ask before a web link opens.
constexpr uint32_t UI_PREF_FLAG_WARN_URL_GENERIC = 67;
constexpr uint32_t UI_PREF_FLAG_WARN_URL_WIKI = 68;

int32_t UiRootProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The class the Root frame adds to itself: the quit and options dialogs.
int32_t UiRootOptionsProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCaptionButtonProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Opens the address with the shell (http and https only) and broadcasts
// UI_MSG_URL_OPENED; in full screen the game window is minimised first.
void UiRootOpenUrlNow(const char* url);

// The options dialog's class (a later module's); none: the key does nothing.
void UiRootSetOptionsClass(FrameProc proc);

// The screenshot key's work (ui_screenshot, installed by the start-up):
// begun on the key, taken after the next frame. None: the key does nothing.
struct UiRootScreenshot {
    void (*begin)(uint32_t keepUi);
    bool (*isPending)();
    void (*take)();
};
void UiRootSetScreenshot(const UiRootScreenshot* screenshot);
// The key's modifier bit that hides the UI from the shot.
constexpr uint32_t UI_ROOT_SCREENSHOT_HIDE_UI = 0x4;
