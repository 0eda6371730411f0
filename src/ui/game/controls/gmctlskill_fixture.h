// The skill list tests' fixture: the skill controls' scripted game (see
// gmskills_fixture.h) with the skill list context started, named skill
// strings, an owner frame that records what the list tells it and answers
// its drag questions, and helpers that read the list's groups and entries.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "ui/game/controls/gmctlskill.h"
#include "ui/game/gmcontext.h"
#include "ui/game/skills/gmskills_fixture.h"

#include <map>
#include <string>
#include <vector>

namespace gmctlskilltest {

using gmskillstest::Text;

// What the owner heard: notification id and, for selections, the entry.
struct OwnerNote {
    uint32_t id;
    // Stays all zeros for notifications other than a selection, and for a selection raised with no
    // entry.
    GmSkillListEntry entry;
    bool operator==(const OwnerNote&) const = default;
};
inline std::vector<OwnerNote> s_notes;
// The same as the list's preset, so a drag is refused until a test sets this to 1.
inline uint32_t s_allowDrag = 0;
// Equal to the list's preset of 56 x 56; a test needs another size here to tell the owner's answer
// from the preset.
inline FrameSize s_dragSize{56, 56};

inline int32_t OwnerProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        OwnerNote seen{note->notifyId, {}};
        // The parameter is a number that carries an address; the entry is copied out so that the
        // note stays valid after the call.
        if (note->notifyId == GM_SKILL_LIST_NOTIFY_SELECTION && note->param)
            seen.entry = *reinterpret_cast<const GmSkillListEntry*>(note->param);
        if (note->notifyId == GM_SKILL_LIST_NOTIFY_DRAG_ALLOW && note->out)
            *static_cast<uint32_t*>(note->out) = s_allowDrag;
        if (note->notifyId == GM_SKILL_LIST_NOTIFY_DRAG_SIZE && note->out)
            *static_cast<FrameSize*>(note->out) = s_dragSize;
        // The drag questions are recorded too, so ids 6 and 7 appear in s_notes among the
        // selections, in order of arrival.
        s_notes.push_back(seen);
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

// Records the end of a drag on the frame it is added to.
inline std::vector<uint32_t> s_dragEnds;   // kind, then the three data words
// The message goes on to the base procedure even after it is recorded, so the frame's own handling
// of the drag end still runs.
inline int32_t DragRecorderProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_DRAG_END && msg) {
        const FrameMsgDrag* drag = static_cast<const FrameMsgDrag*>(msg);
        s_dragEnds.push_back(drag->kind);
        // A drag without data adds just its kind. With data it adds four words: skill 5 dragged
        // for agent 7 under kind 8 gives 8, 5, 7, 8.
        if (drag->data) {
            const GmSkillDragData* data = static_cast<const GmSkillDragData*>(drag->data);
            s_dragEnds.insert(s_dragEnds.end(), {data->skillId, data->agentId, data->kind});
        }
    }
    return FrameCallBaseProc(hdr, msg, out);
}

inline std::vector<UiMsgSkillListGroupExpanded> s_expanded;
inline int32_t ExpandedProbeProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == UI_MSG_SKILL_LIST_GROUP_EXPANDED && msg) {
        s_expanded.push_back(*static_cast<const UiMsgSkillListGroupExpanded*>(msg));
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

class SkillListTest : public gmskillstest::SkillsTest {
protected:
    // The records and answers are globals that outlive a test, so each one is put back here before
    // the context starts and the scripted world and character are installed.
    void SetUp() override {
        gmskillstest::SkillsTest::SetUp();
        s_notes.clear();
        s_dragEnds.clear();
        s_expanded.clear();
        s_allowDrag = 0;
        s_dragSize = {56, 56};
        SkillListContextStartup();
        // The strings go to the game context's text, where the frames decode.
        m_strings.reset();
        // The reset above destroys the old source before this one is built; a plain assignment
        // would build the new one first and have both alive for a moment.
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"");
        s_heroes.clear();
        static GmSkillWorld s_world;
        // The world is static because its address is handed over below and must stay valid after
        // SetUp returns; this assignment renews its contents for each test.
        s_world = gmskillstest::ScriptedWorld();
        // The map is read at call time, so a test can add heroes after SetUp. An agent that is not
        // in it reads as hero id 0.
        s_world.heroId = [](uint32_t agent) {
            auto found = s_heroes.find(agent);
            return found == s_heroes.end() ? 0u : found->second;
        };
        GmSkillSetWorld(&s_world);
        static CharCliFake s_fake;
        s_fake = gmskillstest::ScriptedCharacter();
        // Without a record the call returns false and leaves out untouched; with one, the same
        // rank fills both rank fields.
        s_fake.attribGet = [](uint32_t agent, uint32_t attrib, CharCliAttrib* out) {
            auto found = s_ranks.find({agent, attrib});
            if (found == s_ranks.end())
                return false;
            *out = {attrib, found->second, found->second, 0, 0};
            return true;
        };
        // Only the controlled agent follows s_secondary; any other agent reports 11.
        s_fake.professionGetSecondary = [](uint32_t agent) {
            return agent == gmskillstest::s_script->controlled ? s_secondary : 11u;
        };
        CharCliSetFake(&s_fake);
        s_ranks.clear();
        s_secondary = 11;
        Step();
    }
    void BeforeShutdown() override {
        // Queued with the other in-turn work instead of being called directly here.
        s_inTurn().push_back([] { SkillListContextShutdown(); });
    }
    static std::vector<std::function<void()>>& s_inTurn() { return gmskillstest::s_inTurn; }

    // A row with a name string of its own ("Skill <id>").
    ConstSkillData& Skill(uint32_t id, uint32_t type = 3) {
        // The returned row can be changed further by the test. The name's string id derives from
        // the skill id: skill 5 gets string 60005, "Skill 5".
        ConstSkillData& row = AddRow(id, type);
        row.name = 60000 + id;
        std::u16string name = u"Skill ";
        for (char c : std::to_string(id))
            name += char16_t(c);
        m_strings->SetString(row.name, name);
        return row;
    }
    // Replaces the text behind the row's string id, so the skill must have been added with Skill
    // first.
    void Name(uint32_t id, const char16_t* name) { m_strings->SetString(m_script.rows[id].name, name); }

    FrameId MakeOwner(float width = 400, float height = 500) {
        const FrameId owner = FrameCreate(0, 0, 1, OwnerProc, 0, nullptr);
        FrameSetRect(owner, {10, 10}, {width, height});
        return owner;
    }
    FrameId MakeList(FrameId owner, uint32_t styles = 0) {
        // The list fills its owner, so the size given to MakeOwner decides the room it has for its
        // layout.
        const FrameId list = FrameCreate(owner, styles | FRAME_STYLE_FILL_PARENT, 7, GmCtlSkillListProc, 0, nullptr);
        return list;
    }
    static void Add(FrameId list, uint32_t skill, uint32_t flags = 0) {
        GmSkillListEntry entry{skill, flags};
        FrameSendMsg(list, GM_SKILL_LIST_MSG_ADD, &entry, nullptr);
    }
    static void Remove(FrameId list, uint32_t skill) {
        // The skill id itself travels in the pointer argument, not the address of one.
        FrameSendMsg(list, GM_SKILL_LIST_MSG_REMOVE, reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
    }
    // For messages whose argument is a plain value; those that take a record, such as the add
    // message, need a real pointer.
    static void Send(FrameId frame, uint32_t msgId, uintptr_t value) {
        FrameSendMsg(frame, msgId, reinterpret_cast<void*>(value), nullptr);
    }
    static FrameId Groups(FrameId list) {
        // The groups child is a view, and the group frames are children of its page.
        return CtlViewGetPage(FrameGetChild(list, GM_SKILL_LIST_CHILD_GROUPS));
    }
    static std::vector<FrameId> Children(FrameId parent) {
        std::vector<FrameId> out;
        // Parent 0 gives an empty list, so the helpers below can be chained on a frame that does
        // not exist.
        for (FrameId c = parent ? FrameGetRelative(parent, FRAME_REL_CHILD_FIRST, 0) : 0; c;
             c = FrameGetRelative(parent, FRAME_REL_CHILD_NEXT, c))
            out.push_back(c);
        return out;
    }
    // The groups' codes in list order.
    static std::vector<int32_t> GroupKeys(FrameId list) {
        std::vector<int32_t> keys;
        for (FrameId g : Children(Groups(list)))
            keys.push_back(FrameGetCode(g));
        return keys;
    }
    static FrameId Entries(FrameId group) { return FrameGetChild(group, GM_SKILL_GROUP_CHILD_ENTRIES); }
    // The entries' item codes in list order.
    static std::vector<int32_t> EntryCodes(FrameId group) {
        // A code also holds the copy number: copy 0 of skill 5 reads 5, copy 1 reads 5 + 65536 =
        // 65541.
        std::vector<int32_t> codes;
        for (FrameId e : Children(Entries(group)))
            codes.push_back(FrameGetCode(e));
        return codes;
    }
    // Walks the groups in order and asks each entry for its skill, so copies show up as the same
    // id repeated, unlike in EntryCodes.
    static std::vector<uint32_t> Skills(FrameId list) {
        std::vector<uint32_t> skills;
        for (FrameId g : Children(Groups(list)))
            for (FrameId e : Children(Entries(g))) {
                GmSkillListEntry entry{};
                FrameSendMsg(e, GM_SKILL_ENTRY_MSG_GET_ENTRY, nullptr, &entry);
                skills.push_back(entry.skillId);
            }
        return skills;
    }
    static GmSkillListEntry Selection(FrameId list) {
        // Preset to ones because zeros mean no selection; a list that never answers then differs
        // from one with nothing selected.
        GmSkillListEntry entry{1, 1};
        FrameSendMsg(list, GM_SKILL_LIST_MSG_GET_SELECTION, nullptr, &entry);
        return entry;
    }
    static GmSkillListState State(FrameId list) {
        GmSkillListState state{};
        FrameSendMsg(list, GM_SKILL_LIST_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    static uint32_t Expanded(FrameId group) {
        // Neither 0 nor 1, so a group that does not answer cannot pass for closed or open.
        uint32_t expanded = 9;
        FrameSendMsg(group, GM_SKILL_GROUP_MSG_GET_EXPANDED, nullptr, &expanded);
        return expanded;
    }
    static std::string Title(FrameId group) {
        TArray<char16_t> title;
        FrameSendMsg(group, GM_SKILL_GROUP_MSG_GET_TITLE, nullptr, &title);
        std::string out;
        // Stops at the terminator or at the end of the array, whichever comes first. Each unit is
        // narrowed to a char, so only ASCII titles compare correctly.
        for (uint32_t i = 0; i < title.Count() && title[i]; ++i)
            out += char(title[i]);
        // The array is freed by hand once its text has been copied out.
        title.Free();
        return out;
    }
    // A left press (and release) in the middle of a frame, through the
    // window's input as a player's would come.
    void PressOn(FrameId frame) {
        FrameSize size{};
        FrameGetRects(frame, nullptr, &size, nullptr, nullptr);
        FramePoint at{};
        FrameMapPoint(&at, frame, {size.width / 2, size.height / 2}, 0);
        // Packs x into the low word and y into the high word, flipping y because window messages
        // count it from the top. A centre of (100, 700) gives y = 768 - 700 = 68 and the value 68
        // x 65536 + 100 = 4456548.
        m_at = intptr_t(uint16_t(int32_t(at.x)) | uint32_t(uint16_t(int32_t(768 - at.y))) << 16);
        SysPostMessage(m_window, SYS_WM_MOUSEMOVE, 0, m_at);
        // The move gets a step of its own, so the pointer is already over the frame when the
        // button goes down.
        Step();
        SysPostMessage(m_window, SYS_WM_LBUTTONDOWN, SYS_MK_LBUTTON, m_at);
        Step();
    }
    // Releases at the point PressOn stored, so PressOn must come first; the button stays down
    // between the two calls.
    void ReleaseMouse() {
        SysPostMessage(m_window, SYS_WM_LBUTTONUP, 0, m_at);
        Step();
    }
    intptr_t m_at = 0;

    // A hero of the player: agent -> hero id.
    static inline std::map<uint32_t, uint32_t> s_heroes;
    // Attribute ranks: {agent, attribute} -> rank.
    static inline std::map<std::pair<uint32_t, uint32_t>, int32_t> s_ranks;
    static inline uint32_t s_secondary = 11;
};

}  // namespace gmctlskilltest
