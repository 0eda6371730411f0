// What the panels of this folder share.
#pragma once

#include "core/error/error.h"
#include "engine/frame/frame.h"

#include <cstdint>
#include <string>

// Answered by every panel button: the image it shows now (out: uint32_t)
// and the coded text of its tooltip (out: const char16_t*; empty: none).
constexpr uint32_t HERO_BUTTON_MSG_IMAGE = 0x7FFFFFF0;
constexpr uint32_t HERO_BUTTON_MSG_TIP = 0x7FFFFFF1;

// The record a panel class keeps in its slot.
template <class T>
T* GmHeroRecord(const FrameMsgHdr* hdr) {
    ASSERT_MSG(hdr->param, "hdr.param");
    auto* record = reinterpret_cast<T*>(*hdr->param);
    ASSERT_MSG(record, "ptr");
    return record;
}
template <class T>
void GmHeroFreeRecord(const FrameMsgHdr* hdr) {
    if (hdr->param && *hdr->param) {
        delete reinterpret_cast<T*>(*hdr->param);
        *hdr->param = 0;
    }
}

// The agent's coded name from the character client, or string noneId when
// it has none or the server's is no coded text.
std::u16string GmHeroCodedName(uint32_t agentId, uint32_t noneId);

// A character agent with a view whose allegiance makes it a foe.
bool GmHeroIsFoe(uint32_t agentId);
// The name a tooltip gives an agent: its name when it is a character with
// a view, else the "no name" text.
std::u16string GmHeroAgentName(uint32_t agentId);
// Sets (null: clears) a button's tip; the button keeps the text in *kept.
void GmHeroSetTip(FrameId frame, std::u16string* kept, const char16_t* coded);
// Draws a panel button: its image centred on layer 0, the highlight on
// layer 5 while the mouse is over it.
void GmHeroDrawButton(FrameId frame, const FrameMsgPaintLayers* paint, HFrameImageList list,
                      HFrameImageList highlight, uint32_t image);
