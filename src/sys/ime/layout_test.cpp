// Keyboard layouts, their input methods' files, exports and version data.
#include "sys/ime/ime.h"

#include "sys/ime/ime_testing.h"
#include "sys/ime/ime_test_util.h"
#include "sys/kernel/lasterror.h"
#include "testing/zv_test.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One row is both what SetUp installs and what the tests expect back, so a new row is covered by
// the loops without further code.
struct Installed {
    SysHkl layout;
    const char* name;        // given, or null
    const char* fileName;
    uint16_t version[4];
    // 0 asks for no particular size; the test then only requires that there is some version data.
    uint32_t versionInfoBytes;
    bool hasVersion;
    // Switches both reading-window exports of the file together.
    bool exports;
    const char* expectedName;
    // Expected as the wParam of the message that announces the switch to this layout.
    uint8_t characterSet;
};

// Without a given name the expected one depends on the handle: 0x04110411 is named by its low
// half, "00000411", while 0xE0010411 keeps all eight digits. The last row's given name differs
// from its handle, so a name can't simply be derived. Big.IME is the case of a file without
// version data.
const Installed LAYOUTS[] = {
    {0x04110411, nullptr, nullptr, {0, 0, 0, 0}, 0, false, false, "00000411", 128},
    {0xE0010411, nullptr, "MSIME.IME", {8, 1, 4204, 0}, 0, true, true, "E0010411", 128},
    {0xE0010412, nullptr, "imekr.ime", {6, 1, 0, 0}, 0, true, false, "E0010412", 129},
    {0xE00E0804, nullptr, "WINABC.IME", {5, 3, 0, 1}, 0, true, false, "E00E0804", 134},
    {0xE0080404, nullptr, "TINTLGNT.IME", {5, 1, 2600, 1}, 9000, true, false, "E0080404", 136},
    {0xE0090404, "E0090404", "Big.IME", {4, 2, 0, 0}, 0, false, false, "E0090404", 136},
    {0xF0020409, "00010409", nullptr, {0, 0, 0, 0}, 0, false, false, "00010409", 0},
};

class ImeLayouts : public ::testing::Test {
protected:
    void SetUp() override {
        for (const Installed& i : LAYOUTS) {
            SysFakeLayout l;
            l.layout = i.layout;
            l.name = i.name;
            l.fileName = i.fileName;
            std::memcpy(l.version, i.version, sizeof l.version);
            l.versionInfoBytes = i.versionInfoBytes;
            l.hasVersion = i.hasVersion;
            l.getReadingString = i.exports;
            l.showReadingWindow = i.exports;
            ASSERT_TRUE(ime.InstallLayout(l));
        }
        // The language change messages are expected at the focus window, so it gets the focus
        // first, and Take drops what that caused.
        log.Focus(window);
        log.Take();
    }

    SysFakeInputMethod ime;
    ImeMessageLog log;
    SysHwnd window = log.Window();
};

TEST_F(ImeLayouts, TheListHasTheUsLayoutAndEveryInstalledOne) {
    // A count of 0 with no buffer asks how many there are: the US layout and the seven rows make
    // 8.
    uint32_t count = SysImeGetKeyboardLayoutList(0, nullptr);
    ASSERT_EQ(count, 1 + std::size(LAYOUTS));
    std::vector<SysHkl> all(count);
    EXPECT_EQ(SysImeGetKeyboardLayoutList(count, all.data()), count);
    EXPECT_EQ(all[0], SYS_HKL_US);
    for (size_t i = 0; i < std::size(LAYOUTS); ++i)
        EXPECT_EQ(all[i + 1], LAYOUTS[i].layout);
    SysHkl two[2] = {};
    // A shorter buffer is no error: it gets the first entries, and the result is how many were
    // written.
    EXPECT_EQ(SysImeGetKeyboardLayoutList(2, two), 2u);
    EXPECT_EQ(two[1], LAYOUTS[0].layout);

    SysFakeLayout again;
    again.layout = LAYOUTS[1].layout;
    // A layout handle can be installed only once, even when the rest of the description differs.
    EXPECT_FALSE(ime.InstallLayout(again));
}

TEST_F(ImeLayouts, NamesCharacterSetsAndSwitching) {
    for (const Installed& i : LAYOUTS) {
        SCOPED_TRACE(i.expectedName);
        std::string lower = i.expectedName;
        for (char& c : lower)
            c = char(std::tolower(c));
        // The lower-case name checks that the hexadecimal digits are accepted in either case.
        EXPECT_EQ(SysImeLoadKeyboardLayout(lower.c_str(), 0), i.layout);
        EXPECT_EQ(SysImeGetKeyboardLayout(), SYS_HKL_US);   // loading alone does not switch
        SysHkl previous = SysImeGetKeyboardLayout();
        EXPECT_EQ(SysImeLoadKeyboardLayout(i.expectedName, SYS_KLF_ACTIVATE), i.layout);
        EXPECT_EQ(log.Take(), std::vector<ImeMessage>({Sent(window, SYS_WM_INPUTLANGCHANGE, i.characterSet,
                                                            intptr_t(i.layout))}));
        // Eight digits and the terminator.
        char name[9];
        ASSERT_TRUE(SysImeGetKeyboardLayoutName(name));
        EXPECT_STREQ(name, i.expectedName);
        // Activating returns the layout that was current before. Going back to the US layout, and
        // dropping the message for it, gives the next row the same start.
        EXPECT_EQ(SysImeActivateKeyboardLayout(previous, 0), i.layout);
        log.Take();
    }
    EXPECT_EQ(SysImeActivateKeyboardLayout(SYS_HKL_US, 0), SYS_HKL_US);
    EXPECT_TRUE(log.Take().empty());   // no change, no message
}

TEST_F(ImeLayouts, InputMethodFileNames) {
    char name[260];
    for (const Installed& i : LAYOUTS) {
        SCOPED_TRACE(i.expectedName);
        uint32_t length = SysImmGetImeFileName(i.layout, name, sizeof name);
        if (!i.fileName) {
            // A layout without an input method has no file name, and length 0 is how callers can
            // tell.
            EXPECT_EQ(length, 0u);
            continue;
        }
        EXPECT_EQ(length, std::strlen(i.fileName));
        EXPECT_STREQ(name, i.fileName);
        // Without a buffer the call only gives the length, which does not include the terminator.
        EXPECT_EQ(SysImmGetImeFileName(i.layout, nullptr, 0), length);
    }
    // Nothing is cut short: nine characters do not fit in 9 bytes with their terminator, so the
    // result is 0 and the buffer holds an empty string.
    EXPECT_EQ(SysImmGetImeFileName(0xE0010411, name, 9), 0u);   // "MSIME.IME" needs 10
    EXPECT_STREQ(name, "");
    EXPECT_EQ(SysImmGetImeFileName(0xE0010411, name, 10), 9u);
    // A handle that was never installed gives 0 just as a layout without a file does.
    EXPECT_EQ(SysImmGetImeFileName(0xE0990411, name, sizeof name), 0u);
}

TEST_F(ImeLayouts, VersionDataOfTheInputMethodFiles) {
    for (const Installed& i : LAYOUTS) {
        if (!i.fileName)
            continue;
        SCOPED_TRACE(i.fileName);
        // Starts at a value other than 0 to show that the call writes it, even for the file
        // without version data.
        uint32_t handle = 7;
        uint32_t size = SysImeGetFileVersionInfoSize(i.fileName, &handle);
        EXPECT_EQ(handle, 0u);
        if (!i.hasVersion) {
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(SysGetLastError(), 1813u);
            continue;
        }
        ASSERT_GT(size, 0u);
        if (i.versionInfoBytes) {
            EXPECT_EQ(size, i.versionInfoBytes);   // a reader may refuse one this large
        }
        // Rounded up to whole 32-bit words, 9000 bytes making 2250, which also aligns the block
        // for the structure read from it. The fill of set bits shows that what is read later was
        // written by the call.
        std::vector<uint32_t> block((size + 3) / 4, 0xFFFFFFFF);
        ASSERT_TRUE(SysImeGetFileVersionInfo(i.fileName, handle, size, block.data()));
        void* value = nullptr;
        uint32_t bytes = 0;
        // The value points into block and is not a copy, so block has to stay alive while fixed is
        // used.
        ASSERT_TRUE(SysImeVerQueryValue(block.data(), "\\", &value, &bytes));
        ASSERT_EQ(bytes, sizeof(SysFixedFileInfo));
        const SysFixedFileInfo* fixed = static_cast<const SysFixedFileInfo*>(value);
        EXPECT_EQ(fixed->signature, SYS_FIXED_FILE_INFO_SIGNATURE);
        // Two 16-bit numbers share a word, the more important one in the high half: 8.1.4204.0 is
        // 0x00080001 and 0x106C0000.
        EXPECT_EQ(fixed->fileVersionMs >> 16, i.version[0]);
        EXPECT_EQ(fixed->fileVersionMs & 0xFFFF, i.version[1]);
        EXPECT_EQ(fixed->fileVersionLs >> 16, i.version[2]);
        EXPECT_EQ(fixed->fileVersionLs & 0xFFFF, i.version[3]);
        // Only the root value is there; a query for string data fails.
        EXPECT_FALSE(SysImeVerQueryValue(block.data(), "\\StringFileInfo", &value, &bytes));
    }
    // File names compare ignoring the case of A-Z.
    EXPECT_GT(SysImeGetFileVersionInfoSize("msime.ime", nullptr), 0u);
    // Eight bytes can't hold the data, so the call fails and sets the error instead of filling
    // part of it.
    uint32_t tiny[2];
    EXPECT_FALSE(SysImeGetFileVersionInfo("MSIME.IME", 0, sizeof tiny, tiny));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INSUFFICIENT_BUFFER);
    uint32_t garbage[8] = {};
    void* value = nullptr;
    // A block of zeros was not filled by the version call and is refused. The length pointer may
    // be null here.
    EXPECT_FALSE(SysImeVerQueryValue(garbage, "\\", &value, nullptr));
}

TEST_F(ImeLayouts, ExportsOfTheFilesAndOfTheManager) {
    // Both names are written in another case than in the table, so loading a module ignores case
    // too.
    SysImeModule msime = SysImeLoadLibrary("msime.ime");
    SysImeModule abc = SysImeLoadLibrary("WinAbc.Ime");
    ASSERT_NE(msime, nullptr);
    ASSERT_NE(abc, nullptr);
    EXPECT_NE(SysImeGetProcAddress(msime, "GetReadingString"), nullptr);
    EXPECT_NE(SysImeGetProcAddress(msime, "ShowReadingWindow"), nullptr);
    // The manager's calls are not found through an input method's file; each module answers for
    // its own exports.
    EXPECT_EQ(SysImeGetProcAddress(msime, "ImmGetContext"), nullptr);
    EXPECT_EQ(SysImeGetProcAddress(abc, "GetReadingString"), nullptr);
    EXPECT_TRUE(SysImeFreeLibrary(msime));
    EXPECT_TRUE(SysImeFreeLibrary(abc));

    // An older manager without the language-bar calls.
    ime.HideImmExport("CtfImmHideToolbarWnd");
    ime.HideImmExport("CtfImmRestoreToolbarWnd");
    SysImeModule imm = SysImeLoadLibrary("imm32.dll");
    EXPECT_EQ(SysImeGetProcAddress(imm, "CtfImmHideToolbarWnd"), nullptr);
    EXPECT_EQ(SysImeGetProcAddress(imm, "CtfImmRestoreToolbarWnd"), nullptr);
    const char* names[] = {"ImmGetContext", "ImmLockIMC", "ImmUnlockIMC", "ImmReleaseContext",
                           "ImmAssociateContext", "ImmCreateContext", "ImmDestroyContext", "ImmLockIMCC",
                           "ImmUnlockIMCC", "ImmGetIMCCSize", "ImmGetConversionStatus", "ImmGetOpenStatus",
                           "ImmGetCompositionStringW", "ImmGetCompositionStringA", "ImmGetCandidateListW",
                           "ImmGetCandidateListA", "ImmGetIMEFileNameA", "ImmGetVirtualKey", "ImmNotifyIME",
                           "ImmDisableTextFrameService", "ImmSetCompositionWindow", "ImmSetCandidateWindow"};
    for (const char* name : names)
        EXPECT_NE(SysImeGetProcAddress(imm, name), nullptr) << name;
    // Called through the export, as a program that loaded it would.
    auto getContext = reinterpret_cast<SysHimc (*)(SysHwnd)>(SysImeGetProcAddress(imm, "ImmGetContext"));
    auto release = reinterpret_cast<bool (*)(SysHwnd, SysHimc)>(SysImeGetProcAddress(imm, "ImmReleaseContext"));
    SysHimc context = getContext(window);
    EXPECT_NE(context, nullptr);
    EXPECT_TRUE(release(window, context));
    SysImeFreeLibrary(imm);
}

}  // namespace
