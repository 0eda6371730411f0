// The windows made of skill lists: the skill capture, place and tome
// dialogs (button rules, the slot choice, the tome's list and the one
// request each sends) and the deck builder (fill rules per map kind, the
// profession list, the bar page and the switch between page and list).
#include "ui/game/heroes/gmheroes_fixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctlview.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "game/const/sealeddeck.h"
#include "game/account/accountcli.h"
#include "game/char/charworldmsg.h"
#include "game/const/skill.h"
#include "game/item/itemui.h"
#include "ui/game/controls/gmctlskill.h"
#include "ui/game/skills/gmskimage.h"

#include <algorithm>
#include <optional>

namespace gmheroestest {
namespace {

constexpr uint32_t REC_LIST = 2;
constexpr uint32_t REC_CARD = 3;
constexpr uint32_t REC_IMAGE = 4;
// The tome test spells this value out in its expected order, "useTome 88 ...", so the two have to
// change together.
constexpr uint32_t TOME_ITEM = 88;
constexpr uint32_t BOSS = 31;

// Gives the form CodedOf returns for a plain text id: 865 becomes "#865". Widening char by char is
// enough because the string holds only '#' and digits.
std::u16string TextId(uint32_t id) {
    const std::string text = "#" + std::to_string(id);
    return std::u16string(text.begin(), text.end());
}

// What a scripted skill list holds.
struct FakeList {
    std::vector<GmSkillListEntry> entries;
    // The id of the chosen skill, 0 for none. It may name a skill that has since been removed from
    // entries, so it is looked up again with Find whenever the selection is asked for.
    uint32_t selected = 0;
};

class GmSkDialogsTest : public GmHeroesFixture {
protected:
    void SetUp() override {
        GmHeroesFixture::SetUp();
        m_lists.clear();
        GmViewRegisterProc("GmCtlSkillListProc", frametest::RecClass(REC_LIST));
        GmViewRegisterProc("GmCtlSkillCardProc", frametest::RecClass(REC_CARD));
        GmViewRegisterProc("GmCtlSkillImageProc", frametest::RecClass(REC_IMAGE));
        frametest::RecOn(REC_LIST, GM_SKILL_LIST_MSG_CLEAR, [this](const FrameMsgHdr* hdr, void*, void*) {
            m_lists[hdr->frameId].entries.clear();
            return 0;
        });
        // The entry is copied, so the sender's storage may go away afterwards. Duplicates are kept
        // on purpose of comparison: a dialog that adds a skill twice fails the tests that compare
        // the whole list.
        frametest::RecOn(REC_LIST, GM_SKILL_LIST_MSG_ADD, [this](const FrameMsgHdr* hdr, void* msg, void*) {
            m_lists[hdr->frameId].entries.push_back(*static_cast<const GmSkillListEntry*>(msg));
            return 0;
        });
        // Here the message pointer is not an address but the skill id itself, cast back to a
        // number. The stored selection is left alone; if it named the removed skill, GET_SELECTION
        // answers {0, 0} from then on.
        frametest::RecOn(REC_LIST, GM_SKILL_LIST_MSG_REMOVE, [this](const FrameMsgHdr* hdr, void* msg, void*) {
            const auto skill = uint32_t(reinterpret_cast<uintptr_t>(msg));
            std::erase_if(m_lists[hdr->frameId].entries, [skill](const GmSkillListEntry& e) { return e.skillId == skill; });
            return 0;
        });
        // Answers only whether the skill is listed, 1 or 0, even if it was added more than once.
        frametest::RecOn(REC_LIST, GM_SKILL_LIST_MSG_GET_COPIES, [this](const FrameMsgHdr* hdr, void* msg, void* out) {
            *static_cast<uint32_t*>(out) = Find(hdr->frameId, uint32_t(reinterpret_cast<uintptr_t>(msg))) ? 1 : 0;
            return 0;
        });
        // The dialog's own way to select. A skill that is not listed clears the selection, and
        // unlike Select below no notification goes back to the parent.
        frametest::RecOn(REC_LIST, GM_SKILL_LIST_MSG_SELECT, [this](const FrameMsgHdr* hdr, void* msg, void*) {
            const auto skill = uint32_t(reinterpret_cast<uintptr_t>(msg));
            m_lists[hdr->frameId].selected = Find(hdr->frameId, skill) ? skill : 0;
            return 0;
        });
        // The entry is looked up anew on each request, so the answer carries its present flags,
        // and {0, 0} when nothing is selected or the selected skill is gone.
        frametest::RecOn(REC_LIST, GM_SKILL_LIST_MSG_GET_SELECTION, [this](const FrameMsgHdr* hdr, void*, void* out) {
            const FakeList& list = m_lists[hdr->frameId];
            const std::optional<GmSkillListEntry> entry = Find(hdr->frameId, list.selected);
            *static_cast<GmSkillListEntry*>(out) = entry.value_or(GmSkillListEntry{0, 0});
            return 0;
        });
        // Five rows that differ in one respect each: two plain skills of profession 1, an elite
        // one, one whose last argument is 1 instead of 0, and one of profession 2. The access mask
        // 0x1 set below covers the rows with 0 but not m_locked. Several deck tests write these
        // rows as the literals 101 to 105.
        m_skill = AddRow(101, 1, false, 0);
        m_other = AddRow(102, 1, false, 0);
        m_elite = AddRow(103, 1, true, 0);
        m_locked = AddRow(104, 1, false, 1);
        m_foreign = AddRow(105, 2, false, 0);
        MissionCliTestSetAccessMasks(0x1, 0, 0);
        // The preferences are emptied before loading, so a flag 12 set by an earlier test cannot
        // decide whether the deck opens as page or list.
        PrefTestingReset();
        PrefLoad();
    }
    void TearDown() override {
        // The base goes first, so the procs and preferences are still in place while it tears
        // down.
        GmHeroesFixture::TearDown();
        PrefTestingReset();
        GmViewClearProcs();
    }

    // Returns a copy of the first match, which stays valid when the list changes. Asking about a
    // frame not seen before creates an empty list for it and finds nothing.
    std::optional<GmSkillListEntry> Find(FrameId list, uint32_t skill) {
        for (const GmSkillListEntry& entry : m_lists[list].entries)
            if (entry.skillId == skill)
                return entry;
        return std::nullopt;
    }
    // The player picks a skill of the list.
    void Select(FrameId dialog, int32_t code, uint32_t skill) {
        const FrameId list = FrameGetChild(dialog, code);
        // The selection is stored before the parent is told, so a dialog that asks the list for
        // its selection while handling the notification gets the new one.
        m_lists[list].selected = skill;
        // A skill that is not listed is reported as {0, 0}. The entry is a local whose address
        // goes out with the notification, so it is valid only during that call.
        GmSkillListEntry entry = Find(list, skill).value_or(GmSkillListEntry{0, 0});
        FrameNotifyParent(list, GM_SKILL_LIST_NOTIFY_SELECTION, reinterpret_cast<uintptr_t>(&entry), nullptr);
    }
    // The deck builder in an outpost, its skills as a list when listFlag
    // is 1 (preference flag 12), after a frame.
    FrameId OpenDeckBuilderInAnOutpost(uint32_t listFlag) {
        // The place and the preference are set before the window is created, so it is already
        // built and filled with them.
        MissionCliTestPlace place;
        place.mapKind = MISSION_MAP_OUTPOST;
        SetPlace(place);
        PrefSetFlag(12, listFlag);
        const FrameId window = FrameCreate(m_parent, 0, 0, GmDeckBuilderProc, 0, u"DeckBuilder");
        FrameSetRect(window, {100, 100}, {500, 500});
        Step();
        return window;
    }
    // Turns a text frame's content into a readable form that tests compare, such as "#867", or
    // with nested texts "#58889(#70101,#60101)".
    static std::u16string CodedOf(FrameId text) {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(text, &coded);
        return UiGameTextOf(coded.Ptr());
    }
    FrameId Capture(std::vector<uint32_t> bosses, std::vector<uint32_t> skills) {
        // The offer message holds only pointers and counts, so the arrays are moved into members
        // that outlive this call. The next Capture replaces them.
        m_bosses = std::move(bosses);
        m_offered = std::move(skills);
        CharCliIntListMsg offer{0, uint32_t(m_bosses.size()), m_bosses.data(), uint32_t(m_offered.size()),
                                m_offered.data()};
        const FrameId dialog =
            FrameCreate(m_parent, 0, 0, GmSkCaptureProc, reinterpret_cast<uintptr_t>(&offer), u"DlgSkillCapture");
        FrameSetRect(dialog, {100, 100}, {400, 400});
        Step();
        return dialog;
    }
    FrameId Place(uint32_t skill, bool owned) {
        // The place dialog takes its parameters as three words: the skill, the boss and whether
        // the player owns the skill. The array is a local, so it lasts through creation and the
        // one frame stepped here.
        const uint32_t offer[3] = {skill, BOSS, owned ? 1u : 0u};
        const FrameId dialog =
            FrameCreate(m_parent, 0, 0, GmSkPlaceProc, reinterpret_cast<uintptr_t>(offer), u"DlgSkillPlace");
        FrameSetRect(dialog, {100, 100}, {400, 300});
        Step();
        return dialog;
    }
    FrameId Tome(uint32_t profession, bool elite) {
        // Three words again: the item, the profession and whether the tome is an elite one.
        const uint32_t use[3] = {TOME_ITEM, profession, elite ? 1u : 0u};
        const FrameId dialog =
            FrameCreate(m_parent, 0, 0, GmSkTomeProc, reinterpret_cast<uintptr_t>(use), u"SkillTome");
        FrameSetRect(dialog, {100, 100}, {400, 400});
        Step();
        return dialog;
    }
    std::vector<GmSkillListEntry> Listed(FrameId dialog, int32_t code) {
        return m_lists[FrameGetChild(dialog, code)].entries;
    }

    // Keyed by the list's frame id, not the dialog's. Destroying a frame does not remove its
    // entry, which is why the capture cases clear the map between dialogs.
    std::map<FrameId, FakeList> m_lists;
    std::vector<uint32_t> m_bosses;
    std::vector<uint32_t> m_offered;
    uint32_t m_skill = 0, m_other = 0, m_elite = 0, m_locked = 0, m_foreign = 0;
};

// ---- Capture

struct CaptureCase {
    const char* name;
    std::vector<uint32_t> known;
    uint32_t select;            // 0: nothing selected
    // The text id expected in the status line: 865 while a skill of the offer is still unknown,
    // 866 once all of them are known.
    uint32_t status;
    bool enabled;
    // Whether the capture button carries a tooltip, expected only when the selected skill belongs
    // to a chapter the account lacks.
    bool accessTip;
};

// Opens a fresh dialog per row, always with the same three skills, so only the known skills and
// the selection vary. The skill of the missing chapter is offered too and counts towards the
// status: 866 needs it known along with the other two.
TEST_F(GmSkDialogsTest, CaptureButtonAndStatusPerOffer) {
    const CaptureCase cases[] = {
        {"nothing selected", {}, 0, 865, false, false},
        {"a skill the player lacks", {}, m_skill, 865, true, false},
        {"a known skill", {m_skill}, m_skill, 865, false, false},
        {"every skill known", {m_skill, m_other, m_locked}, m_other, 866, false, false},
        {"a chapter the account lacks", {}, m_locked, 865, false, true},
    };
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.name);
        World().knownSkills.clear();
        m_lists.clear();
        for (uint32_t skill : c.known)
            World().knownSkills[skill] = 1;
        const FrameId dialog = Capture({BOSS}, {m_skill, m_other, m_locked});
        const std::vector<GmSkillListEntry> listed = Listed(dialog, SKILL_CAPTURE_CHILD_SKILLS);
        ASSERT_EQ(listed.size(), 3u);
        // A known skill has to be listed with flags 3, an unknown one with 0.
        for (const GmSkillListEntry& entry : listed)
            EXPECT_EQ(entry.flags, std::count(c.known.begin(), c.known.end(), entry.skillId) ? 3u : 0u);
        // Read before anything is selected, so the status has to follow from the offer alone.
        EXPECT_EQ(CodedOf(FrameGetChild(dialog, SKILL_CAPTURE_CHILD_STATUS)), TextId(c.status));
        if (c.select)
            Select(dialog, SKILL_CAPTURE_CHILD_SKILLS, c.select);
        const FrameId button = FrameGetChild(dialog, SKILL_CAPTURE_CHILD_CAPTURE);
        EXPECT_EQ(FrameIsEnabled(button) != 0, c.enabled);
        EXPECT_EQ(FrameHasTooltip(button) != 0, c.accessTip);
        // The dialog is destroyed rather than closed. The check after the loop expects no order
        // from this, whereas FrameClose in a later test has to send a cancel.
        FrameDestroy(dialog);
        Step();
    }
    EXPECT_TRUE(TakeOrders().empty());
}

// Ids from CONST_SKILLS upwards lie outside the skill table. Both offered ids are dropped, and an
// offer left with nothing shows status 867 rather than the "all known" 866.
TEST_F(GmSkDialogsTest, AnEmptyOfferSaysSoAndUnknownSkillsAreLeftOut) {
    const FrameId dialog = Capture({BOSS}, {CONST_SKILLS, CONST_SKILLS + 7});
    EXPECT_TRUE(Listed(dialog, SKILL_CAPTURE_CHILD_SKILLS).empty());
    EXPECT_EQ(CodedOf(FrameGetChild(dialog, SKILL_CAPTURE_CHILD_STATUS)), u"#867");
}

TEST_F(GmSkDialogsTest, CapturingSendsTheSkillOnceAndNoCancel) {
    const FrameId dialog = Capture({BOSS}, {m_skill});
    Select(dialog, SKILL_CAPTURE_CHILD_SKILLS, m_skill);
    CtlBtnClick(FrameGetChild(dialog, SKILL_CAPTURE_CHILD_CAPTURE));
    Step();
    EXPECT_FALSE(FrameIsValid(dialog));
    // Comparing the whole list of orders also proves that the dialog's own closing after the click
    // adds no captureCancel.
    EXPECT_EQ(TakeOrders(), std::vector<std::string>{"captureSkill " + std::to_string(m_skill)});
}

// Covers both ways out, the window's close and its cancel button. TakeOrders empties the record,
// so the second check sees only what the second dialog sent.
TEST_F(GmSkDialogsTest, ClosingOrCancellingTheCaptureSendsOneCancel) {
    FrameId dialog = Capture({BOSS}, {m_skill});
    FrameClose(dialog);
    Step();
    EXPECT_EQ(TakeOrders(), std::vector<std::string>{"captureCancel"});
    // The close has to send the cancel, but this test leaves open whether the frame is gone by
    // then; a remaining one is removed before the next dialog is made.
    if (FrameIsValid(dialog))
        FrameDestroy(dialog);
    dialog = Capture({BOSS}, {m_skill});
    CtlBtnClick(FrameGetChild(dialog, SKILL_CAPTURE_CHILD_CANCEL));
    Step();
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(TakeOrders(), std::vector<std::string>{"captureCancel"});
}

TEST_F(GmSkDialogsTest, ASkillLearnedMeanwhileBecomesKnownInTheList) {
    const FrameId dialog = Capture({BOSS}, {m_skill, m_other});
    Select(dialog, SKILL_CAPTURE_CHILD_SKILLS, m_skill);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dialog, SKILL_CAPTURE_CHILD_CAPTURE)));
    // The broadcast has to take effect at once, as no frame is stepped before the checks: the
    // entry's flags go from 0 to 3, and the button is disabled although the same skill stays
    // selected.
    CharCliSkillInventoryMsg learned{m_skill, 1, -1};
    FrameBroadcastMsg(UI_MSG_SKILL_INVENTORY_CHANGED, &learned, nullptr);
    EXPECT_EQ(Find(FrameGetChild(dialog, SKILL_CAPTURE_CHILD_SKILLS), m_skill)->flags, 3u);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, SKILL_CAPTURE_CHILD_CAPTURE)));
    FrameBroadcastMsg(UI_MSG_SKILL_CAPTURE_CLOSE, nullptr, nullptr);
    Step();
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(TakeOrders().empty()) << "the server ended it: nothing to answer";
}

// ---- Place

TEST_F(GmSkDialogsTest, PlaceFillsTheBarAndEquipsTheChosenSlotOnce) {
    // Index 2 of the bar is the third slot, hence the child SKILL_PLACE_CHILD_SLOT1 + 2 below.
    World().Character(PLAYER).skills[2] = m_other;
    World().controlled = PLAYER;
    const FrameId dialog = Place(m_skill, true);
    for (int32_t code : {0, 1, 2, 3, 4, 5, 6, 7, 8})
        EXPECT_NE(FrameGetChild(dialog, code), 0u) << code;
    const FrameId slot3 = FrameGetChild(dialog, SKILL_PLACE_CHILD_SLOT1 + 2);
    ASSERT_NE(slot3, 0u);
    // The loop keeps overwriting this, so it ends with the last skill the slot's image was given.
    // It stays empty, and the comparison fails, if none was set.
    std::optional<uintptr_t> shown;
    for (const frametest::Msg& m : frametest::RecLogOf(REC_IMAGE))
        if (m.frame == slot3 && m.msgId == GM_CTL_SKILL_IMAGE_MSG_SET_SKILL)
            shown = m.word;
    EXPECT_EQ(shown, m_other);

    const FrameId equip = FrameGetChild(dialog, SKILL_PLACE_CHILD_EQUIP);
    EXPECT_FALSE(FrameIsEnabled(equip)) << "until a slot is chosen";
    FrameNotifyParent(slot3, SKILL_PLACE_SLOT_NOTIFY_CLICKED, 0, nullptr);
    int32_t chosen = -1;
    // The slot is reported from zero, so the third one gives 2. The order sent at the end uses the
    // same counting.
    FrameSendMsg(dialog, SKILL_PLACE_MSG_GET_SLOT, nullptr, &chosen);
    EXPECT_EQ(chosen, 2);
    EXPECT_TRUE(FrameIsEnabled(equip));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(dialog, SKILL_PLACE_CHILD_NEW_ICON)));
    // Clicking the chosen slot again and then another one has to leave only the last, 5. The
    // single order "skillPlace 5" shows that the earlier clicks sent nothing themselves.
    FrameNotifyParent(slot3, SKILL_PLACE_SLOT_NOTIFY_CLICKED, 0, nullptr);
    FrameNotifyParent(FrameGetChild(dialog, SKILL_PLACE_CHILD_SLOT1 + 5), SKILL_PLACE_SLOT_NOTIFY_CLICKED, 0, nullptr);
    FrameSendMsg(dialog, SKILL_PLACE_MSG_GET_SLOT, nullptr, &chosen);
    EXPECT_EQ(chosen, 5);

    CtlBtnClick(equip);
    Step();
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(TakeOrders(), std::vector<std::string>{"skillPlace 5"});
}

TEST_F(GmSkDialogsTest, DecliningThePlaceSendsMinusOneOnce) {
    const FrameId dialog = Place(m_skill, false);
    EXPECT_EQ(FrameGetChild(dialog, SKILL_PLACE_CHILD_LATER), 0u) << "only an owned skill may wait";
    CtlBtnClick(FrameGetChild(dialog, SKILL_PLACE_CHILD_CANCEL));
    Step();
    // The -1 is written as an unsigned 32-bit number, which gives 4294967295.
    EXPECT_EQ(TakeOrders(), std::vector<std::string>{"skillPlace 4294967295"});
    // If the dialog outlives the click, closing it must not answer a second time.
    if (FrameIsValid(dialog)) {
        FrameClose(dialog);
        Step();
    }
    EXPECT_TRUE(TakeOrders().empty());
}

// ---- Tome

TEST_F(GmSkDialogsTest, AnEliteTomeListsTheUnlockedEliteSkillsOfItsProfession) {
    // All five skills are unlocked, so whatever is missing from the lists below is missing for
    // another reason: elite, chapter or profession.
    for (uint32_t skill : {m_skill, m_other, m_elite, m_locked, m_foreign})
        S().unlocked[skill] = true;
    World().knownSkills[m_other] = 1;
    FrameId dialog = Tome(1, false);
    // Sorted by id, with flags 3 on the known skill only. With m_skill 101 and m_other 102 this is
    // {101, 0}, {102, 3}; min and max keep the check right should the ids be swapped.
    EXPECT_EQ(Listed(dialog, SKILL_TOME_CHILD_SKILLS),
              (std::vector<GmSkillListEntry>{{std::min(m_skill, m_other), m_skill < m_other ? 0u : 3u},
                                             {std::max(m_skill, m_other), m_skill < m_other ? 3u : 0u}}))
        << "ascending; the chapter the account lacks, the elite and the other profession's skills left out";
    const FrameId learn = FrameGetChild(dialog, SKILL_TOME_CHILD_LEARN);
    EXPECT_FALSE(FrameIsEnabled(learn));
    Select(dialog, SKILL_TOME_CHILD_SKILLS, m_other);
    EXPECT_FALSE(FrameIsEnabled(learn)) << "a known skill is listed but cannot be learned";
    Select(dialog, SKILL_TOME_CHILD_SKILLS, m_skill);
    EXPECT_TRUE(FrameIsEnabled(learn));
    CtlBtnClick(learn);
    Step();
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(TakeOrders(), std::vector<std::string>{"useTome 88 " + std::to_string(m_skill)});

    // With the elite flag set the choice turns round: the plain skills of the same profession drop
    // out and only m_elite remains.
    dialog = Tome(1, true);
    EXPECT_EQ(Listed(dialog, SKILL_TOME_CHILD_SKILLS), (std::vector<GmSkillListEntry>{{m_elite, 0}}));
}

TEST_F(GmSkDialogsTest, TheTomeGoesWithItsItemOrItsProfession) {
    S().unlocked[m_skill] = true;
    World().controlled = PLAYER;
    FrameId dialog = Tome(1, false);
    // The dialog compares the second word of the message with its own item, so losing item 89 must
    // leave a tome of item 88 open. The casts are needed because the broadcast takes a non-const
    // pointer.
    const uint32_t otherItem[4] = {0, TOME_ITEM + 1, 0, 0};
    FrameBroadcastMsg(UI_MSG_ITEM_REMOVED, const_cast<uint32_t*>(otherItem), nullptr);
    EXPECT_TRUE(FrameIsValid(dialog));
    const uint32_t tomeItem[4] = {0, TOME_ITEM, 0, 0};
    FrameBroadcastMsg(UI_MSG_ITEM_REMOVED, const_cast<uint32_t*>(tomeItem), nullptr);
    Step();
    EXPECT_FALSE(FrameIsValid(dialog));

    dialog = Tome(1, false);
    // The primary becomes 2 and the secondary 1. The tome is for profession 1, so it stays until
    // the secondary turns to 3 and neither matches.
    CharCliProfessionMsg change{PLAYER, 2, 1};
    FrameBroadcastMsg(UI_MSG_CHAR_PROFESSION_CHANGED, &change, nullptr);
    EXPECT_TRUE(FrameIsValid(dialog)) << "still the secondary profession";
    change.secondary = 3;
    FrameBroadcastMsg(UI_MSG_CHAR_PROFESSION_CHANGED, &change, nullptr);
    Step();
    EXPECT_FALSE(FrameIsValid(dialog));
    // Neither way of vanishing may use up the tome or send anything else.
    EXPECT_TRUE(TakeOrders().empty());
}

TEST_F(GmSkDialogsTest, ATomeOfNoProfessionListsNothing) {
    S().unlocked[m_skill] = true;
    // A profession number beyond CHAR_PROFESSIONS has to give an empty list and a log entry, even
    // though a skill is unlocked.
    const FrameId dialog = Tome(CHAR_PROFESSIONS + 4, false);
    EXPECT_TRUE(Listed(dialog, SKILL_TOME_CHILD_SKILLS).empty());
    EXPECT_TRUE(m_log->Saw(u"skill tome"));
}

// ---- Deck builder

struct FillCase {
    const char* name;
    uint32_t agent;
    bool chapter5;
    uint32_t mapType;
    // Compared in order and with repeats, so the sequence in which the fill yields the skills is
    // part of the rule.
    std::vector<uint32_t> expected;
};

// One set of data serves all rows; only the agent and the map change. For the hero with
// professions 1 and 2, unlocked 101 and 105 match, 107 has profession 0 and fits anyone, 106 is of
// profession 3, and 108 and 109 are barred by kind and flag. That leaves {101, 105, 107}.
TEST_F(GmSkDialogsTest, DeckFillPerMapKind) {
    World().Character(PLAYER).skills[0] = 101;
    World().Character(PLAYER).skills[5] = 102;
    World().Character(PLAYER).primary = 1;
    World().Character(HERO).primary = 1;
    World().Character(HERO).secondary = 2;
    World().controlled = PLAYER;
    // Two copies of 101 and one of 104. They come out as 101, 101, 104, or as 102, 102, 104 on the
    // map type where 101 is replaced by its related skill.
    S().owned = {{101, 2}, {104, 1}};
    AddRow(106, 3);
    AddRow(107, 0);
    AddRow(108, 1);
    S().rows[108].kind = 7;                  // a titled skill
    AddRow(109, 1);
    S().rows[109].flags = 0x80000;           // kept off heroes
    for (uint32_t skill : {101, 105, 106, 107, 108, 109})
        S().unlocked[skill] = true;
    S().rows[101].relatedSkill = 102;        // offered as 102 where skills are substituted
    const FillCase cases[] = {
        {"chapter 5: the bar, last slot first", PLAYER, true, ~0u, {102, 101}},
        {"the player: owned skills, once per copy", PLAYER, false, ~0u, {101, 101, 104}},
        {"substituted by the linked skill", PLAYER, false, 4, {102, 102, 104}},
        {"a hero: unlocked skills of its professions, no titled or special ones", HERO, false, ~0u, {101, 105, 107}},
        {"nobody", 0, false, ~0u, {}},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        S().chapter5 = c.chapter5;
        MissionCliTestPlace place;
        place.mapKind = MISSION_MAP_OUTPOST;
        place.mapType = c.mapType;
        SetPlace(place);
        std::vector<uint32_t> skills;
        GmDeckBuilderFill(c.agent, GmDeckSealed{}, &skills);
        EXPECT_EQ(skills, c.expected);
    }
    std::vector<uint32_t> skills;
    // An agent that is neither the player nor a hero gets nothing and is logged, unlike agent 0,
    // which is the plain "nobody" row above.
    GmDeckBuilderFill(ALLY, GmDeckSealed{}, &skills);
    EXPECT_TRUE(skills.empty());
    EXPECT_TRUE(m_log->Saw(u"neither the player nor a hero"));
}

TEST_F(GmSkDialogsTest, ASealedDeckOffersItsPoolOfThePlayersProfessions) {
    World().controlled = PLAYER;
    World().Character(PLAYER).primary = 1;
    GmDeckSealed sealed{};
    sealed.seed = 1234;
    sealed.count = 20;
    TArray<uint32_t> pool;
    // The expected pool is dealt here from the same seed and count that the fill receives, so the
    // test needs no fixed list of skills.
    ConstSealedDeckBuild(&pool, sealed.seed, sealed.count, CONST_SEALED_DECK_ALL, false);
    std::vector<uint32_t> dealt;   // the pool's real skills (the table's candidates are placeholders yet)
    for (uint32_t i = 0; i < pool.Count(); ++i)
        if (pool[i] && pool[i] < CONST_SKILLS)
            dealt.push_back(pool[i]);
    // At least two are needed: the first is about to be turned into another profession's skill,
    // and something has to remain to compare.
    ASSERT_GT(dealt.size(), 1u) << "the dealing gives a pool";
    AddRow(dealt[0], 3);   // another profession's skill
    std::vector<uint32_t> skills;
    GmDeckBuilderFill(PLAYER, sealed, &skills);
    EXPECT_EQ(skills, std::vector<uint32_t>(dealt.begin() + 1, dealt.end()));
    sealed.allProfessions = 1;
    // The same vector is passed again and has to equal the full pool, so the fill must replace
    // earlier content and not append to it.
    GmDeckBuilderFill(PLAYER, sealed, &skills);
    EXPECT_EQ(skills, dealt) << "every profession's skills";
}

struct ProfessionCase {
    const char* name;
    uint32_t agent;
    // Bit n of bits stands for profession n: 0b1100 unlocks 2 and 3.
    uint32_t primary, secondary, bits;
    std::vector<uint32_t> professions;
    // An index into professions, not a profession number: the hero's secondary 4 is at index 2 of
    // {2, 3, 4, ...}.
    int32_t selected;
};

// The primary is not offered as a secondary: in the third row bit 1 names the primary itself, so
// only "none" (0) remains. The hero's row needs no unlocked bits and lists 2 to 10, without 1, its
// primary, and without 0, since it has a secondary.
TEST_F(GmSkDialogsTest, TheSecondaryProfessionsOnOffer) {
    const ProfessionCase cases[] = {
        {"unlocked ones beside none", PLAYER, 1, 0, 0b1100, {0, 2, 3}, 0},
        {"the current one even when not unlocked; none only while it is none", PLAYER, 1, 3, 0, {3}, 0},
        {"the server's pair of one profession twice: no secondary", PLAYER, 1, 1, 0b10, {0}, 0},
        {"a hero may take any", HERO, 1, 4, 0, {2, 3, 4, 5, 6, 7, 8, 9, 10}, 2},
    };
    for (const ProfessionCase& c : cases) {
        SCOPED_TRACE(c.name);
        World().Character(c.agent).primary = c.primary;
        World().Character(c.agent).secondary = c.secondary;
        S().secondaryBits[c.agent] = c.bits;
        std::vector<GmDeckProfession> entries;
        // Starts at a value no row expects, so a call that leaves it unwritten fails.
        int32_t selected = -2;
        GmDeckBuilderProfessions(c.agent, &entries, &selected);
        std::vector<uint32_t> professions;
        for (const GmDeckProfession& entry : entries)
            professions.push_back(entry.profession);
        EXPECT_EQ(professions, c.professions);
        EXPECT_EQ(selected, c.selected);
    }
}

TEST_F(GmSkDialogsTest, TheDeckBuilderShowsThePlayerAndSwitchesBetweenPageAndList) {
    // The probe has to be set before the window opens, because the first announcement of the agent
    // comes while it is opening.
    Probe(UI_MSG_DECK_BUILDER_AGENT_CHANGED);
    World().controlled = PLAYER;
    World().Character(PLAYER).skills[1] = 101;
    const FrameId window = OpenDeckBuilderInAnOutpost(0);
    for (int32_t code = 0; code <= DECK_BUILDER_CHILD_TEMPLATES; ++code)
        EXPECT_TRUE(FrameIsShown(FrameGetChild(window, code))) << code;
    ASSERT_EQ(BroadcastsOf(UI_MSG_DECK_BUILDER_AGENT_CHANGED).size(), 1u);
    EXPECT_EQ(BroadcastsOf(UI_MSG_DECK_BUILDER_AGENT_CHANGED)[0].word, PLAYER);
    uint32_t shown = 0;
    FrameBroadcastMsg(UI_MSG_DECK_BUILDER_GET_AGENT, nullptr, &shown);
    EXPECT_EQ(shown, PLAYER);

    const FrameId deck = FrameGetChild(window, DECK_BUILDER_CHILD_DECK);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(deck, DECK_CHILD_VIEW)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(deck, DECK_CHILD_LIST)));
    FrameId page = 0;
    FrameSendMsg(FrameGetChild(deck, DECK_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
    ASSERT_NE(page, 0u);
    // Children 8 and 9 of the page describe bar slots 0 and 1. Skill 101 was put in index 1, so 8
    // shows the empty slot's text and 9 the one with two nested texts.
    EXPECT_EQ(CodedOf(FrameGetChild(page, 8)), u"#58888");
    EXPECT_EQ(CodedOf(FrameGetChild(page, 9)), u"#58889(#70101,#60101)");

    CtlBtnClick(FrameGetChild(deck, DECK_CHILD_TOGGLE));
    Step();
    // The toggle writes the preference too, so the choice is kept outside the window.
    EXPECT_EQ(PrefGetFlag(12), 1u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(deck, DECK_CHILD_VIEW)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(deck, DECK_CHILD_BAR)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(deck, DECK_CHILD_LIST))) << "the player owns nothing";
    EXPECT_NE(FrameGetChild(deck, DECK_CHILD_EMPTY), 0u);

    FrameDestroy(window);
    Step();
    // Destroying the window announces agent 0, so listeners learn that no character is being
    // edited any more.
    ASSERT_EQ(BroadcastsOf(UI_MSG_DECK_BUILDER_AGENT_CHANGED).size(), 2u);
    EXPECT_EQ(BroadcastsOf(UI_MSG_DECK_BUILDER_AGENT_CHANGED)[1].word, 0u);
}

TEST_F(GmSkDialogsTest, InAChapterFiveMapTheDeckBuilderIsTheDeckAlone) {
    S().chapter5 = true;
    World().controlled = PLAYER;
    World().Character(PLAYER).skills[3] = 103;
    PrefSetFlag(12, 1);
    const FrameId window = FrameCreate(m_parent, 0, 0, GmDeckBuilderProc, 0, u"DeckBuilder");
    FrameSetRect(window, {100, 100}, {500, 500});
    Step();
    for (int32_t code = 0; code <= DECK_BUILDER_CHILD_TEMPLATES; ++code)
        EXPECT_EQ(FrameIsShown(FrameGetChild(window, code)) != 0, code == DECK_BUILDER_CHILD_DECK) << code;
    const FrameId deck = FrameGetChild(window, DECK_BUILDER_CHILD_DECK);
    EXPECT_EQ(Listed(deck, DECK_CHILD_LIST), (std::vector<GmSkillListEntry>{{103, 0}}));
    EXPECT_NE(FrameGetChild(deck, DECK_CHILD_NOT_HERE), 0u) << "outside an outpost";
}

// The account client's "skill unlocked" carries the skill alone: a hero's
// list takes it (through the linked skill where skills are substituted),
// the player's does not.
TEST_F(GmSkDialogsTest, ASkillTheAccountUnlocksJoinsAHerosListOnly) {
    World().controlled = PLAYER;
    World().Character(HERO).primary = 1;
    const FrameId window = OpenDeckBuilderInAnOutpost(1);
    const FrameId deck = FrameGetChild(window, DECK_BUILDER_CHILD_DECK);
    uint32_t skill = m_other;
    FrameBroadcastMsg(UI_MSG_ACCOUNT_SKILL_UNLOCKED, &skill, nullptr);
    EXPECT_TRUE(Listed(deck, DECK_CHILD_LIST).empty()) << "the player's own list";

    // Notification 6 from the roster carries the agent to show and moves the window from the
    // player to the hero.
    FrameNotifyParent(FrameGetChild(window, DECK_BUILDER_CHILD_ROSTER), 6, HERO, nullptr);
    Step();
    // Counted after the switch, so the hero's own fill is not mistaken for the skill that the
    // broadcast adds.
    const size_t before = Listed(deck, DECK_CHILD_LIST).size();
    FrameBroadcastMsg(UI_MSG_ACCOUNT_SKILL_UNLOCKED, &skill, nullptr);
    std::vector<GmSkillListEntry> listed = Listed(deck, DECK_CHILD_LIST);
    ASSERT_EQ(listed.size(), before + 1);
    EXPECT_EQ(listed.back().skillId, m_other);
    skill = 999999;
    FrameBroadcastMsg(UI_MSG_ACCOUNT_SKILL_UNLOCKED, &skill, nullptr);
    EXPECT_EQ(Listed(deck, DECK_CHILD_LIST).size(), before + 1) << "an unknown skill is left out";
    FrameDestroy(window);
    Step();
}

TEST_F(GmSkDialogsTest, TheProfessionListChoosesOnlyInAnOutpost) {
    World().controlled = PLAYER;
    World().Character(PLAYER).primary = 1;
    // Bit 2 unlocks profession 2, which makes the offer {0, 2}: "none" first, then the profession.
    S().secondaryBits[PLAYER] = 0b100;
    MissionCliTestPlace place;
    place.mapKind = MISSION_MAP_GAME;
    SetPlace(place);
    FrameId window = FrameCreate(m_parent, 0, 0, GmDeckBuilderProc, 0, u"DeckBuilder");
    Step();
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(window, DECK_BUILDER_CHILD_PROFESSIONS)));
    // The window is made anew for the outpost, so the test does not depend on an open one
    // following a change of place.
    FrameDestroy(window);
    place.mapKind = MISSION_MAP_OUTPOST;
    SetPlace(place);
    window = FrameCreate(m_parent, 0, 0, GmDeckBuilderProc, 0, u"DeckBuilder");
    Step();
    const FrameId list = FrameGetChild(window, DECK_BUILDER_CHILD_PROFESSIONS);
    EXPECT_TRUE(FrameIsEnabled(list));
    // The notification carries the index in the list. Index 1 of {0, 2} is profession 2, and the
    // order has to name the profession, not the index.
    FrameNotifyParent(list, CTL_DROP_LIST_NOTIFY_SELECTION, 1, nullptr);
    EXPECT_EQ(TakeOrders(), std::vector<std::string>{"setSecondary 5 2"});
}

}  // namespace
}  // namespace gmheroestest
