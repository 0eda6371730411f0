// The skill list context (which groups each user of a list keeps open), the
// groups of a skill list and their entries.
#include "ui/game/controls/gmctlskill.h"

#include "base/rtl/container/hash.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlsend.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/mission/missioncli.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlskill_internal.h"
#include "ui/game/gmcontext.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/game/skills/gmskimage.h"
#include "ui/game/skills/gmskrow.h"
#include "ui/game/skills/gmskworld.h"

#include <array>
#include <cmath>
#include <memory>
#include <string>

namespace {

// ---- The context

constexpr uint32_t PREF_TYPE_ATTRIBUTES = 1;
// One past the last valid index, so a single comparison with the number of slots tells a real slot
// from none.
constexpr uint32_t NO_SLOT = SKILL_LIST_USERS;

// Names one group's remembered state within a user's slot. The sort method is part of the key
// because the same number means different things under different methods: 4 is an attribute under
// one and a profession under another.
struct GroupKey {
    uint32_t prefType;
    uint32_t sortMethod;
    uint32_t groupKey;
    bool operator==(const GroupKey&) const = default;
};
// Three 32-bit fields without padding. Padding would hold undefined bytes and spoil any hash or
// comparison that reads the key as raw memory.
static_assert(sizeof(GroupKey) == 12);
using GroupKeyVal = THashKeyVal<GroupKey>;

// A remembered open or closed state, held in the user's hash table through its own link. Records
// are made only when a group leaves its default or is toggled; a group without a record has the
// default state.
struct CGroupRecord : GroupKeyVal {
    CHashLink m_hashLink;
    uint32_t m_expanded = 1;
};

// The memory of one user of a list, either the controlled character or one hero. The slot owns its
// records and deletes them in Clear, which also runs on destruction.
struct UserSlot {
    // The table has to know which member of a record links it before the first record is added.
    UserSlot() { groups.Initialize(&CGroupRecord::m_hashLink); }
    ~UserSlot() { Clear(); }
    void Clear() {
        // The loop takes the head again after each deletion, so it relies on a deleted record
        // leaving the table through its link.
        while (CGroupRecord* record = groups.Head())
            delete record;
        // With the remembered ranks gone, the next update treats each attribute the agent has a
        // rank in as newly ranked and opens its group again.
        ranked = 0;
    }
    THash<CGroupRecord, GroupKeyVal> groups;
    uint64_t ranked = 0;   // bit a: the agent had a rank in attribute a at the last update
};
// The mask above has one bit per attribute in 64 bits. More attributes would shift past its end.
static_assert(CHAR_ATTRIBS <= 64);

// Null until startup and after shutdown. The array has a fixed size, so a slot's address holds for
// as long as the context exists.
std::unique_ptr<std::array<UserSlot, SKILL_LIST_USERS>> s_users;

// Callers must handle null, which means that nothing is remembered for this agent. Calling it
// before startup is an error and asserts, whatever the agent.
UserSlot* SlotOf(uint32_t agent) {
    ASSERT_MSG(s_users, "SkillListContext");
    const uint32_t slot = SkillListContextUserSlot(agent);
    return slot < SKILL_LIST_USERS ? &(*s_users)[slot] : nullptr;
}

// Group keys are left unchecked because their range depends on the sort method. The preference
// type must be below the count here, so the count itself, which stands for no type, has to be
// filtered out earlier.
void CheckKey(uint32_t prefType, uint32_t sortMethod) {
    ASSERT_MSG(prefType < GM_CTL_SKILL_LIST_PREF_TYPES, "prefType < GM_CTL_SKILL_LIST_PREF_TYPES");
    ASSERT_MSG(sortMethod < SKILL_LIST_SORT_METHODS, "sortMethod < SKILL_LIST_SORT_METHODS");
}

CGroupRecord* FindRecord(UserSlot* slot, const GroupKey& key) { return slot->groups.Find(GroupKeyVal(key)); }

// Starts the record at the group's default state and not at the wanted one, so the caller can
// compare, change and broadcast as it would with an old record. The slot's table owns the result.
// Call it only after a lookup has failed, or the key would be in the table twice.
CGroupRecord* MakeRecord(UserSlot* slot, const GroupKey& key) {
    CGroupRecord* record = new CGroupRecord;
    record->m_key = key;
    record->m_expanded = SkillListContextDefaultExpanded(key.prefType, key.sortMethod, key.groupKey);
    slot->groups.Add(record, GroupKeyVal::GetHash(key));
    return record;
}

// Tells the lists about a change. The agent, type and method go along so that a list can tell
// whether the message concerns it.
void BroadcastExpanded(uint32_t agent, const GroupKey& key, uint32_t state) {
    UiMsgSkillListGroupExpanded msg{agent, key.prefType, key.sortMethod, key.groupKey, state};
    FrameBroadcastMsg(UI_MSG_SKILL_LIST_GROUP_EXPANDED, &msg, nullptr);
}

// ---- Entries

constexpr TextStringId STR_MISSING = 3;
constexpr TextStringId STR_TAG_A = 903;
constexpr TextStringId STR_TAG_B = 904;
constexpr TextStringId STR_NAME_WITH_TAG = 31485;
constexpr TextStringId STR_GROUP_TITLE = 59833;
constexpr uint32_t PAINT_ALL = ~0u;

// Tag A wins when both bits are set, and B is also the answer when neither is. Callers therefore
// check Tagged first.
const char16_t* TagText(uint32_t flags) {
    return TextEncodeId(flags & GM_SKILL_ENTRY_FLAG_TAG_A ? STR_TAG_A : STR_TAG_B);
}

bool Tagged(uint32_t flags) { return flags & (GM_SKILL_ENTRY_FLAG_TAG_A | GM_SKILL_ENTRY_FLAG_TAG_B); }

// One skill in a group. Creation only stores the skill and starts decoding its name; the children
// appear when a view mode is set and are rebuilt when it changes. Name, selection and flags live
// in the object and not in the children, so a rebuild can restore them. Clicks, drags and decoded
// names are reported to the parent.
class CSkillEntry : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERT_MSG(createParam, "createParam");
        // The parameter points to the caller's entry, so both fields are copied and the pointer is
        // not kept.
        const GmSkillListEntry* entry = reinterpret_cast<const GmSkillListEntry*>(createParam);
        ASSERT_MSG(entry->skillId, "m_skillId");
        m_skill = entry->skillId;
        m_flags = entry->flags;
        const ConstSkillData* row = GmSkillRow(m_skill);
        // The decoded name arrives in OnTextDecoded. The cookie 0 marks it as one to report to the
        // parent. A skill without a row gets a substitute string, so it still has a name to sort
        // by.
        FrameDecodeText(m_frameId, TextEncodeId(row ? row->name : STR_MISSING), 0);
        GmSkillSetTooltip(m_frameId, m_skill, m_agent);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    }

    void SetSelected(bool selected) {
        // Only selecting is refused in the compact style. Deselecting goes through, so m_selected
        // cannot stay set.
        if (selected && FrameTestStyles(m_frameId, GM_CTL_SKILL_LIST_STYLE_COMPACT))
            return;
        m_selected = selected;
        ShowSelected();
    }

    void SetAgent(uint32_t agent) {
        if (agent == m_agent)
            return;
        m_agent = agent;
        // The tooltip was made for the previous agent, so it is set again with the new one.
        GmSkillSetTooltip(m_frameId, m_skill, m_agent);
    }

    // The limit itself is allowed besides the modes below it. An unchanged mode returns early,
    // which spares destroying and recreating the children.
    void SetViewMode(uint32_t viewMode) {
        ASSERT_MSG(viewMode <= SKILL_LIST_VIEW_MODES, "viewMode <= SKILL_LIST_VIEW_MODES");
        if (viewMode == m_viewMode)
            return;
        m_viewMode = viewMode;
        BuildChildren();
    }

    // Reports the selection first and only then asks whether a drag may start. Either notification
    // can lead the owner to rebuild the list and destroy this entry, so the frame id is kept in a
    // local and checked before any member is used again.
    void OnMouseDown(const FrameMsgMouse* mouse) override {
        const FrameId frameId = m_frameId;
        FrameNotifyParent(frameId, GM_SKILL_ENTRY_NOTIFY_SELECT, 0, nullptr);
        if (!FrameIsValid(frameId))
            return;
        // Stays 0 when nobody answers, so dragging has to be allowed explicitly.
        uint32_t allowed = 0;
        FrameNotifyParent(frameId, GM_SKILL_ENTRY_NOTIFY_DRAG_ALLOW, 0, &allowed);
        if (allowed && FrameIsValid(frameId))
            GmSkillDragBegin(frameId, mouse->button, m_skill, m_agent, m_flags, GM_SKILL_ENTRY_NOTIFY_DRAG_SIZE);
    }

    // In rows the separate selection frame shows the hover; in the icon views there is no such
    // frame and the image's overlay does it. Without a view mode neither branch runs.
    void OnMouseHover(uint32_t entered) override {
        if (m_viewMode == SKILL_LIST_VIEW_ROWS)
            Send(GM_SKILL_ENTRY_CHILD_SELECTION, GM_SELECTION_MSG_SET_HOVER, entered);
        else if (m_viewMode < SKILL_LIST_VIEW_ROWS)
            Send(GM_SKILL_ENTRY_CHILD_IMAGE, GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_C, entered);
    }

    void OnRectChanged(const FrameMsgMoved*) override {
        // Icons use one fixed tooltip placement. Rows choose by the half of the screen they lie
        // in: with a root 1000 wide, a centre at 400 takes the first pair and a centre at 500 or
        // more the second.
        if (m_viewMode != SKILL_LIST_VIEW_ROWS) {
            FrameSetTooltipParams(m_frameId, 12, 3, {0, 0});
            return;
        }
        FramePoint centre{};
        FrameSize root{};
        GmSkillFrameCentre(m_frameId, &centre, &root);
        if (centre.x < root.width / 2)
            FrameSetTooltipParams(m_frameId, 3, 12, {0, 0});
        else
            FrameSetTooltipParams(m_frameId, 5, 10, {0, 0});
    }

    // Places children one after another in a shrinking rectangle, so the order of the steps is the
    // layout: image from the left, then tag or figures from the right, and the name in what
    // remains. A row 26 high gets an image of 24 by 24, since 2 is taken off the height.
    void OnLayout(const FrameMsgSize* size) override {
        const FrameId frameId = m_frameId;
        if (!size->width || !size->height)
            return;
        FrameRect margins{0, 0, size->width, size->height};
        if (m_viewMode != SKILL_LIST_VIEW_ROWS) {
            FrameMarginsInset(2, FRAME_MARGINS_EDGE_FLAGS, &margins);
            if (FrameId image = FrameGetChild(frameId, GM_SKILL_ENTRY_CHILD_IMAGE))
                FramePlaceMargins(image, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &margins, nullptr);
            return;
        }
        FrameMarginsInset(1, FRAME_MARGINS_TOP, &margins);
        if (FrameId selection = FrameGetChild(frameId, GM_SKILL_ENTRY_CHILD_SELECTION)) {
            // Works on a copy, because the selection lies behind the whole row and must not use up
            // space the other children need.
            FrameRect all = margins;
            FramePlaceMargins(selection, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &all, nullptr);
        }
        FrameMarginsInset(1, FRAME_MARGINS_LEFT, &margins);
        if (FrameId image = FrameGetChild(frameId, GM_SKILL_ENTRY_CHILD_IMAGE)) {
            FrameMarginsParams params;
            params.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
            // The lower bound keeps a row less than 2 high from asking for a negative size.
            params.width = params.height = std::max(0.0f, size->height - 2);
            FramePlaceMargins(image, FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER, &margins,
                              &params);
        }
        FrameMarginsInset(2, FRAME_MARGINS_RIGHT, &margins);
        if (FrameId tag = FrameGetChild(frameId, GM_SKILL_ENTRY_CHILD_TAG)) {
            // The inset at the bottom is meant for the tag alone, so it is applied to a copy. Only
            // the right edge is taken back, which leaves the name the width the tag did not use.
            FrameRect tagMargins = margins;
            FrameMarginsInset(8, FRAME_MARGINS_BOTTOM, &tagMargins);
            FramePlaceMargins(tag, FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT, &tagMargins,
                              nullptr);
            margins.right = tagMargins.right;
        } else {
            // The figures from the right, each at least 35 wide: the cost,
            // activation and recharge keep their column when missing, the
            // extra figure leaves none.
            for (int32_t code : {GM_SKILL_ENTRY_CHILD_STAT_RECHARGE, GM_SKILL_ENTRY_CHILD_STAT_ACTIVATION,
                                 GM_SKILL_ENTRY_CHILD_STAT_COST, GM_SKILL_ENTRY_CHILD_STAT_EXTRA}) {
                const FrameId stat = FrameGetChild(frameId, code);
                if (!stat) {
                    // Reserving the width of a missing figure keeps the columns aligned from row
                    // to row. A skill without a recharge still has its activation 35 further left,
                    // under the activations of its neighbours.
                    if (code != GM_SKILL_ENTRY_CHILD_STAT_EXTRA)
                        FrameMarginsInset(STAT_COLUMN, FRAME_MARGINS_RIGHT, &margins);
                    continue;
                }
                FrameMarginsParams params;
                // A minimum and not a fixed width: a wide figure may take more than its column,
                // and the figures after it then move left.
                params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
                params.width = STAT_COLUMN;
                FramePlaceMargins(stat, FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER, &margins,
                                  &params);
            }
        }
        // The name comes last and gets the space left between image and figures, less these
        // insets.
        FrameMarginsInset(3, FRAME_MARGINS_LEFT, &margins);
        FrameMarginsInset(5, FRAME_MARGINS_RIGHT, &margins);
        FrameMarginsInset(8, FRAME_MARGINS_BOTTOM, &margins);
        if (FrameId name = FrameGetChild(frameId, GM_SKILL_ENTRY_CHILD_NAME))
            FramePlaceMargins(name, FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &margins,
                              nullptr);
    }

    void OnMeasure(const FrameMsgMeasure* measure) override {
        // The size table gives width 0 for rows, since a row is as wide as its list allows. The
        // icon views keep their fixed size.
        FrameSize size = GmSkillListEntrySize(m_viewMode);
        if (m_viewMode == SKILL_LIST_VIEW_ROWS)
            size.width = measure->width;
        *measure->size = size;
    }

    void OnTextDecoded(const FrameMsgTextDecoded* decoded) override {
        // Stored even when no name child exists, as in the icon views, because the group sorts by
        // it in each view.
        m_name = decoded->string ? decoded->string : u"";
        RefreshName();
        // Refreshing may have run other code, so the frame is checked again. Only cookie 0 is
        // reported, which lets the group pass the entry to its list for sorting.
        if (decoded->cookie == 0 && FrameIsValid(m_frameId))
            FrameNotifyParent(m_frameId, GM_SKILL_ENTRY_NOTIFY_NAME_DECODED, 0, nullptr);
    }

    void OnLanguageChanged(const FrameMsgLanguageChanged* language) override {
        const ConstSkillData* row = GmSkillRow(m_skill);
        // The message's flag becomes the cookie of the new decoding. With a flag other than 0 the
        // name is refreshed without a report to the parent.
        FrameDecodeText(m_frameId, TextEncodeId(row ? row->name : STR_MISSING), language ? language->flag : 0);
    }

    uint32_t m_skill = 0;
    uint32_t m_flags = ~0u;
    uint32_t m_agent = 0;
    std::u16string m_name;
    uint32_t m_viewMode = SKILL_LIST_VIEW_NONE;
    bool m_selected = false;

private:
    static constexpr float STAT_COLUMN = 35;

    // Does nothing when the child is absent, so callers can send to a child without knowing
    // whether the present view mode has it.
    void Send(int32_t code, uint32_t msgId, uintptr_t value) {
        if (FrameId child = FrameGetChild(m_frameId, code))
            FrameSendMsg(child, msgId, reinterpret_cast<void*>(value), nullptr);
    }

    // Brings the children in line with m_selected. It runs on a change of selection and again
    // after a rebuild, because new children know nothing of the old state.
    void ShowSelected() {
        if (m_viewMode == SKILL_LIST_VIEW_ROWS)
            Send(GM_SKILL_ENTRY_CHILD_SELECTION, GM_SELECTION_MSG_SET_SELECTED, m_selected);
        else if (m_viewMode < SKILL_LIST_VIEW_ROWS)
            Send(GM_SKILL_ENTRY_CHILD_IMAGE, GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_E, m_selected);
    }

    void SetUpImage() {
        Send(GM_SKILL_ENTRY_CHILD_IMAGE, GM_CTL_SKILL_IMAGE_MSG_SHOW_VEIL, !GmSkillIsAvailable(m_skill));
        Send(GM_SKILL_ENTRY_CHILD_IMAGE, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, m_flags & GM_SKILL_ENTRY_FLAG_DESATURATED);
        Send(GM_SKILL_ENTRY_CHILD_IMAGE, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_skill);
    }

    // Throws all children away and creates those of the present view. Icon views get only the
    // image. Rows also get the selection, the name, and either a tag or the figures. The stored
    // name, image state and selection are applied at the end.
    void BuildChildren() {
        const FrameId frameId = m_frameId;
        FrameDestroyChildren(frameId);
        if (!FrameIsValid(frameId) || m_viewMode == SKILL_LIST_VIEW_NONE) {
            FrameInvalidateSize(frameId);
            return;
        }
        if (FrameId image = FrameCreate(frameId, 0, GM_SKILL_ENTRY_CHILD_IMAGE, GmCtlSkillImageProc, 0, nullptr))
            FrameSetMouseFlags(image, 0, ~0u);
        if (m_viewMode == SKILL_LIST_VIEW_ROWS) {
            if (FrameId selection = FrameCreate(frameId, 0, GM_SKILL_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0,
                                                nullptr))
                FrameSetPriority(selection, -1);
            // The name starts empty; RefreshName fills it once the other children exist, with the
            // tag if the flags ask for one.
            const CtlTextCreateParam none{nullptr};
            if (FrameId name = FrameCreate(frameId, 0x80100, GM_SKILL_ENTRY_CHILD_NAME, CtlTextProc,
                                           reinterpret_cast<uintptr_t>(&none), nullptr)) {
                FrameSetTextStyle(name, 0);
                const ConstSkillData* row = GmSkillRow(m_skill);
                // The special colour is tested first, so an elite skill that is also special gets
                // the special one.
                if (row && (row->flags & GM_SKILL_FLAG_SPECIAL))
                    CtlTextSetColor(name, GM_SKILL_NAME_SPECIAL_ARGB);
                else if (row && GmSkillIsElite(*row))
                    CtlTextSetColor(name, GM_SKILL_NAME_ELITE_ARGB);
            }
            // A desaturated entry with a tag shows the tag in place of its figures. A tagged entry
            // that is not desaturated keeps the figures and has the tag joined to its name in
            // RefreshName, so the tag appears once in either case.
            if ((m_flags & GM_SKILL_ENTRY_FLAG_DESATURATED) && Tagged(m_flags)) {
                const CtlTextCreateParam tag{TagText(m_flags)};
                if (FrameId text = FrameCreate(frameId, 0x88100, GM_SKILL_ENTRY_CHILD_TAG, CtlTextProc,
                                               reinterpret_cast<uintptr_t>(&tag), nullptr))
                    FrameSetTextStyle(text, 2);
            } else {
                const GmSkillStatSet stats = GmSkillStatsOf(m_skill);
                // The order must match the child codes, which are counted up from the cost code
                // below: index 2, the recharge, becomes the cost code plus 2. OnLayout finds the
                // figures by those codes.
                const uint32_t types[4] = {stats.cost, stats.activation, stats.recharge, stats.extra};
                for (uint32_t i = 0; i < 4; ++i) {
                    // A type outside the range means that the skill has no such figure. No child
                    // is made, and the layout sees the gap.
                    if (types[i] >= GM_CTL_SKILL_STAT_TYPES)
                        continue;
                    const GmSkillStatCreate stat{m_skill, types[i]};
                    FrameCreate(frameId, 0, GM_SKILL_ENTRY_CHILD_STAT_COST + int32_t(i), GmCtlSkillStatProc,
                                reinterpret_cast<uintptr_t>(&stat), nullptr);
                }
            }
            RefreshName();
        }
        if (!FrameIsValid(frameId))
            return;
        // Comes after the image exists. The order of the two calls after creation does not change
        // what is stored in the entry.
        SetUpImage();
        ShowSelected();
        FrameInvalidateSize(frameId);
    }

    // Called both when a name arrives and after a rebuild, whichever comes last, so the text is
    // right in either order. Returns quietly in the icon views, which have no name child.
    void RefreshName() {
        const FrameId name = FrameGetChild(m_frameId, GM_SKILL_ENTRY_CHILD_NAME);
        if (!name)
            return;
        if (Tagged(m_flags) && !(m_flags & GM_SKILL_ENTRY_FLAG_DESATURATED))
            CtlTextSetCodedText(name, TextEncode(STR_NAME_WITH_TAG, TEXT_PARAM_LITERAL_FIRST, m_name.c_str(),
                                                 TEXT_PARAM_SEGMENT_FIRST, TagText(m_flags), 0));
        else
            CtlTextSetText(name, m_name.c_str());
    }
};

// ---- Groups

// Entries run by their decoded names.
bool EntryAfter(FrameId a, FrameId b) {
    // The handler gets only frame ids, so it asks each entry for its name by message. The
    // comparison ignores case and is strict: equal names, such as two copies of one skill, do not
    // count as being after each other.
    TArray<char16_t> first, second;
    FrameSendMsg(a, GM_SKILL_ENTRY_MSG_GET_NAME, nullptr, &first);
    FrameSendMsg(b, GM_SKILL_ENTRY_MSG_GET_NAME, nullptr, &second);
    const bool after = StrCmpI(first.Ptr(), second.Ptr()) > 0;
    // The names may be freed only now, since the comparison reads their memory.
    first.Free();
    second.Free();
    return after;
}

// The grid of the large and small icons: cells of the first entry's size.
FrameSize CellOf(const TArray<FrameId>* items) {
    // Stays zero for an empty list, which both callers test for. The first entry can speak for the
    // others because a group gives its entries one common view mode.
    FrameSize cell{};
    if (items->Count())
        FrameMeasure(&cell, (*items)[0], {0, 0});
    return cell;
}

// Fills rows from left to right and from the top down. Heights count from the bottom, so the row
// is subtracted from the height. With width 300 and cells of 84 there are 3 columns and x0 is 24;
// item 4 falls in column 1, row 1, and is placed at x 108, 168 below the top.
void GridLayout(const TArray<FrameId>* items, const FrameMsgSize* size) {
    const FrameSize cell = CellOf(items);
    if (!items->Count() || cell.width <= 0 || cell.height <= 0)
        return;
    const GmSkillListGrid grid = GmSkillListGridOf(size->width, cell.width);
    for (uint32_t i = 0; i < items->Count(); ++i) {
        const uint32_t column = i % grid.columns, row = i / grid.columns;
        FrameSetRect((*items)[i], {grid.x0 + float(column) * cell.width, size->height - float(row + 1) * cell.height},
                     cell);
    }
}

// Must use the same grid as GridLayout, or the group would reserve the wrong height. The row count
// is rounded up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, so cells of 84 need 252 by 252.
void GridMeasure(const TArray<FrameId>* items, const FrameMsgMeasure* measure) {
    const FrameSize cell = CellOf(items);
    if (!items->Count() || cell.width <= 0 || cell.height <= 0) {
        *measure->size = {0, 0};
        return;
    }
    const uint32_t columns = GmSkillListGridOf(measure->width, cell.width).columns;
    const uint32_t rows = (items->Count() + columns - 1) / columns;
    *measure->size = {float(columns) * cell.width, float(rows) * cell.height};
}

// One group of a skill list: an optional header with title and count above a list of entries. The
// group owns the numbering of copies and hands its agent and view mode to its entries. It does not
// decide about selection across groups or about opening; it reports these to its parent and
// changes its expanded state only when told to.
class CSkillGroup : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERT_MSG(createParam, "createParam");
        const GmSkillListGroupCreate* create = reinterpret_cast<const GmSkillListGroupCreate*>(createParam);
        m_sortCode = create->sortCode;
        // The title is copied because the header and later title updates need it after the
        // creation data is gone. A null title leaves it empty, and the group then has no header.
        if (create->title)
            m_title.assign(create->title);
        const FrameId frameId = m_frameId;
        if (!m_title.empty()) {
            if (FrameId header = FrameCreate(frameId, 768, GM_SKILL_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc,
                                             reinterpret_cast<uintptr_t>(m_title.c_str()), nullptr))
                FrameSendMsg(header, UI_GROUP_HEADER_MSG_SET_OPEN, reinterpret_cast<void*>(uintptr_t(m_expanded)),
                             nullptr);
        }
        // The sort handler is set right after creation, before an entry can be added, so the first
        // entry already goes through it.
        if (FrameId list = FrameCreate(frameId, 0x8300 | (m_expanded ? 0 : FRAME_STYLE_HIDDEN),
                                       GM_SKILL_GROUP_CHILD_ENTRIES, CtlFrameListSelectProc, 0, nullptr))
            FrameSendMsg(list, CTL_FRAME_LIST_MSG_SET_SORT_HANDLER,
                         reinterpret_cast<void*>(static_cast<CtlFrameListSortHandler>(EntryAfter)), nullptr);
        RefreshTitle();
    }

    // Looked up on each call and not stored. After a notification has destroyed the child the
    // result is 0, not a stale id.
    FrameId List() const { return FrameGetChild(m_frameId, GM_SKILL_GROUP_CHILD_ENTRIES); }
    FrameId Header() const { return FrameGetChild(m_frameId, GM_SKILL_GROUP_CHILD_HEADER); }

    // The stored title stays as given and is wrapped together with the count each time, so the
    // count can change without decoding the title back. Must run after every change of m_count.
    void RefreshTitle() {
        if (FrameId header = Header())
            FrameSendMsg(header, UI_GROUP_HEADER_MSG_SET_NAME,
                         const_cast<char16_t*>(TextEncode(STR_GROUP_TITLE, TEXT_PARAM_SEGMENT_FIRST, m_title.c_str(),
                                                          TEXT_PARAM_NUMBER_FIRST, m_count, 0)),
                         nullptr);
    }

    // Copies of a skill are numbered from 0 without gaps, so counting up to the first missing code
    // gives their number. Remove keeps this true by taking the highest copy. A skill id at the
    // limit or above has no codes and counts as 0.
    uint32_t CopyCount(uint32_t skill) const {
        const FrameId list = List();
        if (!list || skill >= GM_SKILL_LIST_CODE_LIMIT)
            return 0;
        uint32_t copies = 0;
        while (copies < GM_SKILL_LIST_CODE_LIMIT && FrameGetChild(list, CodeOf(skill, copies)))
            ++copies;
        return copies;
    }

    // Copy 0 has the skill id itself as its code, and each further copy adds the limit once: copy
    // 2 of skill 201 has 201 plus twice the limit. Ids below the limit therefore cannot collide
    // with another skill's copies.
    static int32_t CodeOf(uint32_t skill, uint32_t copy) { return int32_t(skill + copy * GM_SKILL_LIST_CODE_LIMIT); }

    void Add(const GmSkillListEntry* entry) {
        ASSERT_MSG(entry && entry->skillId, "entry.skillId");
        // Skill ids and copies come from the server: a code past 16 bits
        // would name another skill's entry.
        static bool s_logged = false;
        // CopyCount also is the number of the next free copy. With 2 copies present, numbered 0
        // and 1, the new one becomes 2.
        const uint32_t copy = entry->skillId < GM_SKILL_LIST_CODE_LIMIT ? CopyCount(entry->skillId) : 0;
        if (entry->skillId >= GM_SKILL_LIST_CODE_LIMIT || copy >= GM_SKILL_LIST_CODE_LIMIT) {
            // Logged once per run, so a stream of such entries cannot flood the log. The entry is
            // dropped and the count stays as it was.
            if (!s_logged)
                LogMsg(LOG_SEVERITY_ERROR, "Skill list: skill %u (copy %u) does not fit the list's codes",
                       entry->skillId, copy);
            s_logged = true;
            return;
        }
        const FrameId frameId = m_frameId;
        const FrameId list = List();
        if (!list)
            return;
        // The compact bit is taken from the group's own style and passed on. The entry pointer
        // serves as the creation parameter, from which the new frame copies its fields.
        const CtlFrameListItemDesc desc{FrameTestStyles(frameId, GM_CTL_SKILL_LIST_STYLE_COMPACT), CodeOf(entry->skillId, copy),
                                        GmCtlSkillListEntryProc, reinterpret_cast<uintptr_t>(entry)};
        FrameId item = 0;
        FrameSendMsg(list, CTL_FRAME_LIST_MSG_ADD_ITEM, const_cast<CtlFrameListItemDesc*>(&desc), &item);
        // The new entry missed the agent and view mode sent to the group earlier, so it gets both
        // now. Until it has a view mode it has no children.
        if (item && FrameIsValid(item)) {
            CtlSendMsg74Value(item, m_agent);
            CtlSendMsg75Value(item, m_viewMode);
        }
        // Creating the entry can run code that removes the group, so members are touched only if
        // the frame still exists.
        if (!FrameIsValid(frameId))
            return;
        ++m_count;
        RefreshTitle();
    }

    // Removes one copy, the one with the highest number. With 3 copies that is number 2, which
    // leaves 0 and 1. Removing a lower one would open a gap at which CopyCount stops, and the
    // copies above it could no longer be found.
    void Remove(uint32_t skill) {
        const uint32_t copies = CopyCount(skill);
        // A removal the list already made (a server update that came twice)
        // has nothing to remove.
        if (!copies || !m_count) {
            LogMsg(LOG_SEVERITY_WARNING, "Skill list: no entry of skill %u to remove", skill);
            return;
        }
        FrameSendMsg(List(), CTL_FRAME_LIST_MSG_REMOVE_ITEM,
                     reinterpret_cast<void*>(intptr_t(CodeOf(skill, copies - 1))), nullptr);
        --m_count;
        RefreshTitle();
    }

    // Sends two notifications: first that a selection is under way, then the selected entry. The
    // first may destroy the group, hence the check between them. The entry lies on the stack, so a
    // receiver must copy it. If the item is gone, skill 0 is reported.
    void Selecting(int32_t code) {
        const FrameId frameId = m_frameId;
        FrameNotifyParent(frameId, GM_SKILL_GROUP_NOTIFY_SELECTING, 0, nullptr);
        if (!FrameIsValid(frameId))
            return;
        GmSkillListEntry entry{};
        if (FrameId item = FrameGetChild(List(), code))
            FrameSendMsg(item, GM_SKILL_ENTRY_MSG_GET_ENTRY, nullptr, &entry);
        FrameNotifyParent(frameId, GM_SKILL_GROUP_NOTIFY_SELECTED, reinterpret_cast<uintptr_t>(&entry), nullptr);
    }

    // Keeps an existing selection and does nothing in an empty group, so it can be called without
    // asking first.
    void SelectFirst() {
        const FrameId list = List();
        int32_t selected = 0;
        if (!list || CtlFrameListGetSelection(list, &selected))
            return;
        FrameId first = 0;
        int32_t code = 0;
        CtlFrameListGetItem(list, CTL_FRAME_LIST_REL_FIRST, 0, &first, &code);
        if (first)
            FrameSendMsg(list, CTL_FRAME_LIST_MSG_SELECT_ITEM, reinterpret_cast<void*>(intptr_t(code)), nullptr);
    }

    // The result is cleared before the lookup, so a group without a selection answers skill 0 with
    // flags 0 and leaves nothing of the caller's old value.
    void GetSelection(GmSkillListEntry* out) {
        ASSERT_MSG(out, "out");
        *out = {};
        int32_t code = 0;
        const FrameId list = List();
        if (list && CtlFrameListGetSelection(list, &code))
            if (FrameId item = FrameGetChild(list, code))
                FrameSendMsg(item, GM_SKILL_ENTRY_MSG_GET_ENTRY, nullptr, out);
    }

    // Appends and does not clear the array, so one array can collect the entries of several groups
    // in turn.
    void GetEntries(TArray<GmSkillListEntry>* out) {
        ASSERT_MSG(out, "out");
        const FrameId list = List();
        for (FrameId item = list ? FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0) : 0; item;
             item = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, item)) {
            GmSkillListEntry entry{};
            FrameSendMsg(item, GM_SKILL_ENTRY_MSG_GET_ENTRY, nullptr, &entry);
            out->Add(entry);
        }
    }

    // Reaches only the entries present now. Add gives later ones the stored values, so both places
    // must cover the same settings.
    void EachEntry(uint32_t msgId, uintptr_t value) {
        const FrameId list = List();
        for (FrameId item = list ? FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0) : 0; item;
             item = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, item))
            FrameSendMsg(item, msgId, reinterpret_cast<void*>(value), nullptr);
    }

    void SetAgent(uint32_t agent) {
        if (agent == m_agent)
            return;
        m_agent = agent;
        EachEntry(GM_SKILL_ENTRY_MSG_SET_AGENT, agent);
    }

    // Entries change first, because the grid takes its cell size from the first of them. The two
    // grid functions are set or removed together; null hands layout and measuring back to the list
    // for rows. The list is then measured again, since the entries have another size.
    void SetViewMode(uint32_t viewMode) {
        ASSERT_MSG(viewMode <= SKILL_LIST_VIEW_MODES, "viewMode <= SKILL_LIST_VIEW_MODES");
        if (viewMode == m_viewMode)
            return;
        m_viewMode = viewMode;
        EachEntry(GM_SKILL_ENTRY_MSG_SET_VIEW_MODE, viewMode);
        const FrameId list = List();
        if (!list)
            return;
        const bool grid = viewMode == SKILL_LIST_VIEW_LARGE || viewMode == SKILL_LIST_VIEW_SMALL;
        FrameSendMsg(list, CTL_FRAME_LIST_MSG_SET_LAYOUT_PROC,
                     reinterpret_cast<void*>(grid ? static_cast<CtlFrameListLayoutProc>(GridLayout) : nullptr), nullptr);
        FrameSendMsg(list, CTL_FRAME_LIST_MSG_SET_MEASURE_PROC,
                     reinterpret_cast<void*>(grid ? static_cast<CtlFrameListMeasureProc>(GridMeasure) : nullptr),
                     nullptr);
        FrameInvalidateSize(list);
    }

    // Any value other than 0 becomes 1 before the comparison, so a repeated open request with
    // another number has no effect. This changes only what is shown; nothing is written to the
    // context.
    void SetExpanded(uint32_t expanded) {
        expanded = expanded ? 1 : 0;
        if (expanded == m_expanded)
            return;
        m_expanded = expanded;
        if (FrameId header = Header())
            FrameSendMsg(header, UI_GROUP_HEADER_MSG_SET_OPEN, reinterpret_cast<void*>(uintptr_t(expanded)), nullptr);
        if (FrameId list = List())
            FrameShow(list, expanded);
        if (FrameIsValid(m_frameId))
            FrameInvalidateSize(m_frameId);
    }

    // The header takes its height off the top and the list gets the rest. A hidden list is
    // skipped, so a closed group consists of its header alone. Entries are indented only under a
    // header.
    void OnLayout(const FrameMsgSize* size) override {
        if (!size->width || !size->height)
            return;
        FrameRect margins{0, 0, size->width, size->height};
        const FrameId header = Header();
        if (header)
            FramePlaceMargins(header, FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_TOP, &margins,
                              nullptr);
        const FrameId list = List();
        if (list && FrameIsShown(list)) {
            if (header)
                FrameMarginsInset(HEADER_INDENT, FRAME_MARGINS_LEFT, &margins);
            FramePlaceMargins(list, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &margins, nullptr);
        }
    }

    void OnMeasure(const FrameMsgMeasure* measure) override {
        // A height of 0 means that the caller sets no limit, so a very large one stands in. With 0
        // itself the header would have no room to be placed in.
        FrameRect margins{0, 0, measure->width, measure->height > 0 ? measure->height : 1e6f};
        FrameSize occupied{0, 0};
        const FrameId header = Header();
        if (header)
            FramePlaceMarginsOccupied(header, FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_TOP,
                                      &margins, &occupied, nullptr);
        const FrameId list = List();
        if (list && FrameIsShown(list)) {
            FrameSize entries{};
            const float inset = header ? HEADER_INDENT : 0;
            // The width offered to the list is reduced by the same indent as in OnLayout, because
            // the width decides the number of columns and so the height. Of 300 the list gets 290
            // under a header, and the indent is added back to the width it reports.
            FrameMeasure(&entries, list, {std::max(0.0f, measure->width - inset), 0});
            occupied.width = std::max(occupied.width, entries.width + inset);
            occupied.height += entries.height;
        }
        *measure->size = occupied;
    }

    // Translates what the children report into the group's own notifications. A toggle only goes
    // up to the parent: the group does not open or close itself here, but waits for the message
    // that sets its state.
    void OnChildNotify(const FrameNotifyMsg* note) override {
        const FrameId frameId = m_frameId;
        if (note->childCode == GM_SKILL_GROUP_CHILD_HEADER) {
            if (note->notifyId == UI_GROUP_HEADER_NOTIFY_TOGGLED)
                FrameNotifyParent(frameId, GM_SKILL_GROUP_NOTIFY_TOGGLED, note->param, nullptr);
            else if (note->notifyId == UI_GROUP_HEADER_NOTIFY_NAME_DECODED && note->param == 0)
                FrameNotifyParent(frameId, GM_SKILL_GROUP_NOTIFY_TITLE_DECODED, 0, nullptr);
            return;
        }
        if (note->childCode != GM_SKILL_GROUP_CHILD_ENTRIES)
            return;
        switch (note->notifyId) {
        case CTL_FRAME_LIST_NOTIFY_DESELECTED:
            FrameNotifyParent(frameId, GM_SKILL_GROUP_NOTIFY_CLEARED, 0, nullptr);
            break;
        case CTL_FRAME_LIST_NOTIFY_SELECTED:
            Selecting(int32_t(intptr_t(note->param)));
            break;
        case CTL_FRAME_LIST_NOTIFY_ITEM: {
            // The list wraps an entry's notification in its own, so the original is reached
            // through the parameter. Its out pointer is passed on unchanged; that is how the
            // owner's answer about dragging gets back to the variable in the entry's OnMouseDown.
            const FrameNotifyMsg* item = reinterpret_cast<const FrameNotifyMsg*>(note->param);
            if (!item)
                break;
            if (item->notifyId == GM_SKILL_ENTRY_NOTIFY_DRAG_SIZE)
                FrameNotifyParent(frameId, GM_SKILL_GROUP_NOTIFY_DRAG_SIZE, item->param, item->out);
            else if (item->notifyId == GM_SKILL_ENTRY_NOTIFY_DRAG_ALLOW)
                FrameNotifyParent(frameId, GM_SKILL_GROUP_NOTIFY_DRAG_ALLOW, item->param, item->out);
            else if (item->notifyId == GM_SKILL_ENTRY_NOTIFY_NAME_DECODED)
                CtlSendMsg81Value(List(), uintptr_t(intptr_t(item->childCode)));
            break;
        }
        default:
            break;
        }
    }

    std::u16string m_title;
    uint32_t m_agent = 0;
    // Counts entries and not distinct skills, so three copies of one skill add 3 to the number in
    // the title.
    uint32_t m_count = 0;
    uint32_t m_expanded = 1;
    // Given at creation and not changed afterwards. The groups' order follows it, so a skill whose
    // sort code changes needs a regrouping and not just an update of its group.
    uint32_t m_sortCode = ~0u;
    uint32_t m_viewMode = SKILL_LIST_VIEW_NONE;

private:
    // Shared by OnLayout and OnMeasure, which must agree on it or the grid would be measured for
    // another width than it gets.
    static constexpr float HEADER_INDENT = 10;
};

// Replaces the contents of the caller's array and ends them with a zero. An empty text gives one
// element, so the receiver can use the array as a string without a special case.
void CopyOut(const std::u16string& text, void* out) {
    ASSERT_MSG(out, "out");
    TArray<char16_t>* array = static_cast<TArray<char16_t>*>(out);
    array->SetCount(0);
    for (char16_t c : text)
        array->Add(c);
    array->Add(0);
}

}  // namespace

// ---- The context's operations

void SkillListContextStartup() {
    // Must be paired with the shutdown. A second start would discard the remembered states of
    // every user, so it asserts.
    ASSERT_MSG(!s_users, "!SkillListContext");
    s_users = std::make_unique<std::array<UserSlot, SKILL_LIST_USERS>>();
}

void SkillListContextShutdown() { s_users.reset(); }

bool SkillListContextExists() { return s_users != nullptr; }

// Can run with the context already started. The reset function is registered so that the states
// are dropped together with the rest of the game context; the slots themselves stay allocated.
void GmSkillListInstall() {
    if (!s_users)
        SkillListContextStartup();
    GmContextAddSubContext({nullptr, nullptr, SkillListContextReset});
}

// Slot 0 belongs to the controlled character and hero h has slot h + 1, so hero 3 uses slot 4.
// Agent 0 has no slot. The slot depends on the hero and not on the agent id, so a hero keeps its
// open groups when it comes back under another agent id.
uint32_t SkillListContextUserSlot(uint32_t agent) {
    if (!agent)
        return NO_SLOT;
    if (agent == CharCliAgentGetControlled())
        return 0;
    // A hero number the slots cannot hold, or an agent that is no longer
    // the player's hero (it left while its list was open), keeps no memory.
    const uint32_t hero = GmSkillWorldHeroId(agent);
    if (!hero || hero + 1 >= SKILL_LIST_USERS)
        return NO_SLOT;
    return hero + 1;
}

// Closed applies only when all three conditions hold. With 51 attributes, key 4 starts closed,
// while key 51 for neither and key 59 for title track 7 start open, as does every group under the
// other methods.
uint32_t SkillListContextDefaultExpanded(uint32_t prefType, uint32_t sortMethod, uint32_t groupKey) {
    return prefType == PREF_TYPE_ATTRIBUTES && sortMethod == SKILL_LIST_SORT_ATTRIBUTE && groupKey < CHAR_ATTRIBS ? 0
                                                                                                                  : 1;
}

// Puts attributes, the group for neither, and title tracks into one range without overlap. With 51
// attributes, attribute 4 gives 4, no attribute and no title gives 51, and title track 7 gives 51
// + 1 + 7 = 59. A skill with both an attribute and a title has no single key and asserts.
uint32_t SkillListAttribGroupKey(uint32_t attribute, uint32_t title) {
    if (attribute < CHAR_ATTRIBS) {
        ASSERT_MSG(title == GM_SKILL_NO_TITLE, "titleTrack == TITLE_TRACK_NONE");
        return attribute;
    }
    return title < GM_SKILL_NO_TITLE ? CHAR_ATTRIBS + 1 + title : CHAR_ATTRIBS;
}

uint32_t SkillListContextGetExpanded(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupKey) {
    // Must come before CheckKey, which would assert on this preference type. A list without an
    // agent or a type has its groups open.
    if (!agent || prefType == GM_CTL_SKILL_LIST_PREF_TYPES)
        return 1;
    CheckKey(prefType, sortMethod);
    UserSlot* slot = SlotOf(agent);
    const GroupKey key{prefType, sortMethod, groupKey};
    const CGroupRecord* record = slot ? FindRecord(slot, key) : nullptr;
    // Reading creates no record, so looking at a group does not fix its state.
    return record ? record->m_expanded : SkillListContextDefaultExpanded(prefType, sortMethod, groupKey);
}

// Stores a state and broadcasts it only if it is a change. For an attribute group that starts
// closed, closing it makes no record at all; opening it makes a record with the default 0, which
// then differs from 1 and is changed and announced. For an agent without a slot nothing happens.
void SkillListContextSetExpanded(uint32_t prefType, uint32_t sortMethod, uint32_t groupKey, uint32_t state,
                                 uint32_t agent) {
    CheckKey(prefType, sortMethod);
    state = state ? 1 : 0;
    UserSlot* slot = SlotOf(agent);
    if (!slot)
        return;
    const GroupKey key{prefType, sortMethod, groupKey};
    CGroupRecord* record = FindRecord(slot, key);
    if (!record) {
        if (state == SkillListContextDefaultExpanded(prefType, sortMethod, groupKey))
            return;
        record = MakeRecord(slot, key);
    }
    if (record->m_expanded == state)
        return;
    record->m_expanded = state;
    BroadcastExpanded(agent, key, state);
}

void SkillListContextToggleExpanded(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupKey) {
    CheckKey(prefType, sortMethod);
    const GroupKey key{prefType, sortMethod, groupKey};
    UserSlot* slot = SlotOf(agent);
    if (!slot) {
        // Nothing is kept for this agent: the group still opens or closes.
        BroadcastExpanded(agent, key, SkillListContextGetExpanded(agent, prefType, sortMethod, groupKey) ? 0 : 1);
        return;
    }
    CGroupRecord* record = FindRecord(slot, key);
    // The new record starts at the default, so the flip below goes to the opposite of what the
    // lists show. Flipping always is a change, so the broadcast needs no comparison.
    if (!record)
        record = MakeRecord(slot, key);
    record->m_expanded = record->m_expanded ? 0 : 1;
    BroadcastExpanded(agent, key, record->m_expanded);
}

// Opens the attribute's group when the agent gains a first rank and closes it when the last one is
// lost. It acts only on that step: going from rank 3 to 4 changes nothing, so a group the user has
// closed by hand stays closed.
void SkillListContextUpdateAttribute(uint32_t agent, uint32_t attribute) {
    UserSlot* slot = SlotOf(agent);
    if (!slot || attribute >= CHAR_ATTRIBS)
        return;
    CharCliAttrib attrib{};
    // An attribute that cannot be looked up counts as one without a rank.
    const bool ranked = CharCliAttribGet(agent, attribute, &attrib) && attrib.baseValue > 0;
    // The range check above keeps the shift within 64 bits. The 64-bit one is needed for
    // attributes from 32 on; attribute 4 gives 0x10.
    const uint64_t bit = uint64_t(1) << attribute;
    if (ranked == ((slot->ranked & bit) != 0))
        return;
    slot->ranked = ranked ? slot->ranked | bit : slot->ranked & ~bit;
    SkillListContextSetExpanded(PREF_TYPE_ATTRIBUTES, SKILL_LIST_SORT_ATTRIBUTE, attribute, ranked, agent);
}

void SkillListContextUpdateUser(uint32_t agent) {
    // Counts down with an unsigned number. The test reads the value before it is lowered, so the
    // body runs from the last attribute to 0 and the loop then ends; testing for at least 0 would
    // not end.
    for (uint32_t attribute = CHAR_ATTRIBS; attribute-- > 0;)
        SkillListContextUpdateAttribute(agent, attribute);
}

void SkillListContextUpdateAll() {
    if (const uint32_t controlled = CharCliAgentGetControlled())
        SkillListContextUpdateUser(controlled);
    uint32_t cursor = 0;
    CharCliHero hero{};
    // A hero without an agent in the world is passed over, since ranks and slot are both found by
    // agent.
    while (CharCliHeroEnum(&cursor, &hero))
        if (hero.agent)
            SkillListContextUpdateUser(hero.agent);
}

// Forgets states and remembered ranks but sends no broadcast, so lists that are open keep showing
// what they have until the next message. Before startup it does nothing.
void SkillListContextReset() {
    if (!s_users)
        return;
    for (UserSlot& slot : *s_users)
        slot.Clear();
}

void SkillListContextOnAttributes(uint32_t agent, uint32_t playerId) {
    // Attribute changes of other players are ignored; only agents of the local player have a slot
    // to update.
    if (playerId == MissionCliGetPlayerId())
        SkillListContextUpdateUser(agent);
}

// ---- Entries and groups

FrameSize GmSkillListEntrySize(uint32_t viewMode) {
    // Width 0 for rows means that the list's width applies, which the entry's OnMeasure fills in.
    // An unknown or unset mode takes no space.
    switch (viewMode) {
    case SKILL_LIST_VIEW_LARGE: return {84, 84};
    case SKILL_LIST_VIEW_SMALL: return {44, 44};
    case SKILL_LIST_VIEW_ROWS: return {0, 26};
    default: return {0, 0};
    }
}

GmSkillListGrid GmSkillListGridOf(float width, float cellWidth) {
    // Written with the comparison negated so that a value that is not a number also ends here. The
    // answer has one column, because GridLayout and GridMeasure divide by the number of columns.
    if (!(cellWidth > 0) || !(width > 0))
        return {1, 0};
    const float columns = std::floor(width / cellWidth);
    // The upper bound is tested before the conversion, since converting a float too large for the
    // integer type is undefined. A list narrower than one cell still gets a column.
    const uint32_t n = columns >= 1 ? (columns < 65536 ? uint32_t(columns) : 65536) : 1;
    // Half of the unused width centres the grid: width 300 with cells of 84 gives 3 columns and 24
    // on the left. With width 50 the one column starts at -17 and overhangs on both sides.
    return {n, (width - float(n) * cellWidth) / 2};
}

// Answers the entry's own messages and hands the others to the class, which calls the virtual
// methods such as OnLayout. The message pointer carries a plain number for the setters, so it is
// read as a value and not followed.
int32_t GmCtlSkillListEntryProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(msg);
    switch (hdr->msgId) {
    case GM_SKILL_ENTRY_MSG_DESELECT:
        UiCtlInstance<CSkillEntry>::Ptr(hdr)->SetSelected(false);
        return 0;
    case GM_SKILL_ENTRY_MSG_SELECT:
        UiCtlInstance<CSkillEntry>::Ptr(hdr)->SetSelected(true);
        return 0;
    case GM_SKILL_ENTRY_MSG_GET_NAME:
        CopyOut(UiCtlInstance<CSkillEntry>::Ptr(hdr)->m_name, out);
        return 0;
    case GM_SKILL_ENTRY_MSG_GET_ENTRY: {
        ASSERT_MSG(out, "out");
        const CSkillEntry* entry = UiCtlInstance<CSkillEntry>::Ptr(hdr);
        *static_cast<GmSkillListEntry*>(out) = {entry->m_skill, entry->m_flags};
        return 0;
    }
    case GM_SKILL_ENTRY_MSG_SET_AGENT:
        UiCtlInstance<CSkillEntry>::Ptr(hdr)->SetAgent(uint32_t(value));
        return 0;
    case GM_SKILL_ENTRY_MSG_SET_VIEW_MODE:
        UiCtlInstance<CSkillEntry>::Ptr(hdr)->SetViewMode(uint32_t(value));
        return 0;
    // Leaves the switch and does not return, so the class still gets the message after the drag
    // has been ended.
    case FRAME_MSG_DRAG_END:
        FrameDragFrameEnd();
        break;
    default:
        break;
    }
    return UiCtlInstance<CSkillEntry>::Proc(hdr, msg, out);
}

// The group's message interface. Depending on the message the pointer is a number or, for adding,
// an entry to read. Answers go to the out pointer, which the queries require.
int32_t GmCtlSkillListGroupProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(msg);
    switch (hdr->msgId) {
    case GM_SKILL_GROUP_MSG_CLEAR_SELECTION:
        if (FrameId list = UiCtlInstance<CSkillGroup>::Ptr(hdr)->List())
            FrameSendMsg(list, CTL_FRAME_LIST_MSG_CLEAR_SELECTION, nullptr, nullptr);
        return 0;
    case GM_SKILL_GROUP_MSG_SELECT_FIRST:
        UiCtlInstance<CSkillGroup>::Ptr(hdr)->SelectFirst();
        return 0;
    case GM_SKILL_GROUP_MSG_ADD:
        UiCtlInstance<CSkillGroup>::Ptr(hdr)->Add(static_cast<const GmSkillListEntry*>(msg));
        return 0;
    case GM_SKILL_GROUP_MSG_REMOVE:
        UiCtlInstance<CSkillGroup>::Ptr(hdr)->Remove(uint32_t(value));
        return 0;
    case GM_SKILL_GROUP_MSG_IS_EMPTY: {
        ASSERT_MSG(out, "out");
        // A group whose list is gone counts as empty. The list's answer is a bool while the caller
        // expects 32 bits, so it goes through this local first.
        bool empty = true;
        if (FrameId list = UiCtlInstance<CSkillGroup>::Ptr(hdr)->List())
            FrameSendMsg(list, CTL_FRAME_LIST_MSG_IS_EMPTY, nullptr, &empty);
        *static_cast<uint32_t*>(out) = empty;
        return 0;
    }
    case GM_SKILL_GROUP_MSG_GET_TITLE: {
        ASSERT_MSG(out, "out");
        TArray<char16_t>* title = static_cast<TArray<char16_t>*>(out);
        // The title is the header's decoded name, and a group without a header gives an empty
        // string. The zero is added only if the header's answer lacks one, so the result can be
        // used as a string either way.
        title->SetCount(0);
        if (FrameId header = UiCtlInstance<CSkillGroup>::Ptr(hdr)->Header())
            FrameSendMsg(header, UI_GROUP_HEADER_MSG_GET_NAME, nullptr, title);
        if (!title->Count() || (*title)[title->Count() - 1] != 0)
            title->Add(0);
        return 0;
    }
    case GM_SKILL_GROUP_MSG_GET_SELECTION:
        UiCtlInstance<CSkillGroup>::Ptr(hdr)->GetSelection(static_cast<GmSkillListEntry*>(out));
        return 0;
    case GM_SKILL_GROUP_MSG_GET_COPIES:
        ASSERT_MSG(out, "out");
        *static_cast<uint32_t*>(out) = UiCtlInstance<CSkillGroup>::Ptr(hdr)->CopyCount(uint32_t(value));
        return 0;
    case GM_SKILL_GROUP_MSG_GET_ENTRIES:
        UiCtlInstance<CSkillGroup>::Ptr(hdr)->GetEntries(static_cast<TArray<GmSkillListEntry>*>(out));
        return 0;
    case GM_SKILL_GROUP_MSG_GET_SORT_CODE:
        ASSERT_MSG(out, "out");
        *static_cast<uint32_t*>(out) = UiCtlInstance<CSkillGroup>::Ptr(hdr)->m_sortCode;
        return 0;
    case GM_SKILL_GROUP_MSG_SELECT_SKILL: {
        const FrameId frameId = hdr->frameId;
        const FrameId list = UiCtlInstance<CSkillGroup>::Ptr(hdr)->List();
        // Only copy 0 has the bare skill id as its code, so the first copy is what gets selected.
        // A value at the limit or above would name a copy of another skill and is refused, as is a
        // skill this group does not hold.
        if (value >= GM_SKILL_LIST_CODE_LIMIT || !list || !FrameGetChild(list, int32_t(value)))
            return 0;
        FrameSendMsg(list, CTL_FRAME_LIST_MSG_SELECT_ITEM, msg, nullptr);
        // Selecting can notify the owner and destroy the group. The frame id was taken from the
        // header beforehand, so it can still be checked here.
        if (FrameIsValid(frameId))
            FrameNotifyParent(frameId, GM_SKILL_GROUP_NOTIFY_SELECTING, 0, nullptr);
        return 0;
    }
    case GM_SKILL_GROUP_MSG_SET_AGENT:
        UiCtlInstance<CSkillGroup>::Ptr(hdr)->SetAgent(uint32_t(value));
        return 0;
    case GM_SKILL_GROUP_MSG_SET_VIEW_MODE:
        UiCtlInstance<CSkillGroup>::Ptr(hdr)->SetViewMode(uint32_t(value));
        return 0;
    case GM_SKILL_GROUP_MSG_SET_EXPANDED:
        UiCtlInstance<CSkillGroup>::Ptr(hdr)->SetExpanded(uint32_t(value));
        return 0;
    case GM_SKILL_GROUP_MSG_GET_EXPANDED:
        ASSERT_MSG(out, "out");
        *static_cast<uint32_t*>(out) = UiCtlInstance<CSkillGroup>::Ptr(hdr)->m_expanded;
        return 0;
    default:
        break;
    }
    return UiCtlInstance<CSkillGroup>::Proc(hdr, msg, out);
}
