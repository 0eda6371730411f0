// The developer dialogs the game view's developer keys open: the sound
// tuning dialog (the listener's roll-off, set live, and a level for each
// sound category) and the text style sheet. Neither reads or writes
// preferences; the tuning values last while the program runs.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <string>

int32_t DlgDevSoundProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t DlgDevTextProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The game view makes them by name.
void DlgDevRegisterProcs();

constexpr uint32_t DLG_DEV_SOUND_CATEGORIES = 23;
struct DlgDevSoundCategoryRow {
    const char16_t* name;
    uint32_t id;
};
DlgDevSoundCategoryRow DlgDevSoundCategory(uint32_t row);
// A category's level: kept in the table only, the sound engine has none.
int32_t DlgDevSoundGetLevel(uint32_t row);
// The start values again (tests).
void DlgDevSoundResetForTesting();
const uint32_t* DlgDevSoundInstanceCounter();

// The words the style sheet shows for a text style: of a registered style,
// or of the style's data as given.
struct DlgDevTextStyle {
    uint32_t index;
    uint32_t font;
    uint32_t effects;
    uint32_t red, green, blue;
    float height;
};
std::u16string DlgDevTextDescribe(const DlgDevTextStyle& style);
std::u16string DlgDevTextDescribeStyle(uint32_t style);
