/*
 * Checks the video memory query from library load to final release, and the refusals along the
 * way. A helper walks the whole path and returns the first failing result, while checking the
 * reference counts itself. The tests vary the shared configuration and the library's presence
 * around it, and put both back afterwards because later tests see the same state.
 */
#include "sys/ddraw/ddraw.h"

#include "sys/d3d9/d3d9_config.h"
#include "sys/dl/dl.h"

#include <gtest/gtest.h>

namespace {

// Load, create, query version 7, ask, release, unload: the whole path the
// back end takes when the diagnostics report no memory.
SysHResult AskThroughTheLibrary(uint32_t caps, uint32_t* total, uint32_t* free) {
    SysModule module = SysLoadLibrary("ddraw.dll");
    if (!module)
        return -1;
    auto create = reinterpret_cast<SysDirectDrawCreateProc>(SysGetProcAddress(module, "DirectDrawCreate"));
    SysDirectDraw* dd = nullptr;
    SysHResult r = create(nullptr, &dd, nullptr);
    SysDirectDraw7* dd7 = nullptr;
    if (!r)
        r = dd->QueryInterface(SYS_DD_IID_DIRECTDRAW7, reinterpret_cast<void**>(&dd7));
    if (!r) {
        const SysDdsCaps2 query = {caps, 0, 0, 0};
        r = dd7->GetAvailableVidMem(&query, total, free);
        // Creation gave one reference and the query a second, so one must remain if the count is
        // shared.
        EXPECT_EQ(dd7->Release(), 1u);
    }
    // Tested apart from r, so the object is also released when the query failed.
    if (dd) {
        EXPECT_EQ(dd->Release(), 0u);
    }
    SysFreeLibrary(module);
    return r;
}

TEST(SysDdraw, ReportsTheConfiguredVideoMemory) {
    SysDdrawRegisterLibrary();
    SysD3d9Config config;
    SysD3d9DefaultConfig(&config);
    struct Case {
        uint64_t total, free;
        uint32_t caps;
        SysHResult result;
        uint32_t expectTotal, expectFree;
    } cases[] = {
        {256u << 20, 200u << 20, SYS_DDSCAPS_LOCALVIDMEM | SYS_DDSCAPS_3DDEVICE, SYS_DD_OK, 256u << 20, 200u << 20},
        {uint64_t(8) << 30, uint64_t(6) << 30, 0x10002000, SYS_DD_OK, 0xFFFFFFFF, 0xFFFFFFFF},   // beyond 32 bits
        {0, 0, 0x10002000, SYS_DD_OK, 0, 0},
        {256u << 20, 200u << 20, 0x1, SYS_DDERR_INVALIDPARAMS, 7, 7},
    };
    for (const Case& c : cases) {
        config.directDrawTotal = c.total;
        config.directDrawFree = c.free;
        SysD3d9SetConfig(config);
        // Starting from 7 shows whether an output was written: the refused caps 0x1 must leave
        // both at 7, while a configured 0 must overwrite them.
        uint32_t total = 7, free = 7;
        EXPECT_EQ(AskThroughTheLibrary(c.caps, &total, &free), c.result);
        EXPECT_EQ(total, c.expectTotal);
        EXPECT_EQ(free, c.expectFree);
    }
    SysD3d9DefaultConfig(&config);
    SysD3d9SetConfig(config);
}

TEST(SysDdraw, AnAbsentLibraryDoesNotLoadAndUnknownInterfacesAreRefused) {
    SysDdrawRegisterLibrary();
    ASSERT_TRUE(SysDlSetPresent("ddraw.dll", false));
    uint32_t total = 0;
    // The helper's own -1 for a failed load, which differs from the DirectDraw codes used here.
    EXPECT_EQ(AskThroughTheLibrary(0x10002000, &total, nullptr), -1);
    SysDlSetPresent("ddraw.dll", true);

    SysDirectDraw* dd = nullptr;
    EXPECT_EQ(SysDirectDrawCreate(nullptr, nullptr, nullptr), SYS_DDERR_INVALIDPARAMS);
    ASSERT_EQ(SysDirectDrawCreate(nullptr, &dd, nullptr), SYS_DD_OK);
    // Starts non-null, so the check below proves that a refusal clears the output.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(dd->QueryInterface(4, &other), SYS_DDERR_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    dd->Release();
}

}   // namespace
