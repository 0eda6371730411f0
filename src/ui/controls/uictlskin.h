// The game's skinned control classes: each names an engine control as its
// base (or none, when it is added on top of a frame's classes), loads its
// shared art when the class is first used, and answers its base's drawing
// and metric requests with the game's art (archive file ids).
//
// Windows create their controls with these classes, never with the bare
// engine controls.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Class flags and styles the skins read.
constexpr uint32_t UI_BTN_STYLE_FACE = 0x20000;          // draw the skin's face and use its margins
constexpr uint32_t UI_BTN_STYLE_DEFAULT_FACE = 0x404000;
constexpr uint32_t UI_BTN_FLAG_SMALL = 0x01;             // the small face set
constexpr uint32_t UI_BTN_FLAG_MIN_WIDTH_100 = 0x02;
constexpr uint32_t UI_BTN_FLAG_MIN_WIDTH_120 = 0x04;

constexpr uint32_t UI_BACKGROUND_FLAG_OVERLAY = 0x01;    // drawn over the content
constexpr uint32_t UI_BACKGROUND_FLAG_DARK = 0x02;
constexpr uint32_t UI_BACKGROUND_FLAG_LIGHT = 0x04;
constexpr uint32_t UI_BACKGROUND_FLAG_INSET = 0x08;
constexpr uint32_t UI_BACKGROUND_FLAG_PLAIN = 0x10;
constexpr uint32_t UI_BACKGROUND_FLAG_TINT = 0x20;

constexpr uint32_t UI_TIP_FLAG_CLOSE = 0x01;             // the tip has a close button
constexpr uint32_t UI_TIP_MSG_SET_BACKGROUND = 0x7FFFFFFF;

constexpr uint32_t UI_HINT_FLAG_CLOSE = 0x01;
constexpr uint32_t UI_HINT_FLAG_WARNING = 0x02;
constexpr uint32_t UI_HINT_FLAG_THIRD = 0x04;

constexpr uint32_t UI_DIVIDER_STYLE_FINE = 0x1000;
constexpr uint32_t UI_DIVIDER_STYLE_ORNAMENT = 0x2000;
constexpr uint32_t UI_DIVIDER_STYLE_VERTICAL = 0x4000;

constexpr uint32_t UI_LABEL_STYLE_SPACED = 0x20000;

constexpr uint32_t UI_BULLET_MSG_SET = 74;

// The labelled edit box passes the edit box's messages (70 to 81) on to it.
constexpr uint32_t UI_LABELED_EDIT_MSG_GET_CAPTION_SIZE = 82;    // out: FrameSize
constexpr uint32_t UI_LABELED_EDIT_MSG_SET_CAPTION_COLOR = 83;   // msg: const uint32_t* ARGB   // value: set (image 0) or not (image 1)

// Text colours of the skins.
constexpr uint32_t UI_TEXT_ARGB = 0xFFFFFFFF;
constexpr uint32_t UI_TEXT_DISABLED_ARGB = 0xFFA0A0A0;

int32_t UiCtlBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlViewProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlScrollProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlTextPanelProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlLabelProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlTipProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlTipBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlDropListProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlDropListItemProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlBackgroundProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlEditProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlEditAutoCompleteProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlCandidateListProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlCandidateRowProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlHintProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlDividerProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlSliderProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlBulletProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The create parameter is the caption's coded text.
int32_t UiCtlLabeledEditProc(const FrameMsgHdr* hdr, void* msg, void* out);
// At 0.7 opacity, fading to 1 in 0.2 s while the mouse is over it or a child.
int32_t UiCtlFadePanelProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlPageProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlPageTabProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlPageBodyProc(const FrameMsgHdr* hdr, void* msg, void* out);
// A check button drawn as an arrow: image 0 closed, 1 closed under the
// mouse, 2 open, 3 open under the mouse.
int32_t UiCtlBtnExpandProc(const FrameMsgHdr* hdr, void* msg, void* out);
uint32_t UiCtlBtnExpandImage(bool checked, bool underMouse);
// The game's list: the selection highlight, the game's scroll bar and
// borders, row texts light, dimmed rows grey, the selected row gold.
int32_t UiCtlListSkinProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The button's face art for its state, and its check-mark image.
uint32_t UiCtlBtnFaceArt(uint32_t classFlags, uint32_t styles, bool enabled, bool checkedOrPushed);
uint32_t UiCtlBtnCheckImage(bool enabled, bool checked, bool pushed);
// The button's margins (false: none, the base's are used).
bool UiCtlBtnMargins(uint32_t classFlags, uint32_t styles, bool checkedOrPushed, FrameRect* margins);

// Answers FRAME_MSG_CLASS_INIT: base is the class's base, which gets the
// frame's create parameter as it stands.
void UiSkinNameBase(void* classInitMsg, FrameProc base);

// Text colour by the frame's enabled state.
uint32_t UiSkinTextColor(FrameId frameId);
