/*
 * Runs a dialog in which the player picks one reason from a fixed table and sends it with another
 * player's name. On creation the window copies the name into a GmVote kept in the frame's param
 * and builds its children. The picked reason is not in GmVote but in a preference: a click writes
 * it, ShowReason redraws from it, and sending reads it again through GmVoteShownReason, so the
 * checked button and the sent vote agree. Rows are indexed by reason while child codes number the
 * buttons, and the two orders differ, so code crossing between them goes through the table.
 */
#include "ui/game/chat/gmvote.h"

#include "base/rtl/shared/handle.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlskin.h"
#include "ui/uimsg.h"
#include "ui/uitip.h"

#include <algorithm>
#include <string>

namespace {

// Holds a reason index, not a button code.
constexpr uint32_t PREF_VALUE_VOTE = 29;
constexpr uint32_t REASON_SHOWN_FOR_LEECH = 2;

struct ReasonRow {
    int32_t button;
    uint32_t text;
    uint32_t description;
};
// The position in this table is the reason number sent to the server, and Arrange stacks the
// buttons in this order. The button codes must stay a permutation of 0 to 5, since Create makes
// one button per code and looks its row up backwards.
constexpr ReasonRow s_reasons[CHAR_VOTES] = {
    {3, 77608, 77609}, {1, 77610, 77611}, {0, 77613, 77614}, {5, 77615, 77616}, {2, 77617, 77618}, {4, 83740, 83741},
};
constexpr uint32_t STRING_HEADER = 77607;
constexpr uint32_t STRING_LEECH_NOT_ALLOWED = 77612;
constexpr uint32_t STRING_CANCEL = 24;
constexpr uint32_t STRING_VOTE = 77606;

UiClassArt s_voteImages{"s_voteImages", 0, 7, 18, {64, 64}, {256, 64}, 144535, 3};
UiClassArt* const s_voteArts[] = {&s_voteImages};

// Allocated on FRAME_MSG_CREATE and deleted on FRAME_MSG_DESTROY. The name is an own copy, so the
// window does not depend on the caller's record after creation.
struct GmVote {
    FrameId frameId;
    std::u16string name;
    bool leechAllowed;
};

// Null when the frame has no param slot or the slot is zero, as it is after destruction;
// GmVoteProc then leaves the message to the base procedure.
GmVote* Vote(const FrameMsgHdr* hdr) { return hdr->param ? reinterpret_cast<GmVote*>(*hdr->param) : nullptr; }

// Sets every button, not just the new one, so that exactly one ends up checked. It reads the
// preference without changing it, and the shown reason lies inside the table, so it can index the
// description directly.
void ShowReason(const GmVote* vote) {
    const uint32_t reason = GmVoteShownReason(PrefGetValue(PREF_VALUE_VOTE), vote->leechAllowed);
    for (uint32_t r = 0; r < CHAR_VOTES; ++r)
        if (FrameId button = FrameGetChild(vote->frameId, s_reasons[r].button))
            CtlBtnSetChecked(button, r == reason ? 1 : 0);
    if (FrameId description = FrameGetChild(vote->frameId, GM_VOTE_CHILD_DESCRIPTION))
        CtlTextMlSetCodedText(description, TextEncodeId(s_reasons[reason].description));
}

// The parameter lives on this function's stack, so the button has to take what it needs from it
// during FrameCreate.
FrameId Button(FrameId parent, int32_t code, uint32_t styles, uint32_t text) {
    const CtlBtnCreateParam param{TextEncodeId(text)};
    return FrameCreate(parent, styles, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&param), nullptr);
}

void Create(GmVote* vote) {
    const FrameId frameId = vote->frameId;
    if (const FrameId picture = FrameCreate(frameId, 0, GM_VOTE_CHILD_PICTURE, CtlImgProc, 0, nullptr);
        picture && s_voteImages.list) {
        CtlImgImage image{};
        image.material = FrameImageListGetImage(s_voteImages.list, 1, &image.texExtent, &image.texOrigin);
        image.width = image.height = 64;
        CtlImgSetImage(picture, &image);
        if (image.material)
            HandleClose(image.material);   // the control holds its own
    }
    // The name goes in as a literal parameter, so markup typed into a name is shown as text and
    // does not format the header.
    if (const FrameId header = FrameCreate(frameId, 0x300, GM_VOTE_CHILD_HEADER, CtlTextMlProc, 0, nullptr))
        CtlTextMlSetCodedText(header, TextEncode(STRING_HEADER, TEXT_PARAM_LITERAL_FIRST, vote->name.c_str(), 0));
    // The loop runs over button codes, so the text is found by way of the reason: code 0 belongs
    // to reason 2 and gets text 77613.
    for (int32_t code = 0; code < int32_t(CHAR_VOTES); ++code)
        Button(frameId, code, 0x40300, s_reasons[GmVoteButtonReason(code)].text);
    FrameCreate(frameId, 0x300, GM_VOTE_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr);
    if (const FrameId cancel = Button(frameId, GM_VOTE_CHILD_CANCEL, 0x22300, STRING_CANCEL))
        FrameSetClassFlags(cancel, UiCtlBtnProc, UI_BTN_FLAG_MIN_WIDTH_100, 0);
    if (const FrameId send = Button(frameId, GM_VOTE_CHILD_VOTE, 0x20300, STRING_VOTE))
        FrameSetClassFlags(send, UiCtlBtnProc, UI_BTN_FLAG_MIN_WIDTH_100, 0);
    if (!vote->leechAllowed) {
        if (const FrameId leech = FrameGetChild(frameId, s_reasons[CHAR_VOTE_LEECH].button)) {
            FrameEnable(leech, 0);
            const char16_t* tip = TextEncodeId(STRING_LEECH_NOT_ALLOWED);
            // The tooltip data is sized in bytes and includes the closing zero: a text of 5 units
            // gives 12 bytes.
            uint32_t units = 0;
            while (tip[units])
                ++units;
            FrameSetTooltip(leech, 0, UiTipTextProc, tip, (units + 1) * sizeof(char16_t));
            FrameSetTooltipParams(leech, 10, 5, {0, 0});
        }
    }
    // Comes last because it looks up the buttons and the description by child code.
    ShowReason(vote);
}

// Half a text line, the spacing unit that Measure and Arrange share.
float Gap(FrameId frameId) { return FrameGetTextStyleHeight(frameId) / 2; }

// A missing child counts as zero size, so callers can add it up without a test. The height of
// 10000 leaves wrapped text room to report its full height.
FrameSize Desired(FrameId child, float width) {
    FrameSize size{};
    if (child)
        FrameMeasure(&size, child, {width, 10000});
    return size;
}

// Top down: header, the reasons, the description, the buttons at the
// bottom; the picture at the left, vertically centred.
void Arrange(FrameId frameId, float width, float height) {
    const float g = Gap(frameId);
    // The picture's 56 units with one gap on each side.
    const float left = 56 + 2 * g;
    const float inner = std::max(0.0f, width - left);
    float y = height;
    // y is the lower edge of what has been placed so far; it starts at the window's top and falls.
    // A missing child takes no height, though the gaps around it remain.
    auto place = [&](FrameId child, float h) {
        if (!child)
            return;
        y -= h;
        FrameSetRect(child, {left, y}, {inner, h});
    };
    place(FrameGetChild(frameId, GM_VOTE_CHILD_HEADER), Desired(FrameGetChild(frameId, GM_VOTE_CHILD_HEADER), inner).height);
    y -= g;
    for (uint32_t reason = 0; reason < CHAR_VOTES; ++reason) {
        const FrameId button = FrameGetChild(frameId, s_reasons[reason].button);
        y -= g;
        place(button, Desired(button, inner).height);
    }
    y -= g;
    const FrameId description = FrameGetChild(frameId, GM_VOTE_CHILD_DESCRIPTION);
    // Short descriptions still get 80 units; Measure applies the same minimum, and the two must
    // change together.
    place(description, std::max(80.0f, Desired(description, inner).height));
    const FrameId cancel = FrameGetChild(frameId, GM_VOTE_CHILD_CANCEL);
    const FrameId send = FrameGetChild(frameId, GM_VOTE_CHILD_VOTE);
    const FrameSize cancelSize = Desired(cancel, width);
    const FrameSize sendSize = Desired(send, width);
    if (cancel)
        FrameSetRect(cancel, {width - cancelSize.width, 0}, cancelSize);
    // Placed from the right edge, left of cancel: with width 500, cancel 100, send 120 and a gap
    // of 8 it starts at 272.
    if (send)
        FrameSetRect(send, {width - cancelSize.width - g - sendSize.width, 0}, sendSize);
    if (const FrameId picture = FrameGetChild(frameId, GM_VOTE_CHILD_PICTURE))
        FrameSetRect(picture, {0, (height - 56) / 2}, {56, 56});
}

FrameSize Measure(FrameId frameId) {
    const float g = Gap(frameId);
    float width = 450;
    float buttonsHeight = 0;
    for (uint32_t reason = 0; reason < CHAR_VOTES; ++reason) {
        const FrameSize size = Desired(FrameGetChild(frameId, s_reasons[reason].button), 450);
        width = std::max(width, size.width + 4 * g);
        buttonsHeight += size.height + g;
    }
    const FrameSize cancel = Desired(FrameGetChild(frameId, GM_VOTE_CHILD_CANCEL), 450);
    const FrameSize send = Desired(FrameGetChild(frameId, GM_VOTE_CHILD_VOTE), 450);
    // The content is at least 450 wide, then a gap and the picture are added: with a gap of 8 and
    // nothing wider the result is 514.
    width = std::max(width, cancel.width + send.width + g) + g + 56;
    const float header = Desired(FrameGetChild(frameId, GM_VOTE_CHILD_HEADER), width).height;
    const float description = std::max(80.0f, Desired(FrameGetChild(frameId, GM_VOTE_CHILD_DESCRIPTION), width).height);
    // Adds the same rows and gaps that Arrange subtracts, plus one gap above the bottom buttons. A
    // row added to one needs adding to the other.
    const float height = header + g + buttonsHeight + g + description + g + std::max(cancel.height, send.height);
    return {width, height};
}

}  // namespace

int32_t GmVoteReasonButton(uint32_t reason) { return reason < CHAR_VOTES ? s_reasons[reason].button : -1; }

// The reverse lookup. An unknown code gives CHAR_VOTES, which is past the table and must not be
// used as an index.
uint32_t GmVoteButtonReason(int32_t buttonCode) {
    for (uint32_t reason = 0; reason < CHAR_VOTES; ++reason)
        if (s_reasons[reason].button == buttonCode)
            return reason;
    return CHAR_VOTES;
}

// With six reasons a remembered 9 becomes 5. The replacement for leech is not written back, so a
// remembered leech choice shows again in a window that allows it.
uint32_t GmVoteShownReason(uint32_t remembered, bool leechAllowed) {
    // A stored value past the table names no button and no valid vote: the
    // last reason stands for it.
    const uint32_t reason = std::min(remembered, CHAR_VOTES - 1);
    if (reason == CHAR_VOTE_LEECH && !leechAllowed)
        return REASON_SHOWN_FOR_LEECH;
    return reason;
}

int32_t GmVoteProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    // Class art messages are dealt with before the param is looked at, as they need no GmVote.
    if (UiClassArtHandle(hdr->msgId, s_voteArts, 1))
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const UiMsgVoteOpen* create = reinterpret_cast<const UiMsgVoteOpen*>(*static_cast<uintptr_t*>(msg));
        ASSERT_MSG(create && create->name, "create.name");
        GmVote* vote = new GmVote{frameId, create->name, create->leechAllowed != 0};
        *hdr->param = reinterpret_cast<uintptr_t>(vote);
        // The param is already set, so messages reaching the window while its children are made
        // find the vote.
        Create(vote);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete Vote(hdr);
        *hdr->param = 0;
        return 0;
    default:
        break;
    }
    GmVote* vote = Vote(hdr);
    if (!vote)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        if (note->notifyId != CTL_BTN_NOTIFY_CLICKED)
            break;
        if (note->childCode >= 0 && note->childCode < int32_t(CHAR_VOTES)) {
            // Stored at the click, so the choice is remembered even if the player then cancels.
            PrefSetValue(PREF_VALUE_VOTE, GmVoteButtonReason(note->childCode));
            ShowReason(vote);
            return 1;
        }
        if (note->childCode == GM_VOTE_CHILD_VOTE) {
            // The vote follows the reason the player sees.
            CharCliSendVote(vote->name.c_str(), GmVoteShownReason(PrefGetValue(PREF_VALUE_VOTE), vote->leechAllowed));
            // Destroying the window deletes the vote, so the name has to be sent before this and
            // nothing may touch the vote after it.
            FrameDestroy(frameId);
            return 1;
        }
        if (note->childCode == GM_VOTE_CHILD_CANCEL) {
            FrameDestroy(frameId);
            return 1;
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize* size = static_cast<const FrameMsgSize*>(msg);
        Arrange(frameId, size->width, size->height);
        return 1;
    }
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(msg)->size = Measure(frameId);
        return 1;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
