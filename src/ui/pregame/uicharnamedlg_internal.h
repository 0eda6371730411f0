// What the name dialogs of character select share inside the module.
#pragma once

#include "engine/frame/frame.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcapi.h"

#include <cstdint>

// Room for what the player types to confirm a name: more than a name so
// that blanks around it still fit.
constexpr uint32_t UI_CHAR_TYPED_NAME_CHARS = 40;
constexpr float UI_CHAR_DELETE_WIDTH = 340, UI_CHAR_DELETE_HEIGHT = 190;
constexpr float UI_CHAR_RENAME_WIDTH = 420, UI_CHAR_RENAME_HEIGHT = 300;
constexpr float UI_CHAR_PAID_WIDTH = 450, UI_CHAR_PAID_HEIGHT = 430;

// At most 20 characters, terminated; null gives the empty name.
void UiCharNameCopy(const char16_t* from, char16_t to[GC_CHARACTER_NAME_CHARS + 1]);
// A dialog of that size in the middle of its parent.
void UiCharNameDlgCentre(FrameId dialog, float width, float height);
// Places a row of the given width centred below top; answers its bottom.
float UiCharNameDlgStack(FrameId child, float top, float width, float clientWidth);
// Two buttons side by side on the bottom row.
void UiCharNameDlgButtons(FrameId first, FrameId second, float width, float clientWidth);
// The name entry's name when it reports it valid (false otherwise).
bool UiCharNameEntryRead(FrameId entry, char16_t name[GC_CHARACTER_NAME_CHARS + 1]);
// Whether a rename reply names the request's two names; a mismatch is logged.
bool UiCharRenameReplyMatches(const GcRenameCharacterRecord& reply, const char16_t* oldName,
                              const char16_t* newName);
