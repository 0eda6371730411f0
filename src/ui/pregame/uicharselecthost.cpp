/*
 * Builds the contents of character select from the account's character list and passes choices
 * between the card selector and the parent. OnCreate walks the list once, giving each entry both a
 * scene slot (notified to the parent) and a selector card, in the same order, so that one index
 * names the same slot in m_empty, in the selector and in the parent's notifications. Afterwards
 * the traffic runs both ways: a choice in the selector comes up through OnChildNotify and leaves
 * as a focus or create notification, while a focus message from the parent goes down through Focus
 * to the selector. m_chosenEmpty carries the last chosen empty card over to a later press of the
 * Create button.
 */
#include "ui/pregame/uicharselecthost.h"

#include "base/file/file.h"
#include "engine/controls/ctlbtn.h"
#include "engine/text/text.h"
#include "net/cli/gcaccount.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/pregame/pgcharmodel.h"
#include "ui/pregame/pgscene.h"
#include "ui/pregame/uicharlist.h"
#include "ui/pregame/uicharselector.h"
#include "ui/shell/uiapi.h"

#include <cstring>
#include <vector>

namespace {

// The pregame's notifications from character select and its message to it.
constexpr uint32_t NOTIFY_ADD_SLOT = 7;
constexpr uint32_t NOTIFY_CREATE = 8;
constexpr uint32_t NOTIFY_FOCUS = 15;
// Received by this host, not sent to the selector. It has the same number as
// UI_CHAR_SELECTOR_MSG_SELECT, but the two go to different frames.
constexpr uint32_t MSG_FOCUS = 72;
constexpr uint32_t NOTIFY_PRESSED = 6;
constexpr uint32_t CREATE_STYLES = 0x220000;
constexpr TextStringId TEXT_CREATE = 447;
constexpr uint32_t SOUND_CLICK = 175328;
constexpr float CREATE_W = 160, CREATE_H = 32, CREATE_GAP = 16;
// As a slot this is past the end of any list, so Create treats it as no preference.
constexpr uint32_t NONE = ~0u;

class CUiCharSelectHost : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void Focus(const char16_t* name);
    void Create(uint32_t slot);

    // The first named character of the list, focused when the screen opens. It stays an empty
    // string when the account has only free slots.
    char16_t m_first[GC_CHARACTER_NAME_CHARS + 1] = {};
    // Must get one element per list entry, named or empty, or the indices reported by the selector
    // would point at the wrong slot.
    std::vector<bool> m_empty;        // by slot
    uint32_t m_chosenEmpty = NONE;    // the empty card last chosen
};

void CUiCharSelectHost::OnCreate(uintptr_t /*createParam*/) {
    const FrameId selector = FrameCreate(m_frameId, 0, UI_CHAR_SELECT_HOST_CHILD_SELECTOR, UiCharSelectorProc, 0,
                                         u"Selector");
    // Spans the full width and the lowest 256 units of the host.
    const FramePlacement strip{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM, 0, 0, 0,
                               UI_CHAR_SELECT_HOST_STRIP};
    FrameSetPlacement(selector, &strip);
    UiCharList list;
    UiCharListBuildFromAccount(UI_CHAR_SORT_NAME, nullptr, 0, &list);
    bool anyEmpty = false;
    for (const UiCharListEntry& entry : list.entries) {
        m_empty.push_back(entry.empty);
        if (entry.empty) {
            anyEmpty = true;
            // The slot and card records are locals passed by address, here and below, so a
            // receiver has to copy what it wants to keep before the call returns.
            const PgSceneAddSlot slot{nullptr, nullptr};
            FrameNotifyParent(m_frameId, NOTIFY_ADD_SLOT, reinterpret_cast<uintptr_t>(&slot), nullptr);
            const UiCharSelectorAdd card{nullptr, nullptr};
            FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_ADD, const_cast<UiCharSelectorAdd*>(&card), nullptr);
            continue;
        }
        const GcCharacterInfo& info = entry.info;
        // One character longer than the record's name and zeroed first, so a name that fills the
        // record still ends in a terminator.
        char16_t name[GC_CHARACTER_NAME_CHARS + 1] = {};
        std::memcpy(name, info.name, sizeof(info.name));
        // The list is sorted by name, so the first named entry met is the one to focus; later ones
        // leave it alone.
        if (!m_first[0])
            std::memcpy(m_first, name, sizeof(name));
        auto* model = new CCharModel;
        // This reference keeps the model alive while the scene and the selector are handed the
        // same object. The selector adds its own for a card it keeps, so the Release below gives
        // up only this one.
        model->AddRef();
        // The count comes with the record and is capped at the size of the summary array, so a
        // reader never runs past it.
        const uint32_t bytes = info.summaryBytes < GC_CHARACTER_SUMMARY_BYTES ? info.summaryBytes
                                                                               : GC_CHARACTER_SUMMARY_BYTES;
        const PgSceneSlotRecord record{name, bytes, info.summary};
        const PgSceneAddSlot slot{&record, model};
        FrameNotifyParent(m_frameId, NOTIFY_ADD_SLOT, reinterpret_cast<uintptr_t>(&slot), nullptr);
        const UiCharSelectorAdd card{&info, model};
        FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_ADD, const_cast<UiCharSelectorAdd*>(&card), nullptr);
        model->Release();
    }
    // Create, above the strip's right end; usable while a slot is free.
    const CtlBtnCreateParam create{TextEncodeId(TEXT_CREATE)};
    const FrameId button = FrameCreate(m_frameId, CREATE_STYLES | (anyEmpty ? 0 : FRAME_STYLE_DISABLED),
                                       UI_CHAR_SELECT_HOST_CHILD_CREATE, UiCtlBtnProc,
                                       reinterpret_cast<uintptr_t>(&create), u"CharCreate");
    // The offsets count from the right and bottom edges: 176 to 16 across, 272 to 304 up, which
    // leaves a gap of 16 above the 256 high strip.
    const FramePlacement corner{FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM, CREATE_GAP + CREATE_W,
                                UI_CHAR_SELECT_HOST_STRIP + CREATE_GAP, CREATE_GAP,
                                UI_CHAR_SELECT_HOST_STRIP + CREATE_GAP + CREATE_H};
    FrameSetPlacement(button, &corner);
    // The carousel and the scene are told separately, since Select only reaches the selector's
    // cards.
    if (m_first[0]) {
        FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_SELECT, m_first, nullptr);
        FrameNotifyParent(m_frameId, NOTIFY_FOCUS, reinterpret_cast<uintptr_t>(m_first), nullptr);
    }
}

// Uses the given slot if it is empty, else the lowest empty one. With m_empty {false, true, true},
// slot 2 stays 2, while slot 0 and NONE both become 1.
void CUiCharSelectHost::Create(uint32_t slot) {
    if (slot >= m_empty.size() || !m_empty[slot]) {
        slot = NONE;
        for (uint32_t i = 0; i < m_empty.size() && slot == NONE; ++i)
            if (m_empty[i])
                slot = i;
    }
    if (slot == NONE)
        return;   // no free slot: nothing to create in
    char16_t sound[3];
    FormatArchiveFileId(SOUND_CLICK, sound);
    UiPlaySound(sound, nullptr);
    FrameNotifyParent(m_frameId, NOTIFY_CREATE, slot, nullptr);
}

void CUiCharSelectHost::OnChildNotify(const FrameNotifyMsg* notify) {
    if (notify && notify->childCode == UI_CHAR_SELECT_HOST_CHILD_CREATE && notify->notifyId == NOTIFY_PRESSED) {
        Create(m_chosenEmpty);
        return;
    }
    if (!notify || notify->childCode != UI_CHAR_SELECT_HOST_CHILD_SELECTOR ||
        notify->notifyId != UI_CHAR_SELECTOR_NOTIFY_CHOSEN)
        return;
    const auto* chosen = reinterpret_cast<const UiCharSelectorChosen*>(notify->param);
    if (!chosen)
        return;
    // A null name is how the selector marks an empty card.
    if (!chosen->name) {
        // An empty card: remembered for Create, or created in at once.
        m_chosenEmpty = chosen->index;
        if (chosen->activate)
            Create(chosen->index);
        return;
    }
    // A named card cancels the earlier empty choice, so a later Create starts from the first free
    // slot again.
    m_chosenEmpty = NONE;
    // The chosen name points into the selector's record, which has no terminator at full length;
    // the bounded copy adds one for the parent.
    char16_t name[GC_CHARACTER_NAME_CHARS + 1] = {};
    for (uint32_t i = 0; i < GC_CHARACTER_NAME_CHARS && chosen->name[i]; ++i)
        name[i] = chosen->name[i];
    FrameNotifyParent(m_frameId, NOTIFY_FOCUS, reinterpret_cast<uintptr_t>(name), nullptr);
}

// Moves only the selection in the strip and does not notify the parent. A null name selects no
// card.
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
        // Dropped when there is no instance yet to take it.
        if (hdr->param && *hdr->param)
            UiCtlInstance<CUiCharSelectHost>::Ptr(hdr)->Focus(static_cast<const char16_t*>(msg));
        return 0;
    default:
        break;
    }
    return UiCtlInstance<CUiCharSelectHost>::Proc(hdr, msg, out);
}
