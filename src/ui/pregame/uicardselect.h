// The card carousel: a row of choices shown as three-dimensional cards
// standing on a curved path, scrolled and picked with the mouse or the
// arrow keys. Cards flip up one after another when the control is shown,
// grow when hovered or chosen, and carry a caption. The parent hears of
// hovers, choices and clicks on disabled cards. Character creation's pages,
// the PvP or PvE choice and the character selector host one.
//
// The control draws its cards itself in its frame's draw pass (it is a view
// frame); game context only.
#pragma once

#include "engine/frame/frame.h"
#include "base/rtl/math/math.h"
#include "engine/gr/gr.h"

#include <cstdint>

// The create argument (a pointer to it is the create parameter).
struct CardSelectSettings {
    float cardWidth;
    float cardHeight;
    float endsDepth;      // the path's depth at its ends
    float middleDepth;    // and at its middle
    float textScale;
    uint32_t visibleCards;   // at least 3 for the path; fewer lay the cards out side by side
};
static_assert(sizeof(CardSelectSettings) == 24, "six 32-bit values");

enum : uint32_t {
    CARD_SELECT_MSG_ADD_CARD = 70,         // msg: CardSelectAddCard
    CARD_SELECT_MSG_CLEAR = 71,
    CARD_SELECT_MSG_DISABLE_CARD = 72,     // msg: the card index (by value)
    CARD_SELECT_MSG_ENABLE_CARD = 73,      // msg: the card index (by value)
    CARD_SELECT_MSG_GET_SELECTION = 74,    // out: int32_t, -1 for none
    CARD_SELECT_MSG_IS_CARD_VISIBLE = 75,  // msg: the card index (by value); out: uint32_t
    CARD_SELECT_MSG_RESTART_FADE = 76,
    CARD_SELECT_MSG_SELECT = 77,           // msg: the card index (by value), -1 for none
    CARD_SELECT_MSG_SET_MATERIAL = 78,     // msg: CardSelectSetMaterial
    CARD_SELECT_MSG_SET_CAPTION = 79,      // msg: CardSelectSetCaption
};

struct CardSelectAddCard {
    uint32_t enabled;
    HGrMaterial material;   // the control takes its own reference
    float texRect[4];       // u0, v0, u1, v1 of the face
};
struct CardSelectSetMaterial {
    uint32_t index;
    HGrMaterial material;
};
constexpr uint32_t CARD_SELECT_CAPTION_VERTICAL = 0x1;
struct CardSelectSetCaption {
    uint32_t index;
    uint32_t flags;
    uint32_t unused;
    const char16_t* codedText;   // copied
};

// Notifications to the parent; the param points at the record (8: the
// card index by value).
enum : uint32_t {
    CARD_SELECT_NOTIFY_HOVER = 6,
    CARD_SELECT_NOTIFY_CHOSEN = 7,
    CARD_SELECT_NOTIFY_DISABLED_CLICK = 8,
};
struct CardSelectHover {
    uint32_t hit;     // the mouse is on the card (else it left, or the card is the selected one)
    uint32_t index;
};
struct CardSelectChosen {
    uint32_t doubleClick;
    uint32_t index;
};

// Sounds (archive file ids).
constexpr uint32_t CARD_SELECT_SOUND_FADE_IN = 175326;
constexpr uint32_t CARD_SELECT_SOUND_HOVER = 175324;
constexpr uint32_t CARD_SELECT_SOUND_CHOSEN = 175330;
// Art (archive file ids).
constexpr uint32_t CARD_SELECT_ART_HALO = 164307;
constexpr uint32_t CARD_SELECT_ART_GLOW = 164397;

// The most cards a carousel holds: cards beyond it are not added.
constexpr uint32_t CARD_SELECT_MAX_CARDS = 256;

int32_t CardSelectProc(const FrameMsgHdr* hdr, void* msg, void* out);

// How the control plays its sounds (null: the UI's sound call); tests
// listen here.
using CardSelectSoundProc = void (*)(uint32_t fileId);
void CardSelectSetSoundProc(CardSelectSoundProc proc);

// Card flags.
constexpr uint32_t CARD_SELECT_CARD_FADED_IN = 0x1;
constexpr uint32_t CARD_SELECT_CARD_ENABLED = 0x2;
constexpr uint32_t CARD_SELECT_CARD_HOVERED = 0x4;
constexpr uint32_t CARD_SELECT_CARD_CHOSEN = 0x8;
constexpr uint32_t CARD_SELECT_CARD_VERTICAL = 0x10;
constexpr uint32_t CARD_SELECT_CARD_VISIBLE = 0x20;

// For tests and tools: a carousel frame's state and one card's.
struct CardSelectCardState {
    uint32_t flags;        // CARD_SELECT_CARD_*
    float fade;            // 0..1
    float scale;
    float pathPosition;    // on the path within 0..1
    float glowPhase;
    CVector3 origin;       // where the card stands
    const char16_t* caption;   // the decoded caption, null until decoded
};
struct CardSelectState {
    uint32_t count;
    int32_t selected;
    float scroll;
    float scrollTarget;
    uint32_t fadePhase;
    float halfWidthFactor;
    float fov;
    float captionPixels[2];
};
bool CardSelectGetState(FrameId frameId, CardSelectState* state);
bool CardSelectGetCard(FrameId frameId, uint32_t index, CardSelectCardState* card);
