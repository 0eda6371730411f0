// The login road's steps after the login dialog, driven through the login
// front frame against a scripted client core: the licence agreement, the
// matrix card, the e-mail validation and change, the choice of a game
// account, the access code and the message-of-the-day panel.
#include "ui/postlogin/actpostlogin.h"

#include "base/file/exefile.h"
#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/event/event.h"
#include "engine/event/evtos.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "net/cli/gctrans.h"
#include "ui/dialog/dlgnetcancel.h"
#include "ui/login/actlogin.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The platform's start-up, once per test program (the end-to-end tests' file).
void GcTestIoInit();

namespace {

using ctltest::CtlTest;

// A null string is recorded as an empty one, so the scripted services can store whatever pointer a
// dialog passes.
std::u16string PlStr(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

// One call of showError with its arguments. The code is the first word of the event record, or 0
// when the box was raised without one.
struct PlBox {
    FrameId parent;
    int32_t childCode;
    uint32_t context;
    uint32_t code;
    uint32_t textId;
    std::u16string literal;
};
// What the scripted client core saw and answers.
struct PlCore {
    uint32_t logins = 0;
    uint32_t logouts = 0;
    std::vector<uint32_t> cancels;
    std::vector<PlBox> boxes;
    std::vector<uint32_t> eulaVersions;
    std::vector<std::u16string> matrixAnswers;
    std::vector<std::u16string> chosen;
    std::vector<std::pair<std::u16string, uint32_t>> accessCodes;
    uint32_t resends = 0;
    std::vector<std::pair<std::u16string, std::u16string>> changes;
    std::vector<std::u16string> opened;
    std::vector<uint32_t> sounds;
    // Stands for no region until a test sets one; the agreement tests set 0 or 3 to pick the file
    // the dialog reads.
    uint32_t homeRegion = 0xFFFFFFFF;
    // While this is -1 both getServerTerritory services report failure, which keeps the
    // message-of-the-day panel empty.
    int32_t serverTerritory = -1;
    std::vector<std::u16string> gameAccounts;
    std::u16string characterName;
    std::u16string accountEmail = u"player@example.com";
    uint32_t rotationA = 0, rotationB = 0;
    // Goes up with every randomFill, so two fills in one test give different bytes while each run
    // of the tests gives the same ones.
    uint8_t randomSeed = 0;
};
// A global because the service tables hold plain function pointers, which cannot capture a test's
// state. Tests that loop over cases assign a fresh PlCore for each round, or counts from the last
// round would carry over.
PlCore s_pl;

// The login dialog's side of the scripted core: actions are recorded in s_pl and questions are
// answered from it. No reply follows by itself; a test posts the matching event when it wants the
// server to answer.
ActLoginServices PlLoginServices() {
    ActLoginServices s{};
    s.login = [](const char16_t*, const char16_t*, const char16_t*, const char16_t*) { ++s_pl.logins; };
    s.logout = [] { ++s_pl.logouts; };
    s.apiCancel = [](uint32_t kind) { s_pl.cancels.push_back(kind); };
    s.getServerTerritory = [](int32_t* territory) -> int32_t {
        *territory = s_pl.serverTerritory;
        return s_pl.serverTerritory == -1 ? -1 : 0;
    };
    s.getHomeRegion = [] { return s_pl.homeRegion; };
    s.setPasswordLength = [](uint32_t) {};
    s.resetFriends = [] {};
    s.resetAccessMasks = [] {};
    s.sendEulaAccepted = [](uint8_t version) { s_pl.eulaVersions.push_back(version); };
    // The answer arrives as an untyped pointer and is read here as zero-terminated UTF-16.
    s.sendMatrixCardAnswer = [](const void* answer) {
        s_pl.matrixAnswers.push_back(PlStr(static_cast<const char16_t*>(answer)));
    };
    s.chooseGameAccount = [](const char16_t* name) { s_pl.chosen.push_back(PlStr(name)); };
    s.openUrlById = [](uint32_t) {};
    s.getUserDataPath = [](char16_t* path, uint32_t) { path[0] = 0; };
    s.runNetworkDiag = [](const char16_t*) {};
    s.getSwitch = [](uint32_t) -> const char16_t* { return u""; };
    s.getLocaleCountry = []() -> int32_t { return -1; };
    s.getOsLanguage = []() -> uint32_t { return 0; };
    s.getInstallTerritory = []() -> int32_t { return -1; };
    // Stands in for the error dialog: the call is recorded and an empty modal frame is created
    // under the same parent and child code. Tests find the box by that code and end it with
    // CloseBox.
    s.showError = [](FrameId parent, int32_t childCode, uint32_t context, const uint8_t* record, uint32_t textId,
                     const char16_t* literal) -> FrameId {
        // Boxes raised by the client itself, such as a refused address, have no record; their code
        // stays 0.
        uint32_t code = 0;
        if (record)
            std::memcpy(&code, record, sizeof(code));
        s_pl.boxes.push_back({parent, childCode, context, code, textId, PlStr(literal)});
        return FrameCreate(parent, FRAME_STYLE_MODAL, childCode, FrameDefProc, 0, nullptr);
    };
    s.stopSounds = [](uint32_t) {};
    return s;
}

// The same for the services of the post-login steps. The strings handed out point into s_pl, so
// they hold only until the test changes or resets that member.
ActPostLoginServices PlPostServices() {
    ActPostLoginServices s{};
    s.getGameAccounts = [](std::vector<std::u16string>* names) { *names = s_pl.gameAccounts; };
    s.getCharacterName = []() -> const char16_t* { return s_pl.characterName.c_str(); };
    s.portalSecondaryAuth = [](const char16_t* code, uint32_t remember) {
        s_pl.accessCodes.push_back({PlStr(code), remember});
    };
    s.resendValidationMail = [] { ++s_pl.resends; };
    s.changeEmail = [](const char16_t* address, const char16_t* password) {
        s_pl.changes.push_back({PlStr(address), PlStr(password)});
    };
    s.getAccountEmail = []() -> const char16_t* { return s_pl.accountEmail.c_str(); };
    // Returns 0 for an address with something before the '@' and a dot somewhere after it. An
    // address without a dot after the '@' gives 1, which is what the refusal test relies on.
    s.validateEmail = [](const char16_t* address) -> uint32_t {
        const std::u16string a = PlStr(address);
        const size_t at = a.find(u'@');
        return at != std::u16string::npos && at > 0 && a.find(u'.', at) != std::u16string::npos ? 0 : 1;
    };
    s.getUrl = [](uint32_t) -> const char16_t* { return u"https://example.com/account"; };
    s.openUrl = [](const char16_t* url) { s_pl.opened.push_back(PlStr(url)); };
    s.playSound = [](uint32_t id) { s_pl.sounds.push_back(id); };
    s.getServerTerritory = [](int32_t* territory) -> int32_t {
        *territory = s_pl.serverTerritory;
        return s_pl.serverTerritory == -1 ? -1 : 0;
    };
    s.rotationA = [] { return s_pl.rotationA; };
    s.rotationB = [] { return s_pl.rotationB; };
    // Byte i is seed * 31 + i * 7 + 3: the first fill starts 3, 10, 17, the second 34, 41, 48. The
    // keypad's shuffle is therefore repeatable, yet differs from one layout to the next.
    s.randomFill = [](void* data, uint32_t bytes) {
        uint8_t* out = static_cast<uint8_t*>(data);
        for (uint32_t i = 0; i < bytes; ++i)
            out[i] = uint8_t(s_pl.randomSeed * 31 + i * 7 + 3);
        ++s_pl.randomSeed;
    };
    return s;
}

// Low byte first, with the byte-order mark in front unless mark is false.
std::string PlUtf16(const std::u16string& text, bool mark = true) {
    std::string bytes = mark ? std::string("\xFF\xFE") : std::string();
    for (char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

// The archive the screens read their downloaded files from, once per run.
void PlArchiveOnce() {
    // The archive stays open as the default for the rest of the program, so files written by one
    // test are still there for the next. Tests must write or delete the files they depend on.
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        // The file layer has to run before an archive can be opened.
        GcTestIoInit();
        std::u16string path;
        // The archive path uses backslashes, and each char is widened by itself, which holds for a
        // path of plain ASCII characters.
        for (char c : ZvTestTempDir() + "/postlogin.dat")
            path += c == '/' ? u'\\' : char16_t(c);
        HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_TRUE(archive);
        ArchiveSetDefault(archive);
        // From here the profile reader gets its files through the archive, not through a fake as
        // in the parser's tests.
        FileInstallStrFileOps();
    });
}
// Writes a file as if the content server had delivered it. A failed assertion leaves only this
// helper, and the test goes on.
void PlWriteFile(uint32_t fileId, const std::string& bytes) {
    HFile file = ArchiveFileOpen(nullptr, fileId, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    // Closed at once, so that the file is complete before a screen opens it.
    HandleClose(file);
}
void PlDeleteFile(uint32_t fileId) { ArchiveFileDelete(nullptr, fileId); }

constexpr uint32_t EULA_FILE_ENGLISH_AMERICA = 144741;   // territory 0, version 17
constexpr uint32_t EULA_FILE_TERRITORY_3 = 156332;       // territory 3, version 10

// A login reply of full size with the result code in its first word. The rest is zero, which means
// accepted agreement version 0 and no matrix challenge; the zeros also end the e-mail address,
// which is copied without a terminator.
std::vector<uint8_t> PlReply(uint32_t code) {
    std::vector<uint8_t> reply(ACT_REPLY_BYTES, 0);
    std::memcpy(reply.data(), &code, sizeof(code));
    const std::u16string email = u"player@example.com";
    std::memcpy(reply.data() + ACT_REPLY_EMAIL, email.data(), email.size() * 2);
    return reply;
}

// Builds the login front frame over the scripted core. A test sets s_pl, calls Open and LogIn,
// acts on the dialog found with Row, and then looks at what s_pl and the parent's notes have
// recorded.
class ActPostLoginTest : public CtlTest {
protected:
    void SetUp() override {
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        CtlTest::SetUp();
        PlArchiveOnce();
        m_testStrings = std::make_unique<CTextSourceFake>();
        m_testStrings->SetFallback(u"Text");
        // Reset before the tables are installed, so no answer from an earlier test is seen while
        // the classes are set up.
        s_pl = PlCore{};
        m_login = PlLoginServices();
        m_post = PlPostServices();
        ActLoginSetServices(&m_login);
        ActPostLoginSetServices(&m_post);
        ActPostLoginInstall();
        // The game side gets its own text source, and the active event context is named as the
        // receiver of client events. Both are done inside InTurn, where that context is the active
        // one; without it GcClientEventPost would have no one to deliver to.
        InTurn([this] {
            m_strings = std::make_unique<CTextSourceFake>();
            m_strings->SetFallback(u"Text");
            GcClientEventSetContext(EventContextGetActive());
        });
        Step();
    }
    void TearDown() override {
        // The frames go first, while the services, the strings and the event context they use are
        // still in place; the rest is then undone roughly in reverse order of SetUp.
        if (m_front && FrameIsValid(m_front))
            FrameDestroy(m_front);
        Step();
        InTurn([this] {
            GcClientEventSetContext(nullptr);
            // Released inside InTurn, where it was created.
            m_strings.reset();
        });
        Step();
        ActFrLoginSetDialogClasses(nullptr);
        ActPostLoginSetServices(nullptr);
        ActLoginSetServices(nullptr);
        CtlTest::TearDown();
        m_testStrings.reset();
    }

    void Open() {
        m_front = FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, 0, ActFrLoginProc, 0, u"ActFrLogin");
        Step();
        Step();
    }
    // The dialog open in row n of the front frame, or 0 when that step is not open. Tests use the
    // 0 to see that a step has ended.
    FrameId Row(uint32_t n) const { return ActFrLoginGetDialog(m_front, n); }
    FrameId LoginDialog() const { return Row(ACT_DLG_LOGIN); }
    void Post(uint32_t event, const void* data, uint32_t bytes) {
        // The bytes are copied into the closure because callers pass the address of a local word
        // or of a temporary reply.
        std::vector<uint8_t> copy(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
        InTurn([event, copy] { GcClientEventPost(event, copy.data(), uint32_t(copy.size())); });
        Step();
        Step();
    }
    void PostWord(uint32_t event, uint32_t word) { Post(event, &word, sizeof(word)); }
    // A login started from the login dialog and answered with reply.
    void LogIn(const std::vector<uint8_t>& reply, uint32_t emailStatus = 0) {
        // The account field sits two levels down: the login dialog holds a host, and the host
        // holds the control with the edit fields.
        const FrameId control = ActLoginHostGetControl(FrameGetChild(LoginDialog(), ACT_DLG_LOGIN_CHILD_HOST));
        CtlEditSetText(FrameGetChild(control, ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT), u"player@example.com");
        Step();
        // The password goes in with the request and is not typed, so the field's own handling
        // plays no part here.
        ActFrLoginRequest(m_front, nullptr, u"hunter22", nullptr);
        Step();
        // Expects exactly one login since s_pl was last reset, so a second LogIn in a test needs a
        // fresh PlCore first.
        ASSERT_EQ(s_pl.logins, 1u);
        // The e-mail state is posted before the reply, in the order the steps need it: the reply
        // is what makes the front frame choose the next step, and by then the state must be known.
        if (emailStatus)
            PostWord(ACT_EVENT_EMAIL_STATUS, emailStatus);
        Post(ACT_EVENT_LOGIN, reply.data(), uint32_t(reply.size()));
    }
    // Looks for the front frame's done notification among all notes kept so far. Tests with
    // several rounds clear m_notes, or an earlier round's success would still be found.
    bool Done() const {
        for (const ctltest::Note& note : m_notes)
            if (note.child == m_front && note.notifyId == ACT_FR_LOGIN_NOTIFY_DONE)
                return true;
        return false;
    }
    void Press(FrameId button) {
        ASSERT_NE(button, 0u);
        CtlBtnClick(button);
        Step();
    }
    void CloseBox(FrameId box) {
        ASSERT_NE(box, 0u);
        // The scripted box is an empty frame without buttons, so closing is imitated by the
        // notification the real box would send to its parent.
        FrameNotifyParent(box, ACT_ERROR_NOTIFY_CLOSED, 0, nullptr);
        Step();
    }
    void LinkClick(FrameId text) {
        // Sends the link notification with anchor 1, which is the only link these dialogs' texts
        // are asked about; the panel's test sends its own anchors.
        FrameNotifyParent(text, CTL_TEXTML_NOTIFY_LINK_CLICK, 1, nullptr);
        Step();
    }
    static std::u16string EditText(FrameId edit) {
        char16_t buffer[128] = {};
        CtlEditGetText(edit, buffer, 128);
        return buffer;
    }
    // Typed as the keyboard would: the field takes the focus, then each
    // character arrives (to the frame that took the key held meanwhile).
    void Type(FrameId edit, const std::u16string& text) {
        FrameSetFocus(edit);
        Step();
        SysUserOsKey(SYS_VK_SHIFT, true);
        Step();
        for (char16_t ch : text) {
            EventCharPayload payload{uint16_t(ch), 0, 0, 0};
            PostEvent(EVENT_CHAR, &payload, sizeof(payload));
        }
        Step();
        SysUserOsKey(SYS_VK_SHIFT, false);
        Step();
    }
    // Walks the direct children by sibling links, so it counts list items but not the frames
    // inside them.
    static uint32_t ListCount(FrameId list) {
        uint32_t count = 0;
        for (FrameId item = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); item;
             item = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, item))
            ++count;
        return count;
    }

    // Members, so that the installed tables live until TearDown has put the defaults back.
    ActLoginServices m_login{};
    ActPostLoginServices m_post{};
    std::unique_ptr<CTextSourceFake> m_strings;
    std::unique_ptr<CTextSourceFake> m_testStrings;
    FrameId m_front = 0;
};

// ---- The licence agreement --------------------------------------------------------

TEST_F(ActPostLoginTest, TheAgreementOpensWhenTheVersionDiffersAndReportsTheChoice) {
    // The text makes four lines: two paragraphs, the empty one between the doubled line ends, and
    // the last. File territory 0 matches the home region 0 set below.
    PlWriteFile(EULA_FILE_ENGLISH_AMERICA, PlUtf16(u"First paragraph.\r\nSecond one.\r\n\r\nLast."));
    struct Case {
        const char* name;
        uint8_t acceptedVersion;
        bool accept;
        bool opens;
    };
    const Case cases[] = {
        {"accepted", 3, true, true},
        {"declined", 3, false, true},
        {"already accepted", 17, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_pl = PlCore{};
        s_pl.homeRegion = 0;
        m_notes.clear();
        Open();
        std::vector<uint8_t> reply = PlReply(0);
        // The agreement's version is 17. An account that accepted 3 is asked again; one that
        // accepted 17 goes straight through.
        reply[ACT_REPLY_EULA_VERSION] = c.acceptedVersion;
        LogIn(reply);
        const FrameId eula = Row(ACT_DLG_EULA);
        if (!c.opens) {
            EXPECT_EQ(eula, 0u);
            EXPECT_TRUE(Done());
        } else {
            ASSERT_NE(eula, 0u);
            EXPECT_FALSE(FrameIsShown(LoginDialog()));
            const FrameId list = CtlViewGetPage(FrameGetChild(eula, ACT_EULA_CHILD_TEXT));
            EXPECT_EQ(ListCount(list), 4u) << "one line frame per paragraph, the empty one too";
            EXPECT_TRUE(FrameIsEnabled(FrameGetChild(eula, ACT_EULA_CHILD_ACCEPT)));
            Press(FrameGetChild(eula, c.accept ? ACT_EULA_CHILD_ACCEPT : ACT_EULA_CHILD_DECLINE));
            EXPECT_EQ(Row(ACT_DLG_EULA), 0u);
            if (c.accept) {
                // The version reported is the one just shown, 17, not the 3 from the reply.
                EXPECT_EQ(s_pl.eulaVersions, (std::vector<uint32_t>{17}));
                EXPECT_TRUE(Done());
                EXPECT_EQ(s_pl.logouts, 0u);
            } else {
                EXPECT_TRUE(s_pl.eulaVersions.empty());
                EXPECT_FALSE(Done());
                // Declining ends the session: the core logs out once and the login dialog comes
                // back.
                EXPECT_EQ(s_pl.logouts, 1u);
                EXPECT_TRUE(FrameIsShown(LoginDialog()));
            }
        }
        // Each round needs a new front frame, because the old one has already moved past its
        // steps.
        FrameDestroy(m_front);
        m_front = 0;
        Step();
    }
}

TEST_F(ActPostLoginTest, AnAgreementThatCannotBeReadCanOnlyBeDeclined) {
    // Territory 3's text is missing; an odd byte count, then an empty text.
    struct Case {
        const char* name;
        bool write;
        std::string bytes;
    };
    // An empty text decodes without error, so it is the missing lines, not a failed decode, that
    // must keep the button disabled in the last case.
    const Case cases[] = {
        {"missing", false, {}},
        {"odd byte count", true, std::string("\xFF\xFEH\0i", 5)},
        {"empty", true, std::string("\xFF\xFE", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.write)
            PlWriteFile(EULA_FILE_TERRITORY_3, c.bytes);
        else
            PlDeleteFile(EULA_FILE_TERRITORY_3);
        s_pl = PlCore{};
        s_pl.homeRegion = 3;
        m_notes.clear();
        Open();
        // The reply carries version 0 and territory 3 is at version 10, so the agreement opens
        // even though its text cannot be shown.
        LogIn(PlReply(0));
        const FrameId eula = Row(ACT_DLG_EULA);
        ASSERT_NE(eula, 0u);
        const FrameId accept = FrameGetChild(eula, ACT_EULA_CHILD_ACCEPT);
        EXPECT_FALSE(FrameIsEnabled(accept));
        // The click is sent past the disabled button, to show that the dialog itself refuses to
        // accept and does not rely on the button's state alone.
        FrameNotifyParent(accept, CTL_BTN_NOTIFY_CLICKED, 0, nullptr);
        Step();
        EXPECT_TRUE(s_pl.eulaVersions.empty()) << "nothing is accepted unseen";
        Press(FrameGetChild(eula, ACT_EULA_CHILD_DECLINE));
        EXPECT_EQ(s_pl.logouts, 1u);
        FrameDestroy(m_front);
        m_front = 0;
        Step();
    }
}

// ---- The matrix card -----------------------------------------------------------------

std::vector<uint8_t> PlMatrixReply(uint32_t a, uint32_t b, uint32_t c) {
    std::vector<uint8_t> reply = PlReply(0);
    // A challenge word of 1 asks for the card; the three cells follow in the order they must be
    // answered.
    const uint32_t challenge = 1, cells[3] = {a, b, c};
    std::memcpy(reply.data() + ACT_REPLY_MATRIX_CHALLENGE, &challenge, 4);
    std::memcpy(reply.data() + ACT_REPLY_MATRIX_CELLS, cells, sizeof(cells));
    return reply;
}

TEST_F(ActPostLoginTest, TheGridLabelsItsHeadersAndMarksTheThreeCells) {
    Open();
    // Cells 0, 80 and 40 lie at grid items 11, 99 and 55. They are out of order on purpose: the
    // marks 1, 2 and 3 must follow the challenge, so item 99 shows 2 and item 55 shows 3.
    LogIn(PlMatrixReply(0, 80, 40));
    const FrameId dialog = Row(ACT_DLG_MATRIX_CARD);
    ASSERT_NE(dialog, 0u);
    const FrameId list = FrameGetChild(FrameGetChild(dialog, ACT_MATRIX_CHILD_GRID), 0);
    auto cell = [list](uint32_t item) {
        // Starts with a type no cell has, so a cell that does not answer the message fails the
        // comparison.
        ActMatrixCellState state{99, 0};
        FrameSendMsg(CtlFrameListGetItemFrameId(list, int32_t(item)), ACT_MATRIX_CELL_MSG_GET, nullptr, &state);
        return state;
    };
    struct Case {
        uint32_t item;
        uint32_t type;
        char16_t character;
    };
    // Items 1 to 9 are the column letters A to I, and items 10, 20 up to 90 the row digits 1 to 9;
    // the corner, item 0, stays blank. Items 12 and 98 are card cells next to marked ones and must
    // stay plain.
    const Case cases[] = {
        {0, ACT_MATRIX_CELL_PLAIN, 0},   {1, ACT_MATRIX_CELL_LABEL, u'A'}, {9, ACT_MATRIX_CELL_LABEL, u'I'},
        {10, ACT_MATRIX_CELL_LABEL, u'1'}, {90, ACT_MATRIX_CELL_LABEL, u'9'}, {11, ACT_MATRIX_CELL_MARK, u'1'},
        {99, ACT_MATRIX_CELL_MARK, u'2'}, {55, ACT_MATRIX_CELL_MARK, u'3'}, {12, ACT_MATRIX_CELL_PLAIN, 0},
        {98, ACT_MATRIX_CELL_PLAIN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const ActMatrixCellState state = cell(c.item);
        EXPECT_EQ(state.type, c.type);
        EXPECT_EQ(state.character, c.character);
    }
    EXPECT_EQ(ListCount(list), ACT_MATRIX_ROWS * ACT_MATRIX_COLUMNS);
}

TEST_F(ActPostLoginTest, TheAnswerComesFromTheKeypadOnly) {
    Open();
    LogIn(PlMatrixReply(3, 4, 5));
    const FrameId dialog = Row(ACT_DLG_MATRIX_CARD);
    ASSERT_NE(dialog, 0u);
    const FrameId answer = FrameGetChild(dialog, ACT_MATRIX_CHILD_ANSWER);
    const FrameId keypad = FrameGetChild(dialog, ACT_MATRIX_CHILD_KEYPAD);
    const FrameId ok = FrameGetChild(dialog, ACT_MATRIX_CHILD_OK);
    EXPECT_FALSE(FrameIsEnabled(ok));
    Type(answer, u"123");
    EXPECT_EQ(EditText(answer), u"") << "the keyboard types nothing";
    // A key's child code is its digit wherever the shuffle has put it, so the test can press
    // digits without knowing their places.
    for (int32_t digit : {4, 0, 7})
        Press(FrameGetChild(keypad, digit));
    EXPECT_EQ(EditText(answer), u"407");
    EXPECT_TRUE(FrameIsEnabled(ok));
    // Clearing empties the whole answer, and an empty answer disables OK again.
    Press(FrameGetChild(keypad, ACT_MATRIX_KEY_CLEAR));
    EXPECT_EQ(EditText(answer), u"");
    EXPECT_FALSE(FrameIsEnabled(ok));
    for (int i = 0; i < 40; ++i)
        Press(FrameGetChild(keypad, 9));
    // The answer buffer holds 32 characters with the terminator, so presses 32 to 40 add nothing.
    EXPECT_EQ(EditText(answer), std::u16string(31, u'9')) << "31 digits at most";
    Press(ok);
    ASSERT_EQ(s_pl.matrixAnswers.size(), 1u);
    EXPECT_EQ(s_pl.matrixAnswers[0], std::u16string(31, u'9'));
    // Once sent, the digits are wiped from the field and the dialog is disabled, which prevents a
    // second answer while the first is being judged.
    EXPECT_EQ(EditText(answer), u"");
    EXPECT_FALSE(FrameIsEnabled(dialog)) << "the server judges the answer";
}

TEST_F(ActPostLoginTest, TheServersJudgementEndsTheStep) {
    struct Case {
        const char* name;
        uint32_t result;
        bool done;
    };
    const Case cases[] = {{"right", 0, true}, {"wrong", 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_pl = PlCore{};
        m_notes.clear();
        Open();
        LogIn(PlMatrixReply(1, 2, 3));
        const FrameId dialog = Row(ACT_DLG_MATRIX_CARD);
        ASSERT_NE(dialog, 0u);
        Press(FrameGetChild(FrameGetChild(dialog, ACT_MATRIX_CHILD_KEYPAD), 5));
        Press(FrameGetChild(dialog, ACT_MATRIX_CHILD_OK));
        // The dialog stays open after OK; this event is what ends the step.
        PostWord(ACT_EVENT_MATRIX_RESULT, c.result);
        EXPECT_EQ(Done(), c.done);
        if (!c.done) {
            ASSERT_EQ(s_pl.boxes.size(), 1u);
            EXPECT_EQ(s_pl.boxes[0].code, 7u);
            // The box hangs under the front frame with a child code of its own. Only when it is
            // closed does the card's row go away, with one logout and a return to the login
            // dialog.
            CloseBox(FrameGetChild(m_front, ACT_FR_LOGIN_CHILD_MATRIX_ERROR));
            EXPECT_EQ(Row(ACT_DLG_MATRIX_CARD), 0u);
            EXPECT_EQ(s_pl.logouts, 1u);
            EXPECT_TRUE(FrameIsShown(LoginDialog()));
        }
        FrameDestroy(m_front);
        m_front = 0;
        Step();
    }
}

TEST_F(ActPostLoginTest, CellsOffTheCardRefuseTheChallenge) {
    Open();
    // 81 is the first number past the card. One such cell is enough: no marks can be trusted, so
    // the dialog opens just to show its error.
    LogIn(PlMatrixReply(0, 81, 5));
    const FrameId dialog = Row(ACT_DLG_MATRIX_CARD);
    ASSERT_NE(dialog, 0u);
    ASSERT_EQ(s_pl.boxes.size(), 1u);
    // Here the box belongs to the dialog, unlike the server's judgement, whose box belongs to the
    // front frame.
    EXPECT_EQ(s_pl.boxes[0].parent, dialog);
    // With the keypad off no answer can be put together, so nothing is sent for a challenge that
    // cannot be shown.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, ACT_MATRIX_CHILD_KEYPAD)));
    CloseBox(FrameGetChild(dialog, s_pl.boxes[0].childCode));
    EXPECT_EQ(Row(ACT_DLG_MATRIX_CARD), 0u);
    EXPECT_EQ(s_pl.logouts, 1u);
    EXPECT_TRUE(s_pl.matrixAnswers.empty());
    EXPECT_FALSE(Done());
}

TEST_F(ActPostLoginTest, TheDigitsChangePlacesOnEveryLayout) {
    Open();
    LogIn(PlMatrixReply(0, 1, 2));
    const FrameId keypad = FrameGetChild(Row(ACT_DLG_MATRIX_CARD), ACT_MATRIX_CHILD_KEYPAD);
    ASSERT_NE(keypad, 0u);
    // Position of each digit, with the digit as the index; comparing two results shows which
    // digits moved.
    auto places = [keypad] {
        std::vector<std::pair<float, float>> at;
        for (int32_t digit = 0; digit < 10; ++digit) {
            FramePoint pos{};
            FrameGetRects(FrameGetChild(keypad, digit), &pos, nullptr, nullptr, nullptr);
            at.push_back({pos.x, pos.y});
        }
        return at;
    };
    const auto first = places();
    FrameSize size{};
    FrameGetRects(keypad, nullptr, &size, nullptr, nullptr);
    // One unit of width is enough to cause a new layout, and each layout draws new random bytes.
    FrameSetSize(keypad, {size.width + 1, size.height});
    Step();
    const auto second = places();
    // The bytes come from the scripted fill, so the two orders are the same on every run and the
    // comparison does not depend on luck.
    EXPECT_NE(first, second);
    // Sorting drops which digit stands where and leaves only the places, which must be the same
    // ten.
    std::vector<std::pair<float, float>> sorted1 = first, sorted2 = second;
    std::sort(sorted1.begin(), sorted1.end());
    std::sort(sorted2.begin(), sorted2.end());
    EXPECT_EQ(sorted1, sorted2) << "the same ten places, the digits moved among them";
}

// ---- E-mail validation and change -------------------------------------------------------

TEST_F(ActPostLoginTest, ARejectedAddressOpensTheValidationDialog) {
    struct Case {
        const char* name;
        uint32_t status;
        bool opens;
    };
    // States 2 and 3 both hold the login at the validation dialog; with state 1 the login is done
    // as soon as the reply arrives.
    const Case cases[] = {{"rejected", 2, true}, {"returned", 3, true}, {"validated", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_pl = PlCore{};
        m_notes.clear();
        Open();
        LogIn(PlReply(0), c.status);
        EXPECT_EQ(Row(ACT_DLG_VALIDATION_ERROR) != 0, c.opens);
        EXPECT_EQ(Done(), !c.opens);
        FrameDestroy(m_front);
        m_front = 0;
        Step();
    }
}

TEST_F(ActPostLoginTest, TheValidationDialogsChoices) {
    enum Choice { CHANGE, CONTINUE, LOG_OUT };
    for (Choice choice : {CHANGE, CONTINUE, LOG_OUT}) {
        SCOPED_TRACE(int(choice));
        s_pl = PlCore{};
        m_notes.clear();
        Open();
        LogIn(PlReply(0), 2);
        const FrameId dialog = Row(ACT_DLG_VALIDATION_ERROR);
        ASSERT_NE(dialog, 0u);
        if (choice == CHANGE) {
            // The change dialog lives in the front frame's rename row, which is why that row is
            // looked up here and in the tests below.
            LinkClick(FrameGetChild(dialog, ACT_VALIDATION_CHILD_CHANGE));
            EXPECT_NE(Row(ACT_DLG_RENAME), 0u);
        } else if (choice == CONTINUE) {
            LinkClick(FrameGetChild(dialog, ACT_VALIDATION_CHILD_CONTINUE));
            // An address that is not validated does not block the login: the player may go on as
            // things are.
            EXPECT_TRUE(Done());
        } else {
            Press(FrameGetChild(dialog, ACT_VALIDATION_CHILD_LOGOUT));
            EXPECT_EQ(s_pl.logouts, 1u);
            EXPECT_TRUE(FrameIsShown(LoginDialog()));
        }
        // Whatever the choice, the validation dialog is gone afterwards.
        EXPECT_EQ(Row(ACT_DLG_VALIDATION_ERROR), 0u);
        FrameDestroy(m_front);
        m_front = 0;
        Step();
    }
}

TEST_F(ActPostLoginTest, TheResendWaitsForItsResult) {
    struct Case {
        const char* name;
        uint32_t result;
    };
    // Result 1 is the cancellation and raises no error box; 5 stands for any other failure and
    // does.
    const Case cases[] = {{"sent", 0}, {"cancelled", 1}, {"failed", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_pl = PlCore{};
        m_notes.clear();
        Open();
        LogIn(PlReply(0), 3);
        const FrameId dialog = Row(ACT_DLG_VALIDATION_ERROR);
        ASSERT_NE(dialog, 0u);
        LinkClick(FrameGetChild(dialog, ACT_VALIDATION_CHILD_RESEND));
        EXPECT_EQ(s_pl.resends, 1u);
        const FrameId wait = FrameGetChild(dialog, ACT_VALIDATION_CHILD_WAIT);
        ASSERT_NE(wait, 0u);
        EXPECT_TRUE(FrameHasClass(wait, UiDlgNetCancelProc));
        // The dialog is disabled while the wait is up, so a second request cannot be started.
        EXPECT_FALSE(FrameIsEnabled(dialog));
        if (c.result == 1) {
            // Notification 7 from the wait asks the core to cancel. The step does not end there:
            // the request still gets its result event, with 1, and that event takes the wait down.
            FrameNotifyParent(wait, 7, 0, nullptr);
            Step();
            EXPECT_EQ(s_pl.cancels, (std::vector<uint32_t>{ACT_CANCEL_RESEND_MAIL}));
        }
        PostWord(ACT_EVENT_RESEND_MAIL, c.result);
        if (c.result == 0) {
            // On success the dialog closes, so the notice has to hang under the front frame; it
            // shows text 338 with the address put in.
            EXPECT_EQ(Row(ACT_DLG_VALIDATION_ERROR), 0u);
            ASSERT_EQ(s_pl.boxes.size(), 1u);
            EXPECT_EQ(s_pl.boxes[0].parent, m_front);
            EXPECT_EQ(s_pl.boxes[0].textId, 338u);
            EXPECT_EQ(s_pl.boxes[0].literal, u"player@example.com");
        } else {
            EXPECT_EQ(FrameGetChild(dialog, ACT_VALIDATION_CHILD_WAIT), 0u);
            if (c.result == 1) {
                EXPECT_TRUE(FrameIsEnabled(dialog));
            } else {
                ASSERT_EQ(s_pl.boxes.size(), 1u);
                EXPECT_EQ(s_pl.boxes[0].context, ACT_EVENT_RESEND_MAIL);
                EXPECT_EQ(s_pl.boxes[0].code, 5u);
                // After a failure the dialog stays disabled behind the box and can be used again
                // only once the box is closed.
                CloseBox(FrameGetChild(dialog, ACT_VALIDATION_CHILD_ERROR));
                EXPECT_TRUE(FrameIsEnabled(dialog));
            }
        }
        FrameDestroy(m_front);
        m_front = 0;
        Step();
    }
}

TEST_F(ActPostLoginTest, AChangeOfAddressIsCheckedBeforeItIsSent) {
    struct Case {
        const char* name;
        std::u16string address, repeat;
        uint32_t refusedText;   // 0: sent
    };
    // Each refused case breaks one rule only. The second is well formed and repeated correctly but
    // equals the account's address; the third has two well-formed addresses that differ.
    const Case cases[] = {
        {"no dot after the @", u"new@example", u"new@example", 1276},
        {"the current address", u"player@example.com", u"player@example.com", 317},
        {"repeat differs", u"new@example.com", u"new@example.org", 316},
        {"sent", u"new@example.com", u"new@example.com", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_pl = PlCore{};
        m_notes.clear();
        Open();
        LogIn(PlReply(0), 2);
        LinkClick(FrameGetChild(Row(ACT_DLG_VALIDATION_ERROR), ACT_VALIDATION_CHILD_CHANGE));
        const FrameId dialog = Row(ACT_DLG_RENAME);
        ASSERT_NE(dialog, 0u);
        const FrameId submit = FrameGetChild(dialog, ACT_CHANGE_EMAIL_CHILD_SUBMIT);
        // The button waits for all three fields. It is still off after both addresses and comes on
        // with the password; whether the addresses are any good is judged on submit.
        EXPECT_FALSE(FrameIsEnabled(submit));
        Type(FrameGetChild(dialog, ACT_CHANGE_EMAIL_CHILD_EDIT1), c.address);
        Type(FrameGetChild(dialog, ACT_CHANGE_EMAIL_CHILD_EDIT2), c.repeat);
        EXPECT_FALSE(FrameIsEnabled(submit)) << "the password is still missing";
        Type(FrameGetChild(dialog, ACT_CHANGE_EMAIL_CHILD_PASSWORD), u"hunter22");
        EXPECT_TRUE(FrameIsEnabled(submit));
        Press(submit);
        if (c.refusedText) {
            EXPECT_TRUE(s_pl.changes.empty());
            ASSERT_EQ(s_pl.boxes.size(), 1u);
            EXPECT_EQ(s_pl.boxes[0].textId, c.refusedText);
            EXPECT_EQ(s_pl.boxes[0].childCode, ACT_CHANGE_EMAIL_CHILD_ERROR);
            CloseBox(FrameGetChild(dialog, ACT_CHANGE_EMAIL_CHILD_ERROR));
            // A refusal clears the password, so it must be typed again before another attempt.
            EXPECT_EQ(EditText(FrameGetChild(dialog, ACT_CHANGE_EMAIL_CHILD_PASSWORD)), u"");
            EXPECT_TRUE(FrameIsEnabled(dialog));
        } else {
            ASSERT_EQ(s_pl.changes.size(), 1u);
            EXPECT_EQ(s_pl.changes[0].first, c.address);
            EXPECT_EQ(s_pl.changes[0].second, u"hunter22");
            // The request is on its way and the dialog waits for the change event, as with the
            // resent mail.
            EXPECT_NE(FrameGetChild(dialog, ACT_CHANGE_EMAIL_CHILD_WAIT), 0u);
        }
        FrameDestroy(m_front);
        m_front = 0;
        Step();
    }
}

TEST_F(ActPostLoginTest, TheChangesResultEndsTheStep) {
    struct Case {
        const char* name;
        uint32_t result;
    };
    const Case cases[] = {{"changed", 0}, {"cancelled", 1}, {"refused", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_pl = PlCore{};
        m_notes.clear();
        Open();
        LogIn(PlReply(0), 2);
        LinkClick(FrameGetChild(Row(ACT_DLG_VALIDATION_ERROR), ACT_VALIDATION_CHILD_CHANGE));
        const FrameId dialog = Row(ACT_DLG_RENAME);
        ASSERT_NE(dialog, 0u);
        Type(FrameGetChild(dialog, ACT_CHANGE_EMAIL_CHILD_EDIT1), u"new@example.com");
        Type(FrameGetChild(dialog, ACT_CHANGE_EMAIL_CHILD_EDIT2), u"new@example.com");
        Type(FrameGetChild(dialog, ACT_CHANGE_EMAIL_CHILD_PASSWORD), u"hunter22");
        Press(FrameGetChild(dialog, ACT_CHANGE_EMAIL_CHILD_SUBMIT));
        if (c.result == 1) {
            // As with the resend, the wait's notification only asks for the cancel, with a
            // different kind; the result event below ends the wait.
            FrameNotifyParent(FrameGetChild(dialog, ACT_CHANGE_EMAIL_CHILD_WAIT), 7, 0, nullptr);
            Step();
            EXPECT_EQ(s_pl.cancels, (std::vector<uint32_t>{ACT_CANCEL_CHANGE_EMAIL}));
        }
        // The record starts with the result word and the address follows at byte 4. The zero fill
        // ends the address.
        std::vector<uint8_t> record(ACT_REPLY_BYTES, 0);
        std::memcpy(record.data(), &c.result, 4);
        // The server's address, with a control character in it.
        const std::u16string address = u"new@exa\nmple.com";
        std::memcpy(record.data() + 4, address.data(), address.size() * 2);
        Post(ACT_EVENT_CHANGE_EMAIL, record.data(), uint32_t(record.size()));
        if (c.result == 0) {
            EXPECT_EQ(Row(ACT_DLG_RENAME), 0u);
            // A changed address ends the session: the core logs out and the notice stands on the
            // front frame, because the dialog is closed.
            EXPECT_EQ(s_pl.logouts, 1u);
            ASSERT_EQ(s_pl.boxes.size(), 1u);
            EXPECT_EQ(s_pl.boxes[0].parent, m_front);
            // A notice of its own, beside the bottom bar, with the whole
            // coded text: the address as plain text in it.
            EXPECT_EQ(s_pl.boxes[0].childCode, ACT_FR_LOGIN_CHILD_EMAIL_NOTICE);
            EXPECT_NE(FrameGetChild(m_front, ACT_FR_LOGIN_CHILD_BOTTOM_BAR), 0u);
            // No text id, because the literal already holds the finished coded text. A control
            // character left in the address could break that coding, so the check below expects
            // the line feed turned into a blank.
            EXPECT_EQ(s_pl.boxes[0].textId, 0u);
            EXPECT_TRUE(TextValidateCoded(s_pl.boxes[0].literal.c_str()));
            EXPECT_NE(s_pl.boxes[0].literal.find(u"new@exa mple.com"), std::u16string::npos);
        } else if (c.result == 1) {
            EXPECT_TRUE(FrameIsEnabled(dialog));
            // The cancellation was the player's own, so it is not reported as an error.
            EXPECT_TRUE(s_pl.boxes.empty());
        } else {
            ASSERT_EQ(s_pl.boxes.size(), 1u);
            EXPECT_EQ(s_pl.boxes[0].context, ACT_EVENT_CHANGE_EMAIL);
            EXPECT_EQ(s_pl.boxes[0].code, 9u);
        }
        FrameDestroy(m_front);
        m_front = 0;
        Step();
    }
}

// ---- Game accounts and the access code -------------------------------------------------------

TEST_F(ActPostLoginTest, SeveralGameAccountsAreChosenFromASortedList) {
    struct Case {
        const char* name;
        std::vector<std::u16string> accounts;
        std::u16string current;
        std::u16string chosen;   // empty: the log-in button stays disabled
    };
    // The entry selected at the start is the first by name: of zeta, Alpha and beta it is Alpha.
    // In the second case that entry is beta, the current account, so the button is disabled
    // although gamma is in the list.
    const Case cases[] = {
        {"the first by name", {u"zeta", u"Alpha", u"beta"}, u"", u"Alpha"},
        {"the current one cannot be chosen", {u"beta", u"gamma"}, u"beta", u""},
        {"no accounts", {}, u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_pl = PlCore{};
        s_pl.gameAccounts = c.accounts;
        s_pl.characterName = c.current;
        m_notes.clear();
        Open();
        // This result code is a request, not a failure, although it is not 0; it must open the
        // list and raise no error box.
        LogIn(PlReply(ACT_LOGIN_RESULT_CHOOSE_ACCOUNT));
        const FrameId dialog = Row(ACT_DLG_CHOOSE_ACCOUNT);
        ASSERT_NE(dialog, 0u);
        EXPECT_FALSE(FrameIsShown(LoginDialog()));
        EXPECT_TRUE(s_pl.boxes.empty()) << "no error box for the list";
        const FrameId login = FrameGetChild(dialog, ACT_CHOOSE_CHILD_LOGIN);
        EXPECT_EQ(FrameIsEnabled(login) != 0, !c.chosen.empty());
        if (!c.chosen.empty()) {
            Press(login);
            EXPECT_EQ(s_pl.chosen, (std::vector<std::u16string>{c.chosen}));
            EXPECT_EQ(Row(ACT_DLG_CHOOSE_ACCOUNT), 0u);
        } else {
            Press(FrameGetChild(dialog, ACT_CHOOSE_CHILD_CANCEL));
            EXPECT_TRUE(s_pl.chosen.empty());
            // Cancel kind 1 gives up the login that is still waiting for a choice.
            EXPECT_EQ(s_pl.cancels, (std::vector<uint32_t>{1}));
        }
        // Both ways lead back to the login dialog; after a choice it is there while the login goes
        // on, until the real reply arrives.
        EXPECT_TRUE(FrameIsShown(LoginDialog()));
        if (!c.chosen.empty()) {
            // The login goes on to its reply.
            Post(ACT_EVENT_LOGIN, PlReply(0).data(), ACT_REPLY_BYTES);
            EXPECT_TRUE(Done());
        }
        FrameDestroy(m_front);
        m_front = 0;
        Step();
    }
}

TEST_F(ActPostLoginTest, TheAccessCodeGoesToThePortalAndAnyReplyClosesTheDialog) {
    // The dialog opens for both kinds. Each is paired with one outcome further down: kind 4 gets a
    // successful reply, kind 1 a reply with error 3.
    for (uint32_t kind : {4u, 1u}) {
        SCOPED_TRACE(kind);
        s_pl = PlCore{};
        m_notes.clear();
        Open();
        // LogIn cannot be used here, since it posts the reply at once; the demand for a code comes
        // between the request and the reply.
        const FrameId control = ActLoginHostGetControl(FrameGetChild(LoginDialog(), ACT_DLG_LOGIN_CHILD_HOST));
        CtlEditSetText(FrameGetChild(control, ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT), u"player@example.com");
        ActFrLoginRequest(m_front, nullptr, u"hunter22", nullptr);
        Step();
        PostWord(ACT_EVENT_SECONDARY_AUTH, kind);
        const FrameId dialog = Row(ACT_DLG_ACCESS_CODE);
        ASSERT_NE(dialog, 0u);
        const FrameId edit = FrameGetChild(dialog, ACT_ACCESS_CHILD_EDIT);
        // The blank and the x are dropped and the digits after the eighth are cut: 12, 34, 5678
        // remain.
        Type(edit, u"12 34x5678999");
        EXPECT_EQ(EditText(edit), u"12345678") << "digits only, eight at most";
        EXPECT_TRUE(CtlBtnIsChecked(FrameGetChild(dialog, ACT_ACCESS_CHILD_REMEMBER)));
        Press(FrameGetChild(dialog, ACT_ACCESS_CHILD_OK));
        ASSERT_EQ(s_pl.accessCodes.size(), 1u);
        EXPECT_EQ(s_pl.accessCodes[0].first, u"12345678");
        // The box is ticked when the dialog opens and was left alone, so remember goes out as 1.
        EXPECT_EQ(s_pl.accessCodes[0].second, 1u);
        // Disabled after sending, so the code goes to the portal once per reply.
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, ACT_ACCESS_CHILD_OK)));
        Post(ACT_EVENT_LOGIN, PlReply(kind == 4 ? 0u : 3u).data(), ACT_REPLY_BYTES);
        EXPECT_EQ(Row(ACT_DLG_ACCESS_CODE), 0u);
        // The dialog closes even on an error; only a good reply finishes the login.
        EXPECT_EQ(Done(), kind == 4);
        FrameDestroy(m_front);
        m_front = 0;
        Step();
    }
}

// ---- Message of the day ----------------------------------------------------------------

TEST_F(ActPostLoginTest, ThePanelListsTheFilesAnnouncementsAndTheBuiltInOnes) {
    // The body is quoted and holds commas and tags, to show that the value comes through whole.
    // Europe has an exact list, and ChatFilter has no announcement to show.
    PlWriteFile(ACT_MOTD_FILE_ID,
                PlUtf16(u"[News]\r\nheader = Patch notes\r\ntext = \"New <b>things</b> at <a=1>https://example.com/news</a>, <a=2>the shop</a>\"\r\n"
                        u"[Europe]\r\nexact = LocEurope\r\nheader = Euro\r\n[ChatFilter]\r\nwords = x\r\n"));
    struct Case {
        const char* name;
        int32_t territory;
        uint32_t rotationA;
        uint32_t items;
    };
    // News has no token list and counts for every known territory. Europe adds its own section,
    // and rotation value 24 adds one built-in entry.
    const Case cases[] = {
        {"no territory yet: nothing", -1, 0, 0},
        {"America", 0, 0, 1},
        {"Europe", 2, 0, 2},
        {"with a rotation", 0, 24, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_pl = PlCore{};
        s_pl.serverTerritory = c.territory;
        s_pl.rotationA = c.rotationA;
        Open();
        const FrameId motd = FrameGetChild(m_front, ACT_FR_LOGIN_CHILD_MOTD);
        ASSERT_NE(motd, 0u);
        const FrameId list = CtlViewGetPage(FrameGetChild(motd, ACT_MOTD_CHILD_LIST));
        const uint32_t items = c.territory == -1 ? 0 : ListCount(list);
        EXPECT_EQ(items, c.items);
        if (items) {
            const FrameId first = FrameGetChild(list, 0);
            // Only the first item starts open; the others show their header until their expand
            // button is clicked.
            EXPECT_TRUE(FrameIsShown(FrameGetChild(first, ACT_MOTD_ITEM_CHILD_BODY))) << "the first opens at once";
            if (items > 1) {
                const FrameId second = FrameGetChild(list, 1);
                const FrameId body = FrameGetChild(second, ACT_MOTD_ITEM_CHILD_BODY);
                EXPECT_FALSE(FrameIsShown(body));
                FrameNotifyParent(FrameGetChild(second, ACT_MOTD_ITEM_CHILD_EXPAND), CTL_BTN_NOTIFY_CLICKED, 0,
                                  nullptr);
                Step();
                EXPECT_TRUE(FrameIsShown(body));
            }
            // The file's body is its own markup; its links open only with
            // a web address.
            TArray<char16_t> decoded;
            CtlTextMlGetText(FrameGetChild(first, ACT_MOTD_ITEM_CHILD_BODY), &decoded);
            ASSERT_GT(decoded.Count(), 0u);
            // The quotes around the value are gone, but the tags have been kept as markup and not
            // cleaned to a literal.
            EXPECT_EQ(std::u16string(decoded.Ptr()),
                      u"New <b>things</b> at <a=1>https://example.com/news</a>, <a=2>the shop</a>");
            const FrameId body = FrameGetChild(first, ACT_MOTD_ITEM_CHILD_BODY);
            // Anchor 1 has a web address as its link text and is opened; anchor 2 has plain words
            // and is only logged. One entry in opened after both clicks shows that the second did
            // nothing.
            for (int32_t anchor : {1, 2}) {
                FrameNotifyParent(body, CTL_TEXTML_NOTIFY_LINK_CLICK, uintptr_t(anchor), nullptr);
                Step();
            }
            EXPECT_EQ(s_pl.opened, (std::vector<std::u16string>{u"https://example.com/news"}));
            EXPECT_TRUE(m_log->Saw(u"a link without a web address was not opened"));
        }
        FrameDestroy(m_front);
        m_front = 0;
        Step();
    }
    // The archive is shared by the whole run, so the file is removed before other tests build a
    // panel.
    PlDeleteFile(ACT_MOTD_FILE_ID);
}

TEST_F(ActPostLoginTest, AnOddSizedAnnouncementFileIsIgnored) {
    // The extra byte makes the count odd. The file is then dropped as a whole, even though the
    // text before that byte could be read.
    PlWriteFile(ACT_MOTD_FILE_ID, PlUtf16(u"[News]\r\nheader = Patch notes\r\n") + "x");
    // The panel has a territory and could be filled, so the empty list is due to the file.
    s_pl.serverTerritory = 0;
    Open();
    const FrameId motd = FrameGetChild(m_front, ACT_FR_LOGIN_CHILD_MOTD);
    ASSERT_NE(motd, 0u);
    EXPECT_EQ(ListCount(CtlViewGetPage(FrameGetChild(motd, ACT_MOTD_CHILD_LIST))), 0u);
    EXPECT_TRUE(m_log->Saw(u"not a text it can read"));
    PlDeleteFile(ACT_MOTD_FILE_ID);
}

TEST_F(ActPostLoginTest, ThePanelsDatedAnnouncementsFollowTheClock) {
    PlDeleteFile(ACT_MOTD_FILE_ID);
    struct Case {
        const char* name;
        // Seconds since 1970, while the periods count from 2001, which is 978307200 seconds later:
        // 1798797600 becomes 820490400, or 9496 days and 10 hours.
        int64_t unixSeconds;
        uint32_t items;
    };
    const Case cases[] = {
        {"1 January 2027, 10:00: the new year's", 1798797600, 1},
        {"15 May 2026: none, the panel stays empty", 1778846400, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_pl = PlCore{};
        s_pl.serverTerritory = 0;
        // The clock is set before the panel is created, because the announcements are chosen for
        // the time at which it opens.
        m_clock->SetWallNs(c.unixSeconds * 1000000000);
        Open();
        const FrameId motd = FrameGetChild(m_front, ACT_FR_LOGIN_CHILD_MOTD);
        ASSERT_NE(motd, 0u);
        EXPECT_EQ(ListCount(CtlViewGetPage(FrameGetChild(motd, ACT_MOTD_CHILD_LIST))), c.items);
        FrameDestroy(m_front);
        m_front = 0;
        Step();
    }
}

}  // namespace
