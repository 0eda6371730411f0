// The creation doll (states 3 to 5): keeps the pregame scene's creation
// model dressed like the character being made. It hands the scene the
// appearance word, puts each slot's starter item on once the item's files
// are in the archive, asks the file server for the files that are not, and
// shows a strip of slot icons while they download.
#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "download/download.h"
#include "engine/composite/composite.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/create/crcontext.h"
#include "ui/create/crframe.h"
#include "ui/create/crpages.h"
#include "ui/pregame/pgscene.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <vector>

namespace {

constexpr int32_t CHILD_STRIP = 0;
constexpr int32_t STRIP_CHILD_TEXT = 0;
constexpr uint32_t STRIP_TEXT_STYLES = 0x22000;
constexpr TextStringId TEXT_DOWNLOADING = 684;
constexpr uint32_t REQUEST_FLAGS = 16;
constexpr uint32_t ART_SLOT_ICONS = 122641;
// One past the last of the eight cells in the icon sheet (four columns, two rows), so it can mark
// a slot that has no icon.
constexpr uint32_t NO_IMAGE = 8;
// Indexed by equip slot. Slots 2, 7 and 8 share cell 2, and the two weapon slots have no icon, so
// a missing weapon is still tracked in m_missing but adds nothing to the strip.
constexpr uint32_t s_slotImage[EQUIPMENT_SLOTS] = {NO_IMAGE, NO_IMAGE, 2, 3, 4, 5, 6, 2, 2};
constexpr float ICON_SIZE = 24, ICON_PITCH = 28, TEXT_GAP = 4;
constexpr float FADE_SECONDS = 0.5f;
constexpr const char16_t* FORM = u"CharCreate-Doll";

// Equip slots 0 and 1 (the weapons) and 4 (the head) show only in the body
// state; the head only with the show-head option.
constexpr uint32_t EQUIP_WEAPON_A = 0, EQUIP_WEAPON_B = 1, EQUIP_HEAD = 4;

constexpr uint32_t MSG_ADD = 70;      // to the strip: {equip slot} by value
constexpr uint32_t MSG_REMOVE = 71;   // to the strip: {equip slot} by value
constexpr uint32_t MSG_QUERY = 0x7FFF0136;

// ---- The outside calls.

void* OpenFile(uint32_t fileId) {
    uint32_t error = 0;
    return FileOpenById(fileId, 1, &error);
}
bool FileReady(void* file) { return file && FileIsReady(static_cast<HFile>(file)); }
void CloseFile(void* file) {
    HFile handle = static_cast<HFile>(file);
    HandleCloseSafe(handle);
}

// Kept apart from s_services so that CharCreateSetDollServices can put back any single call.
const CharCreateDollServices s_defaults{DownloadRequest, CharCreateDollItemFiles, OpenFile, FileReady, CloseFile, ItemCliValidate,
                                        CompositeUpdate};
CharCreateDollServices s_services = s_defaults;

// ---- The files the doll asked for, shared by the class.

struct FileRecord {
    // Open only while the file is being waited for: null until openFile succeeds, and null again
    // once EnsureFile has closed it.
    void* file = nullptr;
    // Once set it stays set until ReleaseFiles, so a ready file is not opened or polled again.
    bool ready = false;
};
// Keyed by file id and shared by the live dolls. The presence of an entry means the file has been
// requested, which is what keeps a request from being repeated on every frame.
std::unordered_map<uint32_t, FileRecord> s_itemFiles;
uint32_t s_dolls;

// Returns whether the file can be used now, and is meant to be called again until it can. The
// first call requests the file; each call then goes as far as it can through opening and polling,
// and a false result leaves the record ready for the next try.
bool EnsureFile(uint32_t fileId, bool release) {
    auto found = s_itemFiles.find(fileId);
    if (found == s_itemFiles.end()) {
        // The request goes out on the first look at an id, before anything tests whether the file
        // is already there.
        s_services.request(1, &fileId, REQUEST_FLAGS);
        found = s_itemFiles.emplace(fileId, FileRecord{}).first;
    }
    FileRecord& record = found->second;
    if (record.ready)
        return true;
    // A failed open is not remembered as an error: the handle stays null and the next call tries
    // again.
    if (!record.file)
        record.file = s_services.openFile(fileId);
    if (!record.file)
        return false;
    if (!s_services.fileReady(record.file))
        return false;
    record.ready = true;
    // The handle served only to poll for readiness. Closing it leaves the ready mark, so later
    // calls return early.
    if (release) {
        s_services.closeFile(record.file);
        record.file = nullptr;
    }
    return true;
}

// Closes the handles of files still being waited for and forgets the requests too, so a doll
// created later asks for its files afresh.
void ReleaseFiles() {
    for (auto& [fileId, record] : s_itemFiles)
        if (record.file)
            s_services.closeFile(record.file);
    s_itemFiles.clear();
}

// Asks by broadcast whether a play request is running. The creation frame answers by writing to
// busy; if nobody answers it stays 0, which reads as not busy.
bool CreationBusy() {
    uint32_t busy = 0;
    FrameBroadcastMsg(UI_MSG_CHAR_CREATE_IS_BUSY, nullptr, &busy);
    return busy != 0;
}

// ---- The download strip.

struct StripNode {
    // The icon's x is from + t * (to - from), with t running from 0 to 1. A node at rest has t at
    // 1.
    float from, to, t;
    uint32_t equipSlot;
};

// A row made of a label and one icon per waiting equip slot. m_nodes holds the icons from left to
// right; an icon's child code is its equip slot plus 1, because code 0 is the label.
class CDownloadStrip : public CUiFrame {
public:
    void OnCreate(uintptr_t) override {
        const CtlTextCreateParam text{TextEncodeId(TEXT_DOWNLOADING)};
        const FrameId label = FrameCreate(m_frameId, STRIP_TEXT_STYLES, STRIP_CHILD_TEXT, CtlTextProc,
                                          reinterpret_cast<uintptr_t>(&text), nullptr);
        // The label starts invisible; Add fades it in with the first icon and Remove fades it out
        // with the last.
        FrameSetOpacity(label, 0);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_RENDER);
    }
    void OnLayout(const FrameMsgSize* size) override {
        if (FrameId label = FrameGetChild(m_frameId, STRIP_CHILD_TEXT); label && size) {
            FrameSize measured{};
            FrameMeasure(&measured, label, {0, 0});
            FrameSetRect(label, {0, 0}, {measured.width, size->height});
        }
    }
    void OnRender(const FrameMsgRender* render) override {
        const float elapsed = render ? render->elapsed : 0.0f;
        for (StripNode& node : m_nodes) {
            // Capped at 1, so a long frame cannot carry an icon past its target.
            node.t = std::min(1.0f, node.t + elapsed);
            if (FrameId icon = FrameGetChild(m_frameId, int32_t(node.equipSlot + 1)))
                FrameSetRect(icon, {node.from + node.t * (node.to - node.from), 0}, {ICON_SIZE, ICON_SIZE});
        }
    }
    void Add(uint32_t equipSlot);
    void Remove(uint32_t equipSlot);
    void Relay();

    std::vector<StripNode> m_nodes;
};

void CDownloadStrip::Add(uint32_t equipSlot) {
    if (equipSlot >= EQUIPMENT_SLOTS || s_slotImage[equipSlot] == NO_IMAGE)
        return;
    // The doll sends MSG_ADD each time it looks at a slot that still lacks files, for example on a
    // state change, so repeats are expected here.
    if (std::any_of(m_nodes.begin(), m_nodes.end(), [=](const StripNode& n) { return n.equipSlot == equipSlot; }))
        return;
    // Has to be tested before the push below, while an empty list still means that this is the
    // first icon.
    if (m_nodes.empty())
        if (FrameId label = FrameGetChild(m_frameId, STRIP_CHILD_TEXT))
            FrameFadeOpacity(label, 0.0f, 1.0f, FADE_SECONDS, 0);
    m_nodes.push_back({0, 0, 1, equipSlot});
    const int32_t code = int32_t(equipSlot + 1);
    // An icon taken off by Remove lives on under the same child code until its fade ends. It must
    // go before a new one can take the code.
    if (FrameId old = FrameGetChild(m_frameId, code))
        FrameDestroy(old);
    const FrameId icon = FrameCreate(m_frameId, 0, code, CtlImgProc, 0, nullptr);
    FrameSetMouseFlags(icon, 0, 0xFFFFFFFF);
    FrameFadeOpacity(icon, 0.0f, 1.0f, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    const uint32_t image = s_slotImage[equipSlot];
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(ART_SLOT_ICONS), 0);
    const uint32_t op = 0, stage = 0x180;
    // The first pair is the size of one cell and the second its corner in the sheet. Cell 6 is in
    // column 6 % 4 = 2 and row 6 / 4 = 1, which gives the corner (0.5, 0.5).
    CtlImgImage art{GrMaterialCreateLayered(1, &texture, &op, &stage, nullptr, nullptr, 0x100, GR_SORT_DEFAULT),
                    {0.25f, 0.5f},
                    {float(image % 4) * 0.25f, float(image / 4) * 0.5f},
                    ICON_SIZE,
                    ICON_SIZE};
    HandleCloseSafe(texture);
    FrameSendMsg(icon, CTL_IMG_MSG_SET_IMAGE, &art, nullptr);
    HandleCloseSafe(art.material);
    // Gives the new node its target along with the others. Without the lines that follow, its icon
    // would slide in from x = 0.
    Relay();
    // The new icon starts where it ends.
    m_nodes.back().from = m_nodes.back().to;
    m_nodes.back().t = 1;
    FrameSetRect(icon, {m_nodes.back().to, 0}, {ICON_SIZE, ICON_SIZE});
}

void CDownloadStrip::Remove(uint32_t equipSlot) {
    auto found =
        std::find_if(m_nodes.begin(), m_nodes.end(), [=](const StripNode& n) { return n.equipSlot == equipSlot; });
    if (found == m_nodes.end())
        return;
    // The icon destroys itself when the fade ends. Its node is erased at once, so OnRender no
    // longer moves it and the others can close up meanwhile.
    if (FrameId icon = FrameGetChild(m_frameId, int32_t(equipSlot + 1)))
        FrameFadeOpacity(icon, 1.0f, 0.0f, FADE_SECONDS, FRAME_FADE_DESTROY);
    m_nodes.erase(found);
    Relay();
    if (m_nodes.empty())
        if (FrameId label = FrameGetChild(m_frameId, STRIP_CHILD_TEXT))
            FrameFadeOpacity(label, 1.0f, 0.0f, FADE_SECONDS, 0);
}

// Gives each node a new target in list order and restarts its slide. With a label 100 wide the
// targets are 104, 132, 160 and so on.
void CDownloadStrip::Relay() {
    FrameSize text{};
    if (FrameId label = FrameGetChild(m_frameId, STRIP_CHILD_TEXT))
        FrameMeasure(&text, label, {0, 0});
    float x = text.width + TEXT_GAP;
    for (StripNode& node : m_nodes) {
        // Starts from where the icon is now, not from its old target, so a change during a slide
        // causes no jump: halfway from 132 to 104 it sets off again from 118.
        node.from = node.from + node.t * (node.to - node.from);
        node.to = x;
        node.t = 0;
        x += ICON_PITCH;
    }
}

int32_t DownloadStripProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // The instance pointer is not set for messages that come before the instance exists; the
    // strip's own messages are then dropped.
    CDownloadStrip* strip = hdr->param && *hdr->param ? UiCtlInstance<CDownloadStrip>::Ptr(hdr) : nullptr;
    switch (hdr->msgId) {
    case MSG_ADD:
        if (strip)
            strip->Add(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case MSG_REMOVE:
        if (strip)
            strip->Remove(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case MSG_QUERY:
        if (strip && out) {
            auto* state = static_cast<CharCreateStripState*>(out);
            // Bounded by the caller's array, so a longer list is cut and not written past its end.
            state->count = uint32_t(std::min<size_t>(strip->m_nodes.size(), std::size(state->equipSlots)));
            for (uint32_t i = 0; i < state->count; ++i) {
                const StripNode& node = strip->m_nodes[i];
                state->equipSlots[i] = node.equipSlot;
                state->x[i] = node.from + node.t * (node.to - node.from);
            }
            return 1;
        }
        return 0;
    case FRAME_MSG_PAINT:
    case FRAME_MSG_PAINT_LAYERS:
        return 0;
    default:
        return UiCtlInstance<CDownloadStrip>::Proc(hdr, msg, out);
    }
}

// ---- The doll.

class CCreationDoll : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnDestroy() override {
        // Sets back to 1 what OnCreate set to 0.
        GrTextureLimitModifications(1);
        if (--s_dolls == 0)
            ReleaseFiles();
    }
    void OnShow(uint32_t shown) override {
        if (FrameId scene = m_context->GetSceneFrame())
            FrameSendMsg(scene, PG_MSG_CREATION_FOCUS, UiMsgWord(shown ? 1 : 0), nullptr);
    }
    void OnRender(const FrameMsgRender* render) override;

    void OnAppearance();
    void SendAppearance() {
        if (FrameId scene = m_context->GetSceneFrame())
            FrameSendMsg(scene, PG_MSG_CREATION_APPEARANCE, UiMsgWord(m_context->GetCurrentAppearance()), nullptr);
    }
    // The flags message does not say which flag changed, so the option is compared with the last
    // value seen. The 0 passed to EquipSlot is a creation slot, the head's, and not equip slot 0,
    // which is a weapon.
    void ApplyShowHead() {
        const bool show = m_context->TestFlags(CHAR_CREATE_FLAG_SHOW_HEAD) != 0;
        if (show == m_showHead)
            return;
        m_showHead = show;
        EquipSlot(0);
    }
    void EquipSlot(uint32_t slot);
    void EquipAll() {
        for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot)
            EquipSlot(slot);
    }
    bool EnsureItemFiles(uint32_t item);
    void SetDollItem(uint32_t equipSlot, uint32_t item);
    void Strip(uint32_t msgId, uint32_t equipSlot) {
        if (FrameId strip = FrameGetChild(m_frameId, CHILD_STRIP))
            FrameSendMsg(strip, msgId, UiMsgWord(equipSlot), nullptr);
    }

    // Not owned. The creation frame destroys its children before it frees the context.
    CCharCreateContext* m_context = nullptr;
    // The body last dressed; OnAppearance compares the context with these to tell a new body from
    // a mere change of looks.
    uint32_t m_profession = 0, m_chapterIndex = 3, m_sex = 2;
    // One bit per equip slot whose item waits for files: equip slot 2 is bit 0x4. OnRender retries
    // these slots.
    uint32_t m_missing = 0;
    bool m_showHead = false;
    // Scratch list for EnsureItemFiles, kept as a member so its storage is reused.
    std::vector<uint32_t> m_files;
};

void CCreationDoll::OnCreate(uintptr_t createParam) {
    m_context = reinterpret_cast<CCharCreateContext*>(createParam);
    ASSERT_MSG(m_context, "m_context");
    ++s_dolls;
    GrTextureLimitModifications(0);
    // The strip must exist before EquipAll below, since Strip() silently drops its message when
    // there is no such child.
    FrameCreate(m_frameId, 0, CHILD_STRIP, DownloadStripProc, 0, u"Download");
    for (uint32_t msgId : {CHAR_CREATE_MSG_APPEARANCE, CHAR_CREATE_MSG_SEX, CHAR_CREATE_MSG_SLOT_ITEM,
                           CHAR_CREATE_MSG_FLAGS, CHAR_CREATE_MSG_STATE, uint32_t(FRAME_MSG_RENDER)})
        FrameSubscribeMsg(m_frameId, msgId);
    SendAppearance();
    // Comes before EquipAll so that m_showHead is already right when the head slot is dressed.
    ApplyShowHead();
    EquipAll();
    FrameApplyForm(m_frameId, FORM);
}

void CCreationDoll::OnAppearance() {
    const uint32_t sex = m_context->GetSex(), profession = m_context->GetProfession();
    const uint32_t chapterIndex = m_context->GetChapterIndex();
    if (sex == m_sex && profession == m_profession && chapterIndex == m_chapterIndex) {
        SendAppearance();
        return;
    }
    m_sex = sex;
    m_profession = profession;
    m_chapterIndex = chapterIndex;
    // A new body: what it wore goes, and the slots are dressed again.
    if (FrameId scene = m_context->GetSceneFrame())
        for (uint32_t equipSlot = 0; equipSlot < EQUIPMENT_SLOTS; ++equipSlot) {
            // Item 0 takes off whatever the equip slot wears.
            PgSceneCreationItem item{0, equipSlot};
            FrameSendMsg(scene, PG_MSG_CREATION_ITEM, &item, nullptr);
        }
    SendAppearance();
    EquipAll();
}

// Takes a creation slot, while the scene, the strip and m_missing use equip slots. A slot the
// context reports as busy is left as it is.
void CCreationDoll::EquipSlot(uint32_t slot) {
    if (slot >= EQUIPMENT_SLOTS || m_context->IsSlotBusy(slot))
        return;
    const uint32_t equipSlot = CCharCreateContext::SlotToEquipSlot(slot);
    if (equipSlot >= EQUIPMENT_SLOTS)
        return;
    const uint32_t item = m_context->GetSlotItem(slot);
    if (item && !EnsureItemFiles(item)) {
        // The old item comes off while the new one waits. This goes before the bit is set, though
        // SetDollItem would not clear the bit for item 0 anyway.
        SetDollItem(equipSlot, 0);
        m_missing |= 1u << equipSlot;
        Strip(MSG_ADD, equipSlot);
        return;
    }
    SetDollItem(equipSlot, item);
}

// True when every file of the item is ready; an item without files is ready at once. While a play
// request runs it returns false and requests nothing. It stops at the first file that is not
// ready, so the files after it are requested only on a later call.
bool CCreationDoll::EnsureItemFiles(uint32_t item) {
    if (CreationBusy())
        return false;
    m_files.clear();
    s_services.itemFiles(item, &m_files);
    for (uint32_t fileId : m_files)
        if (!EnsureFile(fileId, true))
            return false;
    return true;
}

// The last step for a slot: decides whether the item may show in this state and tells the scene.
// Files were ensured before this, so a weapon or head hidden here has been fetched by the time the
// body state shows it.
void CCreationDoll::SetDollItem(uint32_t equipSlot, uint32_t item) {
    if (item) {
        // Done only for a real item, because EquipSlot also passes 0 for a slot that is still
        // waiting.
        m_missing &= ~(1u << equipSlot);
        Strip(MSG_REMOVE, equipSlot);
    }
    const uint32_t state = m_context->GetState();
    if ((equipSlot == EQUIP_WEAPON_A || equipSlot == EQUIP_WEAPON_B) && state != CREATE_STATE_BODY)
        item = 0;
    else if (equipSlot == EQUIP_HEAD && (state != CREATE_STATE_BODY || !m_showHead))
        item = 0;
    else if (item && !s_services.validate(item)) {
        LogMsg(LOG_SEVERITY_ERROR, "Invalid item id %u set on slot %u", item, equipSlot);
        item = 0;
    }
    if (FrameId scene = m_context->GetSceneFrame()) {
        PgSceneCreationItem record{item, equipSlot};
        FrameSendMsg(scene, PG_MSG_CREATION_ITEM, &record, nullptr);
    }
}

void CCreationDoll::OnRender(const FrameMsgRender*) {
    // Polls once per frame, and only while something is missing. Slots that came up short because
    // a play request was running are picked up here after it ends.
    if (m_missing && !CreationBusy()) {
        for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
            const uint32_t equipSlot = CCharCreateContext::SlotToEquipSlot(slot);
            if (equipSlot >= EQUIPMENT_SLOTS || !(m_missing >> equipSlot & 1))
                continue;
            const uint32_t item = m_context->GetSlotItem(slot);
            // The slot was emptied while its item was awaited, so nothing is left to wait for.
            if (!item) {
                m_missing &= ~(1u << equipSlot);
                Strip(MSG_REMOVE, equipSlot);
                SetDollItem(equipSlot, 0);
            } else if (EnsureItemFiles(item)) {
                SetDollItem(equipSlot, item);
            }
        }
    }
    // Runs on every render message, whether or not a slot is waiting.
    s_services.tick();
}

}  // namespace

// Each null member, or a null pointer for the whole set, selects the default call, so passing
// nullptr restores them all.
void CharCreateSetDollServices(const CharCreateDollServices* services) {
    const CharCreateDollServices given = services ? *services : CharCreateDollServices{};
    s_services.request = given.request ? given.request : s_defaults.request;
    s_services.itemFiles = given.itemFiles ? given.itemFiles : s_defaults.itemFiles;
    s_services.openFile = given.openFile ? given.openFile : s_defaults.openFile;
    s_services.fileReady = given.fileReady ? given.fileReady : s_defaults.fileReady;
    s_services.closeFile = given.closeFile ? given.closeFile : s_defaults.closeFile;
    s_services.validate = given.validate ? given.validate : s_defaults.validate;
    s_services.tick = given.tick ? given.tick : s_defaults.tick;
}

// False means the state was not filled in: the doll is not valid, it has no strip, no state was
// given or the strip did not answer.
bool CharCreateDownloadStripState(FrameId doll, CharCreateStripState* state) {
    const FrameId strip = FrameIsValid(doll) ? FrameGetChild(doll, CHILD_STRIP) : 0;
    return state && strip && FrameSendMsg(strip, MSG_QUERY, nullptr, state) == 1;
}

int32_t CreationDollProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    CCreationDoll* doll = hdr->param && *hdr->param ? UiCtlInstance<CCreationDoll>::Ptr(hdr) : nullptr;
    switch (hdr->msgId) {
    case CHAR_CREATE_MSG_APPEARANCE:
    case CHAR_CREATE_MSG_SEX:
        if (doll)
            doll->OnAppearance();
        return 0;
    case CHAR_CREATE_MSG_SLOT_ITEM:
        if (doll)
            doll->EquipSlot(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case CHAR_CREATE_MSG_FLAGS:
        if (doll)
            doll->ApplyShowHead();
        return 0;
    case CHAR_CREATE_MSG_STATE:
        // What the weapons and the head may show depends on the state, so the slots are dressed
        // again on each change.
        if (doll)
            doll->EquipAll();
        return 0;
    case FRAME_MSG_PAINT:
    case FRAME_MSG_PAINT_LAYERS:
        return 0;
    default:
        return UiCtlInstance<CCreationDoll>::Proc(hdr, msg, out);
    }
}
