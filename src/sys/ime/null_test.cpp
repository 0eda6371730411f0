// With no input method installed every call answers "none", as the platform
// does on a system without one.
#include "sys/ime/ime.h"

#include "sys/ime/ime_testing.h"
#include "sys/ime/ime_test_util.h"
#include "sys/ime/tsf.h"
#include "sys/kernel/lasterror.h"
#include "testing/zv_test.h"

#include <cstring>

namespace {

// Runs the input-method calls with a SysFakeInputMethod in which no layout has been installed, and
// checks that they fail softly with null, zero or false. Each test builds its own fake first,
// since that object sets up the state the free functions answer from. The tests then call the
// manager, the keyboard layout functions, the module loader, the object creation calls and the
// default window procedure directly. Where a test reads SysGetLastError, it does so straight after
// the failing call, before another call could replace the code.
TEST(ImeNull, NoContextsAndNothingToRead) {
    SysFakeInputMethod none;
    ImeMessageLog log;
    SysHwnd window = log.Window();
    log.Focus(window);

    EXPECT_EQ(SysImmGetContext(window), nullptr);
    EXPECT_EQ(SysImmCreateContext(), nullptr);
    EXPECT_EQ(SysImmAssociateContext(window, nullptr), nullptr);
    EXPECT_FALSE(SysImmReleaseContext(window, nullptr));
    EXPECT_FALSE(SysImmDestroyContext(nullptr));
    EXPECT_EQ(SysImmLockImc(nullptr), nullptr);
    EXPECT_FALSE(SysImmUnlockImc(nullptr));
    EXPECT_EQ(SysImmLockImcc(nullptr), nullptr);
    EXPECT_EQ(SysImmGetImccSize(nullptr), 0u);
    // A live address of a local variable, not null: the size is 0 because the memory does not
    // belong to an input method.
    EXPECT_EQ(SysImmGetPrivateSize(&window), 0u);

    uint32_t conversion = 7, sentence = 7;
    EXPECT_FALSE(SysImmGetConversionStatus(nullptr, &conversion, &sentence));
    EXPECT_FALSE(SysImmGetOpenStatus(nullptr));
    char16_t buffer[8];
    EXPECT_EQ(SysImmGetCompositionStringW(nullptr, SYS_GCS_COMPSTR, buffer, sizeof buffer), 0);
    EXPECT_EQ(SysImmGetCompositionStringA(nullptr, SYS_GCS_RESULTSTR, buffer, sizeof buffer), 0);
    EXPECT_EQ(SysImmGetCandidateListW(nullptr, 0, nullptr, 0), 0u);
    EXPECT_FALSE(SysImmNotifyIme(nullptr, SYS_NI_COMPOSITIONSTR, SYS_CPS_COMPLETE, 0));
    SysCompositionForm form = {};
    EXPECT_FALSE(SysImmSetCompositionWindow(nullptr, &form));

    // Keys pass untouched, and there is no language bar to hide.
    EXPECT_FALSE(SysImeProcessKey(window, 'A', true));
    // The answer is not 'A', although that key was offered just before: a key that was not taken
    // is not handed back here.
    EXPECT_EQ(SysImmGetVirtualKey(window), 0xE5u);
    EXPECT_EQ(SysCtfImmHideToolbarWnd(), 0u);
    // This one succeeds even though there is no framework to disable, so callers need no check
    // beforehand.
    EXPECT_TRUE(SysImmDisableTextFrameService(0xFFFFFFFF));

    // Focus is dropped before the log is checked, so the empty log covers both gaining and losing
    // focus.
    log.Focus(nullptr);
    EXPECT_TRUE(log.messages.empty());
}

TEST(ImeNull, OnlyTheUsLayout) {
    SysFakeInputMethod none;
    EXPECT_EQ(SysImeGetKeyboardLayout(), SYS_HKL_US);
    // Eight hexadecimal digits and the terminator.
    char name[9];
    ASSERT_TRUE(SysImeGetKeyboardLayoutName(name));
    EXPECT_STREQ(name, "00000409");
    // A count of 0 with a null array only asks how many layouts there are.
    EXPECT_EQ(SysImeGetKeyboardLayoutList(0, nullptr), 1u);
    EXPECT_EQ(SysImeLoadKeyboardLayout("00000409", SYS_KLF_ACTIVATE), SYS_HKL_US);
    EXPECT_EQ(SysImeLoadKeyboardLayout("00000411", 0), 0u);
    EXPECT_EQ(SysImeActivateKeyboardLayout(0xE0010411, 0), 0u);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_PARAMETER);
    char file[260] = "x";
    EXPECT_EQ(SysImmGetImeFileName(SYS_HKL_US, file, sizeof file), 0u);
    EXPECT_EQ(SysImeGetFileVersionInfoSize("MSIME.IME", nullptr), 0u);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_FILE_NOT_FOUND);
}

TEST(ImeNull, TheManagerLoadsButNoInputMethodFileDoes) {
    SysFakeInputMethod none;
    SysImeModule imm = SysImeLoadLibrary("imm32.dll");
    ASSERT_NE(imm, nullptr);
    EXPECT_EQ(SysImeLoadLibrary("IMM32.DLL"), imm);   // the same module, counted twice
    EXPECT_EQ(SysImeGetProcAddress(imm, "ImmGetContext"), reinterpret_cast<SysFarProc>(&SysImmGetContext));
    EXPECT_EQ(SysImeGetProcAddress(imm, "ImmGetCompositionStringW"),
              reinterpret_cast<SysFarProc>(&SysImmGetCompositionStringW));
    EXPECT_EQ(SysImeGetProcAddress(imm, "immgetcontext"), nullptr);   // export names keep their case
    EXPECT_EQ(SysImeGetProcAddress(imm, "GetReadingString"), nullptr);
    // Two loads returned the same handle, so two frees are needed to balance them.
    EXPECT_TRUE(SysImeFreeLibrary(imm));
    EXPECT_TRUE(SysImeFreeLibrary(imm));
    EXPECT_EQ(SysImeLoadLibrary("MSIME.IME"), nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_FILE_NOT_FOUND);
}

TEST(ImeNull, TheFrameworkIsNotThere) {
    SysFakeInputMethod none;
    // Starts non-null so that the check below proves a failed creation clears the pointer.
    void* object = &none;
    EXPECT_EQ(SysCoCreateInstance(SYS_CLSID_TF_THREADMGR, SYS_IID_TF_THREADMGR, &object), SYS_CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(SysCoInitialize(), SYS_S_OK);
    // The repeated call reports SYS_S_FALSE but still counts, which is why two uninitialize calls
    // follow.
    EXPECT_EQ(SysCoInitialize(), SYS_S_FALSE);
    EXPECT_EQ(SysCoCreateInstance(SYS_CLSID_TF_THREADMGR, SYS_IID_TF_THREADMGR, &object), SYS_REGDB_E_CLASSNOTREG);
    EXPECT_EQ(SysCoCreateInstance(SYS_CLSID_TF_CATEGORYMGR, SYS_IID_TF_CATEGORYMGR, &object),
              SYS_REGDB_E_CLASSNOTREG);
    SysCoUninitialize();
    SysCoUninitialize();
    {
        // The third uninitialize has no partner and must raise exactly one report, which this
        // object collects while the block lasts.
        ZvExpectUnexpected unpaired;
        SysCoUninitialize();
        EXPECT_EQ(unpaired.Count(), 1);
    }
}

TEST(ImeNull, TheDefaultProcedureKnowsOnlyInputMethodMessages) {
    SysFakeInputMethod none;
    // A value neither outcome would produce by chance: an unhandled message leaves the 5 alone, a
    // handled one overwrites it with 0.
    intptr_t result = 5;
    EXPECT_FALSE(SysImeDefWindowProc(nullptr, SYS_WM_KEYDOWN, 'A', 0, &result));
    EXPECT_EQ(result, 5);
    EXPECT_TRUE(SysImeDefWindowProc(nullptr, SYS_WM_IME_STARTCOMPOSITION, 0, 0, &result));
    EXPECT_EQ(result, 0);
}

}  // namespace
