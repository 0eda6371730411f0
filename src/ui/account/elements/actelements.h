// The elements the account pages share: the bottom bar, the title banner
// class a page adds to itself (tinted by the page's style word), and the
// "Campaigns" element listing the campaigns the account owns.
#pragma once

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"

#include <cstdint>

// Draws the bar art across the frame.
int32_t BottomBarProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The title of a page's state: a centred label whose message 76 sets the
// coded text; create parameter: the first coded text.
int32_t ActStateTitleProc(const FrameMsgHdr* hdr, void* msg, void* out);
constexpr uint32_t ACT_STATE_TITLE_MSG_SET_TEXT = 76;   // msg: the coded text

// A class a page adds to itself (FrameAddClass), then gives its style word
// with ActTitleBannerSetStyle; it draws the banner art across the top.
int32_t ActTitleBannerProc(const FrameMsgHdr* hdr, void* msg, void* out);
constexpr uint32_t ACT_TITLE_BANNER_MSG_SET_STYLE = 0x3A10;   // msg: the style word
constexpr uint32_t ACT_TITLE_BANNER_MSG_GET_STYLE = 0x3A11;   // out: uint32_t
constexpr float ACT_TITLE_BANNER_HEIGHT = 380;
constexpr float ACT_TITLE_BANNER_RIGHT_GAP = 8;
void ActTitleBannerAdd(FrameId page, uint32_t style);
// The style word the banner of a page draws with (0 without the class).
uint32_t ActTitleBannerGetStyle(FrameId page);

// The campaigns element: hidden when access word A is zero; else a heading
// (child 0) and one entry per campaign the access words hold (child row + 1).
enum ActCampaignsChild : int32_t {
    ACT_CAMPAIGNS_CHILD_HEADING = 0,
};
int32_t ActCampaignsProc(const FrameMsgHdr* hdr, void* msg, void* out);
// An entry: the row's icon (child 0) and name (child 1); create parameter:
// the row.
int32_t ActCampaignIconProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Where the access words come from and how the banner's texture is tinted
// (null members: the client core's words, GrTextureAdjust).
struct ActElementServices {
    uint64_t (*accessA)();
    uint64_t (*accessB)();
    void (*adjustTexture)(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                          float lightness);
};
void ActElementsSetServices(const ActElementServices* services);
