// The options dialog: the player's window onto the preferences. A version
// line over a tab control with five pages: General, Graphics, Sound, Keys
// and Customize (the heads-up layout). Every control writes its preference
// the moment it changes; there is no OK or Apply step.
//
// The UI shell opens and closes it (UiRootSetOptionsClass names the class)
// with the standard game dialog on top; its styles say where it was opened.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Styles the opener gives the dialog.
constexpr uint32_t UI_OPTIONS_STYLE_PREGAME = 0x1000;    // outside the game: no Keys or Customize page
constexpr uint32_t UI_OPTIONS_STYLE_CUSTOMIZE = 0x2000;  // opened on the Customize page, not remembered

// The dialog's children.
constexpr int32_t UI_OPTIONS_CHILD_VERSION = 0;
constexpr int32_t UI_OPTIONS_CHILD_TABS = 1;

// Page codes of the tab control (tab index).
enum UiOptionsPage : int32_t {
    UI_OPTIONS_PAGE_GENERAL = 0,
    UI_OPTIONS_PAGE_GRAPHICS = 1,
    UI_OPTIONS_PAGE_SOUND = 2,
    UI_OPTIONS_PAGE_KEYS = 3,
    UI_OPTIONS_PAGE_CUSTOMIZE = 4,
    UI_OPTIONS_PAGES = 5,
};

// Window placement preferences of the dialog itself: in the game and
// outside it.
constexpr uint32_t UI_OPTIONS_PREF_WINDOW = 69;
constexpr uint32_t UI_OPTIONS_PREF_WINDOW_PREGAME = 70;

// Broadcast with the new level after the player changes the chat filter.
constexpr uint32_t UI_MSG_CHAT_FILTER_CHANGED = 0x1000013D;

int32_t UiOptionsProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The page frame that the tab control holds for a page (its class's frame,
// inside the scroll view for the first three), or 0.
FrameId UiOptionsGetPage(FrameId options, int32_t page);
// The page last chosen, kept while the program runs (tests).
void UiOptionsResetRemembered();

// ---- The pages ----------------------------------------------------------------

int32_t UiOptGeneralProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiOptSoundProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiOptCustomizeProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The visibility list of the Customize page; its create parameter points to
// the game view's UiMsgCustomizeQuery answer.
int32_t UiOptCustomizeListProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The music plug-in's state as an icon with a tooltip.
int32_t UiMusicStatusProc(const FrameMsgHdr* hdr, void* msg, void* out);

// General page children.
enum UiOptGeneralChild : int32_t {
    UI_OPT_GENERAL_LANGUAGES_TEXT = 0,
    UI_OPT_GENERAL_LANGUAGES_AUDIO_TEXT = 1,
    UI_OPT_GENERAL_FILTER_TEXT = 2,
    UI_OPT_GENERAL_CLOCK_TEXT = 3,
    UI_OPT_GENERAL_CLOCK_LIST = 4,
    UI_OPT_GENERAL_CHECK_FIRST = 5,   // check boxes 5 to 25
    UI_OPT_GENERAL_CHECK_KOREAN_RATINGS = 9,
    UI_OPT_GENERAL_CHECK_LAST = 25,
    UI_OPT_GENERAL_FLOATER_SCALE_LABEL = 26,
    UI_OPT_GENERAL_CAMERA_FOV_LABEL = 27,
    UI_OPT_GENERAL_CAMERA_ROTATE_LABEL = 28,
    UI_OPT_GENERAL_HEADER = 29,
    UI_OPT_GENERAL_LANGUAGES_LIST = 30,
    UI_OPT_GENERAL_LANGUAGES_AUDIO_LIST = 31,
    UI_OPT_GENERAL_FILTER_LIST = 32,
    UI_OPT_GENERAL_FLOATER_SCALE_SLIDER = 33,
    UI_OPT_GENERAL_CAMERA_FOV_SLIDER = 34,
    UI_OPT_GENERAL_CAMERA_ROTATE_SLIDER = 35,
};

// One check box of the general page: its child code, name, label string,
// the flag it writes and whether it shows the flag inverted.
struct UiOptGeneralCheck {
    int32_t code;
    const char16_t* name;
    uint32_t stringId;
    uint32_t flag;
    bool inverted;
};
// The 21 boxes, the Korean ratings box first.
const UiOptGeneralCheck* UiOptGeneralChecks(uint32_t* count);

// The audio language list's item that follows the text language.
constexpr uint32_t UI_OPT_AUDIO_FOLLOWS_TEXT = 0xFFFF;

// Sound page children.
enum UiOptSoundChild : int32_t {
    UI_OPT_SOUND_HEADER = 0,
    UI_OPT_SOUND_MASTER_SLIDER = 2,
    UI_OPT_SOUND_MUSIC_SLIDER = 4,
    UI_OPT_SOUND_BACKGROUND_SLIDER = 6,
    UI_OPT_SOUND_EFFECTS_SLIDER = 8,
    UI_OPT_SOUND_DIALOG_SLIDER = 10,
    UI_OPT_SOUND_UI_SLIDER = 12,
    UI_OPT_SOUND_BACKGROUND_MUTE = 13,
    UI_OPT_SOUND_QUALITY_SLIDER = 17,
    UI_OPT_SOUND_DEVICE_FLAG = 18,
    UI_OPT_SOUND_VENDOR = 19,
    UI_OPT_SOUND_HARDWARE_3D = 20,
    UI_OPT_SOUND_EAX = 21,
    UI_OPT_SOUND_RESET = 22,
    UI_OPT_SOUND_MUSIC_STATUS = 23,
};

// Customize page children.
enum UiOptCustomizeChild : int32_t {
    UI_OPT_CUSTOMIZE_RESET = 0,
    UI_OPT_CUSTOMIZE_REVERT = 1,
    UI_OPT_CUSTOMIZE_TEXT_MOVE = 2,
    UI_OPT_CUSTOMIZE_TEXT_SHOW = 3,
    UI_OPT_CUSTOMIZE_HEADER = 4,
    UI_OPT_CUSTOMIZE_LIST = 5,
};
// The visibility list inside the Customize page's view (its box of a
// window has the window's preference id as child code).
FrameId UiOptCustomizeGetList(FrameId page);

// ---- The Keys page -------------------------------------------------------------------

// One page at a time: a working copy of the key map, stored after every
// change, with Bind, Unbind, Reset (the default map) and Revert (the map
// when the page opened).
int32_t UiOptKeysProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The capture box: the next key pressed in it is the one to bind. Its base
// is the game's edit box; it notifies its parent UI_KEY_CAPTURE_NOTIFY_KEY
// with the key code, or -1 when cleared.
int32_t UiKeyCaptureProc(const FrameMsgHdr* hdr, void* msg, void* out);
constexpr uint32_t UI_KEY_CAPTURE_NOTIFY_KEY = 12;

enum UiOptKeysChild : int32_t {
    UI_OPT_KEYS_HEADER = 0,
    UI_OPT_KEYS_ACTIONS_TEXT = 1,
    UI_OPT_KEYS_ACTIONS = 2,
    UI_OPT_KEYS_DESCRIPTION = 3,
    UI_OPT_KEYS_BOUND_TEXT = 4,
    UI_OPT_KEYS_BOUND = 5,
    UI_OPT_KEYS_CAPTURE_TEXT = 6,
    UI_OPT_KEYS_CAPTURED_ACTION = 7,
    UI_OPT_KEYS_CAPTURE = 8,
    UI_OPT_KEYS_BIND = 9,
    UI_OPT_KEYS_UNBIND = 10,
    UI_OPT_KEYS_RESET = 11,
    UI_OPT_KEYS_REVERT = 12,
};
// The frame list of key actions inside child 2.
FrameId UiOptKeysGetActionList(FrameId page);
// Instances of the page (at most one).
const uint32_t* UiOptKeysInstanceCounter();
