/*
 * Runs character creation from the first choice to the moment the new character enters play. The
 * frame owns the context that its pages share; a state change in the context comes back as a bus
 * message, and ApplyState then shows the children whose mask includes that state. Create reads the
 * name, saves the slot order and sends the request. The server's reply leads to OnCreated, which
 * starts the play request, or to OnCreateFailed; OnClientNotify takes the play result and reports
 * to the parent. While either request runs the children are disabled.
 */
#include "ui/create/crframe.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "client/pref/pref.h"
#include "client/pref/prconst.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frame_posted.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/item/itemui.h"
#include "game/mission/missionconn.h"
#include "game/mission/missionui.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcapi.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/create/crcontext.h"
#include "ui/create/crpages.h"
#include "ui/dialog/dlgnetcancel.h"
#include "ui/error/uierror.h"
#include "ui/uiinterfacestate.h"
#include "ui/pregame/pgscene.h"
#include "ui/shell/uiapi.h"
#include "ui/shell/uigame.h"
#include "ui/store/storebtn.h"
#include "ui/uimsg.h"
#include "ui/widgets/uiwidgets.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

// An agent's professions changed: {agent, primary, secondary}.
constexpr uint32_t UI_MSG_AGENT_PROFESSIONS_CHANGED = 0x1000004E;
constexpr uint32_t UI_MSG_ATTRIBUTES_UPDATED = 0x10000030;

// The flags of the frame's record.
constexpr uint32_t FLAG_CANCELED = 0x1;
// Set from just before the play request until its reply. It both admits that reply in
// OnClientNotify and answers the busy query that the doll sends.
constexpr uint32_t FLAG_PLAY_PENDING = 0x2;

constexpr uint32_t TITLE_STYLES = 0x24000;
constexpr uint32_t TITLE_MSG_SET_TEXT = 76;
constexpr uint32_t NOTIFY_OK = 6;
constexpr uint32_t NOTIFY_CANCEL = 7;

struct ChildRow {
    const char16_t* name;
    FrameProc proc;
    // Bit n set means the child is shown in state n.
    uint32_t mask;
    // 0 leaves the priority as the frame was created with.
    int32_t priority;
    // The child gets the default control class when it is created, and the focus whenever a state
    // shows it.
    bool focus;
};
// Indexed by child code, so the rows must stay in the order of the CHAR_CREATE_CHILD_ values. Mask
// 56 is 8 + 16 + 32, states 3 to 5; 31 is states 0 to 4 and 62 is states 1 to 5. Thus the first
// state has Cancel in place of Back, and the last has Create in place of Next.
const ChildRow s_childTable[CHAR_CREATE_CHILDREN] = {
    {u"Appearance", AppearanceGroupProc, 8, 0, false},
    {u"BodyScale", BodyScalePageProc, 16, 0, false},
    {u"CameraHelp", CameraHelpProc, 32, 0, false},
    {u"Chapter", ChapterPageProc, 1, 0, false},
    {u"Doll", CreationDollProc, 56, 0, false},
    {u"ItemColor", ItemColorPageProc, 16, 0, false},
    {u"Name", NamePageProc, 32, 0, true},
    {u"Profession", ProfessionPageProc, 2, 0, false},
    {u"Sex", SexPageProc, 4, 0, true},
    {u"State", StateBarProc, 63, 0, false},
    {u"StateCancel", BtnPrevProc, 1, 2, false},
    {u"StateCreate", StateCreateButtonProc, 32, 2, false},
    {u"StateNext", BtnNextProc, 31, 2, false},
    {u"StatePrev", BtnPrevProc, 62, 2, false},
    {u"StateTitle", StateTitleProc, 0xFFFFFFFF, 1, false},
};

// Indexed by state, like s_stateTitle below; the order must follow the CREATE_STATE_ values.
const char16_t* const s_stateLayout[CREATE_STATES] = {
    u"CharCreate-StateChapterSelection", u"CharCreate-StateProfession", u"CharCreate-StateSex",
    u"CharCreate-StateAppearance",       u"CharCreate-StateBody",       u"CharCreate-StateName",
};
constexpr uint32_t s_stateTitle[CREATE_STATES] = {362, 364, 366, 360, 361, 365};

// Where the content brings no layout: the state bar and title along the
// top, the card pages across the screen, the other pages (the name's too:
// the figure stands in the middle) on the left, the doll and the camera
// help on the right, and the buttons in the bottom corners.
constexpr uint32_t TOP_SPAN = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_TOP;
constexpr uint32_t LEFT_COLUMN = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_TOP | FRAME_FORM_ANCHOR_BOTTOM;
constexpr uint32_t RIGHT_COLUMN = FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_TOP | FRAME_FORM_ANCHOR_BOTTOM;
constexpr uint32_t ALL_SIDES = LEFT_COLUMN | FRAME_FORM_ANCHOR_RIGHT;
constexpr uint32_t BOTTOM_LEFT = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_BOTTOM;
constexpr uint32_t BOTTOM_RIGHT = FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_BOTTOM;
// Cancel and Back share one rectangle, and so do Next and Create. Their masks have no state in
// common, so they are not shown together.
const FrameFormControl s_form[] = {
    {CHAR_CREATE_CHILD_STATE, 0, 8, 1024, 48, TOP_SPAN, 0, 0},
    {CHAR_CREATE_CHILD_TITLE, 0, 60, 1024, 40, TOP_SPAN, 0, 0},
    {CHAR_CREATE_CHILD_CHAPTER, 0, 110, 1024, 580, ALL_SIDES, 0, 0},
    {CHAR_CREATE_CHILD_PROFESSION, 0, 110, 1024, 580, ALL_SIDES, 0, 0},
    {CHAR_CREATE_CHILD_SEX, 0, 110, 1024, 580, ALL_SIDES, 0, 0},
    // From the state bar to the buttons: two pickers of many choices
    // (sixteen hair colours under nine hair styles) fill a column.
    {CHAR_CREATE_CHILD_APPEARANCE, 0, 40, 1024, 656, ALL_SIDES, 0, 0},
    {CHAR_CREATE_CHILD_ITEM_COLOR, 32, 110, 420, 560, LEFT_COLUMN, 0, 0},
    {CHAR_CREATE_CHILD_DOLL, 692, 110, 300, 560, RIGHT_COLUMN, 0, 0},
    {CHAR_CREATE_CHILD_CAMERA_HELP, 732, 110, 260, 160, FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_TOP, 0, 0},
    {CHAR_CREATE_CHILD_NAME, 32, 110, 400, 260, FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_TOP, 0, 0},
    {CHAR_CREATE_CHILD_CANCEL, 24, 700, 140, 32, BOTTOM_LEFT, 0, 0},
    {CHAR_CREATE_CHILD_PREV, 24, 700, 140, 32, BOTTOM_LEFT, 0, 0},
    {CHAR_CREATE_CHILD_NEXT, 860, 700, 140, 32, BOTTOM_RIGHT, 0, 0},
    {CHAR_CREATE_CHILD_CREATE, 860, 700, 140, 32, BOTTOM_RIGHT, 0, 0},
};

// Next and Back walk the states in order; the state bar may jump anywhere,
// so the walk starts from wherever the context stands.
UiInterfaceState StateWalk(uint32_t from) {
    UiInterfaceState walk(CREATE_STATES, int32_t(from));
    // Links each state with the one after it in both directions. The first is left without a
    // previous state and the last without a next one, which the callers test against NONE.
    for (int32_t state = 0; state + 1 < int32_t(CREATE_STATES); ++state) {
        walk.SetStateNext(state, state + 1);
        walk.SetStatePrev(state + 1, state);
    }
    return walk;
}

void PlayClick() {
    char16_t name[3];
    FormatArchiveFileId(CHAR_CREATE_SOUND_CLICK, name);
    UiPlaySound(name, nullptr);
}

// The created character as the server reported it, and the typed name.
struct CreatedRecord {
    uint32_t key[4];
    // Filled by ReadName with the typed name before a request, and by OnCreated with the name from
    // the reply, which is the one then played. The extra unit is for the terminator.
    char16_t name[CHAR_CREATE_NAME_CHARS + 1];
    uint32_t startValue;
    uint32_t summaryBytes;
    // A fixed buffer; OnCreated refuses a longer summary before anything is copied here.
    uint8_t summary[CHAR_CREATE_SUMMARY_BYTES];
};

// Called through this table so that CharCreateSetRequests can replace either request.
CharCreateRequests s_requests{MissionCliCreateCharacter, GcSelectCharacter};

uint32_t s_live;
class CCharCreateFrame;
// Lets CharCreateGetContext reach the open creation without a frame id; null when none is open.
CCharCreateFrame* s_liveFrame;

// Owns the context and lends its raw address to the children, so it has to outlive them. The two
// server requests run one after the other, and m_created carries the character's data from the
// first reply to the second.
class CCharCreateFrame : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnDestroy() override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnClientNotify(const void* posted) override;
    void OnUpdate(const void*) override { m_context->Tick(); }
    void OnBus(uint32_t msgId, void* msg, void* out);

    CCharCreateContext* Context() const { return m_context.get(); }

private:
    void ApplyState();
    void EnableChildren(bool enable);
    void Next();
    bool ReadName();
    void CreateCharacter();
    void UpdateSlotOrder();
    void OnCreated(const UiMsgMissionCharCreated* created);
    void OnCreateFailed(uint32_t code);

    std::unique_ptr<CCharCreateContext> m_context;
    // Holds the FLAG_ bits above. The canceled bit is not cleared again in this class.
    uint32_t m_flags = 0;
    CreatedRecord m_created{};
};

void CCharCreateFrame::OnCreate(uintptr_t createParam) {
    ASSERT_MSG(!s_live++, "one character creation at a time");
    s_liveFrame = this;
    const auto* start = reinterpret_cast<const UiCharCreateStart*>(createParam);
    m_context = std::make_unique<CCharCreateContext>();
    // Without start data the pregame value is 0 and the character is set up as PvE.
    m_context->Init(start ? start->pregame : 0);
    if (start && start->fromRecord)
        m_context->SetPvp();
    else
        m_context->SetPve();
    // The same fallback form goes under each of the six layout names, on a base of 1024 by 768.
    for (const char16_t* layout : s_stateLayout)
        FrameRegisterForm(m_frameId, layout, 1024, 768, uint32_t(std::size(s_form)), s_form);
    // Created ahead of the other children, whatever the first state is. ApplyState then finds it
    // there and only shows or hides it.
    FrameCreate(m_frameId, 0, CHAR_CREATE_CHILD_DOLL, s_childTable[CHAR_CREATE_CHILD_DOLL].proc,
                reinterpret_cast<uintptr_t>(m_context.get()), s_childTable[CHAR_CREATE_CHILD_DOLL].name);
    // Called directly because the frame is not yet subscribed to the state message; later changes
    // arrive through OnBus.
    ApplyState();
    for (uint32_t msgId :
         {CHAR_CREATE_MSG_STATE, CHAR_CREATE_MSG_CAN_CREATE, uint32_t(FRAME_MSG_UPDATE), UI_MSG_ATTRIBUTES_UPDATED,
          UI_MSG_AGENT_PROFESSIONS_CHANGED, UI_MSG_MISSION_CHAR_CREATE_FAILED, UI_MSG_MISSION_CHAR_CREATED,
          UI_MSG_ITEM_EXCHANGED, UI_MSG_ITEM_DELETED, UI_MSG_ITEM_EXCHANGE_SAME, UI_MSG_ITEM_PAIR_MATCHED,
          UI_MSG_CHAR_CREATE_IS_CANCELED, UI_MSG_CHAR_CREATE_IS_BUSY})
        FrameSubscribeMsg(m_frameId, msgId);
}

void CCharCreateFrame::OnDestroy() {
    ASSERT_MSG(m_context, "m_context");
    // The pages go first: they hold the context.
    FrameDestroyChildren(m_frameId);
    // Only after the children are gone, because their handlers still use the pointer they were
    // given.
    m_context.reset();
    --s_live;
    s_liveFrame = nullptr;
}

// Brings the children in line with the context's state. Children are created the first time a
// state needs them and afterwards hidden, not destroyed, so a page the user comes back to is the
// same frame.
void CCharCreateFrame::ApplyState() {
    const uint32_t state = m_context->GetState();
    // The state indexes two tables and is a shift count below, so a value out of range must stop
    // here.
    if (state >= CREATE_STATES)
        return;
    for (int32_t code = 0; code < CHAR_CREATE_CHILDREN; ++code) {
        const ChildRow& row = s_childTable[code];
        FrameId child = FrameGetChild(m_frameId, code);
        // For the doll's mask 56, state 3 gives 56 >> 3 = 7, which is odd, so it is shown; state 2
        // gives 14, which is even, so it is hidden.
        if (!(row.mask >> state & 1)) {
            if (child)
                FrameShow(child, 0);
            continue;
        }
        if (child) {
            FrameShow(child, 1);
        } else {
            child = FrameCreate(m_frameId, 0, code, row.proc, reinterpret_cast<uintptr_t>(m_context.get()), row.name);
            if (row.focus)
                FrameAddClass(child, CtlDefProc, 0);
            if (row.priority)
                FrameSetPriority(child, row.priority);
        }
        // The two focus rows, name and sex, belong to different states, so they do not compete for
        // the focus.
        if (row.focus)
            FrameSetFocus(child);
        // The title frame is kept from state to state, so its text has to be set each time.
        if (code == CHAR_CREATE_CHILD_TITLE)
            FrameSendMsg(child, TITLE_MSG_SET_TEXT, const_cast<char16_t*>(TextEncodeId(s_stateTitle[state])),
                         nullptr);
    }
    // Comes last so that children created just now are placed as well.
    FrameApplyForm(m_frameId, s_stateLayout[state]);
}

void CCharCreateFrame::EnableChildren(bool enable) {
    for (int32_t code = 0; code < CHAR_CREATE_CHILDREN; ++code)
        if (FrameId child = FrameGetChild(m_frameId, code))
            FrameEnable(child, enable ? 1 : 0);
    // The loop above treats Create like the rest; this corrects it, since it may be enabled only
    // when the context allows creation.
    if (FrameId create = FrameGetChild(m_frameId, CHAR_CREATE_CHILD_CREATE))
        FrameEnable(create, enable && m_context->CanCreate() ? 1 : 0);
}

void CCharCreateFrame::Next() {
    PlayClick();
    const uint32_t state = m_context->GetState();
    if (state >= CREATE_STATES)
        return;
    // Built anew from the current state on each click, so a jump made through the state bar needs
    // no bookkeeping. In the last state there is no next one and only the click is heard.
    UiInterfaceState walk = StateWalk(state);
    if (walk.GetNextState() != UiInterfaceState::NONE)
        m_context->SetState(uint32_t(walk.Next()));
}

// Fetches the typed name into m_created.name and returns false if there is no name page or the
// name is empty. Clearing the buffer first means that a page which writes nothing counts as an
// empty name.
bool CCharCreateFrame::ReadName() {
    std::memset(m_created.name, 0, sizeof m_created.name);
    const FrameId page = FrameGetChild(m_frameId, CHAR_CREATE_CHILD_NAME);
    if (!page)
        return false;
    UiNameCreatorText buffer{CHAR_CREATE_NAME_CHARS, m_created.name};
    FrameSendMsg(page, CHAR_CREATE_MSG_GET_NAME, &buffer, nullptr);
    // Guarantees a terminator even if the page filled the whole buffer.
    m_created.name[CHAR_CREATE_NAME_CHARS] = 0;
    return m_created.name[0] != 0;
}

// Works out where the new character belongs in the saved order and stores the result. It needs
// m_created.name to be filled already.
void CCharCreateFrame::UpdateSlotOrder() {
    std::vector<std::u16string> names;
    GcCharacterInfo info{};
    for (uint32_t i = 0; GcGetCharacterByIndex(i, &info); ++i) {
        if (info.state != 0)
            continue;
        // The search ends at the array's end, so a name that fills it without a terminator is
        // still read within bounds.
        names.emplace_back(info.name, std::find(std::begin(info.name), std::end(info.name), u'\0'));
    }
    uint32_t slot = 0;
    if (FrameId scene = m_context->GetSceneFrame())
        FrameSendMsg(scene, PG_MSG_CREATION_SLOT, nullptr, &slot);
    const char16_t* old = PrefGetString(PREF_STRING_SLOT_ORDER);
    const std::u16string order = CharCreateSlotOrderInsert(old, std::move(names), m_created.name, slot);
    char16_t buffer[256] = {};
    // At most 255 units are copied, which leaves the zeroed last unit as the terminator.
    std::copy_n(order.c_str(), std::min<size_t>(order.size(), std::size(buffer) - 1), buffer);
    PrefSetString(PREF_STRING_SLOT_ORDER, buffer);
}

// Sends the name already in m_created.name; both ways here, the Create button and the error box's
// retry, come after a ReadName.
void CCharCreateFrame::CreateCharacter() {
    PlayClick();
    const uint32_t appearance = m_context->GetCurrentAppearance();
    // Keeps the user from changing or resending anything before the reply. OnCreateFailed enables
    // the children again, as does a refused reply in OnCreated.
    EnableChildren(false);
    UpdateSlotOrder();
    // The appearance word takes the first four bytes, in the machine's byte order, and the other
    // four stay zero.
    uint8_t data[8] = {};
    std::memcpy(data, &appearance, sizeof appearance);
    s_requests.create(m_created.name, data);
}

void CCharCreateFrame::OnChildNotify(const FrameNotifyMsg* notify) {
    if (!notify)
        return;
    const uint32_t id = notify->notifyId;
    switch (notify->childCode) {
    case CHAR_CREATE_CHILD_CHAPTER:
    case CHAR_CREATE_CHILD_PROFESSION:
    case CHAR_CREATE_CHILD_SEX:
    case CHAR_CREATE_CHILD_NEXT:
        // The pages and the buttons send the same notify id, so a choice made on a card page can
        // advance the state just as the Next button does.
        if (id == CHAR_CREATE_PAGE_NOTIFY_NEXT)
            Next();
        return;
    case CHAR_CREATE_CHILD_PREV:
        if (id == CHAR_CREATE_PAGE_NOTIFY_NEXT) {
            PlayClick();
            const uint32_t state = m_context->GetState();
            if (state >= CREATE_STATES)
                return;
            UiInterfaceState walk = StateWalk(state);
            if (walk.GetPrevState() != UiInterfaceState::NONE)
                m_context->SetState(uint32_t(walk.Back()));
        }
        return;
    case CHAR_CREATE_CHILD_CANCEL:
        if (id == CHAR_CREATE_PAGE_NOTIFY_NEXT) {
            PlayClick();
            // Set before the parent is told, so a canceled query sent while the parent handles the
            // notice already gets the right answer.
            m_flags |= FLAG_CANCELED;
            FrameNotifyParent(m_frameId, CHAR_CREATE_NOTIFY_CANCELED, 0, nullptr);
        }
        return;
    case CHAR_CREATE_CHILD_CREATE:
        // With an empty name nothing is sent and no click is played.
        if (id == CHAR_CREATE_PAGE_NOTIFY_NEXT && ReadName())
            CreateCharacter();
        return;
    case CHAR_CREATE_CHILD_CREATE_ERROR:
        // OK goes back to editing; Cancel is the box's retry and sends the request again.
        if (id == NOTIFY_OK)
            EnableChildren(true);
        else if (id == NOTIFY_CANCEL)
            CreateCharacter();
        return;
    case CHAR_CREATE_CHILD_PLAY_ERROR:
        if (id == NOTIFY_OK || id == NOTIFY_CANCEL)
            FrameNotifyParent(m_frameId, CHAR_CREATE_NOTIFY_LEAVE, 0, nullptr);
        return;
    default:
        return;
    }
}

// Takes the server's reply that the character exists and starts playing it. What the play reply
// will need is copied into m_created, because that reply comes in a later message.
void CCharCreateFrame::OnCreated(const UiMsgMissionCharCreated* created) {
    // A second reply while the first one's character is being played is
    // the server's repetition: the character is already on its way.
    if (!created || m_context->IsCreating())
        return;
    // The server's summary may be longer than a character record holds:
    // such a reply is refused whole and the creation stays open.
    if (created->summaryBytes > CHAR_CREATE_SUMMARY_BYTES || (created->summaryBytes && !created->summary)) {
        LogMsg(LOG_SEVERITY_ERROR, "Ui: the created character's summary has %u bytes, more than %u; refused",
               created->summaryBytes, CHAR_CREATE_SUMMARY_BYTES);
        // CreateCharacter disabled the children, so they must be enabled again for the user to go
        // on.
        EnableChildren(true);
        if (FrameId box = FrameGetChild(m_frameId, CHAR_CREATE_CHILD_CREATE_ERROR))
            FrameDestroy(box);
        UiErrorShow(m_frameId, CHAR_CREATE_CHILD_CREATE_ERROR, TextEncodeId(UI_ERROR_TEXT_GENERIC), 0);
        return;
    }
    char16_t name[CHAR_CREATE_NAME_CHARS + 1] = {};
    // A missing name gives an empty one, and a long one is cut at CHAR_CREATE_NAME_CHARS; the
    // zeroed buffer supplies the terminator.
    for (uint32_t i = 0; created->name && i < CHAR_CREATE_NAME_CHARS && created->name[i]; ++i)
        name[i] = created->name[i];
    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, name);
    EnableChildren(false);
    // From here on IsCreating makes the check at the top drop a repeated reply.
    m_context->SetCreating();
    if (FrameId wait = FrameGetChild(m_frameId, CHAR_CREATE_CHILD_NET_WAIT))
        FrameDestroy(wait);
    FrameCreate(m_frameId, 0, CHAR_CREATE_CHILD_NET_WAIT, UiDlgNetCancelProc, 0, nullptr);
    UiMsgGameEnter enter{0, 0};
    FrameBroadcastMsg(UI_MSG_GAME_ENTER, &enter, nullptr);
    std::memcpy(m_created.key, created->key, sizeof m_created.key);
    std::memcpy(m_created.name, name, sizeof m_created.name);
    m_created.startValue = created->value;
    m_created.summaryBytes = created->summaryBytes;
    // Bytes past summaryBytes are then zero and not left over from before, which matters because
    // the whole array is handed on later.
    std::memset(m_created.summary, 0, sizeof m_created.summary);
    if (created->summaryBytes)
        std::memcpy(m_created.summary, created->summary, created->summaryBytes);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED);
    // The flag and the subscription are in place before the call, so a reply cannot come too early
    // to be recognised.
    m_flags |= FLAG_PLAY_PENDING;
    s_requests.play(m_created.name);
}

void CCharCreateFrame::OnCreateFailed(uint32_t code) {
    EnableChildren(true);
    // Refreshes the stored name for the error text and for a retry from the box; an empty result
    // is accepted here.
    ReadName();
    if (FrameId box = FrameGetChild(m_frameId, CHAR_CREATE_CHILD_CREATE_ERROR))
        FrameDestroy(box);
    UiErrorShowType(m_frameId, CHAR_CREATE_CHILD_CREATE_ERROR, code, m_created.name);
}

// Takes the reply to the play request. Result 0 reports the new character to the parent, 1 leaves
// the creation without a message, and any other value shows an error box.
void CCharCreateFrame::OnClientNotify(const void* msg) {
    const auto* posted = static_cast<const FramePostedMsg*>(msg);
    if (!posted || posted->code != GC_CLIENT_EVENT_SELECT_CHARACTER || !(m_flags & FLAG_PLAY_PENDING))
        return;
    // Cleared first, so a second reply is ignored and the doll, which asks whether creation is
    // busy, may fetch files again.
    m_flags &= ~FLAG_PLAY_PENDING;
    FrameUnsubscribeMsg(m_frameId, FRAME_MSG_POSTED);
    if (FrameId wait = FrameGetChild(m_frameId, CHAR_CREATE_CHILD_NET_WAIT))
        FrameDestroy(wait);
    uint32_t result = 0;
    if (posted->data && posted->bytes >= sizeof result)
        std::memcpy(&result, posted->data, sizeof result);
    else
        result = uint32_t(-1);   // a record too short to read is no success
    if (result == 0) {
        UiCharCreated record{};
        std::memcpy(record.character.key, m_created.key, sizeof record.character.key);
        std::memcpy(record.character.name, m_created.name, sizeof record.character.name);
        record.character.summaryBytes = m_created.summaryBytes;
        std::memcpy(record.character.summary, m_created.summary, sizeof record.character.summary);
        record.character.friendStatus = UI_PLAY_FRIEND_STATUS_NEW;
        record.mission = m_created.startValue;
        // The record is a local, so the parent must copy what it wants to keep before this call
        // returns.
        FrameNotifyParent(m_frameId, CHAR_CREATE_NOTIFY_CREATED, reinterpret_cast<uintptr_t>(&record), nullptr);
    } else if (result == 1) {
        FrameNotifyParent(m_frameId, CHAR_CREATE_NOTIFY_LEAVE, 0, nullptr);
    } else {
        UiErrorShowRecord(m_frameId, CHAR_CREATE_CHILD_PLAY_ERROR, GC_CLIENT_EVENT_SELECT_CHARACTER, posted->data,
                          posted->data ? posted->bytes : 0);
    }
}

void CCharCreateFrame::OnBus(uint32_t msgId, void* msg, void* out) {
    switch (msgId) {
    case CHAR_CREATE_MSG_STATE:
        ApplyState();
        return;
    case CHAR_CREATE_MSG_CAN_CREATE:
        if (FrameId create = FrameGetChild(m_frameId, CHAR_CREATE_CHILD_CREATE))
            FrameEnable(create, m_context->CanCreate() ? 1 : 0);
        return;
    case UI_MSG_AGENT_PROFESSIONS_CHANGED: {
        const auto* words = static_cast<const uint32_t*>(msg);
        // The message reports any agent, so only the controlled one counts; agent 0 is ruled out
        // separately.
        if (words && words[0] && words[0] == CharCliAgentGetControlled())
            m_context->OnProfessionConfirmed(words[1]);
        return;
    }
    case UI_MSG_ITEM_EXCHANGED:
        if (msg)
            m_context->OnItemAdded(*static_cast<const uint32_t*>(msg));
        return;
    case UI_MSG_ITEM_DELETED:
        if (msg)
            m_context->OnItemRemoved(*static_cast<const uint32_t*>(msg));
        return;
    case UI_MSG_ITEM_PAIR_MATCHED:
    case UI_MSG_ITEM_EXCHANGE_SAME:
        if (msg) {
            const uint32_t item = *static_cast<const uint32_t*>(msg);
            // The item is taken out and added again, so the context handles it as if it had just
            // arrived.
            m_context->OnItemRemoved(item);
            m_context->OnItemAdded(item);
        }
        return;
    case UI_MSG_CHAR_CREATE_IS_CANCELED:
        if (out)
            *static_cast<uint32_t*>(out) = m_flags & FLAG_CANCELED;
        return;
    case UI_MSG_CHAR_CREATE_IS_BUSY:
        // Moves flag 0x2 down to give a plain 0 or 1. The canceled flag above is already bit 0 and
        // needs no shift.
        if (out)
            *static_cast<uint32_t*>(out) = (m_flags & FLAG_PLAY_PENDING) >> 1;
        return;
    case UI_MSG_MISSION_CHAR_CREATED:
        OnCreated(static_cast<const UiMsgMissionCharCreated*>(msg));
        return;
    case UI_MSG_MISSION_CHAR_CREATE_FAILED:
        OnCreateFailed(msg ? static_cast<const UiMsgMissionValue*>(msg)->value : 0);
        return;
    default:
        return;
    }
}

}  // namespace

// A null pointer or a null member selects the real call for that request.
void CharCreateSetRequests(const CharCreateRequests* requests) {
    s_requests.create = requests && requests->create ? requests->create : MissionCliCreateCharacter;
    s_requests.play = requests && requests->play ? requests->play : GcSelectCharacter;
}

uint32_t CharCreateChildMask(int32_t code) {
    return code >= 0 && code < CHAR_CREATE_CHILDREN ? s_childTable[code].mask : 0;
}

const char16_t* CharCreateStateLayout(uint32_t state) {
    return state < CREATE_STATES ? s_stateLayout[state] : nullptr;
}

uint32_t CharCreateStateTitle(uint32_t state) { return state < CREATE_STATES ? s_stateTitle[state] : 0; }

// The order string has one unit per character, sorted by name, and each unit is a scene slot plus
// 1. With characters Ann and Cid, the order 2, 1 and a new Bob in slot 2, Bob sorts to position 1
// and the result is 2, 3, 1.
std::u16string CharCreateSlotOrderInsert(const char16_t* old, std::vector<std::u16string> names,
                                         const char16_t* newName, uint32_t slot) {
    std::u16string oldOrder = old ? old : u"";
    // A slot that a unit cannot hold (none, or past 254) leaves the order
    // as it is.
    if (slot >= 0xFF)
        return oldOrder;
    std::sort(names.begin(), names.end(),
              [](const std::u16string& a, const std::u16string& b) { return StrCmp(a.c_str(), b.c_str()) < 0; });
    // Drops units beyond the number of known characters: three units with two names lose the
    // third.
    std::u16string order = oldOrder.substr(0, std::min(oldOrder.size(), names.size()));
    size_t at = 0;
    const char16_t* name = newName ? newName : u"";
    // Passes equal names too, so a new name goes after one that compares the same.
    while (at < names.size() && StrCmp(names[at].c_str(), name) <= 0)
        ++at;
    // The position is clamped because the saved order may be shorter than the list of names; the
    // unit then goes at the end. Adding 1 keeps slot 0 from being written as the terminator.
    order.insert(std::min(at, order.size()), 1, char16_t(slot + 1));
    return order;
}

int32_t CharCreateProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // Bus messages go to OnBus and are dropped while there is no instance; the frame's own
    // messages go on to the instance's Proc, which handles creation and destruction.
    if (hdr->msgId >= UI_MSG_FIRST) {
        if (hdr->param && *hdr->param)
            UiCtlInstance<CCharCreateFrame>::Ptr(hdr)->OnBus(hdr->msgId, msg, out);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_PAINT || hdr->msgId == FRAME_MSG_PAINT_LAYERS)
        return 0;   // the pregame scene shows through
    return UiCtlInstance<CCharCreateFrame>::Proc(hdr, msg, out);
}

CCharCreateContext* CharCreateGetContext() { return s_liveFrame ? s_liveFrame->Context() : nullptr; }
