// What the looks windows share: the doll's turn, the world's answers with
// their defaults, and the layouts.
#pragma once

#include "engine/frame/frame.h"
#include "ui/doll/gmdoll.h"
#include "ui/game/heroes/gmstyle.h"

#include <cstdint>

// The doll takes the selection flag of a picker item.
constexpr uint32_t GM_DOLL_MSG_SELECTED = 87;

// A doll row's turn: duration, elapsed, start and end.
struct StyleTurn {
    float duration, elapsed, start, end;
};
float StyleTurnValue(const StyleTurn& turn);
void StyleTurnRestart(StyleTurn* turn, FrameId frame);
bool StyleTurnStep(StyleTurn* turn, FrameId frame, float dt);

// Shared by the stylist's picker and the roster's.
int32_t StylePickerProc(const FrameMsgHdr* hdr, void* msg, void* out, bool roster);
int32_t StylePickerItemProc(const FrameMsgHdr* hdr, void* msg, void* out, uint32_t pose);
// The roster picker's dolls for slots 0 to largest.
void StyleRosterRefresh(FrameId picker, int32_t largest, StyleTurn* turn);
bool StyleRosterSlotFilled(uint32_t slot);
int32_t GmRosterItemProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The world's answers, with the neutral ones when a member is null.
uint32_t GmStyleAppearance();
void GmStyleSendAppearance(uint32_t word);
uint32_t GmStyleFeatureAvailable(uint32_t feature);
uint32_t GmStyleFeatureCount(uint32_t feature);
bool GmStyleIsGameMaster();
uint32_t GmStyleRandom();
void GmStylePlaySound(uint32_t fileId);
uint32_t GmStyleEquipped(uint32_t slot);
uint32_t GmStyleStatsVisMask();

// What a drop on a dye slot or on the dye preview does; the frame system
// delivers the drop to the procedures, which hand it here.
void GmDyeSlotDrop(FrameId slot, const FrameMsgDrag& drag);
void GmDyePreviewDrop(FrameId preview, const FrameMsgDrag& drag);

void StyleLayoutStylist(FrameId frame, const FrameMsgSize& size);
void StyleLayoutRoster(FrameId frame, const FrameMsgSize& size);
void StyleLayoutDye(FrameId frame, const FrameMsgSize& size);
