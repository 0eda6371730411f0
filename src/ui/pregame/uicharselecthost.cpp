#include "ui/pregame/uicharselecthost.h"

#include "net/cli/gcaccount.h"
#include "ui/controls/uictlinstance.h"
#include "ui/pregame/pgcharmodel.h"
#include "ui/pregame/pgscene.h"
#include "ui/pregame/uicharselector.h"

#include <cstring>

namespace {

// The pregame's notifications from character select and its message to it.
constexpr uint32_t NOTIFY_ADD_SLOT = 7;
constexpr uint32_t NOTIFY_FOCUS = 15;
constexpr uint32_t MSG_FOCUS = 72;

class CUiCharSelectHost : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void Focus(const char16_t* name);

    char16_t m_first[GC_CHARACTER_NAME_CHARS + 1] = {};
};

void CUiCharSelectHost::OnCreate(uintptr_t /*createParam*/) {
    const FrameId selector = FrameCreate(m_frameId, 0, UI_CHAR_SELECT_HOST_CHILD_SELECTOR, UiCharSelectorProc, 0,
                                         u"Selector");
    const FramePlacement strip{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM, 0, 0, 0,
                               UI_CHAR_SELECT_HOST_STRIP};
    FrameSetPlacement(selector, &strip);
    GcCharacterInfo info{};
    for (uint32_t i = 0; GcGetCharacterByIndex(i, &info); ++i) {
        if (info.state == GC_CHARACTER_DELETED || !info.name[0])
            continue;
        char16_t name[GC_CHARACTER_NAME_CHARS + 1] = {};
        std::memcpy(name, info.name, sizeof(info.name));
        if (!m_first[0])
            std::memcpy(m_first, name, sizeof(name));
        auto* model = new CCharModel;
        model->AddRef();
        const uint32_t bytes = info.summaryBytes < GC_CHARACTER_SUMMARY_BYTES ? info.summaryBytes
                                                                               : GC_CHARACTER_SUMMARY_BYTES;
        const PgSceneSlotRecord record{name, bytes, info.summary};
        const PgSceneAddSlot slot{&record, model};
        FrameNotifyParent(m_frameId, NOTIFY_ADD_SLOT, reinterpret_cast<uintptr_t>(&slot), nullptr);
        const UiCharSelectorAdd card{&info, model};
        FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_ADD, const_cast<UiCharSelectorAdd*>(&card), nullptr);
        model->Release();
    }
    if (m_first[0]) {
        FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_SELECT, m_first, nullptr);
        FrameNotifyParent(m_frameId, NOTIFY_FOCUS, reinterpret_cast<uintptr_t>(m_first), nullptr);
    }
}

void CUiCharSelectHost::OnChildNotify(const FrameNotifyMsg* notify) {
    if (!notify || notify->childCode != UI_CHAR_SELECT_HOST_CHILD_SELECTOR ||
        notify->notifyId != UI_CHAR_SELECTOR_NOTIFY_CHOSEN)
        return;
    const auto* chosen = reinterpret_cast<const UiCharSelectorChosen*>(notify->param);
    if (!chosen || !chosen->name)
        return;
    char16_t name[GC_CHARACTER_NAME_CHARS + 1] = {};
    for (uint32_t i = 0; i < GC_CHARACTER_NAME_CHARS && chosen->name[i]; ++i)
        name[i] = chosen->name[i];
    FrameNotifyParent(m_frameId, NOTIFY_FOCUS, reinterpret_cast<uintptr_t>(name), nullptr);
}

void CUiCharSelectHost::Focus(const char16_t* name) {
    if (FrameId selector = FrameGetChild(m_frameId, UI_CHAR_SELECT_HOST_CHILD_SELECTOR))
        FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_SELECT, const_cast<char16_t*>(name), nullptr);
}

}  // namespace

int32_t UiCharSelectHostProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
    case FRAME_MSG_PAINT_LAYERS:
        // The scene shows through.
        return 0;
    case MSG_FOCUS:
        if (hdr->param && *hdr->param)
            UiCtlInstance<CUiCharSelectHost>::Ptr(hdr)->Focus(static_cast<const char16_t*>(msg));
        return 0;
    default:
        break;
    }
    return UiCtlInstance<CUiCharSelectHost>::Proc(hdr, msg, out);
}
