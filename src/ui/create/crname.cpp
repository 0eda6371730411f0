// The name page (state 5): a prompt over the name entry, whose verdict on
// the typed name goes to the creation context; the frame reads the name
// through it (message 70).
#include "base/file/file.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "ui/art/uiartframes.h"
#include "ui/controls/uictlinstance.h"
#include "ui/create/crcontext.h"
#include "ui/create/crframe.h"
#include "ui/create/crpages.h"
#include "ui/shell/uiapi.h"
#include "ui/widgets/uiwidgets.h"

namespace {

// Builds a page with a prompt and a name entry, and passes the entry's verdict to the creation
// context. NamePageProc is the way in: it sets the art panel as base, answers the name request
// from the entry, and hands other messages to CNamePage. The page keeps no copy of the name; the
// text stays in the entry and only valid or not valid reaches the context.
constexpr int32_t CHILD_PROMPT = 0;
// Creation, lookup and the notify filter all use this code, so they must agree on it.
constexpr int32_t CHILD_ENTRY = 1;
constexpr uint32_t CHILD_STYLES = 0x300;
constexpr TextStringId TEXT_PROMPT = 359;
constexpr uint32_t PROMPT_TEXT_STYLE = 7;
constexpr uint32_t PROMPT_ARGB = 0xFFFFEAB8;
constexpr uint32_t SOUND_TYPED = 175334;
constexpr uint32_t PROMPT_PLACE = 276;
constexpr uint32_t ENTRY_PLACE = 304;
constexpr float ENTRY_INSET = 16.0f;
constexpr float GAP = 4.0f;

class CNamePage : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        // The create parameter must be a CCharCreateContext pointer or zero, as the cast checks
        // nothing.
        m_context = reinterpret_cast<CCharCreateContext*>(createParam);
        FrameAddClass(m_frameId, CtlDefProc, 0);
        const CtlTextCreateParam prompt{TextEncodeId(TEXT_PROMPT)};
        const FrameId text = FrameCreate(m_frameId, CHILD_STYLES, CHILD_PROMPT, CtlTextProc,
                                         reinterpret_cast<uintptr_t>(&prompt), nullptr);
        FrameSetTextStyle(text, PROMPT_TEXT_STYLE);
        CtlTextSetColor(text, PROMPT_ARGB);
        const FrameId entry =
            FrameCreate(m_frameId, CHILD_STYLES, CHILD_ENTRY, UiNameCreatorProc, UI_NAME_CREATOR_CHARACTER, u"Name");
        FrameSetFocus(entry);
    }
    void OnChildNotify(const FrameNotifyMsg* notify) override {
        if (!notify || notify->childCode != CHILD_ENTRY || notify->notifyId != UI_NAME_CREATOR_NOTIFY_CHANGED)
            return;
        char16_t sound[3];
        FormatArchiveFileId(SOUND_TYPED, sound);
        UiPlaySound(sound, nullptr);
        // Starts at 0 so that a query left unanswered counts as an invalid name.
        uint32_t valid = 0;
        FrameSendMsg(notify->childId, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
        if (m_context)
            m_context->SetNameValid(valid != 0);
    }
    // The prompt is placed in the full rectangle first; the inset then changes that same
    // rectangle, so it affects the entry alone. Swapping the steps would shift the prompt too.
    void OnLayout(const FrameMsgSize* size) override {
        FrameRect rect{0, 0, size->width, size->height};
        if (FrameId prompt = FrameGetChild(m_frameId, CHILD_PROMPT))
            FramePlaceMargins(prompt, PROMPT_PLACE, &rect, nullptr);
        FrameMarginsInset(ENTRY_INSET, FRAME_MARGINS_LEFT, &rect);
        if (FrameId entry = FrameGetChild(m_frameId, CHILD_ENTRY))
            FramePlaceMargins(entry, ENTRY_PLACE, &rect, nullptr);
    }
    // Stacks the two heights and takes the wider width: a 120 by 20 prompt over a 200 by 30 entry
    // gives 200 by 54. A missing child counts as zero, but the gap is still added.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        FrameSize prompt{}, entry{};
        if (FrameId child = FrameGetChild(m_frameId, CHILD_PROMPT))
            FrameMeasure(&prompt, child, {measure->width, measure->height});
        if (FrameId child = FrameGetChild(m_frameId, CHILD_ENTRY))
            FrameMeasure(&entry, child, {measure->width, measure->height});
        *measure->size = {std::max(prompt.width, entry.width), prompt.height + GAP + entry.height};
    }

    // Borrowed, not freed here; when null, typing still sounds but no verdict is passed on.
    CCharCreateContext* m_context = nullptr;
};

}  // namespace

int32_t NamePageProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        auto* init = static_cast<FrameClassInitMsg*>(msg);
        init->baseProc = UiArtPanelProc;
        init->baseCreateParam = init->createParam;
        return 0;
    }
    case CHAR_CREATE_MSG_GET_NAME:
        // With no entry, out is left untouched and the result is still 0.
        if (FrameId entry = FrameGetChild(hdr->frameId, CHILD_ENTRY))
            FrameSendMsg(entry, UI_NAME_CREATOR_MSG_GET_TEXT, msg, out);
        return 0;
    default:
        return UiCtlInstance<CNamePage>::Proc(hdr, msg, out);
    }
}
