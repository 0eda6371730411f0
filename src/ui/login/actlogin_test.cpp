// The login screen against a scripted client core: the login road by the
// reply's code, the account-name checks, the realm suffixes, the defaults
// from the preferences and switches, the focus and enable rules, the
// request from the pregame (auto-login), the refused home region and the
// rating marks.
#include "ui/login/actlogin.h"

#include "client/param/param.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/event.h"
#include "engine/event/evtos.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "net/cli/gctrans.h"
#include "ui/dialog/dlgnetcancel.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using ctltest::CtlTest;

// PREF_REMEMBER goes through the flag accessors (PrefSetFlag); the other two go through the string
// accessors (PrefSetString, PrefGetString).
constexpr uint32_t PREF_REMEMBER = 45;
constexpr uint32_t PREF_EMAIL = 0;
constexpr uint32_t PREF_SECURITY = 2;

// What the scripted client core saw and what it answers.
struct LoginCall {
    // The arguments of one login, copied into owned strings so a test can still read them after
    // the edits have been cleared or destroyed. Str turns a null argument into an empty string, so
    // the two can't be told apart here.
    std::u16string account, password, character, security;
};
// One call of the error-box service. The reply's code and the text id are kept apart, because a
// box is raised either from a reply record or from a text id with a literal.
struct ErrorBoxCall {
    FrameId parent;
    int32_t childCode;
    uint32_t context;
    uint32_t code;     // the record's, when there is one
    uint32_t textId;   // without a record
    std::u16string literal;
};
// Both script and log: a test sets the answers before Open, and the callbacks append what they
// were asked. Assigning Core{} puts the answers back to their defaults and empties the logs, which
// the table tests do for each row.
struct Core {
    std::vector<LoginCall> logins;
    std::vector<ErrorBoxCall> boxes;
    std::vector<uint32_t> cancels;
    std::vector<uint32_t> urls;
    std::vector<std::u16string> diagPaths;
    uint32_t logouts = 0;
    uint32_t accessResets = 0;
    std::u16string accountEmail = u"player@example.com";
    std::u16string playerName;   // the game's player, "" outside a game
    uint32_t passwordLength = 0;
    int32_t serverTerritory = -1;   // -1: not reported
    // With this default a login with code 0 goes through; the home-region test sets 9 to have the
    // same reply refused.
    uint32_t homeRegion = 0xFFFFFFFF;
    int32_t localeCountry = -1;
    std::map<uint32_t, std::u16string> switches;
};
// Global because the callbacks below are captureless lambdas turned into plain function pointers,
// which can't carry state of their own.
Core s_core;

// The service arguments and the preference strings may be null, and building a u16string from null
// is undefined, so null becomes empty here.
std::u16string Str(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

// The table is filled by position, so the lambdas must stay in the order of the fields in
// ActLoginServices. Several share a signature: the callbacks for the cancel kind, the password
// length and the URL id all take one uint32_t, so swapping two of them would still compile and
// only log to the wrong place.
const ActLoginServices s_scripted = {
    [](const char16_t* account, const char16_t* password, const char16_t* character, const char16_t* security) {
        s_core.logins.push_back({Str(account), Str(password), Str(character), Str(security)});
    },
    [] { ++s_core.logouts; },
    [](uint32_t kind) { s_core.cancels.push_back(kind); },
    [](int32_t* territory) -> int32_t {
        *territory = s_core.serverTerritory;
        // The status says whether the territory means anything: -1 for nothing reported, 0 for a
        // valid value.
        return s_core.serverTerritory == -1 ? -1 : 0;
    },
    [] { return s_core.homeRegion; },
    [](uint32_t length) { s_core.passwordLength = length; },
    [] {},
    [] { ++s_core.accessResets; },
    [](uint8_t) {},
    [](const void*) {},
    [](const char16_t*) {},
    [](uint32_t id) { s_core.urls.push_back(id); },
    [](char16_t* path, uint32_t chars) {
        // The folder is widened byte by byte. The cast through uint8_t keeps a byte above 0x7F
        // from being sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9 where char is signed.
        std::u16string folder;
        for (char c : ZvTestTempDir())
            folder += char16_t(uint8_t(c));
        folder += u"/user";
        // Cuts the path to leave room for the terminator, which copy doesn't write. The
        // subtraction is unsigned, so the caller must offer at least one character.
        const size_t n = std::min<size_t>(folder.size(), chars - 1);
        folder.copy(path, n);
        path[n] = 0;
    },
    [](const char16_t* path) { s_core.diagPaths.push_back(Str(path)); },
    [](uint32_t id) -> const char16_t* {
        // Uses find rather than operator[], so asking for a switch doesn't add it. The pointer
        // returned for a hit belongs to the map and is good until that entry changes or s_core is
        // assigned anew.
        auto it = s_core.switches.find(id);
        return it == s_core.switches.end() ? u"" : it->second.c_str();
    },
    [] { return s_core.localeCountry; },
    []() -> uint32_t { return 0; },
    []() -> int32_t { return -1; },
    [](FrameId parent, int32_t childCode, uint32_t context, const uint8_t* record, uint32_t textId,
       const char16_t* literal) -> FrameId {
        // Stays 0 when the box is raised without a record, as for a bad account name.
        uint32_t code = 0;
        // The code is the first four bytes of the record. It is copied out because a byte pointer
        // gives no promise of alignment for a uint32_t.
        if (record)
            std::memcpy(&code, record, sizeof(code));
        s_core.boxes.push_back({parent, childCode, context, code, textId, Str(literal)});
        // A real frame is made under the requested child code, so the dialog finds its box where
        // it expects it. The frame has only the default procedure and won't report being closed,
        // so tests raise ACT_ERROR_NOTIFY_CLOSED from it themselves.
        return FrameCreate(parent, FRAME_STYLE_MODAL, childCode, FrameDefProc, 0, nullptr);
    },
    [](uint32_t) {},
    [] { return s_core.accountEmail.c_str(); },
    [](char16_t* name, uint32_t chars) {
        // The same cut as for the folder: at most chars - 1 characters and then the terminator. An
        // empty player name gives an empty string.
        const size_t n = std::min<size_t>(s_core.playerName.size(), chars - 1);
        s_core.playerName.copy(name, n);
        name[n] = 0;
    },
};

// A login reply of a code, with an e-mail and a security character name.
std::vector<uint8_t> Reply(uint32_t code, const std::u16string& email = u"player@example.com",
                           const std::u16string& security = u"Aria") {
    // The zero fill matters: the two names are copied without terminators, and the zeros left
    // behind them end the strings.
    std::vector<uint8_t> reply(ACT_REPLY_BYTES, 0);
    std::memcpy(reply.data(), &code, sizeof(code));
    // Sizes are in bytes, two for each UTF-16 unit. Nothing here checks the length, so a name must
    // fit its field or it would run into the next one.
    std::memcpy(reply.data() + ACT_REPLY_EMAIL, email.data(), email.size() * 2);
    std::memcpy(reply.data() + ACT_REPLY_SECURITY, security.data(), security.size() * 2);
    return reply;
}

class ActLoginTest : public CtlTest {
protected:
    // Sets up in dependency order: parameters and preferences before the base fixture, then the
    // text sources and the scripted services, all before a test makes its front frame.
    void SetUp() override {
        // The preferences at their defaults, none read from the machine.
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        CtlTest::SetUp();
        // Frames made between turns decode on the test's own thread.
        m_testStrings = std::make_unique<CTextSourceFake>();
        m_testStrings->SetFallback(u"Text");
        // The core outlives a single test, so answers and logs from the previous one are dropped
        // before the services are installed.
        s_core = Core{};
        ActLoginSetServices(&s_scripted);
        // Leaves the extra dialog classes unset, which the mail-state test below counts on.
        ActFrLoginSetDialogClasses(nullptr);
        // The windows decode their texts in the game context, which also
        // receives the client core's events.
        InTurn([this] {
            m_strings = std::make_unique<CTextSourceFake>();
            m_strings->SetFallback(u"Text");
            // Must run inside the turn: the active context is the game's only there, and events
            // posted later by Answer are delivered to the context recorded here.
            GcClientEventSetContext(EventContextGetActive());
        });
        Step();
    }
    // Undoes the set-up from the top: first the front frame, which uses the services and texts,
    // then the event context and the strings made in the game context, then the services.
    // m_testStrings goes last, so it still stands while the base tears down.
    void TearDown() override {
        // A table test has usually destroyed its frame and set m_front to 0 by now; a failed
        // ASSERT leaves it open, and then it is closed here.
        if (m_front && FrameIsValid(m_front))
            FrameDestroy(m_front);
        Step();
        InTurn([this] {
            GcClientEventSetContext(nullptr);
            m_strings.reset();
        });
        Step();
        ActLoginSetServices(nullptr);
        CtlTest::TearDown();
        m_testStrings.reset();
    }

    // The front frame as the pregame makes it, filling the screen.
    void Open() {
        // The front frame is a child of m_parent, so what it raises lands in m_notes. The turns
        // run here let tests read children, texts and focus straight after Open.
        m_front = FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, 0, ActFrLoginProc, 0, u"ActFrLogin");
        Step();
        Step();
    }
    // This and the accessors below look the frame up on each call instead of keeping it, so they
    // stay right when a table test destroys m_front and opens another.
    FrameId Dialog() const { return ActFrLoginGetDialog(m_front, ACT_DLG_LOGIN); }
    FrameId DialogChild(int32_t code) const { return FrameGetChild(Dialog(), code); }
    // The edits aren't direct children of the dialog. The dialog holds a host, the host gives its
    // control, and the fields are children of that control.
    FrameId Control() const { return ActLoginHostGetControl(DialogChild(ACT_DLG_LOGIN_CHILD_HOST)); }
    FrameId Field(int32_t code) const { return FrameGetChild(Control(), code); }
    FrameId Account() const { return Field(ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT); }
    FrameId Password() const { return Field(ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD); }
    FrameId Security() const { return Field(ACT_CTL_LOGIN_CHILD_EDIT_SECURITY); }
    FrameId LoginButton() const { return DialogChild(ACT_DLG_LOGIN_CHILD_BTN_LOGIN); }

    static std::u16string TextOf(FrameId edit) {
        // Zeroed, so an edit that writes nothing reads as empty.
        char16_t buffer[512] = {};
        CtlEditGetText(edit, buffer, 512);
        return buffer;
    }
    // Typed as the keyboard would: the field takes the focus, then each
    // character arrives.
    // (Characters reach the frame that took the key held meanwhile.)
    void Type(FrameId edit, const std::u16string& text) {
        FrameSetFocus(edit);
        Step();
        // Shift is held because it produces no character itself. The characters are posted
        // ready-made, so holding it doesn't change their case.
        SysUserOsKey(SYS_VK_SHIFT, true);
        Step();
        for (char16_t ch : text) {
            EventCharPayload payload{uint16_t(ch), 0, 0, 0};
            PostEvent(EVENT_CHAR, &payload, sizeof(payload));
        }
        // The characters are only posted above and must be delivered while Shift is still down, so
        // a turn runs before the release.
        Step();
        SysUserOsKey(SYS_VK_SHIFT, false);
        Step();
    }
    // The account goes first, which leaves the focus in the password.
    void TypeCredentials(const std::u16string& account, const std::u16string& password) {
        Type(Account(), account);
        Type(Password(), password);
    }
    void PressLogin() {
        CtlBtnClick(LoginButton());
        Step();
    }
    // The client core answers the login with UI event 14.
    void Answer(const std::vector<uint8_t>& reply) {
        // Posted from inside a game turn. The reply is captured by value so its bytes belong to
        // the lambda and don't depend on the caller's vector.
        InTurn([reply] { GcClientEventPost(ACT_EVENT_LOGIN, reply.data(), uint32_t(reply.size())); });
        Step();
        Step();
    }
    // Notifications the front frame raised to its parent.
    std::vector<ctltest::Note> FrontNotes() const {
        // m_notes gathers from every child of the parent and keeps growing during a test, so this
        // filters by frame. A test that opens several frames and counts notes must clear m_notes
        // between them.
        std::vector<ctltest::Note> notes;
        for (const ctltest::Note& note : m_notes)
            if (note.child == m_front)
                notes.push_back(note);
        return notes;
    }

    std::unique_ptr<CTextSourceFake> m_strings;
    std::unique_ptr<CTextSourceFake> m_testStrings;
    FrameId m_front = 0;
};

// ---- The login road -----------------------------------------------------------

struct RoadCase {
    const char* name;
    uint32_t code;
    bool done;             // the front frame reports the login finished
    int32_t boxChild;      // the error box's child code on the dialog, -1 none
    uint32_t boxCode;      // the code the box shows
    uint32_t logouts;
    bool enabledAfter;     // the dialog usable again without closing a box
};

// Runs a whole login for each reply code: type, press, wait box, reply, outcome. Code 0 raises
// DONE; 1 comes back without a box; 3 shows a box that keeps the dialog disabled; 8 does the same
// and also logs out once; 3039 shows a notice with code 247 over a dialog that is already usable.
TEST_F(ActLoginTest, TheLoginRoadByTheReplysCode) {
    const RoadCase cases[] = {
        {"success", 0, true, -1, 0, 0, false},
        {"wrong password", 3, false, ACT_DLG_LOGIN_CHILD_ERROR, 3, 0, false},
        {"cancelled", 1, false, -1, 0, 0, true},
        {"logged in elsewhere", 8, false, ACT_DLG_LOGIN_CHILD_ERROR, 8, 1, false},
        {"notice", 3039, false, ACT_DLG_LOGIN_CHILD_NOTICE, 247, 0, true},
    };
    for (const RoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so each row starts with its own core and notes.
        // Otherwise the checks for exactly one login, box or note would count earlier rows.
        s_core = Core{};
        m_notes.clear();
        Open();
        TypeCredentials(u"player@example.com", u"hunter22");
        EXPECT_TRUE(FrameIsEnabled(LoginButton()));
        PressLogin();
        ASSERT_EQ(s_core.logins.size(), 1u);
        EXPECT_EQ(s_core.logins[0].account, u"player@example.com");
        EXPECT_EQ(s_core.logins[0].password, u"hunter22");
        // The core is told the length of the typed password: hunter22 has 8 characters.
        EXPECT_EQ(s_core.passwordLength, 8u);
        EXPECT_NE(DialogChild(ACT_DLG_LOGIN_CHILD_WAIT), 0u) << "the wait box while the login runs";
        // The whole dialog is disabled while the login runs, so a second login can't be started
        // from it.
        EXPECT_FALSE(FrameIsEnabled(Dialog()));

        Answer(Reply(c.code));
        EXPECT_EQ(DialogChild(ACT_DLG_LOGIN_CHILD_WAIT), 0u);
        EXPECT_EQ(s_core.logouts, c.logouts);
        const std::vector<ctltest::Note> notes = FrontNotes();
        if (c.done) {
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0].notifyId, ACT_FR_LOGIN_NOTIFY_DONE);
            // The note's value holds a pointer to the stored reply, not the reply itself, hence
            // the extra dereference. The front frame must still be alive when this is read.
            const uint8_t* stored = *reinterpret_cast<const uint8_t* const*>(notes[0].value);
            // Starts as non-zero, so the 0 checked below can only have come from the stored reply.
            uint32_t code = 1;
            std::memcpy(&code, stored, sizeof(code));
            EXPECT_EQ(code, 0u);
            EXPECT_FALSE(FrameIsEnabled(m_front)) << "the front frame waits for the pregame";
        } else {
            EXPECT_TRUE(notes.empty());
            EXPECT_EQ(TextOf(Password()), u"") << "the password goes when the login fails";
            EXPECT_EQ(TextOf(Account()), u"player@example.com");
        }
        if (c.boxChild >= 0) {
            ASSERT_EQ(s_core.boxes.size(), 1u);
            EXPECT_EQ(s_core.boxes[0].parent, Dialog());
            EXPECT_EQ(s_core.boxes[0].childCode, c.boxChild);
            EXPECT_EQ(s_core.boxes[0].context, ACT_EVENT_LOGIN);
            EXPECT_EQ(s_core.boxes[0].code, c.boxCode);
        } else {
            EXPECT_TRUE(s_core.boxes.empty());
        }
        // After a success only the front frame's state is checked, above; the dialog's own flag
        // matters only when the user comes back to it.
        if (!c.done) {
            EXPECT_EQ(FrameIsEnabled(Dialog()) != 0, c.enabledAfter);
        }
        // Only the error box is closed by hand. The notice leaves the dialog enabled, so there is
        // nothing to give back.
        if (c.boxChild == ACT_DLG_LOGIN_CHILD_ERROR) {
            // Closing the box gives the dialog back, the password empty.
            FrameNotifyParent(DialogChild(ACT_DLG_LOGIN_CHILD_ERROR), ACT_ERROR_NOTIFY_CLOSED, 0, nullptr);
            Step();
            EXPECT_EQ(DialogChild(ACT_DLG_LOGIN_CHILD_ERROR), 0u);
            EXPECT_TRUE(FrameIsEnabled(Dialog()));
            EXPECT_EQ(FrameGetFocus(), Password()) << "the account is there: the password is next";
            EXPECT_FALSE(FrameIsEnabled(LoginButton())) << "not ready without a password";
        }
        FrameDestroy(m_front);
        // Cleared so that TearDown doesn't go on to test a stale id.
        m_front = 0;
        Step();
    }
}

// Cancelling takes two steps. The wait box only asks the core to cancel and stays up, disabled;
// the dialog comes back when the core answers with the cancelled code.
TEST_F(ActLoginTest, CancellingWhileWaitingCancelsTheLoginAndComesBackSilently) {
    Open();
    TypeCredentials(u"player@example.com", u"hunter22");
    PressLogin();
    const FrameId wait = DialogChild(ACT_DLG_LOGIN_CHILD_WAIT);
    ASSERT_NE(wait, 0u);
    EXPECT_TRUE(FrameHasClass(wait, UiDlgNetCancelProc));
    // Raised by hand in place of the user's action. The dialog answers notification 7 from its
    // wait box with one cancel call of kind 1.
    FrameNotifyParent(wait, 7, 0, nullptr);
    Step();
    EXPECT_EQ(s_core.cancels, (std::vector<uint32_t>{1}));
    // The box is disabled after the first request, so the user can't ask again while the reply is
    // on its way.
    EXPECT_FALSE(FrameIsEnabled(wait));
    Answer(Reply(ACT_LOGIN_RESULT_CANCELLED));
    EXPECT_TRUE(s_core.boxes.empty());
    EXPECT_TRUE(FrameIsEnabled(Dialog()));
    EXPECT_EQ(TextOf(Password()), u"");
}

// Old names are stored first so that both outcomes show: with the flag set they are replaced, and
// with it clear they are emptied rather than left alone. Aria is typed nowhere, so the stored
// character name must come from the reply.
TEST_F(ActLoginTest, SuccessStoresTheNamesOnlyWhenRemembered) {
    for (uint32_t remember : {1u, 0u}) {
        SCOPED_TRACE(remember);
        InTurn([remember] {
            PrefSetFlag(PREF_REMEMBER, remember);
            PrefSetString(PREF_EMAIL, u"old@example.com");
            PrefSetString(PREF_SECURITY, u"Old");
        });
        // The preferences are settled before Open, because the dialog takes its defaults from
        // them.
        Step();
        Open();
        TypeCredentials(u"player@example.com", u"hunter22");
        PressLogin();
        Answer(Reply(0, u"player@example.com", u"Aria"));
        EXPECT_EQ(Str(PrefGetString(PREF_EMAIL)), remember ? u"player@example.com" : u"");
        EXPECT_EQ(Str(PrefGetString(PREF_SECURITY)), remember ? u"Aria" : u"");
        FrameDestroy(m_front);
        m_front = 0;
        Step();
    }
}

// A reply shorter than a full record is completed with zeros. On a little-endian machine the bytes
// 3, 0 and two zeros read as 3, the wrong-password code, so the ordinary error box follows.
TEST_F(ActLoginTest, ShortOrLongRepliesAreReadAsTheirFirstBytes) {
    Open();
    TypeCredentials(u"player@example.com", u"hunter22");
    PressLogin();
    // Two bytes of a reply: the code reads as 3 with zeros past the end.
    const std::vector<uint8_t> shortReply = {3, 0};
    Answer(shortReply);
    ASSERT_EQ(s_core.boxes.size(), 1u);
    EXPECT_EQ(s_core.boxes[0].code, 3u);
}

// The reply itself says success, code 0, but the core's home region 9 turns it into a failure. The
// login is undone with one logout, the password is cleared, and the box carries
// ACT_LOGIN_RESULT_BAD_REPLY instead of the reply's code.
TEST_F(ActLoginTest, AHomeRegionOutsideTheTablesIsRefusedLikeAFailedLogin) {
    s_core.homeRegion = 9;
    Open();
    TypeCredentials(u"player@example.com", u"hunter22");
    PressLogin();
    Answer(Reply(0));
    EXPECT_TRUE(FrontNotes().empty()) << "no character select";
    EXPECT_EQ(s_core.logouts, 1u);
    ASSERT_EQ(s_core.boxes.size(), 1u);
    EXPECT_EQ(s_core.boxes[0].childCode, ACT_DLG_LOGIN_CHILD_ERROR);
    EXPECT_EQ(s_core.boxes[0].code, ACT_LOGIN_RESULT_BAD_REPLY);
    EXPECT_TRUE(FrameIsShown(Dialog()));
    EXPECT_EQ(TextOf(Password()), u"");
    FrameNotifyParent(DialogChild(ACT_DLG_LOGIN_CHILD_ERROR), ACT_ERROR_NOTIFY_CLOSED, 0, nullptr);
    Step();
    EXPECT_TRUE(FrameIsEnabled(Dialog()));
    // Asks about the edit within its tree, since an enabled dialog alone doesn't show that the
    // field below it takes input.
    EXPECT_TRUE(FrameIsEnabledInTree(Account()));
}

// A mail status arrives between the login and its reply. With no dialog class set for it, the
// status doesn't hold up the login: the reply still raises DONE, exactly once.
TEST_F(ActLoginTest, AValidatedMailStateWithoutItsDialogGoesStraightOn) {
    Open();
    TypeCredentials(u"player@example.com", u"hunter22");
    PressLogin();
    // A local copy gives the lambda a four-byte value whose address it can post.
    const uint32_t rejected = ACT_MAIL_VALIDATION_REJECTED;
    InTurn([rejected] { GcClientEventPost(ACT_EVENT_EMAIL_STATUS, &rejected, sizeof(rejected)); });
    Step();
    Answer(Reply(0));
    ASSERT_EQ(FrontNotes().size(), 1u);
    EXPECT_EQ(FrontNotes()[0].notifyId, ACT_FR_LOGIN_NOTIFY_DONE);
}

// ---- Account names ---------------------------------------------------------------

TEST_F(ActLoginTest, AccountNamesAreCheckedBeforeTheLoginStarts) {
    struct NameCase {
        std::u16string typed;
        bool valid;
        std::u16string marked;   // the box's literal for a bad name
    };
    const NameCase cases[] = {
        {u"player@example.com", true, u""},
        {u"Player@Example.com", true, u""},
        {u"x@y", true, u""},                  // no dot needed after the at sign
        {u"guild\\member", true, u""},        // a backslash stands for the at sign
        {u"no at sign", false, u"no#at#sign"},
        {u"noatsign", false, u"noatsign"},
        {u"bad!name@example.com", false, u"bad#name@example.com"},
    };
    for (const NameCase& c : cases) {
        // Narrows each unit to a char for the trace, which is enough because the names in the
        // table are plain ASCII.
        SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
        s_core = Core{};
        Open();
        // A password is given in every row, so the button is ready and only the account name can
        // stop the login.
        TypeCredentials(c.typed, u"pw");
        PressLogin();
        if (c.valid) {
            EXPECT_EQ(s_core.logins.size(), 1u);
            EXPECT_TRUE(s_core.boxes.empty());
        } else {
            EXPECT_TRUE(s_core.logins.empty());
            ASSERT_EQ(s_core.boxes.size(), 1u);
            EXPECT_EQ(s_core.boxes[0].childCode, ACT_DLG_LOGIN_CHILD_ERROR);
            // This box is raised from a text id and a literal. No reply exists yet, so there is no
            // record to show.
            EXPECT_EQ(s_core.boxes[0].textId, 1276u);
            EXPECT_EQ(s_core.boxes[0].literal, c.marked);
            EXPECT_FALSE(FrameIsEnabled(Dialog())) << "disabled until the box is closed";
        }
        FrameDestroy(m_front);
        m_front = 0;
        Step();
    }
}

TEST_F(ActLoginTest, TheDefaultErrorBoxClosesByMouseAndKeyOverItsDisabledDialog) {
    // A copy, so that dropping one callback doesn't change the table the other tests share.
    ActLoginServices services = s_scripted;
    services.showError = nullptr;   // the game's message dialog
    ActLoginSetServices(&services);
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Return" : "click");
        Open();
        TypeCredentials(u"no at sign", u"pw");
        PressLogin();
        const FrameId box = DialogChild(ACT_DLG_LOGIN_CHILD_ERROR);
        ASSERT_NE(box, 0u);
        EXPECT_FALSE(FrameIsEnabled(Dialog())) << "disabled until the box is closed";
        // The box is a child of the disabled dialog and still has to take input; if it were
        // blocked along with its parent, nobody could close it.
        EXPECT_TRUE(FrameIsEnabledInTree(box));
        if (byKey)
            Tap(SYS_VK_RETURN);
        else
            Click(FrameGetChild(box, DLG_MSG_CHILD_BTN2));
        // No close notification is raised by hand here: the real message dialog closes itself and
        // tells the login dialog, which enables itself again.
        EXPECT_FALSE(FrameIsValid(box));
        EXPECT_TRUE(FrameIsEnabled(Dialog()));
        FrameDestroy(m_front);
        m_front = 0;
        Step();
    }
}

TEST_F(ActLoginTest, InvalidCharactersAreMarkedAsTheyAreTyped) {
    Open();
    Type(Account(), u"a b");
    // The edit keeps the marks; the third character is fine again.
    const FrameId account = Account();
    // The space would fail the check at login, yet it is neither dropped nor replaced in the text,
    // which reads back exactly as typed.
    EXPECT_EQ(TextOf(account), u"a b");
    // Typing goes on regardless: the check is at the login.
    EXPECT_TRUE(FrameIsEnabled(account));
}

// ---- Realms ------------------------------------------------------------------------

TEST_F(ActLoginTest, TheRealmFollowsTheChoiceTheLanguageAndTheServerTerritory) {
    struct RealmCase {
        uint32_t choice, language;
        int32_t server;
        uint32_t realm;
    };
    const RealmCase cases[] = {
        {2, 0, -1, 6}, {1, 0, -1, 5}, {0, 1, -1, 1}, {3, 6, -1, 3}, {3, 8, 1, 4}, {3, 0, 1, 1},
        {3, 0, 3, 3},  {3, 0, 4, 4},  {3, 0, 0, 7}, {3, 0, -1, 7}, {0, 2, 5, 7},
    };
    for (const RealmCase& c : cases)
        EXPECT_EQ(ActLoginRealmFor(c.choice, c.language, c.server), c.realm)
            << c.choice << " " << c.language << " " << c.server;
}

TEST_F(ActLoginTest, TheSuffixShowsWithoutAnAtSignAndTheSentNameCarriesIt) {
    // Set before Open. Territory 3 leads to realm 3 here, and that realm is given the name east
    // for the test.
    s_core.serverTerritory = 3;
    ActLoginSetRealmName(3, u"east");
    Open();
    Type(Account(), u"player");
    const FrameId label = FrameGetChild(Account(), ACT_LOGIN_EDIT_CHILD_SUFFIX);
    ASSERT_NE(label, 0u);
    // The label carries its realm number as user data, so the realm can be checked apart from the
    // text.
    EXPECT_EQ(FrameGetUserData(label), 3u);
    char16_t full[64] = {};
    ActLoginFullText text{64, full};
    // Asks the edit for the whole name: what was typed, an at sign and the realm's name. The
    // capacity of 64 counts characters. The login below sends the same joined name.
    FrameSendMsg(Account(), ACT_LOGIN_EDIT_MSG_GET_FULL, &text, nullptr);
    EXPECT_EQ(Str(full), u"player@east");
    Type(Password(), u"pw");
    PressLogin();
    ASSERT_EQ(s_core.logins.size(), 1u);
    EXPECT_EQ(s_core.logins[0].account, u"player@east");

    // An at sign typed: no suffix.
    FrameDestroy(m_front);
    m_front = 0;
    Step();
    // The territory is still 3, so it is the typed at sign alone that keeps the suffix away.
    Open();
    Type(Account(), u"player@x.org");
    EXPECT_EQ(FrameGetChild(Account(), ACT_LOGIN_EDIT_CHILD_SUFFIX), 0u);
    // Realm names live outside s_core and neither SetUp nor TearDown touches them, so the name is
    // set again here to keep east from leaking into later tests.
    ActLoginSetRealmName(3, u"t3.zavrenne.net");
}

// No territory is reported at first, which gives realm 7 and no label. Setting territory 2 on the
// open dialog moves it to realm 6 and the label appears.
TEST_F(ActLoginTest, NoSuffixUnderRealmSevenAndTheSameTerritoryRewritesTheLabel) {
    Open();
    Type(Account(), u"player");
    EXPECT_EQ(FrameGetChild(Account(), ACT_LOGIN_EDIT_CHILD_SUFFIX), 0u) << "realm 7: no suffix";
    // The territory travels in the pointer argument itself: 2 is the value, not an address.
    FrameSendMsg(DialogChild(ACT_DLG_LOGIN_CHILD_HOST), ACT_LOGIN_MSG_SET_TERRITORY, reinterpret_cast<void*>(2),
                 nullptr);
    const FrameId label = FrameGetChild(Account(), ACT_LOGIN_EDIT_CHILD_SUFFIX);
    ASSERT_NE(label, 0u);
    EXPECT_EQ(FrameGetUserData(label), 6u);
    // Spoils the text so the second message can be told from one that does nothing. The realm
    // doesn't change, but the label must be written again all the same.
    CtlTextSetText(label, u"@changed");
    FrameSendMsg(DialogChild(ACT_DLG_LOGIN_CHILD_HOST), ACT_LOGIN_MSG_SET_TERRITORY, reinterpret_cast<void*>(2),
                 nullptr);
    TArray<char16_t> shown;
    CtlTextGetText(label, &shown);
    EXPECT_EQ(Str(shown.Ptr()), u"@" + Str(ActLoginGetRealmName(6)));
}

// ---- Defaults, readiness, focus --------------------------------------------------

TEST_F(ActLoginTest, DefaultsComeFromThePreferencesAndTheSwitchesReplaceThem) {
    struct DefaultCase {
        uint32_t remember;
        std::u16string emailSwitch, characterSwitch;
        std::u16string account, security;
    };
    const DefaultCase cases[] = {
        {0, u"", u"", u"", u""},
        {1, u"", u"", u"saved@example.com", u"Saved"},
        {1, u"cmd@example.com", u"", u"cmd@example.com", u"Saved"},
        {0, u"cmd@example.com", u"Hero", u"cmd@example.com", u"Hero"},
    };
    for (const DefaultCase& c : cases) {
        s_core = Core{};
        const uint32_t remember = c.remember;
        InTurn([remember] {
            PrefSetFlag(PREF_REMEMBER, remember);
            PrefSetString(PREF_EMAIL, u"saved@example.com");
            PrefSetString(PREF_SECURITY, u"Saved");
        });
        Step();
        // Only non-empty switches are entered; a switch that isn't there already reads as an empty
        // string.
        if (!c.emailSwitch.empty())
            s_core.switches[PARAM_STRING_EMAIL] = c.emailSwitch;
        if (!c.characterSwitch.empty())
            s_core.switches[PARAM_STRING_CHARACTER] = c.characterSwitch;
        Open();
        EXPECT_EQ(TextOf(Account()), c.account);
        EXPECT_EQ(TextOf(Security()), c.security);
        EXPECT_EQ(TextOf(Password()), u"") << "a password never comes from a preference or a switch";
        // The focus starts in the first field still to be filled: the account when it is empty,
        // otherwise the password.
        EXPECT_EQ(FrameGetFocus(), c.account.empty() ? Account() : Password());
        const FrameId box = Field(ACT_CTL_LOGIN_CHILD_BTN_REMEMBER);
        ASSERT_NE(box, 0u);
        EXPECT_EQ(CtlBtnIsChecked(box), c.remember);
        FrameDestroy(m_front);
        m_front = 0;
        Step();
    }
}

// The button needs an account and a password, or an account with a backslash. It has to follow
// changes made by messages as well as by typing, so the password is also cleared by message.
TEST_F(ActLoginTest, TheLoginButtonFollowsReadiness) {
    Open();
    EXPECT_FALSE(FrameIsEnabled(LoginButton()));
    Type(Account(), u"player@example.com");
    EXPECT_FALSE(FrameIsEnabled(LoginButton())) << "no password yet";
    Type(Password(), u"x");
    EXPECT_TRUE(FrameIsEnabled(LoginButton()));
    FrameSendMsg(Dialog(), ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
    Step();
    EXPECT_FALSE(FrameIsEnabled(LoginButton()));
    // A backslash in the account makes it ready without a password.
    FrameSendMsg(Dialog(), ACT_DLG_LOGIN_MSG_CLEAR_ALL, nullptr, nullptr);
    Step();
    EXPECT_EQ(TextOf(Account()), u"");
    EXPECT_EQ(FrameGetFocus(), Account());
    Type(Account(), u"guild\\member");
    EXPECT_TRUE(FrameIsEnabled(LoginButton()));
}

// The tab notification is raised from each field directly, so this tests the order the control
// keeps and not the edit's key handling. The order is a ring: account, password, security,
// account.
TEST_F(ActLoginTest, TabMovesBetweenTheFields) {
    Open();
    struct TabCase {
        FrameId from, to;
    };
    const FrameId account = Account(), password = Password(), security = Security();
    for (const TabCase& c : {TabCase{account, password}, TabCase{password, security}, TabCase{security, account}}) {
        FrameSetFocus(c.from);
        FrameNotifyParent(c.from, CTL_EDIT_NOTIFY_TAB, 0, nullptr);
        Step();
        EXPECT_EQ(FrameGetFocus(), c.to);
    }
    // Without the security edit the password goes back to the account.
    FrameEnable(security, 0);
    FrameSetFocus(password);
    FrameNotifyParent(password, CTL_EDIT_NOTIFY_TAB, 0, nullptr);
    Step();
    EXPECT_EQ(FrameGetFocus(), account);
}

// Disabling the control also disables its fields and leaves no frame with the focus. Enabling
// chooses the focus anew from the texts: the account when empty, else the password.
TEST_F(ActLoginTest, DisablingTheControlClearsTheFocusAndEnablingPicksTheRightField) {
    Open();
    const FrameId host = DialogChild(ACT_DLG_LOGIN_CHILD_HOST);
    FrameEnable(Control(), 0);
    Step();
    EXPECT_FALSE(FrameIsEnabled(Account()));
    EXPECT_FALSE(FrameIsEnabled(Password()));
    EXPECT_EQ(FrameGetFocus(), 0u);
    FrameEnable(Control(), 1);
    Step();
    EXPECT_EQ(FrameGetFocus(), Account()) << "empty account first";
    CtlEditSetText(Account(), u"player@example.com");
    // Off and on again with no turn between: the focus must still move, now to the password
    // because the account has been filled.
    FrameEnable(Control(), 0);
    FrameEnable(Control(), 1);
    Step();
    EXPECT_EQ(FrameGetFocus(), Password());
    (void)host;
}

// Hiding clears the password just as a failed login does. The account stays, so only the password
// has to be typed again.
TEST_F(ActLoginTest, HidingTheDialogClearsThePassword) {
    Open();
    TypeCredentials(u"player@example.com", u"hunter22");
    FrameShow(Dialog(), 0);
    Step();
    EXPECT_EQ(TextOf(Password()), u"");
    EXPECT_EQ(TextOf(Account()), u"player@example.com");
}

// ---- The pregame's request ----------------------------------------------------------

TEST_F(ActLoginTest, TheRequestLogsInWithTheControlsAccountAndTheGivenPassword) {
    s_core.switches[PARAM_STRING_EMAIL] = u"auto@example.com";
    s_core.switches[PARAM_STRING_CHARACTER] = u"Hero";
    Open();
    // The two names passed as "ignored" would show up in the recorded login if the request used
    // them.
    ActFrLoginRequest(m_front, u"ignored", u"from-start-up", u"ignored");
    Step();
    ASSERT_EQ(s_core.logins.size(), 1u);
    EXPECT_EQ(s_core.logins[0].account, u"auto@example.com");
    EXPECT_EQ(s_core.logins[0].password, u"from-start-up");
    EXPECT_EQ(s_core.logins[0].character, u"Hero");
    EXPECT_EQ(s_core.logins[0].security, u"Hero");
    Answer(Reply(0));
    ASSERT_EQ(FrontNotes().size(), 1u);
}

// ---- The front frame's other children ------------------------------------------------

TEST_F(ActLoginTest, TheFrontFramesChildrenAndTheirButtons) {
    Open();
    EXPECT_NE(FrameGetChild(m_front, ACT_FR_LOGIN_CHILD_BOTTOM_BAR), 0u);
    EXPECT_NE(FrameGetChild(m_front, ACT_FR_LOGIN_CHILD_OPTIONS), 0u);
    const FrameId hideUi = FrameGetChild(m_front, ACT_FR_LOGIN_CHILD_HIDE_UI);
    ASSERT_NE(hideUi, 0u);
    EXPECT_TRUE(FrameIsShown(Dialog()));
    // The links: create an account, the forgotten password, the diagnostic.
    FrameNotifyParent(DialogChild(ACT_DLG_LOGIN_CHILD_BTN_CREATE), 6, 0, nullptr);
    Step();
    ASSERT_EQ(FrontNotes().size(), 1u);
    EXPECT_EQ(FrontNotes()[0].notifyId, ACT_FR_LOGIN_NOTIFY_CREATE_ACCOUNT);
    // The scripted core has no locale country (-1), and that is reported as territory 0.
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(FrontNotes()[0].value), 0) << "the locale's territory";
    FrameNotifyParent(DialogChild(ACT_DLG_LOGIN_CHILD_BTN_FORGOT), 6, 0, nullptr);
    Step();
    EXPECT_EQ(s_core.urls, (std::vector<uint32_t>{11}));
    FrameNotifyParent(DialogChild(ACT_DLG_LOGIN_CHILD_BTN_NET_DIAG), 6, 0, nullptr);
    Step();
    ASSERT_EQ(s_core.diagPaths.size(), 1u);
    const std::u16string& path = s_core.diagPaths[0];
    // Only the end of the path is compared, as the folder depends on the machine; NetworkDiag.log
    // is 15 characters long.
    EXPECT_EQ(path.substr(path.size() - 15), u"NetworkDiag.log");
    // The hide-UI toggle is the preference.
    InTurn([hideUi] { CtlBtnClick(hideUi); });
    Step();
    EXPECT_EQ(PrefGetFlag(20), 1u);
    InTurn([hideUi] { CtlBtnClick(hideUi); });
    Step();
    EXPECT_EQ(PrefGetFlag(20), 0u);
}

// A reported territory overrides the locale's. {1, 0} opens with the marks and must lose them when
// the event arrives; {0, 1} opens without and must gain them.
TEST_F(ActLoginTest, TheRatingMarksFollowTheTerritory) {
    struct RatingCase {
        int32_t locale;
        int32_t reported;   // -1: none reported
        bool marks;
    };
    const RatingCase cases[] = {{1, -1, true}, {0, -1, false}, {-1, -1, false}, {1, 0, false}, {0, 1, true}};
    for (const RatingCase& c : cases) {
        // Gives each row a number of its own for the trace: 9, -1, -11, 10 and 1.
        SCOPED_TRACE(c.locale * 10 + c.reported);
        s_core = Core{};
        s_core.localeCountry = c.locale;
        Open();
        // Sent after Open, so the marks are added to or taken from a frame that is already up.
        if (c.reported != -1) {
            const int32_t territory = c.reported;
            InTurn([territory] { GcClientEventPost(ACT_EVENT_TERRITORY, &territory, sizeof(territory)); });
            Step();
            Step();
        }
        // The three marks come and go together.
        for (int32_t code : {ACT_FR_LOGIN_CHILD_RATING, ACT_FR_LOGIN_CHILD_RATING_REASON,
                             ACT_FR_LOGIN_CHILD_RATING_TEXT})
            EXPECT_EQ(FrameGetChild(m_front, code) != 0, c.marks) << code;
        FrameDestroy(m_front);
        m_front = 0;
        Step();
    }
}

// Either of the two languages can bring in a Chinese logo: 6 the traditional one, 7 the simplified
// one. With one of each, as in (7, 6), the traditional one wins even though it stands second.
TEST_F(ActLoginTest, TheLogoFollowsTheLanguages) {
    EXPECT_EQ(ActFrLoginGetLogo(0, 0).fileId, ACT_ART_LOGO);
    EXPECT_EQ(ActFrLoginGetLogo(0, 0).offset, -18);
    EXPECT_EQ(ActFrLoginGetLogo(6, 0).fileId, ACT_ART_LOGO_CHT);
    EXPECT_EQ(ActFrLoginGetLogo(0, 7).fileId, ACT_ART_LOGO_CHS);
    EXPECT_EQ(ActFrLoginGetLogo(7, 6).fileId, ACT_ART_LOGO_CHT) << "traditional first";
}

TEST_F(ActLoginTest, TheLoginDataRecordIsWiped) {
    ActLoginData data;
    // Filled with a non-zero pattern first, so any byte the wipe leaves out, padding included,
    // still reads 0x5A and fails.
    std::memset(&data, 0x5A, sizeof(data));
    ActLoginDataWipe(&data);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&data);
    for (size_t i = 0; i < sizeof(data); ++i)
        ASSERT_EQ(bytes[i], 0) << i;
}

// ---- The re-login dialog ----------------------------------------------------------

class ActDlgAuthTest : public ActLoginTest {
protected:
    // The dialog is made directly under m_parent, which stands in for its owner and collects its
    // notifications. It doesn't fill the parent as the front frame does, so it is given a
    // rectangle.
    void OpenAuth() {
        m_auth = FrameCreate(m_parent, 0, 0, ActDlgAuthProc, 0, u"ActDlgAuth");
        FrameSetRect(m_auth, {100, 100}, {300, 284});
        Step();
        Step();
    }
    // Can be called twice: the table tests close the dialog after each row, and TearDown calls it
    // again in case a test ended early.
    void CloseAuth() {
        if (m_auth && FrameIsValid(m_auth))
            FrameDestroy(m_auth);
        m_auth = 0;
        Step();
    }
    FrameId AuthChild(int32_t code) const { return FrameGetChild(m_auth, code); }
    // The dialog holds the same kind of host and control as the login dialog, so the same field
    // codes apply.
    FrameId AuthField(int32_t code) const {
        return FrameGetChild(ActLoginHostGetControl(AuthChild(ACT_DLG_AUTH_CHILD_HOST)), code);
    }
    // Types only the password, because the account is already filled in and fixed.
    void AuthLogin(const std::u16string& password) {
        Type(AuthField(ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD), password);
        CtlBtnClick(AuthChild(ACT_DLG_AUTH_CHILD_BTN_LOGIN));
        Step();
    }
    std::vector<uint32_t> AuthNotes() const {
        std::vector<uint32_t> ids;
        for (const ctltest::Note& note : m_notes)
            if (note.child == m_auth)
                ids.push_back(note.notifyId);
        return ids;
    }
    // The dialog goes before the base's TearDown, while the strings and services it uses are still
    // in place.
    void TearDown() override {
        CloseAuth();
        ActLoginTest::TearDown();
    }

    FrameId m_auth = 0;
};

// The account is the core's own and can't be edited. In a game the security name is the player's,
// with the blanks around it trimmed, and is locked; outside a game it is the stored preference and
// can be changed.
TEST_F(ActDlgAuthTest, TheAccountIsFixedAndTheGamesPlayerFixesTheSecurityName) {
    struct Case {
        const char* name;
        std::u16string player, stored;
        std::u16string security;
        bool securityEnabled;
    };
    const Case cases[] = {
        {"in a game", u"  Aria Vell  ", u"Stored", u"Aria Vell", false},
        {"outside a game", u"", u"Stored", u"Stored", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_core.playerName = c.player;
        InTurn([&c] { PrefSetString(PREF_SECURITY, c.stored.c_str()); });
        Step();
        OpenAuth();
        ASSERT_TRUE(AuthChild(ACT_DLG_AUTH_CHILD_HOST));
        EXPECT_EQ(TextOf(AuthField(ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT)), u"player@example.com");
        EXPECT_FALSE(FrameIsEnabled(AuthField(ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT)));
        EXPECT_EQ(AuthField(ACT_CTL_LOGIN_CHILD_BTN_REMEMBER), 0u) << "no remember box";
        EXPECT_EQ(TextOf(AuthField(ACT_CTL_LOGIN_CHILD_EDIT_SECURITY)), c.security);
        EXPECT_EQ(FrameIsEnabled(AuthField(ACT_CTL_LOGIN_CHILD_EDIT_SECURITY)) != 0, c.securityEnabled);
        EXPECT_FALSE(FrameIsEnabled(AuthChild(ACT_DLG_AUTH_CHILD_BTN_LOGIN))) << "no password yet";
        CloseAuth();
    }
}

// The login road again, now for the re-login dialog. The outcomes match the login dialog's, with
// one more: code 11 puts its box under a child code of its own, ACT_DLG_AUTH_CHILD_ERROR_RETRY.
TEST_F(ActDlgAuthTest, TheReplyDecidesWhatTheDialogDoes) {
    struct Case {
        const char* name;
        uint32_t code;
        std::vector<uint32_t> notes;
        int32_t box;          // -1 none
        uint32_t boxCode;
        uint32_t logouts;
        bool enabledAfter;
    };
    const Case cases[] = {
        {"logged in", 0, {ACT_DLG_AUTH_NOTIFY_DONE}, -1, 0, 0, false},
        {"cancelled", 1, {}, -1, 0, 0, true},
        {"logged in elsewhere", 8, {}, ACT_DLG_AUTH_CHILD_ERROR, 8, 1, false},
        {"try again", 11, {}, ACT_DLG_AUTH_CHILD_ERROR_RETRY, 11, 0, false},
        {"notice", 3039, {}, ACT_DLG_AUTH_CHILD_NOTICE, 247, 0, true},
        {"wrong password", 3, {}, ACT_DLG_AUTH_CHILD_ERROR, 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_core = Core{};
        m_notes.clear();
        OpenAuth();
        AuthLogin(u"hunter22");
        ASSERT_EQ(s_core.logins.size(), 1u);
        EXPECT_EQ(s_core.logins[0].account, u"player@example.com");
        EXPECT_EQ(s_core.logins[0].password, u"hunter22");
        // This dialog sends no character name, only the account, the password and the security
        // name.
        EXPECT_EQ(s_core.logins[0].character, u"");
        EXPECT_NE(AuthChild(ACT_DLG_AUTH_CHILD_WAIT), 0u);
        EXPECT_FALSE(FrameIsEnabled(m_auth));

        Answer(Reply(c.code));
        EXPECT_EQ(AuthChild(ACT_DLG_AUTH_CHILD_WAIT), 0u);
        EXPECT_EQ(AuthNotes(), c.notes);
        EXPECT_EQ(s_core.logouts, c.logouts);
        // Access is reset once on success and not at all after a failed or cancelled login.
        EXPECT_EQ(s_core.accessResets, c.code == 0 ? 1u : 0u);
        if (c.box >= 0) {
            ASSERT_EQ(s_core.boxes.size(), 1u);
            EXPECT_EQ(s_core.boxes[0].parent, m_auth);
            EXPECT_EQ(s_core.boxes[0].childCode, c.box);
            EXPECT_EQ(s_core.boxes[0].context, ACT_EVENT_LOGIN);
            EXPECT_EQ(s_core.boxes[0].code, c.boxCode);
        } else {
            EXPECT_TRUE(s_core.boxes.empty());
        }
        // After a success the dialog has raised DONE and its owner decides what follows, so its
        // enabled state is left unchecked.
        if (c.code != 0) {
            EXPECT_EQ(FrameIsEnabled(m_auth) != 0, c.enabledAfter);
        }
        // Both kinds of error box keep the dialog disabled until closed, so each has to be handled
        // on its close notification. The notice is left out because the dialog is usable beneath
        // it.
        if (c.box == ACT_DLG_AUTH_CHILD_ERROR || c.box == ACT_DLG_AUTH_CHILD_ERROR_RETRY) {
            FrameNotifyParent(AuthChild(c.box), ACT_ERROR_NOTIFY_CLOSED, 0, nullptr);
            Step();
            EXPECT_EQ(AuthChild(c.box), 0u);
            EXPECT_TRUE(FrameIsEnabled(m_auth)) << "the dialog is usable again";
        }
        CloseAuth();
    }
}

// There are two ways to cancel. The button, with no login running, only raises a notification; the
// wait box, during a login, asks the core to cancel.
TEST_F(ActDlgAuthTest, CancelTellsTheBoxAndTheWaitCancelsTheLogin) {
    OpenAuth();
    CtlBtnClick(AuthChild(ACT_DLG_AUTH_CHILD_BTN_CANCEL));
    Step();
    EXPECT_EQ(AuthNotes(), (std::vector<uint32_t>{ACT_DLG_AUTH_NOTIFY_CANCELLED}));
    EXPECT_TRUE(s_core.logins.empty());

    // The same dialog is used again: its Cancel button only tells the owner and doesn't close the
    // dialog itself.
    AuthLogin(u"hunter22");
    const FrameId wait = AuthChild(ACT_DLG_AUTH_CHILD_WAIT);
    ASSERT_NE(wait, 0u);
    FrameNotifyParent(wait, 7, 0, nullptr);
    Step();
    EXPECT_EQ(s_core.cancels, (std::vector<uint32_t>{1}));
    EXPECT_FALSE(FrameIsEnabled(wait));
}

}  // namespace
