// Character select: the account's characters in their slots, the info
// panel's lines, the buttons by account and selection, Play (at once, by
// request, or the forced rename), delete by typed name, the rename and
// paid rename dialogs with their replies, the sort box and the stored slot
// order, and the purchase element's offers.
#include "ui/pregame/uicharselect.h"

#include "base/rtl/str/strfile_testing.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/prconst.h"
#include "client/pref/pref_testing.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frame_posted.h"
#include "engine/text/textdescribe_testing.h"
#include "game/char/charcli.h"
#include "game/const/store.h"
#include "game/mission/missioncli_testing.h"
#include "game/summary/charsummary.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcapi.h"
#include "ui/pregame/pgscene.h"
#include "ui/pregame/uicard_fixture.h"
#include "ui/pregame/uicharinfo.h"
#include "ui/pregame/uicharlist.h"
#include "ui/pregame/uicharnamedlg.h"
#include "ui/pregame/uicardart_testing.h"
#include "ui/pregame/uicharselector.h"
#include "ui/pregame/uipurchase.h"
#include "ui/shell/uigame.h"
#include "ui/widgets/uiwidgets.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace uicardtest {
namespace {

// The defaults describe a level 20 PvE character of chapter 1 with one profession, so a test
// spells out just the fields it cares about.
struct SelectLooks {
    uint32_t primary = 1, secondary = 0, level = 20, chapter = 1, mapId = 0, pvp = 0;
};

// Builds a list record the way the client would hold it, with a properly encoded summary, so that
// the screen's own decoding is exercised. The record starts zeroed: a shorter name is terminated
// by what follows it, and the state is not the deleted one.
GcCharacterInfo SelectCharacter(const char16_t* name, SelectLooks looks = {}) {
    GcCharacterInfo info{};
    for (uint32_t i = 0; i < GC_CHARACTER_NAME_CHARS && name[i]; ++i)
        info.name[i] = name[i];
    CCharSummary summary;
    // Appearance field 3 carries the primary profession: looks.primary = 2 comes back as 2 when
    // the info panel is asked for it.
    summary.m_appearance = CharCliAppearanceEncode(3, looks.primary) | CharCliAppearanceEncode(6, 1);
    summary.m_level = looks.level;
    summary.m_chapter = looks.chapter;
    summary.m_mapId = looks.mapId;
    summary.m_pvp = looks.pvp;
    summary.m_secondaryProfession = looks.secondary;
    TArray<uint8_t> bytes;
    summary.Encode(&bytes);
    // The encoder decides the length, so it is capped at the record's room before the copy.
    info.summaryBytes = std::min<uint32_t>(bytes.Count(), GC_CHARACTER_SUMMARY_BYTES);
    std::memcpy(info.summary, bytes.Ptr(), info.summaryBytes);
    // Marks the record with its first letter, so a play notification's key can be traced to the
    // character it came from: Ayla's begins with 'A'.
    info.key[0] = uint8_t(name[0]);
    return info;
}

// Reads a name that may fill its array without a terminator, so room must not exceed the array
// behind the pointer. Null gives "(none)", which keeps "no character" apart from an empty name.
std::u16string SelectName16(const char16_t* name, size_t room = GC_CHARACTER_NAME_CHARS) {
    if (!name)
        return u"(none)";
    size_t n = 0;
    while (n < room && name[n])
        ++n;
    return std::u16string(name, n);
}

// What the screen tells the pregame frame, kept by a frame standing in its place.
struct SelectHeard {
    uint32_t id;
    std::u16string name;     // 10, 15: the name; 7: the slot's name ("" empty); 13: old>new
    uint32_t value;          // 8: the slot
    UiPlayCharacter play;    // 14
};
// In order of arrival. Tests clear it midway when they want to count just what follows.
std::vector<SelectHeard> s_selectHeard;

// Stands in for the pregame frame and turns each kept notification into a SelectHeard. What param
// points to depends on the id, so every case casts it to the type that id carries and copies the
// content, letting tests look at it after the call has returned. Other children and ids below 6
// are dropped.
int32_t SelectPregameProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (notify->notifyId < 6 || notify->childCode != 1)
            return 0;
        SelectHeard heard{notify->notifyId, u"", 0, {}};
        switch (notify->notifyId) {
        case UI_CHAR_SELECT_NOTIFY_ADD_SLOT: {
            const auto* slot = reinterpret_cast<const PgSceneAddSlot*>(notify->param);
            // A free slot is announced with no record. It is kept as "" and not as the "(none)"
            // that a null selection gives.
            heard.name = slot && slot->record ? SelectName16(slot->record->name) : u"";
            break;
        }
        case UI_CHAR_SELECT_NOTIFY_CREATE:
            heard.value = uint32_t(notify->param);
            break;
        case UI_CHAR_SELECT_NOTIFY_DELETED:
        case UI_CHAR_SELECT_NOTIFY_SELECTED:
            // This param is a plain terminated string and not a record's array, so the limit of 64
            // is just a bound on the reading.
            heard.name = SelectName16(reinterpret_cast<const char16_t*>(notify->param), 64);
            break;
        case UI_CHAR_SELECT_NOTIFY_RENAMED: {
            const auto* rename = reinterpret_cast<const PgSceneRename*>(notify->param);
            heard.name = SelectName16(rename->oldName) + u">" + SelectName16(rename->newName);
            break;
        }
        case UI_CHAR_SELECT_NOTIFY_PLAY:
            // The whole struct is copied, so tests can also check the friend status, key and
            // summary that would be played with.
            heard.play = *reinterpret_cast<const UiPlayCharacter*>(notify->param);
            heard.name = SelectName16(heard.play.name);
            break;
        default:
            break;
        }
        s_selectHeard.push_back(heard);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_PAINT || hdr->msgId == FRAME_MSG_PAINT_LAYERS)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

// The requests, recorded instead of sent.
std::vector<std::u16string> s_selectRequests;
// Each request becomes one readable entry such as "play Brun", so a single comparison checks which
// requests were sent, with which names and in which order.
void SelectRecordPlay(const char16_t* name) { s_selectRequests.push_back(u"play " + SelectName16(name)); }
void SelectRecordDelete(const char16_t* name) { s_selectRequests.push_back(u"delete " + SelectName16(name)); }
void SelectRecordRename(const char16_t* a, const char16_t* b) {
    s_selectRequests.push_back(u"rename " + SelectName16(a) + u">" + SelectName16(b));
}
void SelectRecordRenamePaid(const char16_t* a, const char16_t* b) {
    s_selectRequests.push_back(u"paid " + SelectName16(a) + u">" + SelectName16(b));
}
void SelectRecordOffer() { s_selectRequests.push_back(u"offer"); }
// Keeps the last decimal digit of the request number, which is enough to fit one character:
// request 12 is recorded as "cancel 2".
void SelectRecordCancel(uint32_t request) { s_selectRequests.push_back(u"cancel " + std::u16string(1, char16_t(u'0' + request % 10))); }
// Filled by position, so the order must follow UiCharSelectRequests. Several members share a
// signature, and swapping rename with renamePaid would still compile.
const UiCharSelectRequests kSelectRecorder{SelectRecordPlay,       SelectRecordDelete, SelectRecordRename,
                                          SelectRecordRenamePaid, SelectRecordOffer,  SelectRecordCancel};

// Runs the screen without a server. Tests put the client's state in place directly (character
// list, products, access, current name), open the screen, read its requests from the recorder, and
// post the replies by hand as client events.
class CharSelectTest : public UiCardFixture {
protected:
    // The parameters are parsed and the preferences reset before PrefLoad, so no earlier test's
    // settings reach the screen. The recorder goes in before a screen exists, because opening one
    // already sends the offer question. The access set last allows chapter 1, the default for
    // these tests.
    void SetUp() override {
        StrFileFakeInstall();
        ParamTestingParse(u"zv");
        PrefTestingReset();
        UiCardFixture::SetUp();
        Do([] {
            PrefLoad();
            GcClientEventSetContext(EventContextGetActive());
        });
        s_selectHeard.clear();
        s_selectRequests.clear();
        UiCharSelectSetRequests(&kSelectRecorder);
        Access(0x2, 0);
    }
    // The character list, product counts, used renames and current name live outside the fixture,
    // so each is put back here; the next test would otherwise open its screen on them.
    void TearDown() override {
        UiCharSelectSetRequests(nullptr);
        GcClientEventSetContext(nullptr);
        GcCharacterListClear();
        GcSetProductCounts(0, nullptr);
        GcSetPaidRenamesUsed(0);
        GcSetCurrentCharacterName(nullptr);
        UiCardFixture::TearDown();
        PrefTestingReset();
        ParamTestingReset();
        StrFileFakeUninstall();
    }
    // Bit 1 (0x2) of the PvE mask stands for chapter 1. Zero in both masks makes the account a
    // restricted one.
    void Access(uint32_t pve, uint32_t pvp) {
        Do([=] { MissionCliTestSetAccessMasks(pve, pvp, 0); });
    }
    // Packs each pair as two 16-bit values, low byte first, as the product counts are read: {89,
    // 2} becomes the bytes 59 00 02 00 in hex. The first argument of GcSetProductCounts is the
    // number of bytes, not of pairs.
    void Products(std::initializer_list<std::pair<uint16_t, uint16_t>> counts) {
        std::vector<uint8_t> bytes;
        for (auto [id, count] : counts)
            for (uint16_t v : {id, count}) {
                bytes.push_back(uint8_t(v));
                bytes.push_back(uint8_t(v >> 8));
            }
        GcSetProductCounts(uint32_t(bytes.size()), bytes.data());
    }
    // Opens the screen as child 1 of the listening frame, the code SelectPregameProc filters on.
    // The client state a test needs has to be set before this, since the slots and the selection
    // are built on opening. The turns afterwards let posted messages arrive.
    void Open() {
        Do([this] {
            m_pregame = FrameCreate(m_host, FRAME_STYLE_FILL_PARENT, 0, SelectPregameProc, 0, u"Pregame");
            m_screen = FrameCreate(m_pregame, FRAME_STYLE_FILL_PARENT, 1, UiCharSelectProc, 0, nullptr);
        });
        Settle(5);
    }
    FrameId Child(int32_t code) const { return FrameGetChild(m_screen, code); }
    // Sends the click without looking at the enabled state, so tests that care about it check it
    // themselves.
    void Press(FrameId button) {
        ASSERT_NE(button, 0u);
        Do([=] { FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, 0, nullptr); });
    }
    // A client event as the client interface posts it: every subscribed
    // frame hears it on a later turn.
    void Post(uint32_t code, const void* record, uint32_t bytes) {
        // The lambda copies the pointer and not the record, so the caller's record must live until
        // Post returns.
        Do([=] { GcClientEventPost(code, record, bytes); });
        Settle(3);
    }
    // Replaces the whole text and announces the change, which is what makes a dialog compare the
    // names again.
    void Type(FrameId edit, const char16_t* text) {
        ASSERT_NE(edit, 0u);
        Do([=] {
            CtlEditSetText(edit, text);
            FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, nullptr);
        });
    }
    // Returns copies in the order heard, so the result stays usable after s_selectHeard is cleared
    // or grows.
    std::vector<SelectHeard> Heard(uint32_t id) const {
        std::vector<SelectHeard> out;
        for (const SelectHeard& h : s_selectHeard)
            if (h.id == id)
                out.push_back(h);
        return out;
    }
    // Describes a text line by string id and arguments instead of wording: #8("Brun")+#10 is
    // string 8 with the name put in, followed by string 10. An empty line is described from null
    // and not from an empty array's pointer.
    std::u16string LineText(FrameId panel, int32_t line) {
        TArray<char16_t> coded;
        CtlTextGetCodedText(FrameGetChild(panel, line), &coded);
        return TextDescribe(coded.Count() ? coded.Ptr() : nullptr);
    }

    FrameId m_pregame = 0;
    FrameId m_screen = 0;
};

// Opens on a list with a deleted entry and a free slot, then compares the places that must agree:
// the selector's cards, the slots announced to the parent, the selected card, the info panel and
// the slot count.
TEST_F(CharSelectTest, TheAccountsCharactersFillTheirSlotsAndTheCurrentOneIsSelected) {
    GcCharacterListSet(SelectCharacter(u"Brun"));
    GcCharacterInfo gone = SelectCharacter(u"Gone");
    // A deleted character is still in the client's list, so the screen has to skip it; it takes no
    // slot and is not counted.
    gone.state = GC_CHARACTER_DELETED;
    GcCharacterListSet(gone);
    // Added last but expected in slot 0: with no stored order, the slots follow the names.
    GcCharacterListSet(SelectCharacter(u"Ayla"));
    GcSetCurrentCharacterName(u"Brun");
    // One of product 1 adds a slot to the account's two, which leaves the third free.
    Products({{1, 1}});
    Open();
    const FrameId selector = Child(UI_CHAR_SELECT_CHILD_SELECTOR);
    ASSERT_NE(selector, 0u);
    ASSERT_EQ(UiCharSelectorSlotCount(selector), 3u);
    EXPECT_EQ(SelectName16(UiCharSelectorSlotName(selector, 0)), u"Ayla");
    EXPECT_EQ(SelectName16(UiCharSelectorSlotName(selector, 1)), u"Brun");
    EXPECT_EQ(UiCharSelectorSlotName(selector, 2), nullptr);
    const auto slots = Heard(UI_CHAR_SELECT_NOTIFY_ADD_SLOT);
    // Free slots are announced as well, so the scene has a place for each card.
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[0].name, u"Ayla");
    EXPECT_EQ(slots[2].name, u"");
    ASSERT_FALSE(Heard(UI_CHAR_SELECT_NOTIFY_SELECTED).empty());
    EXPECT_EQ(Heard(UI_CHAR_SELECT_NOTIFY_SELECTED).back().name, u"Brun");
    // Starts at a value no slot here has, so a message nobody answers fails the check.
    uint32_t card = 9;
    Do([&] { FrameSendMsg(m_screen, UI_CHAR_SELECT_MSG_GET_CARD, nullptr, &card); });
    EXPECT_EQ(card, 1u);
    EXPECT_EQ(LineText(Child(UI_CHAR_SELECT_CHILD_INFO), UI_CHAR_INFO_CHILD_NAME), u"#8(\"Brun\")+#10");
    // Slots are free, a character is chosen: everything but the paid rename.
    EXPECT_TRUE(FrameIsShown(Child(UI_CHAR_SELECT_CHILD_PLAY)));
    EXPECT_FALSE(FrameIsShown(Child(UI_CHAR_SELECT_CHILD_PLAY_NO_CHAR)));
    for (int32_t code : {UI_CHAR_SELECT_CHILD_PLAY, UI_CHAR_SELECT_CHILD_CREATE, UI_CHAR_SELECT_CHILD_DELETE,
                         UI_CHAR_SELECT_CHILD_EDIT_ACCOUNT, UI_CHAR_SELECT_CHILD_LOGOUT, UI_CHAR_SELECT_CHILD_STATUS})
        EXPECT_TRUE(FrameIsEnabled(Child(code))) << code;
    EXPECT_FALSE(FrameIsShown(Child(UI_CHAR_SELECT_CHILD_RENAME))) << "no paid renames bought";
    EXPECT_NE(Child(UI_CHAR_SELECT_CHILD_TITLE), 0u);
    EXPECT_EQ(Child(UI_CHAR_SELECT_CHILD_ACCOUNT_RESTRICTED), 0u);
    // Opening asks the offer question and sends nothing else.
    EXPECT_EQ(s_selectRequests, std::vector<std::u16string>{u"offer"});
    TArray<char16_t> slotText;
    CtlTextGetCodedText(Child(UI_CHAR_SELECT_CHILD_SLOT_COUNT), &slotText);
    // Three slots, two characters: the deleted one is left out of the second number.
    EXPECT_EQ(TextDescribe(slotText.Ptr()), u"#41843(3,2)");
}

// Opens the screen afresh for each row and reads which buttons can be used. Play needs a selection
// and an allowed chapter, Create a free slot and an allowed chapter, and Delete just a selection.
TEST_F(CharSelectTest, ButtonsFollowTheAccountTheSelectionAndTheFreeSlots) {
    struct Case {
        uint32_t access;
        uint32_t characters;   // of the two slots
        bool selected;
        bool play, create, remove;
    };
    const Case cases[] = {
        {0x2, 2, true, true, false, true},    // no free slot
        {0x2, 1, true, true, true, true},
        {0x2, 1, false, false, true, false},  // nothing selected
        {0x0, 1, true, false, false, true},   // no chapter: neither play nor create
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.access << " " << c.characters << " " << c.selected);
        GcCharacterListClear();
        GcCharacterListSet(SelectCharacter(u"Ayla"));
        if (c.characters == 2)
            GcCharacterListSet(SelectCharacter(u"Brun"));
        // Without a current character nothing is selected, even though Ayla is in the list.
        GcSetCurrentCharacterName(c.selected ? u"Ayla" : nullptr);
        Access(c.access, 0);
        Open();
        // Play and Create exist twice, once for a selected character and once for none. The pair
        // in use is found from which Play is shown, and the enabled checks below look at that
        // pair.
        const bool shownPlay = FrameIsShown(Child(UI_CHAR_SELECT_CHILD_PLAY));
        const FrameId play = Child(shownPlay ? UI_CHAR_SELECT_CHILD_PLAY : UI_CHAR_SELECT_CHILD_PLAY_NO_CHAR);
        const FrameId create = Child(shownPlay ? UI_CHAR_SELECT_CHILD_CREATE : UI_CHAR_SELECT_CHILD_CREATE_NO_CHAR);
        EXPECT_EQ(shownPlay, c.selected);
        EXPECT_EQ(FrameIsEnabled(play) != 0, c.play);
        EXPECT_EQ(FrameIsEnabled(create) != 0, c.create);
        EXPECT_EQ(FrameIsEnabled(Child(UI_CHAR_SELECT_CHILD_DELETE)) != 0, c.remove);
        EXPECT_EQ(Child(UI_CHAR_SELECT_CHILD_ACCOUNT_RESTRICTED) != 0, c.access == 0);
        // Each row opens its own screen, so this one goes first; otherwise two would listen and
        // notify at the same time.
        Do([this] { FrameDestroy(m_pregame); });
    }
}

// Selecting a character whose chapter the account lacks brings up the restriction line, and
// selecting an allowed one fades it out again.
TEST_F(CharSelectTest, ACharacterOfAChapterTheAccountLacksShowsWhatItNeeds) {
    SelectLooks later;
    later.chapter = 2;
    GcCharacterListSet(SelectCharacter(u"Ayla"));
    GcCharacterListSet(SelectCharacter(u"Brun", later));
    GcSetCurrentCharacterName(u"Ayla");
    Access(0x2, 0);   // chapter 1 only
    Open();
    EXPECT_EQ(Child(UI_CHAR_SELECT_CHILD_CHAR_RESTRICTED), 0u);
    Do([this] { FrameSendMsg(m_screen, UI_CHAR_SELECT_MSG_SELECT, const_cast<char16_t*>(u"Brun"), nullptr); });
    const FrameId restricted = Child(UI_CHAR_SELECT_CHILD_CHAR_RESTRICTED);
    ASSERT_NE(restricted, 0u);
    TArray<char16_t> coded;
    CtlTextGetCodedText(restricted, &coded);
    // String 459 takes string 40925, naming what is needed, as its argument.
    EXPECT_EQ(TextDescribe(coded.Ptr()), u"#459(#40925)");
    // Gives the fade-in time to finish, so the next selection starts its fade-out from a settled
    // state.
    Settle(30);
    Do([this] { FrameSendMsg(m_screen, UI_CHAR_SELECT_MSG_SELECT, const_cast<char16_t*>(u"Ayla"), nullptr); });
    Settle(30);
    // The frame is kept and merely made transparent, so the old id is still usable here. Comparing
    // with exactly 0 needs the fade to be over, which the turns above allow for.
    EXPECT_EQ(FrameGetOpacity(restricted), 0.0f) << "faded out for a character that may play";
}

// An account with nothing to select goes straight to creation on opening, with slot 0 in the
// notification. A restricted account may not create, so there the same empty list must send
// nothing.
TEST_F(CharSelectTest, NoCharactersStartsCreationInTheFirstSlotUnlessTheAccountIsRestricted) {
    Open();
    auto created = Heard(UI_CHAR_SELECT_NOTIFY_CREATE);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].value, 0u);
    Do([this] { FrameDestroy(m_pregame); });
    // Without this the creation heard from the first screen would fail the second half.
    s_selectHeard.clear();
    Access(0, 0);
    Open();
    EXPECT_TRUE(Heard(UI_CHAR_SELECT_NOTIFY_CREATE).empty());
}

// Follows both ways to play: the current character is played at once from the local record, and
// another one waits for the server's answer, first refused, then accepted.
TEST_F(CharSelectTest, PlayingTheCurrentCharacterNeedsNoRequestAnotherOneAsksTheServerFirst) {
    GcCharacterListSet(SelectCharacter(u"Ayla"));
    GcCharacterListSet(SelectCharacter(u"Brun"));
    GcSetCurrentCharacterName(u"Ayla");
    Open();
    // Drops the offer question sent on opening, so the list holds just what Play causes.
    s_selectRequests.clear();
    Press(Child(UI_CHAR_SELECT_CHILD_PLAY));
    auto plays = Heard(UI_CHAR_SELECT_NOTIFY_PLAY);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].name, u"Ayla");
    EXPECT_EQ(plays[0].play.friendStatus, 1u) << "the status list's first item";
    EXPECT_EQ(plays[0].play.key[0], uint8_t(u'A'));
    EXPECT_GT(plays[0].play.summaryBytes, 0u);
    EXPECT_TRUE(s_selectRequests.empty());

    // Brun, with the third status item: the server is asked, the screen waits.
    s_selectHeard.clear();
    Do([this] {
        FrameSendMsg(m_screen, UI_CHAR_SELECT_MSG_SELECT, const_cast<char16_t*>(u"Brun"), nullptr);
        // Item index 2 is the third status; it arrives unchanged as friendStatus 2 once the play
        // is accepted.
        CtlDropListSetSelection(Child(UI_CHAR_SELECT_CHILD_STATUS), 2);
    });
    EXPECT_TRUE(Heard(UI_CHAR_SELECT_NOTIFY_SELECTED).empty()) << "message 72 selects quietly";
    Press(Child(UI_CHAR_SELECT_CHILD_PLAY));
    EXPECT_EQ(s_selectRequests, std::vector<std::u16string>{u"play Brun"});
    // The whole screen is disabled while the reply is awaited, so no second request can be started
    // from it.
    EXPECT_FALSE(FrameIsEnabled(m_screen));
    EXPECT_NE(Child(UI_CHAR_SELECT_CHILD_PLAY_WAIT), 0u);
    EXPECT_TRUE(Heard(UI_CHAR_SELECT_NOTIFY_PLAY).empty());
    // Refused: the error box, the screen usable again.
    GcSelectCharacterRecord refused{};
    // A result other than 0 is a refusal. It ends the wait and shows the error box, and no play is
    // notified.
    refused.result = 7;
    Post(GC_CLIENT_EVENT_SELECT_CHARACTER, &refused, sizeof refused);
    EXPECT_TRUE(FrameIsEnabled(m_screen));
    EXPECT_EQ(Child(UI_CHAR_SELECT_CHILD_PLAY_WAIT), 0u);
    EXPECT_NE(Child(UI_CHAR_SELECT_CHILD_ERROR), 0u);
    EXPECT_TRUE(Heard(UI_CHAR_SELECT_NOTIFY_PLAY).empty());
    // Closes the error box, as a user would, before trying again.
    Do([this] { FrameDestroy(Child(UI_CHAR_SELECT_CHILD_ERROR)); });
    // Accepted: played with the chosen status.
    Press(Child(UI_CHAR_SELECT_CHILD_PLAY));
    // All zeros, so the result is 0: accepted. The record names nobody; the character played is
    // the one the screen was waiting for.
    GcSelectCharacterRecord accepted{};
    Post(GC_CLIENT_EVENT_SELECT_CHARACTER, &accepted, sizeof accepted);
    plays = Heard(UI_CHAR_SELECT_NOTIFY_PLAY);
    // The list was cleared before Brun was selected, so Ayla's earlier play is not counted.
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].name, u"Brun");
    EXPECT_EQ(plays[0].play.friendStatus, 2u);
    // A reply nobody asked for is not this screen's.
    Post(GC_CLIENT_EVENT_SELECT_CHARACTER, &accepted, sizeof accepted);
    // Still one: once the wait has ended the same reply changes nothing.
    EXPECT_EQ(Heard(UI_CHAR_SELECT_NOTIFY_PLAY).size(), 1u);
}

// The character is the current one and would otherwise be played at once, so the forced rename has
// to be checked before either way of playing.
TEST_F(CharSelectTest, ACharacterThatMustBeRenamedOpensTheRenameDialogInsteadOfPlaying) {
    GcCharacterInfo info = SelectCharacter(u"Ayla");
    info.value = UI_CHAR_ACTION_RENAME;
    GcCharacterListSet(info);
    GcSetCurrentCharacterName(u"Ayla");
    Open();
    s_selectRequests.clear();
    Press(Child(UI_CHAR_SELECT_CHILD_PLAY));
    EXPECT_NE(Child(UI_CHAR_SELECT_CHILD_RENAME_DLG), 0u);
    EXPECT_TRUE(Heard(UI_CHAR_SELECT_NOTIFY_PLAY).empty());
    EXPECT_TRUE(s_selectRequests.empty());
}

// Case, outer blanks, doubled blanks and tabs are levelled out before the comparison. Two names
// that agree still do not match when they are too short to be names, so an empty box cannot
// confirm an empty name.
TEST(CharSelectNames, TheTypedNameConfirmsOnlyOnceNormalised) {
    struct Case {
        const char16_t* typed;
        const char16_t* name;
        bool match;
    };
    const Case cases[] = {
        {u"Ayla Vell", u"Ayla Vell", true},
        {u"  ayla   VELL ", u"Ayla Vell", true},
        {u"ayla\tvell", u"Ayla Vell", true},
        {u"Ayla Vel", u"Ayla Vell", false},
        {u"Bram", u"Ayla Vell", false},
        {u"", u"", false},
        {u"x", u"X", false},   // fewer than two characters is no name
        {nullptr, u"Ayla", false},
    };
    // A failure prints the length of the typed text, since the stream takes no 16-bit strings;
    // null prints 6, the length of "(none)".
    for (const Case& c : cases)
        EXPECT_EQ(UiConfirmNameMatches(c.typed, c.name), c.match) << SelectName16(c.typed, 40).size();
}

// Deletes the middle one of three characters, so that a slot closing up would be noticed: Cato
// would move from the third place to the second.
TEST_F(CharSelectTest, DeleteWorksOnlyOnTheTypedNameAndTheReplyEmptiesItsSlot) {
    GcCharacterListSet(SelectCharacter(u"Ayla"));
    GcCharacterListSet(SelectCharacter(u"Brun"));
    GcCharacterListSet(SelectCharacter(u"Cato"));
    Products({{1, 1}});
    GcSetCurrentCharacterName(u"Brun");
    Open();
    Press(Child(UI_CHAR_SELECT_CHILD_DELETE));
    const FrameId dialog = Child(UI_CHAR_SELECT_CHILD_DELETE_DLG);
    ASSERT_NE(dialog, 0u);
    const FrameId edit = FrameGetChild(dialog, UI_CHAR_DELETE_CHILD_EDIT);
    const FrameId remove = FrameGetChild(dialog, UI_CHAR_DELETE_CHILD_DELETE);
    // Nothing is typed yet, and Delete must not be usable before the name matches.
    EXPECT_FALSE(FrameIsEnabled(remove));
    EXPECT_EQ(LineText(dialog, UI_CHAR_DELETE_CHILD_TEXT), u"#469(\"Brun\")");
    Type(edit, u"Bru");
    EXPECT_FALSE(FrameIsEnabled(remove));
    // Blanks around the name and the wrong case are forgiven.
    Type(edit, u"  bRUN ");
    EXPECT_TRUE(FrameIsEnabled(remove));
    // Another character's name does not confirm, even though it is in the list.
    Type(edit, u"Cato");
    EXPECT_FALSE(FrameIsEnabled(remove));
    Type(edit, u"brun");
    s_selectRequests.clear();
    Press(remove);
    // The dialog closes on sending; from here the screen itself waits for the reply.
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(s_selectRequests, std::vector<std::u16string>{u"delete Brun"});
    EXPECT_NE(Child(UI_CHAR_SELECT_CHILD_DELETE_WAIT), 0u);
    EXPECT_FALSE(FrameIsEnabled(m_screen));

    // The client interface hides the character, then the reply comes.
    GcCharacterListFind(u"Brun", false)->state = GC_CHARACTER_DELETED;
    s_selectHeard.clear();
    GcDeleteCharacterRecord reply{};
    // Four 16-bit letters are 8 bytes; the zeroed record supplies the terminator.
    std::memcpy(reply.name, u"Brun", 8);
    Post(GC_CLIENT_EVENT_DELETE_CHARACTER, &reply, sizeof reply);
    EXPECT_TRUE(FrameIsEnabled(m_screen));
    const auto deleted = Heard(UI_CHAR_SELECT_NOTIFY_DELETED);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].name, u"Brun");
    const FrameId selector = Child(UI_CHAR_SELECT_CHILD_SELECTOR);
    ASSERT_EQ(UiCharSelectorSlotCount(selector), 3u);
    EXPECT_EQ(SelectName16(UiCharSelectorSlotName(selector, 0)), u"Ayla");
    EXPECT_EQ(UiCharSelectorSlotName(selector, 1), nullptr) << "the slot stays empty where it was";
    EXPECT_EQ(SelectName16(UiCharSelectorSlotName(selector, 2)), u"Cato");
    // One place per remaining character, counted from 1: Ayla in slot 1, Cato in slot 3. The
    // missing 2 is what keeps the gap when the order is read again.
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), std::u16string({1, 3}));
    // Others are left, so the emptied slot does not start a creation.
    EXPECT_TRUE(Heard(UI_CHAR_SELECT_NOTIFY_CREATE).empty());
}

// The same delete is tried twice on the account's single character. The refusal leaves the list
// alone and shows the error; the success leaves nothing to select and so starts creation.
TEST_F(CharSelectTest, DeletingTheLastCharacterStartsCreationAndAFailedDeleteShowsTheError) {
    GcCharacterListSet(SelectCharacter(u"Ayla"));
    GcSetCurrentCharacterName(u"Ayla");
    Open();
    Press(Child(UI_CHAR_SELECT_CHILD_DELETE));
    Type(FrameGetChild(Child(UI_CHAR_SELECT_CHILD_DELETE_DLG), UI_CHAR_DELETE_CHILD_EDIT), u"ayla");
    Press(FrameGetChild(Child(UI_CHAR_SELECT_CHILD_DELETE_DLG), UI_CHAR_DELETE_CHILD_DELETE));
    // The first member is the result, and one other than 0 means refused.
    GcDeleteCharacterRecord refused{9, {}};
    Post(GC_CLIENT_EVENT_DELETE_CHARACTER, &refused, sizeof refused);
    EXPECT_NE(Child(UI_CHAR_SELECT_CHILD_ERROR), 0u);
    EXPECT_TRUE(Heard(UI_CHAR_SELECT_NOTIFY_DELETED).empty());
    Do([this] { FrameDestroy(Child(UI_CHAR_SELECT_CHILD_ERROR)); });

    Press(Child(UI_CHAR_SELECT_CHILD_DELETE));
    Type(FrameGetChild(Child(UI_CHAR_SELECT_CHILD_DELETE_DLG), UI_CHAR_DELETE_CHILD_EDIT), u"ayla");
    Press(FrameGetChild(Child(UI_CHAR_SELECT_CHILD_DELETE_DLG), UI_CHAR_DELETE_CHILD_DELETE));
    // Marked before the reply is posted, in the order the client works, because the screen looks
    // at the list when the reply arrives.
    GcCharacterListFind(u"Ayla", false)->state = GC_CHARACTER_DELETED;
    s_selectHeard.clear();
    GcDeleteCharacterRecord reply{};
    std::memcpy(reply.name, u"Ayla", 8);
    Post(GC_CLIENT_EVENT_DELETE_CHARACTER, &reply, sizeof reply);
    const auto created = Heard(UI_CHAR_SELECT_NOTIFY_CREATE);
    ASSERT_EQ(created.size(), 1u);
    // With no character left the creation is for the first slot, as on opening an empty account.
    EXPECT_EQ(created[0].value, 0u);
}

// Takes the rename dialog through three replies to its request: one for other names, a refusal and
// a success. Just the last may close it and tell the scene.
TEST_F(CharSelectTest, TheRenameDialogSendsAValidNewNameAndFollowsItsReply) {
    GcCharacterInfo info = SelectCharacter(u"Ayla");
    info.value = UI_CHAR_ACTION_RENAME;
    GcCharacterListSet(info);
    GcSetCurrentCharacterName(u"Ayla");
    Open();
    Press(Child(UI_CHAR_SELECT_CHILD_PLAY));
    FrameId dialog = Child(UI_CHAR_SELECT_CHILD_RENAME_DLG);
    ASSERT_NE(dialog, 0u);
    const FrameId rename = FrameGetChild(dialog, UI_CHAR_RENAME_CHILD_RENAME);
    // The edit box sits one level deeper, as child 1 of the name entry.
    const FrameId entryEdit = FrameGetChild(FrameGetChild(dialog, UI_CHAR_RENAME_CHILD_NAME), 1);
    EXPECT_FALSE(FrameIsEnabled(rename));
    Type(entryEdit, u"Ayla");
    EXPECT_FALSE(FrameIsEnabled(rename)) << "the same name";
    Type(entryEdit, u"Nova Reyes");
    EXPECT_TRUE(FrameIsEnabled(rename));
    s_selectRequests.clear();
    Press(rename);
    EXPECT_EQ(s_selectRequests, std::vector<std::u16string>{u"rename Ayla>Nova Reyes"});
    // The dialog stays open but disabled while its request is out, so the name cannot change under
    // the pending reply.
    EXPECT_FALSE(FrameIsEnabled(dialog));
    EXPECT_NE(FrameGetChild(dialog, UI_CHAR_RENAME_CHILD_WAIT), 0u);

    // A reply for other names: logged, the list shown again, the dialog stays.
    GcRenameCharacterRecord other{};
    // The sizes are bytes, two for each letter: 14 for the seven of "Someone", 8 for the four of
    // "Else".
    std::memcpy(other.newName, u"Someone", 14);
    std::memcpy(other.oldName, u"Else", 8);
    s_selectHeard.clear();
    Post(GC_CLIENT_EVENT_RENAME_CHARACTER, &other, sizeof other);
    EXPECT_TRUE(FrameIsValid(dialog));
    EXPECT_TRUE(FrameIsEnabled(dialog));
    // The clear shows that the slots were listed anew; with no rename notified, the scene takes no
    // name from this reply.
    EXPECT_FALSE(Heard(UI_CHAR_SELECT_NOTIFY_CLEAR).empty());
    EXPECT_TRUE(Heard(UI_CHAR_SELECT_NOTIFY_RENAMED).empty());

    // A refusal: the error box, the dialog open for another try.
    Press(rename);
    GcRenameCharacterRecord refused{};
    // The names match the pending request this time, so the result decides: not 0 means an error
    // and another try.
    refused.result = 31;
    std::memcpy(refused.newName, u"Nova Reyes", 20);
    std::memcpy(refused.oldName, u"Ayla", 8);
    Post(GC_CLIENT_EVENT_RENAME_CHARACTER, &refused, sizeof refused);
    EXPECT_TRUE(FrameIsValid(dialog));
    EXPECT_TRUE(FrameIsEnabled(dialog));
    EXPECT_EQ(FrameGetChild(dialog, UI_CHAR_RENAME_CHILD_WAIT), 0u);
    // Child 3 of the dialog is its error box.
    EXPECT_NE(FrameGetChild(dialog, 3), 0u);
    Do([=] { FrameDestroy(FrameGetChild(dialog, 3)); });

    // Done: the client interface holds the new name; the scene and cards follow.
    Press(rename);
    // Copied from the refusal to keep the same pair of names, which the dialog compares with its
    // own request before it accepts the success.
    GcRenameCharacterRecord done = refused;
    done.result = 0;
    GcCharacterInfo* held = GcCharacterListFind(u"Ayla", false);
    ASSERT_NE(held, nullptr);
    // Cleared first, so the rest of the array is zero and ends the new name.
    std::memset(held->name, 0, sizeof held->name);
    std::memcpy(held->name, u"Nova Reyes", 20);
    // Takes the forced rename off the record, as the character now has its new name.
    held->value = 0;
    Post(GC_CLIENT_EVENT_RENAME_CHARACTER, &done, sizeof done);
    EXPECT_FALSE(FrameIsValid(dialog));
    const auto renamed = Heard(UI_CHAR_SELECT_NOTIFY_RENAMED);
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].name, u"Ayla>Nova Reyes");
    EXPECT_EQ(SelectName16(UiCharSelectorSlotName(Child(UI_CHAR_SELECT_CHILD_SELECTOR), 0)), u"Nova Reyes");
    EXPECT_EQ(LineText(Child(UI_CHAR_SELECT_CHILD_INFO), UI_CHAR_INFO_CHILD_NAME), u"#8(\"Nova Reyes\")+#10");
}

// Walks through the conditions in turn: a bought rename left, a valid new name, the current name
// typed, and the final question answered with yes. The request may go out after the last of these
// and not before.
TEST_F(CharSelectTest, ThePaidRenameNeedsARenameLeftTheTypedNameAndTheLastQuestion) {
    GcCharacterListSet(SelectCharacter(u"Ayla"));
    GcSetCurrentCharacterName(u"Ayla");
    // Two renames bought (product 89) and one used leave one, which is also why the button is
    // shown.
    Products({{89, 2}});
    GcSetPaidRenamesUsed(1);
    EXPECT_EQ(UiCharPaidRenamesLeft(), 1u);
    Open();
    const FrameId button = Child(UI_CHAR_SELECT_CHILD_RENAME);
    ASSERT_TRUE(FrameIsShown(button));
    ASSERT_TRUE(FrameIsEnabled(button));
    Press(button);
    const FrameId dialog = Child(UI_CHAR_SELECT_CHILD_RENAME_PAID_DLG);
    ASSERT_NE(dialog, 0u);
    const FrameId rename = FrameGetChild(dialog, UI_CHAR_PAID_CHILD_RENAME);
    EXPECT_EQ(LineText(dialog, UI_CHAR_PAID_CHILD_LEFT_TEXT), u"#87734");
    Type(FrameGetChild(FrameGetChild(dialog, UI_CHAR_PAID_CHILD_NAME), 1), u"Nova Reyes");
    EXPECT_FALSE(FrameIsEnabled(rename)) << "the current name is not typed yet";
    // String 87735 stands while the typed name does not match and 87736 once it does.
    EXPECT_EQ(LineText(dialog, UI_CHAR_PAID_CHILD_MATCH_TEXT), u"#87735");
    Type(FrameGetChild(dialog, UI_CHAR_PAID_CHILD_CONFIRM), u" AYLA ");
    EXPECT_EQ(LineText(dialog, UI_CHAR_PAID_CHILD_MATCH_TEXT), u"#87736");
    EXPECT_TRUE(FrameIsEnabled(rename));
    s_selectRequests.clear();
    Press(rename);
    FrameId question = FrameGetChild(dialog, UI_CHAR_PAID_CHILD_QUESTION);
    ASSERT_NE(question, 0u);
    EXPECT_TRUE(s_selectRequests.empty()) << "not before the question is answered";
    // Button 4 declines. The answer is sent by hand, so the box is closed by hand too, and the
    // next press can open a new one.
    Do([=] { FrameNotifyParent(question, DLG_MSG_NOTIFY_BTN4, 0, nullptr); FrameDestroy(question); });
    EXPECT_TRUE(s_selectRequests.empty()) << "declined";
    Press(rename);
    question = FrameGetChild(dialog, UI_CHAR_PAID_CHILD_QUESTION);
    ASSERT_NE(question, 0u);
    Do([=] { FrameNotifyParent(question, DLG_MSG_NOTIFY_BTN6, 0, nullptr); });
    EXPECT_EQ(s_selectRequests, std::vector<std::u16string>{u"paid Ayla>Nova Reyes"});
    GcRenameCharacterRecord done{};
    std::memcpy(done.newName, u"Nova Reyes", 20);
    std::memcpy(done.oldName, u"Ayla", 8);
    GcCharacterInfo* held = GcCharacterListFind(u"Ayla", false);
    std::memset(held->name, 0, sizeof held->name);
    std::memcpy(held->name, u"Nova Reyes", 20);
    // The paid rename has its own event; the names must be the pending pair, as with the free
    // rename.
    Post(GC_CLIENT_EVENT_RENAME_CHARACTER_PAID, &done, sizeof done);
    EXPECT_FALSE(FrameIsValid(dialog));
    // Nothing in the test changes the count: handling the reply raises it from 1 to 2, and none of
    // the two bought are left.
    EXPECT_EQ(GcGetPaidRenamesUsed(), 2u);
    EXPECT_EQ(UiCharPaidRenamesLeft(), 0u);
    EXPECT_EQ(Heard(UI_CHAR_SELECT_NOTIFY_RENAMED).size(), 1u);
    EXPECT_FALSE(FrameIsShown(Child(UI_CHAR_SELECT_CHILD_RENAME))) << "none left";
}

// Both names are filled in correctly, so the missing rename is the one thing that can keep the
// button disabled.
TEST_F(CharSelectTest, WithNoPaidRenameLeftTheDialogNeverEnablesRename) {
    GcCharacterListSet(SelectCharacter(u"Ayla"));
    GcSetCurrentCharacterName(u"Ayla");
    Products({{89, 1}});
    // One bought minus three used must come out as 0; a plain unsigned subtraction would wrap to a
    // huge number and allow renames.
    GcSetPaidRenamesUsed(3);   // more used than bought
    EXPECT_EQ(UiCharPaidRenamesLeft(), 0u);
    Open();
    Do([this] {
        const char16_t* name = u"Ayla";
        // Created directly, because with none left the screen hides the button that opens it. The
        // creation parameter is the pointer to the current name.
        const FrameId dialog = FrameCreate(m_screen, UI_CHAR_NAME_DLG_STYLES, UI_CHAR_SELECT_CHILD_RENAME_PAID_DLG,
                                           UiCharRenamePaidDlgProc, reinterpret_cast<uintptr_t>(name), nullptr);
        (void)dialog;
    });
    const FrameId dialog = Child(UI_CHAR_SELECT_CHILD_RENAME_PAID_DLG);
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(LineText(dialog, UI_CHAR_PAID_CHILD_LEFT_TEXT), u"#87733");
    Type(FrameGetChild(FrameGetChild(dialog, UI_CHAR_PAID_CHILD_NAME), 1), u"Nova Reyes");
    Type(FrameGetChild(dialog, UI_CHAR_PAID_CHILD_CONFIRM), u"Ayla");
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, UI_CHAR_PAID_CHILD_RENAME)));
}

// Shows one character after another in a single panel and checks its answers and lines: an
// ordinary PvE one, a PvP one, one without professions, and three with no usable summary.
TEST_F(CharSelectTest, TheInfoPanelLinesComeFromTheSummary) {
    SelectLooks pve;
    pve.primary = 2;
    pve.secondary = 5;
    pve.level = 17;
    pve.chapter = 1;
    SelectLooks pvp = pve;
    pvp.pvp = 1;
    pvp.secondary = 0;
    SelectLooks lone = pve;
    lone.primary = 0;
    lone.secondary = 0;
    GcCharacterListSet(SelectCharacter(u"Pve", pve));
    GcCharacterListSet(SelectCharacter(u"Pvp", pvp));
    GcCharacterListSet(SelectCharacter(u"Lone", lone));
    GcCharacterInfo broken = SelectCharacter(u"Broken");
    // Five bytes beginning with 0xFF do not decode, so this stands for a damaged summary of an
    // allowed length.
    broken.summaryBytes = 5;
    broken.summary[0] = 0xFF;
    GcCharacterListSet(broken);
    GcCharacterInfo oversized = SelectCharacter(u"Oversized");
    oversized.summaryBytes = 65;   // past its room: no summary
    GcCharacterListSet(oversized);
    FrameId panel = 0;
    // The first call creates the panel and later ones send it a new name. Reusing it also proves
    // that lines hidden or shown for one character are set right for the next.
    auto show = [&](const char16_t* name) {
        Do([&] {
            if (!panel)
                panel = FrameCreate(m_host, 0, 14, UiCharInfoProc, reinterpret_cast<uintptr_t>(name), nullptr);
            else
                FrameSendMsg(panel, UI_CHAR_INFO_MSG_SHOW, const_cast<char16_t*>(name), nullptr);
        });
    };
    auto ask = [&](uint32_t msgId) {
        // Starts at 77, which is none of the expected answers, so a message left unanswered is
        // noticed.
        uint32_t answer = 77;
        Do([&] { FrameSendMsg(panel, msgId, nullptr, &answer); });
        return answer;
    };
    show(u"Pve");
    EXPECT_EQ(ask(UI_CHAR_INFO_MSG_GET_VALID), UI_CHAR_INFO_FLAG_VALID);
    EXPECT_EQ(ask(UI_CHAR_INFO_MSG_GET_PVP), 0u);
    EXPECT_EQ(ask(UI_CHAR_INFO_MSG_GET_CHAPTER), 1u);
    EXPECT_EQ(ask(UI_CHAR_INFO_MSG_GET_PRIMARY), 2u);
    EXPECT_EQ(ask(UI_CHAR_INFO_MSG_GET_SECONDARY), 5u);
    EXPECT_EQ(LineText(panel, UI_CHAR_INFO_CHILD_LEVEL), u"#458(17)+#10");
    EXPECT_EQ(LineText(panel, UI_CHAR_INFO_CHILD_KIND), u"#456+#10");
    // String 767 is the line for two professions. Just the beginning is compared, as its arguments
    // are not the point here.
    EXPECT_EQ(LineText(panel, UI_CHAR_INFO_CHILD_PROFESSIONS).substr(0, 5), u"#767(");
    EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, UI_CHAR_INFO_CHILD_CHAPTER)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, UI_CHAR_INFO_CHILD_INVALID)));

    show(u"Pvp");
    EXPECT_EQ(ask(UI_CHAR_INFO_MSG_GET_PVP), UI_CHAR_INFO_FLAG_PVP);
    EXPECT_EQ(LineText(panel, UI_CHAR_INFO_CHILD_KIND), u"#457+#10");
    EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, UI_CHAR_INFO_CHILD_CHAPTER))) << "PvP shows no chapter";
    EXPECT_EQ(LineText(panel, UI_CHAR_INFO_CHILD_PROFESSIONS).substr(0, 1), u"#");
    // With no secondary profession the line is the primary's own name and not the pair's string.
    EXPECT_NE(LineText(panel, UI_CHAR_INFO_CHILD_PROFESSIONS).substr(0, 5), u"#767(");

    show(u"Lone");
    EXPECT_EQ(LineText(panel, UI_CHAR_INFO_CHILD_PROFESSIONS), u"#3+#10");

    // The third name is not in the list at all; it has to look the same as a summary that cannot
    // be read.
    for (const char16_t* name : {u"Broken", u"Oversized", u"Unknown"}) {
        // Narrowed letter by letter for the trace, which works because these names are plain
        // ASCII.
        const std::u16string traced = SelectName16(name);
        SCOPED_TRACE(std::string(traced.begin(), traced.end()));
        show(name);
        EXPECT_EQ(ask(UI_CHAR_INFO_MSG_GET_VALID), 0u);
        // Without a summary the chapter is all ones, so it cannot be taken for a real chapter
        // number.
        EXPECT_EQ(ask(UI_CHAR_INFO_MSG_GET_CHAPTER), uint32_t(-1));
        EXPECT_EQ(ask(UI_CHAR_INFO_MSG_GET_PRIMARY), UI_CHAR_INFO_PROFESSION_NONE);
        EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, UI_CHAR_INFO_CHILD_NAME)));
        EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, UI_CHAR_INFO_CHILD_INVALID)));
        EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, UI_CHAR_INFO_CHILD_LEVEL)));
        EXPECT_EQ(LineText(panel, UI_CHAR_INFO_CHILD_INVALID), u"#460+#11");
    }
}

// Goes through the three orders of the sort box, beginning and ending with the stored one, and
// then checks that a damaged stored order is repaired when it is next applied.
TEST_F(CharSelectTest, TheSortBoxOrdersTheSlotsAndTheStoredOrderIsKeptOrRewritten) {
    SelectLooks pvp;
    pvp.pvp = 1;
    GcCharacterListSet(SelectCharacter(u"Ayla"));
    GcCharacterListSet(SelectCharacter(u"Brun"));
    GcCharacterListSet(SelectCharacter(u"Cato", pvp));
    // One extra slot, so the three characters fill the three places and the order string has no
    // gaps.
    Products({{1, 1}});
    // Stored: Ayla in slot 3, Brun in 1, Cato in 2.
    Do([] { PrefSetString(PREF_STRING_SLOT_ORDER, std::u16string({3, 1, 2}).c_str()); });
    Open();
    const FrameId selector = Child(UI_CHAR_SELECT_CHILD_SELECTOR);
    // Gives the first letter of each slot's name, "-" for an empty one, so an order reads as
    // "BCA".
    auto order = [&] {
        std::u16string out;
        for (uint32_t i = 0; i < UiCharSelectorSlotCount(selector); ++i) {
            const char16_t* name = UiCharSelectorSlotName(selector, i);
            out += name ? name[0] : u'-';
        }
        return out;
    };
    // The stored units go by character and not by slot: Ayla 3, Brun 1, Cato 2 puts Brun first,
    // Cato second and Ayla third.
    EXPECT_EQ(order(), u"BCA");
    // The drop list is child 0 of the sort box; its notification is sent on its behalf with the
    // chosen index, which is the mode.
    Do([this] { FrameNotifyParent(FrameGetChild(Child(UI_CHAR_SELECT_CHILD_SORT), 0), CTL_DROP_LIST_NOTIFY_SELECTION, 2,
                                  nullptr); });
    EXPECT_EQ(order(), u"CAB") << "PvP first";
    // The chosen mode is saved as a preference at once.
    EXPECT_EQ(PrefGetEnum(0), 2);
    Do([this] { FrameNotifyParent(FrameGetChild(Child(UI_CHAR_SELECT_CHILD_SORT), 0), CTL_DROP_LIST_NOTIFY_SELECTION, 1,
                                  nullptr); });
    EXPECT_EQ(order(), u"ABC");
    // A stored order with a repeated place and a unit no byte holds is
    // applied as far as it goes, and written again.
    Do([this] {
        FrameNotifyParent(FrameGetChild(Child(UI_CHAR_SELECT_CHILD_SORT), 0), CTL_DROP_LIST_NOTIFY_SELECTION, 0, nullptr);
        // Ayla takes place 2. Brun asks for 2 as well and gets the first free place, 1. 0x1FF
        // counts as no position, so Cato gets the 3 that is left. That makes "BAC", written back
        // as 2, 1, 3.
        PrefSetString(PREF_STRING_SLOT_ORDER, std::u16string({2, 2, 0x1FF}).c_str());
    });
    // A successful creation reply makes the screen build its slots again, and with them read the
    // order just stored.
    GcCreateCharacterRecord made{};
    Post(GC_CLIENT_EVENT_CREATE_CHARACTER, &made, sizeof made);
    EXPECT_EQ(order(), u"BAC");
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), std::u16string({2, 1, 3}));
}

TEST(CharSelectSlotOrder, StoredUnitsBecomeBoundedBytesAndBack) {
    EXPECT_TRUE(UiCharSelectSlotOrderBytes(nullptr).empty());
    // 0x100 does not fit a byte and becomes 0, not a truncated value, and it keeps its place so
    // that the following 1 still belongs to the third character.
    EXPECT_EQ(UiCharSelectSlotOrderBytes(std::u16string({3, 0x100, 1}).c_str()), (std::vector<uint8_t>{3, 0, 1}));
    const std::u16string longOne(600, char16_t(7));
    // Input longer than the list is cut to the list's size.
    EXPECT_EQ(UiCharSelectSlotOrderBytes(longOne.c_str()).size(), UI_CHAR_LIST_MAX_SLOTS);
    EXPECT_EQ(UiCharSelectSlotOrderString({2, 1, 3}), std::u16string({2, 1, 3}));
    // A 0 would end the stored string, so writing stops there and the 3 behind it is dropped.
    EXPECT_EQ(UiCharSelectSlotOrderString({2, 0, 3}), std::u16string({2}));
}

// Works on the order alone: what is stored after a deletion must hold the remaining characters'
// old places and nothing for the deleted one.
TEST(CharSelectSlotOrder, ADeletedCharacterLeavesItsPlaceEmpty) {
    GcCharacterInfo records[3] = {SelectCharacter(u"Ayla"), SelectCharacter(u"Brun"), SelectCharacter(u"Cato")};
    records[1].state = GC_CHARACTER_DELETED;
    const uint8_t stored[] = {3, 1, 2};   // Ayla 3, Brun 1, Cato 2
    std::vector<uint8_t> order;
    UiCharListSlotOrderWithout(records, 3, 4, stored, 3, u"Brun", &order);
    // Ayla keeps 3 and Cato keeps 2; Brun's 1 is in neither, so the first slot stays empty.
    EXPECT_EQ(order, (std::vector<uint8_t>{3, 2}));
    // With nothing stored, the places are worked out as they were shown before the deletion.
    UiCharListSlotOrderWithout(records, 3, 4, nullptr, 0, u"Ayla", &order);
    EXPECT_EQ(order, (std::vector<uint8_t>{2})) << "with Brun hidden Ayla held 1 and Cato 2; Cato keeps 2";
}

// Kept outside the test because PurchaseCount is passed on as a plain function and cannot carry
// the counts itself.
uint32_t s_purchaseCounts[140];
// A product past the table counts as not owned.
uint32_t PurchaseCount(uint32_t product) { return product < 140 ? s_purchaseCounts[product] : 0; }

// Chooses the offer from the two access words and the product counts. Most rows change one
// condition of the row before, so a failure points at the table line that was passed over or taken
// too early.
TEST(CharSelectPurchase, TheOfferTableTriesItsRowsInOrder) {
    struct Case {
        uint64_t a, b;
        std::map<uint32_t, uint32_t> owned;
        uint32_t offer;
    };
    // Holds each product in the number that counts as owned, for instance five of product 1 and
    // two each of 90 and 91.
    const std::map<uint32_t, uint32_t> everything{{1, 5}, {15, 1}, {17, 1}, {18, 1}, {28, 1}, {29, 1}, {30, 1},
                                                  {31, 1}, {32, 1}, {90, 2}, {91, 2}, {93, 1}};
    // With the same access words, one of product 91 still gives offer 87, while two move on to 61;
    // owning two of 90 as well moves on to 62.
    const Case cases[] = {
        {0, 0, {}, 31},                             // not even chapter 1
        {0x1, 0x3F80, {}, 14},
        {0x5, 0x3F80, {}, 7},
        {0x7, 0x3F80, {}, 17},
        {0x7, 0x23F80, {}, 87},
        {0x7, 0x23F80, {{91, 1}}, 87},
        {0x7, 0x23F80, {{91, 2}}, 61},              // exactly the number counts as owned
        {0x7, 0x23F80, {{91, 2}, {90, 2}}, 62},
        {0x7, 0x23F80, {{91, 2}, {90, 2}, {93, 1}}, 19},
        {0x7, 0x23F80, {{91, 2}, {90, 2}, {93, 1}, {1, 5}}, 56},
        {0x7, 0x200023F80, everything, 100},        // owns every advertised product
        {0x7, 0x223F80, everything, 56},
    };
    for (const Case& c : cases) {
        // Wiped for each row, so products of the row before do not count as owned.
        std::fill(std::begin(s_purchaseCounts), std::end(s_purchaseCounts), 0u);
        for (auto [product, count] : c.owned)
            s_purchaseCounts[product] = count;
        EXPECT_EQ(UiPurchaseChooseOffer(c.a, c.b, PurchaseCount), c.offer) << std::hex << c.a << " " << c.b;
    }
}

// The offer gives the texts and picture to begin with, and matching flags replace them. Unknown
// flags and flags of 0 are separate cases.
TEST(CharSelectPurchase, TextsAndPicturesByOfferAndFlags) {
    UiPurchaseTexts texts = UiPurchaseTextsFor(UI_PURCHASE_OFFER_NONE, UI_PURCHASE_FLAGS_UNKNOWN, 0);
    EXPECT_EQ(texts.line1, 33141u);
    EXPECT_EQ(texts.line2, 0u);
    UiPurchasePicture picture = UiPurchasePictureFor(UI_PURCHASE_OFFER_NONE, 0, 0);
    EXPECT_EQ(picture.fileId, 344384u);
    EXPECT_EQ(picture.width, 216.0f);
    texts = UiPurchaseTextsFor(87, UI_PURCHASE_FLAGS_UNKNOWN, 0);
    EXPECT_TRUE(texts.swapStyles);
    EXPECT_EQ(texts.line2, 94065u);
    // Flags replace the offer's texts; the first that matches wins.
    texts = UiPurchaseTextsFor(19, 0x4 | 0x20, 0);
    // 0x4 and 0x20 are both set and 0x4 is looked at first; 0x20 alone would give string 90032.
    EXPECT_EQ(texts.line1, 78771u);
    picture = UiPurchasePictureFor(19, 0x4, 0);
    EXPECT_EQ(picture.fileId, 347724u);
    EXPECT_EQ(picture.height, 392.0f);
    // 0x100 with the B word's 0x20000 falls through to its later line, the same texts.
    EXPECT_EQ(UiPurchaseTextsFor(19, 0x100, 0x20000).line1, 92305u);
    EXPECT_EQ(UiPurchasePictureFor(19, 0x1000, 0).fileId, 354845u) << "by offer 68";
    texts = UiPurchaseTextsFor(19, 0x400, 0);
    EXPECT_EQ(texts.line1, 82394u) << "no flag line matches: the offer's texts stay";
}

// The chapter offers put the store item's name into their line; the other
// offers, and any flag line, take no name.
TEST(CharSelectPurchase, TheChapterOffersNameTheirStoreItem) {
    // The same offer 7 appears with and without a flag: with unknown flags its line takes a name,
    // but 0x20 replaces the line and so the name goes as well.
    struct Case {
        uint32_t offer, flags;
        uint32_t line1, name;
    };
    const Case cases[] = {
        {7, UI_PURCHASE_FLAGS_UNKNOWN, 81805, ConstStoreGetData(7)->name},
        {14, UI_PURCHASE_FLAGS_UNKNOWN, 81805, ConstStoreGetData(14)->name},
        {14, 0, 81805, ConstStoreGetData(14)->name},
        {7, 0x20, 90032, TEXT_STRING_NONE},
        {17, UI_PURCHASE_FLAGS_UNKNOWN, 82399, TEXT_STRING_NONE},
        {UI_PURCHASE_OFFER_NONE, UI_PURCHASE_FLAGS_UNKNOWN, 33141, TEXT_STRING_NONE},
    };
    for (const Case& c : cases) {
        const UiPurchaseTexts texts = UiPurchaseTextsFor(c.offer, c.flags, 0);
        EXPECT_EQ(texts.line1, c.line1) << c.offer << " " << std::hex << c.flags;
        EXPECT_EQ(texts.line1Name, c.name) << c.offer << " " << std::hex << c.flags;
    }
    // If the store data had no names, the rows above would compare nothing with nothing and still
    // pass; these two checks rule that out.
    EXPECT_NE(ConstStoreGetData(7)->name, TEXT_STRING_NONE) << "the second chapter's store item has a name";
    EXPECT_NE(ConstStoreGetData(14)->name, TEXT_STRING_NONE) << "the third chapter's store item has a name";
}

// Every offer id and every flag bit, with and without the account word that
// changes a flag's line.
template <class F>
void ForEachPurchaseChoice(F&& f) {
    // The bound is included on purpose: "no offer" has texts and a picture of its own.
    for (uint32_t offer = 0; offer <= UI_PURCHASE_OFFER_NONE; ++offer)
        for (uint32_t flags : {UI_PURCHASE_FLAGS_UNKNOWN, 0u})
            f(offer, flags, uint64_t(0));
    // Sets one flag at a time with no offer behind it, 64 calls in all. Combinations of flags are
    // not tried.
    for (uint32_t bit = 0; bit < 32; ++bit)
        for (uint64_t accessB : {uint64_t(0), uint64_t(0x20000)})
            f(uint32_t(UI_PURCHASE_OFFER_NONE), 1u << bit, accessB);
}

// Collects the size of each card picture from its own header and compares it with the size the
// element expects, for each choice that shows a picture. A wrong size would put the part cut from
// the picture in the wrong place.
TEST(CharSelectPurchase, EveryPictureTheElementNamesIsInTheCardArtAtItsSize) {
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> served;   // file id -> art width, height
    for (const PgContentFile& file : PgContentCards()) {
        // The sizes are read from bytes 12 to 15, so a file shorter than its 18-byte header is
        // turned away first.
        ASSERT_GE(file.bytes.size(), 18u);
        // Width and height are two bytes each, low byte first: D8 00 in hex is 216.
        served[file.fileId] = {uint32_t(file.bytes[12] | file.bytes[13] << 8),
                               uint32_t(file.bytes[14] | file.bytes[15] << 8)};
    }
    ForEachPurchaseChoice([&](uint32_t offer, uint32_t flags, uint64_t accessB) {
        if (flags == UI_PURCHASE_FLAGS_UNKNOWN)
            return;   // no picture before the flags
        const UiPurchasePicture picture = UiPurchasePictureFor(offer, flags, accessB);
        const auto it = served.find(picture.fileId);
        // Leaves just this call of the lambda, which keeps the lines below from using a missing
        // entry; the remaining choices are still checked.
        ASSERT_NE(it, served.end()) << picture.fileId << " for offer " << offer << " flags " << std::hex << flags;
        EXPECT_EQ(it->second.first, uint32_t(picture.artWidth)) << picture.fileId;
        EXPECT_EQ(it->second.second, uint32_t(picture.artHeight)) << picture.fileId;
        // The part that is shown must not reach past the right edge of the art.
        EXPECT_LE(picture.x + picture.width, picture.artWidth) << picture.fileId;
    });
    EXPECT_TRUE(served.count(369091)) << "offer 87's picture";
}

// Gathers the string ids that have an English line, then looks up each text the element can
// choose, so a new offer or flag line without wording is caught here.
TEST(CharSelectPurchase, EveryTextTheElementShowsHasEnglishWording) {
    std::set<uint32_t> worded;
    std::ifstream english(ZV_ENGLISH);
    ASSERT_TRUE(english) << ZV_ENGLISH;
    // A line that begins with a digit starts with its string id, and the number parser stops at
    // the first character after it. Other lines are skipped, as the parser throws on text with no
    // number.
    for (std::string line; std::getline(english, line);)
        if (!line.empty() && line[0] >= '0' && line[0] <= '9')
            worded.insert(uint32_t(std::stoul(line)));
    ForEachPurchaseChoice([&](uint32_t offer, uint32_t flags, uint64_t accessB) {
        const UiPurchaseTexts texts = UiPurchaseTextsFor(offer, flags, accessB);
        // A second line of 0 means no text. A missing name is turned into 0 too, so both are
        // skipped by the same check.
        for (uint32_t text : {texts.line1, texts.line2, texts.line1Name == TEXT_STRING_NONE ? 0 : texts.line1Name})
            if (text) {
                EXPECT_TRUE(worded.count(text)) << text << " for offer " << offer << " flags " << std::hex << flags;
            }
    });
    EXPECT_TRUE(worded.count(60)) << "the button";
}

// The purchase element has to wait for the account status reply, as the flags in it help decide
// what is shown.
TEST_F(CharSelectTest, TheOfferReplyBringsThePurchaseElementWhichOpensTheStore) {
    GcCharacterListSet(SelectCharacter(u"Ayla"));
    GcSetCurrentCharacterName(u"Ayla");
    Open();
    EXPECT_EQ(Child(UI_CHAR_SELECT_CHILD_PURCHASE), 0u);
    // The second word is the flags value: 0x20 selects string 90032 and is what the screen hands
    // back when asked for the offer.
    const uint32_t reply[2] = {0, 0x20};
    Post(GC_CLIENT_EVENT_ACCOUNT_STATUS, reply, sizeof reply);
    const FrameId purchase = Child(UI_CHAR_SELECT_CHILD_PURCHASE);
    ASSERT_NE(purchase, 0u);
    EXPECT_EQ(LineText(purchase, UI_PURCHASE_CHILD_LINE1), u"#90032");
    // Filled with nines, so the zeros and the value checked below must have been written by the
    // screen.
    uint32_t asked[3] = {9, 9, 9};
    Do([&] { FrameSendMsg(m_screen, UI_MSG_CHAR_SELECT_OFFER, nullptr, asked); });
    EXPECT_EQ(asked[1], 0x20u);
    EXPECT_EQ(asked[0], 0u);
}

// An account that has the first chapter but not the second is offered the
// second by its store name, inside the offer's line.
TEST_F(CharSelectTest, APurchaseElementOfferingAChapterNamesIt) {
    // These two words are the row of the offer table that gives offer 7, the second chapter.
    Do([] { GcSetAccessWords(0x5, 0x3F80); });
    GcCharacterListSet(SelectCharacter(u"Ayla"));
    GcSetCurrentCharacterName(u"Ayla");
    Open();
    // The flags are known but none is set, so no flag line replaces the offer's text and the name
    // stays in it.
    const uint32_t reply[2] = {0, 0};
    Post(GC_CLIENT_EVENT_ACCOUNT_STATUS, reply, sizeof reply);
    const FrameId purchase = Child(UI_CHAR_SELECT_CHILD_PURCHASE);
    ASSERT_NE(purchase, 0u);
    // The name's string id comes from the store data and not from a fixed number; the line should
    // read #81805(#id) with that id.
    std::u16string expected = u"#81805(#";
    for (char digit : std::to_string(ConstStoreGetData(7)->name))
        expected += char16_t(digit);
    EXPECT_EQ(LineText(purchase, UI_PURCHASE_CHILD_LINE1), expected + u")");
    // The fixture's TearDown does not reset the access words, so the test clears them itself.
    Do([] { GcAccessWordsClear(); });
}

}  // namespace
}  // namespace uicardtest
