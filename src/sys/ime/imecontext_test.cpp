// Input contexts: which window has which, what the windows are told, and
// the pairing of the calls.
#include "sys/ime/ime.h"

#include "sys/ime/ime_testing.h"
#include "sys/ime/ime_test_util.h"
#include "testing/zv_test.h"

namespace {

// The low 16 bits, 0x0411, are the language that imm.cpp takes the code page of the 8-bit calls
// from.
constexpr SysHkl JAPANESE = 0xE0010411;

// The fixture only installs the Japanese layout and does not switch to it, so a test starts on the
// US layout and has to activate JAPANESE itself.
class ImeContexts : public ::testing::Test {
protected:
    void SetUp() override {
        SysFakeLayout japanese;
        japanese.layout = JAPANESE;
        japanese.fileName = "MSIME.IME";
        ASSERT_TRUE(ime.InstallLayout(japanese));
    }

    SysFakeInputMethod ime;
    ImeMessageLog log;
    // The log has to be declared above the windows, since members are initialized in order of
    // declaration and both initializers call it. other is made second, so it holds the focus when
    // a test starts.
    SysHwnd window = log.Window();
    SysHwnd other = log.Window();
};

TEST_F(ImeContexts, EveryWindowHasItsDefaultContextUntilAnotherIsAssociated) {
    // Two gets of own (here and two lines down) and one of second stay open until the releases at
    // the end of the test.
    SysHimc own = SysImmGetContext(window);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(SysImmGetContext(window), own);
    SysHimc second = SysImmGetContext(other);
    EXPECT_NE(second, own);

    SysHimc created = SysImmCreateContext();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(SysImmAssociateContext(window, nullptr), own);       // detached: saved by the caller
    // Associating null is not the same as never associating: the window now has no context at all
    // and does not fall back to its default one. This get returns null and is not counted, so it
    // needs no release.
    EXPECT_EQ(SysImmGetContext(window), nullptr);
    EXPECT_EQ(SysImmAssociateContext(window, created), nullptr);
    EXPECT_EQ(SysImmGetContext(window), created);
    EXPECT_TRUE(SysImmReleaseContext(window, created));
    EXPECT_EQ(SysImmAssociateContext(window, own), created);       // given back
    EXPECT_FALSE(SysImmDestroyContext(own));                        // a default context stays
    EXPECT_TRUE(SysImmDestroyContext(created));

    // Two rounds match the two gets of own above; a third release would be reported as unpaired.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(SysImmReleaseContext(window, own));
    EXPECT_TRUE(SysImmReleaseContext(other, second));
    EXPECT_EQ(ime.Ui().openContextGets, 0);
}

TEST_F(ImeContexts, TheFocusWindowHearsWhenItsContextChanges) {
    SysHimc own = SysImmCreateContext();
    ASSERT_EQ(SysGetFocus(), other);   // the window made last
    log.Focus(window);
    // The window that loses the focus hears first, with 0, and the one that gains it second, with
    // 1.
    EXPECT_EQ(log.Take(), std::vector<ImeMessage>({Sent(other, SYS_WM_IME_SETCONTEXT, 0, intptr_t(SYS_ISC_SHOWUIALL)),
                                                   Sent(window, SYS_WM_IME_SETCONTEXT, 1, intptr_t(SYS_ISC_SHOWUIALL))}));

    // Going from a context to none sends only the 0 message, and going from none to a context, as
    // below, only the 1. A direct change between two contexts would send both.
    SysHimc saved = SysImmAssociateContext(window, nullptr);
    EXPECT_EQ(log.Take(), std::vector<ImeMessage>({Sent(window, SYS_WM_IME_SETCONTEXT, 0, intptr_t(SYS_ISC_SHOWUIALL))}));
    SysImmAssociateContext(window, own);
    EXPECT_EQ(log.Take(), std::vector<ImeMessage>({Sent(window, SYS_WM_IME_SETCONTEXT, 1, intptr_t(SYS_ISC_SHOWUIALL))}));
    SysImmAssociateContext(window, own);   // the same one: nothing to tell
    // From here own belongs to both windows at once, which is why the later destroy reaches other
    // too.
    SysImmAssociateContext(other, own);    // not the focus window
    EXPECT_TRUE(log.Take().empty());

    log.Focus(other);
    EXPECT_EQ(log.Take(), std::vector<ImeMessage>({Sent(window, SYS_WM_IME_SETCONTEXT, 0, intptr_t(SYS_ISC_SHOWUIALL)),
                                                   Sent(other, SYS_WM_IME_SETCONTEXT, 1, intptr_t(SYS_ISC_SHOWUIALL))}));
    // The saved default goes back to window before own is destroyed. Otherwise the destroy would
    // set window's entry to null as well, leaving it without a context.
    SysImmAssociateContext(window, saved);
    SysImmDestroyContext(own);
    EXPECT_EQ(SysImmGetContext(other), nullptr);   // it went with the context
}

TEST_F(ImeContexts, AGoneWindowTakesItsDefaultContextAlong) {
    SysHimc own = SysImmGetContext(window);
    SysImmReleaseContext(window, own);
    // The default context of one window can serve another, but it still lives only as long as the
    // window it was made for.
    SysImmAssociateContext(other, own);
    log.Focus(window);
    ASSERT_TRUE(SysDestroyWindow(window));
    EXPECT_EQ(SysImmGetContext(other), nullptr);   // it went with its window
    // A dead handle stops at an assertion instead of giving null; null is the answer kept for a
    // null handle or a window without a context, as on the next line.
    EXPECT_ASSERT(SysImmLockImc(own), "IsLiveContext(context)");
    EXPECT_EQ(SysImmGetContext(window), nullptr);
}

TEST_F(ImeContexts, HandlesThatAreGoneAreTheCallersFault) {
    SysHimc created = SysImmCreateContext();
    // The private block is a member of the context object, so its handle dies with the context.
    // The lock is given back before the destroy, which reports a context that is still locked.
    SysHimcc block = SysImmLockImc(created)->privateData;
    SysImmUnlockImc(created);
    SysImmDestroyContext(created);
    EXPECT_ASSERT(SysImmGetOpenStatus(created), "IsLiveContext(context)");
    EXPECT_ASSERT(SysImmGetImccSize(block), "IsLiveBlock(block)");
    SysImeModule imm = SysImeLoadLibrary("imm32.dll");
    SysImeFreeLibrary(imm);
    EXPECT_ASSERT(SysImeGetProcAddress(imm, "ImmGetContext"), "IsLiveModule(module)");
}

TEST_F(ImeContexts, UnpairedCallsAreCaught) {
    // One balanced get and release and one balanced lock and unlock bring both counts back to 0,
    // so the calls after them have nothing to pair with.
    SysHimc own = SysImmGetContext(window);
    EXPECT_TRUE(SysImmReleaseContext(window, own));
    ASSERT_NE(SysImmLockImc(own), nullptr);
    EXPECT_TRUE(SysImmUnlockImc(own));
    ZvExpectUnexpected unpaired;
    EXPECT_FALSE(SysImmReleaseContext(window, own));
    EXPECT_FALSE(SysImmUnlockImc(own));
    // Locking the context is only the way to its block. The block has a lock count of its own,
    // still 0, so this unlock is the third unpaired call; the context's own lock is returned on
    // the next line and is not counted.
    EXPECT_FALSE(SysImmUnlockImcc(SysImmLockImc(own)->privateData));
    SysImmUnlockImc(own);
    EXPECT_EQ(unpaired.Count(), 3);
}

TEST_F(ImeContexts, TheDefaultProcedureLetsTheInputMethodShowItsOwnWindows) {
    log.passToDefault = true;
    log.Focus(window);
    SysFakeImeUi ui = ime.Ui();
    EXPECT_EQ(ui.ownUiWindow, window);
    EXPECT_EQ(ui.ownUiFlags, SYS_ISC_SHOWUIALL);

    // A window that handles the message itself (a full-screen game) keeps
    // the input method's windows away.
    log.onSend = [](const ImeMessage& m) { return m.message == SYS_WM_IME_SETCONTEXT; };
    // Both messages of this focus change are taken by onSend, the 0 for window as well as the 1
    // for other. The default procedure sees neither, so the recorded window neither clears nor
    // moves.
    log.Focus(other);
    EXPECT_EQ(ime.Ui().ownUiWindow, window);
    log.onSend = nullptr;
    log.Focus(window);
    // With no window to gain the focus only the 0 message goes out, and passing it to the default
    // procedure clears the record.
    log.Focus(nullptr);
    EXPECT_EQ(ime.Ui().ownUiWindow, nullptr);
}

TEST_F(ImeContexts, TheDefaultProcedureTurnsResultsIntoCharacters) {
    log.Focus(window);
    // Associating the context the window already has sends nothing; the Take below drops the
    // messages of the focus change.
    SysImmAssociateContext(window, SysImmGetContext(window));
    SysImmReleaseContext(window, SysImmGetContext(window));
    log.Take();
    log.passToDefault = true;
    SysFakeComposition step;
    step.result = u"日本";
    step.end = true;
    ASSERT_TRUE(ime.Compose(step));
    // The composition message carries the last character of the result, 本. The default procedure
    // sends one IME character message per UTF-16 unit, and each of those ends as a posted plain
    // character. The posted ones come after the end message because they wait in the queue while
    // sent ones arrive at once.
    EXPECT_EQ(log.Take(), std::vector<ImeMessage>({
                              Sent(window, SYS_WM_IME_STARTCOMPOSITION),
                              Sent(window, SYS_WM_IME_COMPOSITION, u'本', SYS_GCS_RESULTSTR),
                              Sent(window, SYS_WM_IME_CHAR, u'日', 1),
                              Sent(window, SYS_WM_IME_CHAR, u'本', 1),
                              Sent(window, SYS_WM_IME_ENDCOMPOSITION),
                              Posted(window, SYS_WM_CHAR, u'日', 1),
                              Posted(window, SYS_WM_CHAR, u'本', 1),
                          }));
    ASSERT_TRUE(ime.SendImeKey(0x0D, true));
    ASSERT_TRUE(ime.SendImeKey(0x0D, false));
    // An IME key message takes the same path: handed to the default procedure, it comes back as a
    // posted plain key message with the same key and lParam.
    EXPECT_EQ(log.Take(), std::vector<ImeMessage>({
                              Sent(window, SYS_WM_IME_KEYDOWN, 0x0D, 1),
                              Sent(window, SYS_WM_IME_KEYUP, 0x0D, intptr_t(0xC0000001)),
                              Posted(window, SYS_WM_KEYDOWN, 0x0D, 1),
                              Posted(window, SYS_WM_KEYUP, 0x0D, intptr_t(0xC0000001)),
                          }));
    // A character posted directly skips the IME messages, and its lParam, here 0x40000001, arrives
    // unchanged.
    ASSERT_TRUE(ime.PostChar(u'。', 0x4000 << 16 | 1));
    EXPECT_EQ(log.Take(), std::vector<ImeMessage>({Posted(window, SYS_WM_CHAR, u'。', 0x4000 << 16 | 1)}));
}

TEST_F(ImeContexts, WindowPlacesAndTheLanguageBarAreKept) {
    log.Focus(window);
    SysHimc own = SysImmGetContext(window);
    SysCompositionForm composition = {SYS_CFS_POINT, 40, 300, {0, 0, 0, 0}};
    EXPECT_TRUE(SysImmSetCompositionWindow(own, &composition));
    SysCandidateForm candidates = {0, SYS_CFS_CANDIDATEPOS, 40, 320, {0, 0, 0, 0}};
    EXPECT_TRUE(SysImmSetCandidateWindow(own, &candidates));
    // The index must be below SYS_IMM_CANDIDATE_LISTS. The refused call stores nothing, so the
    // form set for list 0 still has y 320 below.
    candidates.index = 4;
    EXPECT_FALSE(SysImmSetCandidateWindow(own, &candidates));
    SysFakeImeUi ui = ime.Ui();
    ASSERT_TRUE(ui.hasCompositionForm);
    EXPECT_EQ(ui.compositionForm.y, 300);
    ASSERT_TRUE(ui.hasCandidateForm);
    EXPECT_EQ(ui.candidateForm.y, 320);
    SysImmReleaseContext(window, own);

    // Bit 0 of the result says that this very call hid the bar. Restoring with a state of 0 does
    // nothing, so of two nested hiders only the outer one brings the bar back.
    uint32_t state = SysCtfImmHideToolbarWnd();
    EXPECT_EQ(state & 1, 1u);
    EXPECT_TRUE(ime.Ui().languageBarHidden);
    EXPECT_EQ(SysCtfImmHideToolbarWnd(), 0u);   // already hidden: nothing to restore later
    SysCtfImmRestoreToolbarWnd(state);
    EXPECT_FALSE(ime.Ui().languageBarHidden);
}

TEST_F(ImeContexts, KeysTheOpenInputMethodTakes) {
    log.Focus(window);
    EXPECT_FALSE(SysImeProcessKey(window, 'A', true));   // the US layout
    SysImeActivateKeyboardLayout(JAPANESE, 0);
    EXPECT_FALSE(SysImeProcessKey(window, 'A', true));   // closed
    // Opening comes after the switch because the open state is kept with the layout, not with the
    // context.
    ime.SetOpen(true);

    // What is taken while nothing is being composed. 0x0D, 0x08 and 0x25 are left to the program
    // here, though the first two are taken once there is text to edit.
    struct {
        uint32_t vk;
        bool taken;
    } const idle[] = {{'A', true}, {'7', true}, {0x20, true}, {0xBC, true}, {0x71, true},  // F2
                      {0x5D, true},   {0x10, false}, {0x11, false}, {0x0D, false}, {0x08, false}, {0x25, false}};
    for (const auto& k : idle) {
        EXPECT_EQ(SysImeProcessKey(window, k.vk, true), k.taken) << k.vk;
        // A key that was not taken leaves no key on record for the window, so the call falls back
        // to 0xE5. After 0x5D was taken, for example, the refused 0x10 must not still report 0x5D.
        EXPECT_EQ(SysImmGetVirtualKey(window), k.taken ? k.vk : 0xE5u) << k.vk;
    }

    // While composing every key but the modifiers goes to the input method.
    SysFakeComposition step;
    step.text = u"あ";
    ime.Compose(step);
    EXPECT_TRUE(SysImeProcessKey(window, 0x0D, true));
    EXPECT_TRUE(SysImeProcessKey(window, 0x08, true));
    EXPECT_EQ(SysImmGetVirtualKey(window), 0x08u);
    EXPECT_FALSE(SysImeProcessKey(window, 0x11, true));
}

}  // namespace
