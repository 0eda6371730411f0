// The account creation wizard over a scripted client core: its states as
// the children each shows, the pages' checks with their indicators, the
// creation request and what its answer does, and the password's life.
#include "ui/account/create/actcreate.h"

#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/event/event.h"
#include "engine/frame/frame_posted.h"
#include "engine/event/event.h"
#include "engine/text/text_testing.h"
#include "net/cli/gctrans.h"
#include "ui/account/elements/actelements.h"
#include "game/const/account.h"
#include "net/cli/gcapi.h"
#include "ui/account/screens/actscreens.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records what the wizard hands to the client core, so that a test can look at each call
// afterwards. SetUp puts it back to empty, and a test that opens several wizards in a loop does so
// itself.
struct CreateCore {
    // Both lists grow in the same service call, so the same index in each belongs to one creation
    // request.
    std::vector<std::u16string> emails, passwords;
    // One inner list of seven texts for each call that sends the postal address.
    std::vector<std::vector<std::u16string>> contacts;
    std::vector<uint32_t> cancels;
    uint32_t logouts = 0;
};
// The service lambdas below capture nothing, so what they record has to live in static storage.
CreateCore s_createCore;

// The scripted core only records and sends no answer by itself. A test plays the server by calling
// Answer, which lets it look at the wizard while a request is still open.
const ActCreateServices s_createScripted = {
    [](const char16_t* email, const char16_t* password) {
        s_createCore.emails.push_back(email);
        s_createCore.passwords.push_back(password);
    },
    [](const char16_t* const texts[7]) {
        // The texts are copied into strings at once, so the record does not depend on how long the
        // caller keeps its buffers.
        std::vector<std::u16string> fields;
        for (uint32_t k = 0; k < 7; ++k)
            fields.push_back(texts[k]);
        s_createCore.contacts.push_back(fields);
    },
    [](uint32_t kind) { s_createCore.cancels.push_back(kind); },
    [] { ++s_createCore.logouts; },
};

class ActCreateTest : public ctltest::CtlTest {
protected:
    // The recording and the services are in place before any wizard opens. The final Step lets the
    // work queued by InTurn run before the test body starts.
    void SetUp() override {
        CtlTest::SetUp();
        s_createCore = CreateCore{};
        ActCreateSetServices(&s_createScripted);
        // The banners draw untinted here: the graphics stand-in has no texture adjustment.
        const ActElementServices elements{nullptr, nullptr, [](HGrTexture, float, float, float, float, float) {}};
        ActElementsSetServices(&elements);
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"Text");
        // The client core's events reach the game context.
        InTurn([this] {
            // The game side gets a text source of its own, made inside InTurn next to the context
            // that the client events are sent to. TearDown releases it inside InTurn as well.
            m_gameStrings = std::make_unique<CTextSourceFake>();
            m_gameStrings->SetFallback(u"Text");
            GcClientEventSetContext(EventContextGetActive());
        });
        Step();
    }
    // Takes things down in the reverse direction: the wizard goes first and gets a Step while its
    // services, the event context and both text sources still stand. Only then are these detached.
    // A wizard that a test has already destroyed is skipped.
    void TearDown() override {
        if (m_wizard && FrameIsValid(m_wizard))
            FrameDestroy(m_wizard);
        Step();
        ActCreateSetServices(nullptr);
        InTurn([this] {
            GcClientEventSetContext(nullptr);
            m_gameStrings.reset();
        });
        Step();
        ActElementsSetServices(nullptr);
        m_strings.reset();
        CtlTest::TearDown();
    }
    // Opens a fresh wizard and stores it in m_wizard. A test that opens more than one has to
    // destroy the previous wizard first, because the old id is overwritten here and TearDown would
    // no longer find it.
    void Open() {
        // The creation parameter is the address of this local, which stays alive through
        // FrameCreate and the Step below.
        const int32_t territory = -1;
        m_wizard = FrameCreate(m_parent, 0, 1, ActCreateProc, reinterpret_cast<uintptr_t>(&territory), u"ActCreate");
        FrameSetRect(m_wizard, {0, 0}, {1024, 768});
        Step();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(m_wizard, code); }
    // Goes down two levels: the page is a child of the wizard and the control a child of the page.
    // Control codes are therefore unique only within their page.
    FrameId PageChild(int32_t page, int32_t code) const { return FrameGetChild(Child(page), code); }
    // A child that does not exist counts as not shown, so a test need not tell the two apart.
    // Enabled treats absence the same way.
    bool Shown(int32_t code) const { return Child(code) && FrameIsShown(Child(code)); }
    bool Enabled(int32_t code) const { return Child(code) && FrameIsEnabled(Child(code)); }
    // The children a state shows, as a mask of child codes.
    uint32_t ShownMask() const {
        // Bit n stands for child code n. If only the children 1 and 3 were shown, the mask would
        // be 2 + 8 = 10. Codes from 16 up are not looked at.
        uint32_t mask = 0;
        for (int32_t code = 0; code < 16; ++code)
            if (Shown(code))
                mask |= 1u << code;
        return mask;
    }
    // Works for the wizard's own buttons only. A button inside a page is clicked through
    // PageChild, as StartAddress does.
    void Press(int32_t code) {
        CtlBtnClick(Child(code));
        Step();
    }
    // The text of an edit as typed: set, then the change told.
    void Put(int32_t page, int32_t edit, const std::u16string& text) {
        const FrameId field = PageChild(page, edit);
        CtlEditSetText(field, text.c_str());
        // This is the notification on which the pages run their checks again, so after the Step
        // the indicators and the wizard's buttons follow the new text.
        FrameNotifyParent(field, CTL_EDIT_NOTIFY_CHANGED, 0, nullptr);
        Step();
    }
    // Leaving the start panel takes two clicks: the panel's own button, code 3, makes Next
    // available, and Next then opens the address page.
    void StartAddress() {
        CtlBtnClick(PageChild(ACT_CREATE_CHILD_START, 3));
        Step();
        Press(ACT_CREATE_CHILD_NEXT);
    }
    // Finds a country by its code instead of its position, because the list is sorted and
    // positions may change. The code "__" picks the entry for no country.
    void PickCountry(const std::u16string& code) {
        const FrameId list = PageChild(ACT_CREATE_CHILD_ADDRESS, ACT_ADDRESS_CHILD_COUNTRY);
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
            // An entry's data is the game table's index plus one, with 0 for no country. Data 5,
            // for instance, asks the table for the code at index 4.
            const uint32_t data = CtlDropListGetItemData(list, i);
            const char16_t* known = data ? ConstCountryGetCode(data - 1) : u"__";
            if (known && code == known) {
                CtlDropListSetSelection(list, i);
                // The page checks itself on this notification, so selecting the entry is followed
                // by telling the page about it.
                FrameNotifyParent(list, CTL_DROP_LIST_NOTIFY_SELECTION, i, nullptr);
                Step();
                return;
            }
        }
        // Reached only when no entry matched. The test is marked as failed but goes on with the
        // selection it had.
        ADD_FAILURE() << "no such country";
    }
    // The names, city and postal code are fixed, so a case varies only the two lines and the
    // country. Each step makes the page check itself, and the state after the country is the one
    // the tests look at.
    void FillAddress(const std::u16string& line1, const std::u16string& line2, const std::u16string& country) {
        Put(ACT_CREATE_CHILD_ADDRESS, ACT_ADDRESS_CHILD_FIRST_EDIT, u"Aria");
        Put(ACT_CREATE_CHILD_ADDRESS, ACT_ADDRESS_CHILD_LAST_EDIT, u"Vell");
        Put(ACT_CREATE_CHILD_ADDRESS, ACT_ADDRESS_CHILD_LINE1_EDIT, line1);
        Put(ACT_CREATE_CHILD_ADDRESS, ACT_ADDRESS_CHILD_LINE2_EDIT, line2);
        Put(ACT_CREATE_CHILD_ADDRESS, ACT_ADDRESS_CHILD_CITY_EDIT, u"Harbour");
        Put(ACT_CREATE_CHILD_ADDRESS, ACT_ADDRESS_CHILD_POSTAL_EDIT, u"12345");
        PickCountry(country);
    }
    // Fills the edits from top to bottom. The checks run after each one, so the page passes
    // through invalid states before the last text settles the result.
    void FillEmail(const std::u16string& email, const std::u16string& again, const std::u16string& password,
                   const std::u16string& passwordAgain) {
        Put(ACT_CREATE_CHILD_EMAIL, ACT_EMAIL_CHILD_EMAIL_EDIT, email);
        Put(ACT_CREATE_CHILD_EMAIL, ACT_EMAIL_CHILD_EMAIL_AGAIN_EDIT, again);
        Put(ACT_CREATE_CHILD_EMAIL, ACT_EMAIL_CHILD_PASSWORD_EDIT, password);
        Put(ACT_CREATE_CHILD_EMAIL, ACT_EMAIL_CHILD_PASSWORD_AGAIN_EDIT, passwordAgain);
    }
    int32_t Indicator(int32_t page, int32_t code) const { return CtlImageListGetImageIndex(PageChild(page, code)); }
    // Plays the server's answer to the creation request. The tests use 0 for success, 1 for a
    // failure without an error box and 35 for one that shows the box.
    void Answer(uint32_t result) {
        GcCreateAccountRecord record{};
        record.result = result;
        // The record is captured by value, so the lambda owns its copy and does not refer to this
        // function's local when it runs.
        InTurn([record] { GcClientEventPost(GC_CLIENT_EVENT_CREATE_ACCOUNT, &record, uint32_t(sizeof record)); });
        Step();
        Step();
    }
    std::u16string EditText(int32_t page, int32_t code) const {
        // Zeroed beforehand, so the result is an empty string if the edit writes nothing.
        char16_t buffer[128] = {};
        CtlEditGetText(PageChild(page, code), buffer, 128);
        return buffer;
    }
    // Picks the wizard's notifications out of all that the parent received, in order of arrival.
    // It compares with m_wizard, so it has to be called while that still holds the id.
    std::vector<uint32_t> WizardNotes() const {
        std::vector<uint32_t> ids;
        for (const ctltest::Note& note : m_notes)
            if (note.child == m_wizard)
                ids.push_back(note.notifyId);
        return ids;
    }
    // Goes through the address page with input that passes: one address line is enough, and a
    // country is chosen.
    void ToEmailPage() {
        StartAddress();
        FillAddress(u"1 Quay Row", u"", u"CA");
        Press(ACT_CREATE_CHILD_NEXT);
    }

    std::unique_ptr<CTextSourceFake> m_strings;
    std::unique_ptr<CTextSourceFake> m_gameStrings;
    FrameId m_wizard = 0;
};

// Builds the same kind of mask as ShownMask, so that expected and actual children compare as one
// number. Codes must lie between 0 and 31 for the shift to be defined.
constexpr uint32_t Bits(std::initializer_list<int32_t> codes) {
    uint32_t mask = 0;
    for (int32_t code : codes)
        mask |= 1u << code;
    return mask;
}

// Follows the whole path forwards and one step back, comparing the complete set of shown children
// in each state. A child left over from the state before would fail the comparison too.
TEST_F(ActCreateTest, TheWizardWalksItsStatesAndBack) {
    Open();
    // These two are shown in each state of the walk, so they are added to every expected mask.
    const uint32_t always = Bits({ACT_CREATE_CHILD_BOTTOM_BAR, ACT_CREATE_CHILD_TITLE});
    EXPECT_EQ(ShownMask(), always | Bits({ACT_CREATE_CHILD_START, ACT_CREATE_CHILD_CANCEL, ACT_CREATE_CHILD_NEXT}));
    EXPECT_FALSE(Enabled(ACT_CREATE_CHILD_NEXT)) << "Next waits for the start panel's Create";

    CtlBtnClick(PageChild(ACT_CREATE_CHILD_START, 3));
    Step();
    EXPECT_TRUE(Enabled(ACT_CREATE_CHILD_NEXT));
    Press(ACT_CREATE_CHILD_NEXT);
    // Cancel gives way to Previous here, which is why the cancel test has to walk back to the
    // start panel.
    EXPECT_EQ(ShownMask(), always | Bits({ACT_CREATE_CHILD_ADDRESS, ACT_CREATE_CHILD_NEXT, ACT_CREATE_CHILD_PREV}));
    EXPECT_FALSE(Enabled(ACT_CREATE_CHILD_NEXT));

    FillAddress(u"1 Quay Row", u"", u"CA");
    EXPECT_TRUE(Enabled(ACT_CREATE_CHILD_NEXT));
    Press(ACT_CREATE_CHILD_NEXT);
    // On the last page Create takes the place of Next.
    EXPECT_EQ(ShownMask(), always | Bits({ACT_CREATE_CHILD_EMAIL, ACT_CREATE_CHILD_CREATE, ACT_CREATE_CHILD_PREV}));
    EXPECT_FALSE(Enabled(ACT_CREATE_CHILD_CREATE));
    // The password has seven characters. The table of e-mail cases below shows that six are too
    // few.
    FillEmail(u"new@example.com", u"new@example.com", u"sevench", u"sevench");
    EXPECT_TRUE(Enabled(ACT_CREATE_CHILD_CREATE));

    // Back on the address page, the fields are as they were.
    Press(ACT_CREATE_CHILD_PREV);
    EXPECT_EQ(ShownMask(), always | Bits({ACT_CREATE_CHILD_ADDRESS, ACT_CREATE_CHILD_NEXT, ACT_CREATE_CHILD_PREV}));
    // Nothing is typed after going back: both the text and the page's valid state must have
    // outlived the visit to the next page.
    EXPECT_EQ(EditText(ACT_CREATE_CHILD_ADDRESS, ACT_ADDRESS_CHILD_LINE1_EDIT), u"1 Quay Row");
    EXPECT_TRUE(Enabled(ACT_CREATE_CHILD_NEXT));
}

// Each row changes one thing about the address. Together they show that either line alone is
// enough, that one of them is needed, and that a country must be chosen.
TEST_F(ActCreateTest, TheAddressPageChecksItsFields) {
    struct Case {
        const char* name;
        std::u16string line1, line2, country;
        bool valid;
    };
    const Case cases[] = {
        {"complete", u"1 Quay Row", u"", u"AR", true},
        {"only the second line", u"", u"Flat 2", u"CA", true},
        {"no line", u"", u"", u"AU", false},
        {"no country", u"1 Quay Row", u"", u"__", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with a new wizard, so no text or indicator carries over from the row
        // before.
        Open();
        StartAddress();
        FillAddress(c.line1, c.line2, c.country);
        // The indicator and the Next button come from the same check, so each case expects them to
        // agree.
        EXPECT_EQ(Indicator(ACT_CREATE_CHILD_ADDRESS, ACT_ADDRESS_CHILD_INDICATOR),
                  c.valid ? ACT_INDICATOR_PASSED : ACT_INDICATOR_FAILED);
        EXPECT_EQ(Enabled(ACT_CREATE_CHILD_NEXT), c.valid);
        // Destroying the wizard and clearing the id leaves nothing for TearDown to destroy after
        // the last case, and makes room for the next Open.
        FrameDestroy(m_wizard);
        m_wizard = 0;
        Step();
    }
}

TEST_F(ActCreateTest, TheEmailPagesFourChecksDriveTheirIndicators) {
    struct Case {
        const char* name;
        std::u16string email, again, password, passwordAgain;
        // In the order of the page's rows: address, repeated address, password, repeated password.
        bool passed[ACT_EMAIL_CHECKS];
    };
    const Case cases[] = {
        {"all pass", u"a@example.com", u"a@example.com", u"sevench", u"sevench", {true, true, true, true}},
        {"six characters", u"a@example.com", u"a@example.com", u"sixchr", u"sixchr", {true, true, false, false}},
        {"not an address", u"nobody", u"nobody", u"sevench", u"sevench", {false, false, true, true}},
        {"repeated address differs in case", u"a@example.com", u"A@example.com", u"sevench", u"sevench",
         {true, false, true, true}},
        {"repeated password differs", u"a@example.com", u"a@example.com", u"sevench", u"sevencH",
         {true, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        ToEmailPage();
        FillEmail(c.email, c.again, c.password, c.passwordAgain);
        // Create may be enabled only when all four checks pass, so one false entry in the row is
        // enough to expect it disabled.
        bool all = true;
        for (uint32_t i = 0; i < ACT_EMAIL_CHECKS; ++i) {
            EXPECT_EQ(Indicator(ACT_CREATE_CHILD_EMAIL, ACT_EMAIL_CHILD_INDICATOR + int32_t(i)),
                      c.passed[i] ? ACT_INDICATOR_PASSED : ACT_INDICATOR_FAILED)
                << i;
            all = all && c.passed[i];
        }
        EXPECT_EQ(Enabled(ACT_CREATE_CHILD_CREATE), all);
        FrameDestroy(m_wizard);
        m_wizard = 0;
        Step();
    }
}

TEST_F(ActCreateTest, TheCountryListPutsTheFavouredFirst) {
    Open();
    StartAddress();
    const FrameId list = PageChild(ACT_CREATE_CHILD_ADDRESS, ACT_ADDRESS_CHILD_COUNTRY);
    // Sorting waits for the decoded names.
    for (int i = 0; i < 4; ++i)
        Step();
    // The game table names few of the favoured countries: those it has
    // come first, in their order, and rows without a code are left out.
    ASSERT_GT(CtlDropListGetCount(list), 2u);
    // The count asserted above is at least 3, so the entries 0 and 1 can be read and the last loop
    // has something to check.
    std::vector<std::u16string> codes;
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
        const uint32_t data = CtlDropListGetItemData(list, i);
        codes.push_back(data ? std::u16string(ConstCountryGetCode(data - 1)) : std::u16string(u"__"));
    }
    // The entry for no country stays ahead of the favoured ones.
    EXPECT_EQ(codes[0], u"__");
    EXPECT_EQ(codes[1], u"CA");
    // CA must not turn up again further down: a favoured country is moved to the front, not listed
    // twice.
    for (size_t i = 2; i < codes.size(); ++i) {
        EXPECT_FALSE(codes[i].empty()) << i;
        EXPECT_NE(codes[i], u"CA") << i;
    }
    EXPECT_EQ(CtlDropListGetSelection(list), 0u) << "none chosen at first";
}

// Follows one successful creation from the button to the closing of the wizard: request, wait,
// answer, address, notice, logout and emptied password.
TEST_F(ActCreateTest, CreatingSendsTheRequestAndForgetsThePassword) {
    Open();
    ToEmailPage();
    FillEmail(u"new@example.com", u"new@example.com", u"sevench", u"sevench");
    Press(ACT_CREATE_CHILD_CREATE);
    // An assertion that ends the test on failure, because the next lines read the first element.
    ASSERT_EQ(s_createCore.emails.size(), 1u);
    EXPECT_EQ(s_createCore.emails[0], u"new@example.com");
    EXPECT_EQ(s_createCore.passwords[0], u"sevench");
    // While the request is open the wait child exists and both buttons are locked, so the request
    // can neither be repeated nor left behind by going back.
    EXPECT_NE(Child(ACT_CREATE_CHILD_NET_WAIT), 0u);
    EXPECT_FALSE(Enabled(ACT_CREATE_CHILD_CREATE));
    EXPECT_FALSE(Enabled(ACT_CREATE_CHILD_PREV));

    Answer(0);
    EXPECT_EQ(Child(ACT_CREATE_CHILD_NET_WAIT), 0u);
    EXPECT_NE(Child(ACT_CREATE_CHILD_NOTICE), 0u) << "the account exists";
    ASSERT_EQ(s_createCore.contacts.size(), 1u) << "the address follows";
    // The order is that of the address record, with the postal code before the city, although the
    // page shows the city first. The seventh text is taken from the recorded call, so the
    // comparison fixes the first six.
    EXPECT_EQ(s_createCore.contacts[0], (std::vector<std::u16string>{u"Aria", u"Vell", u"1 Quay Row", u"", u"12345",
                                                                     u"Harbour", s_createCore.contacts[0][6]}));
    // The notice's notification 6 ends the wizard: it reports itself closed, logs out once and
    // empties the password while its frame still exists.
    FrameNotifyParent(Child(ACT_CREATE_CHILD_NOTICE), 6, 0, nullptr);
    Step();
    EXPECT_EQ(WizardNotes(), (std::vector<uint32_t>{ACT_CREATE_NOTIFY_CLOSED}));
    EXPECT_EQ(s_createCore.logouts, 1u);
    EXPECT_EQ(EditText(ACT_CREATE_CHILD_EMAIL, ACT_EMAIL_CHILD_PASSWORD_EDIT), u"");
}

// Cancels a request and then answers it with a failure, once without and once with an error box.
// In both cases the typed input must survive, so the user can try again.
TEST_F(ActCreateTest, AFailedOrCancelledRequestGivesTheWizardBack) {
    for (uint32_t result : {1u, 35u}) {
        SCOPED_TRACE(result);
        // SetUp runs once per test, not once per pass, so the second pass clears the calls of the
        // first.
        s_createCore = CreateCore{};
        Open();
        ToEmailPage();
        FillEmail(u"new@example.com", u"new@example.com", u"sevench", u"sevench");
        Press(ACT_CREATE_CHILD_CREATE);
        // Notification 7 from the wait child is the user's cancel. It reaches the core as one
        // cancel call of kind 0, and the answer is still delivered afterwards.
        FrameNotifyParent(Child(ACT_CREATE_CHILD_NET_WAIT), 7, 0, nullptr);
        Step();
        EXPECT_EQ(s_createCore.cancels, (std::vector<uint32_t>{0}));
        Answer(result);
        EXPECT_TRUE(s_createCore.contacts.empty());
        EXPECT_EQ(Child(ACT_CREATE_CHILD_NOTICE), 0u);
        // Result 1 gives the buttons back at once. Result 35 puts up an error child first, and
        // Previous stays locked until that child sends its notification 6.
        if (result != 1) {
            ASSERT_NE(Child(ACT_CREATE_CHILD_ERROR), 0u);
            EXPECT_FALSE(Enabled(ACT_CREATE_CHILD_PREV));
            FrameNotifyParent(Child(ACT_CREATE_CHILD_ERROR), 6, 0, nullptr);
            Step();
        }
        EXPECT_TRUE(Enabled(ACT_CREATE_CHILD_PREV));
        EXPECT_TRUE(Enabled(ACT_CREATE_CHILD_CREATE)) << "the input is still valid";
        FrameDestroy(m_wizard);
        m_wizard = 0;
        Step();
    }
}

TEST_F(ActCreateTest, CancelClosesTheWizardAndEmptiesThePasswords) {
    Open();
    ToEmailPage();
    FillEmail(u"new@example.com", u"new@example.com", u"sevench", u"sevench");
    // Cancel belongs to the start panel's state, so two steps back lead from the e-mail page to
    // it.
    Press(ACT_CREATE_CHILD_PREV);
    Press(ACT_CREATE_CHILD_PREV);
    Press(ACT_CREATE_CHILD_CANCEL);
    EXPECT_EQ(WizardNotes(), (std::vector<uint32_t>{ACT_CREATE_NOTIFY_CLOSED}));
    EXPECT_EQ(s_createCore.logouts, 1u);
    // The passwords had been typed and were valid, but without a press on Create no request may go
    // out.
    EXPECT_TRUE(s_createCore.emails.empty());
    EXPECT_EQ(EditText(ACT_CREATE_CHILD_EMAIL, ACT_EMAIL_CHILD_PASSWORD_EDIT), u"");
    EXPECT_EQ(EditText(ACT_CREATE_CHILD_EMAIL, ACT_EMAIL_CHILD_PASSWORD_AGAIN_EDIT), u"");
}

TEST_F(ActCreateTest, TheEmailRecordIsWiped) {
    ActEmailRecord record;
    // Filled with a value other than zero, so a zero found later can only come from the wipe. The
    // loop covers the whole object, including any padding.
    std::memset(&record, 0x5A, sizeof record);
    ActEmailRecordWipe(&record);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
    for (size_t i = 0; i < sizeof record; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    // Ties the constant to the real layout: moving a field in front of the password without
    // changing the constant fails here.
    EXPECT_EQ(offsetof(ActEmailRecord, password), size_t(ACT_EMAIL_RECORD_PASSWORD));
}

}  // namespace
