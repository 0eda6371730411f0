/*
 * Checks the registry of loadable modules with one tiny export: a library is registered, loaded,
 * asked for its function by name or by ordinal, and freed, with the refusals in between. The
 * registry outlives each test, so the tests use different library names to stay apart.
 */
#include "sys/dl/dl.h"

#include <gtest/gtest.h>

namespace {

int Answer() { return 42; }

TEST(SysDl, LibrariesLoadByNameAndCanBeMadeAbsent) {
    // Static because the registry keeps the pointer after the test returns.
    static const SysDlExport s_exports[] = {{"Answer", reinterpret_cast<SysFarProc>(&Answer)}};
    SysDlRegister("answer.dll", s_exports, 1);
    EXPECT_EQ(SysLoadLibrary("nothing.dll"), nullptr);

    SysModule module = SysLoadLibrary("ANSWER.DLL");   // the case of A-Z does not matter
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(SysDlLoadCount("answer.dll"), 1u);
    auto proc = reinterpret_cast<int (*)()>(SysGetProcAddress(module, "Answer"));
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc(), 42);
    EXPECT_EQ(SysGetProcAddress(module, "answer"), nullptr);   // export names are exact
    EXPECT_TRUE(SysFreeLibrary(module));
    EXPECT_FALSE(SysFreeLibrary(module));   // freed more often than loaded
    EXPECT_EQ(SysGetProcAddress(module, "Answer"), nullptr);

    // The load count is back at zero here; making the library absent refuses the next load.
    EXPECT_TRUE(SysDlSetPresent("answer.dll", false));
    EXPECT_EQ(SysLoadLibrary("answer.dll"), nullptr);
    EXPECT_TRUE(SysDlSetPresent("answer.dll", true));
    EXPECT_NE(SysLoadLibrary("answer.dll"), nullptr);
    EXPECT_FALSE(SysDlSetPresent("nothing.dll", true));
    EXPECT_EQ(SysGetProcAddress(nullptr, "Answer"), nullptr);
}

TEST(SysDl, ExportsByOrdinal) {
    static const SysDlExport s_exports[] = {{"#1", reinterpret_cast<SysFarProc>(&Answer)}};
    SysDlRegister("ordinal.dll", s_exports, 1);
    SysModule module = SysLoadLibrary("ordinal.dll");
    ASSERT_NE(module, nullptr);
    // Ordinal 1 is looked up as "#1"; 2 finds nothing, as the table lists no "#2".
    auto proc = reinterpret_cast<int (*)()>(SysGetProcAddressOrdinal(module, 1));
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc(), 42);
    EXPECT_EQ(SysGetProcAddressOrdinal(module, 2), nullptr);
    EXPECT_EQ(SysGetProcAddressOrdinal(nullptr, 1), nullptr);
    EXPECT_TRUE(SysFreeLibrary(module));
}

}   // namespace
