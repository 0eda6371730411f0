/*
 * Checks the diagnostics tree against configurations the tests set themselves. One test follows
 * the full path to the memory text and changes that text between walks; the other tries names, a
 * version and a container level that must be refused. The configuration is shared by the whole
 * process, so the test that changes it puts the default back.
 */
#include "sys/dxdiag/dxdiag.h"

#include "sys/d3d9/d3d9_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The back end's walk: root, "DxDiag_DisplayDevices", "0", the memory text.
SysHResult DisplayMemory(std::u16string* text) {
    // All start as null, so the closes at the end work however far the walk got.
    SysDxDiagContainer root = nullptr, devices = nullptr, device = nullptr;
    SysHResult r = SysDxDiagOpen(SYS_DXDIAG_HEADER_VERSION, false, &root);
    if (!r)
        r = SysDxDiagGetChildContainer(root, u"DxDiag_DisplayDevices", &devices);
    if (!r)
        r = SysDxDiagGetChildContainer(devices, u"0", &device);
    // Not initialised: it is read only after SysDxDiagGetProp has succeeded.
    SysDxDiagValue value;
    if (!r)
        r = SysDxDiagGetProp(device, u"szDisplayMemoryEnglish", &value);
    if (!r) {
        EXPECT_EQ(value.type, SYS_DXDIAG_TEXT);
        *text = value.text;
    }
    SysDxDiagClose(device);
    SysDxDiagClose(devices);
    SysDxDiagClose(root);
    return r;
}

TEST(SysDxDiag, TheDisplayMemoryTextComesFromTheConfiguration) {
    SysD3d9Config config;
    SysD3d9DefaultConfig(&config);
    std::u16string text;
    SysD3d9SetConfig(config);
    ASSERT_EQ(DisplayMemory(&text), SYS_DXDIAG_OK);
    EXPECT_EQ(text, u"256.0 MB");
    std::strcpy(config.displayMemoryText, "4096 MB");
    // The edit above touches a local copy; the tree sees it only once it is set.
    SysD3d9SetConfig(config);
    ASSERT_EQ(DisplayMemory(&text), SYS_DXDIAG_OK);
    EXPECT_EQ(text, u"4096 MB");
    // No text at all: the property is missing, and the back end goes on to
    // DirectDraw.
    config.displayMemoryText[0] = 0;
    SysD3d9SetConfig(config);
    EXPECT_EQ(DisplayMemory(&text), SYS_DXDIAG_E_INVALIDARG);
    SysD3d9DefaultConfig(&config);
    SysD3d9SetConfig(config);
}

TEST(SysDxDiag, UnknownNamesAndVersionsAreRefused) {
    SysDxDiagContainer root = nullptr, child = nullptr;
    // One below the required 111. The root must come back null, leaving nothing to close.
    EXPECT_EQ(SysDxDiagOpen(110, false, &root), SYS_DXDIAG_E_INVALIDARG);
    EXPECT_EQ(root, nullptr);
    ASSERT_EQ(SysDxDiagOpen(SYS_DXDIAG_HEADER_VERSION, false, &root), SYS_DXDIAG_OK);
    EXPECT_EQ(SysDxDiagGetChildContainer(root, u"DxDiag_SoundDevices", &child), SYS_DXDIAG_E_INVALIDARG);
    ASSERT_EQ(SysDxDiagGetChildContainer(root, u"DxDiag_DisplayDevices", &child), SYS_DXDIAG_OK);
    SysDxDiagContainer device = nullptr;
    EXPECT_EQ(SysDxDiagGetChildContainer(child, u"1", &device), SYS_DXDIAG_E_INVALIDARG);   // one adapter
    ASSERT_EQ(SysDxDiagGetChildContainer(child, u"0", &device), SYS_DXDIAG_OK);
    SysDxDiagValue value;
    EXPECT_EQ(SysDxDiagGetProp(device, u"szNothing", &value), SYS_DXDIAG_E_INVALIDARG);
    ASSERT_EQ(SysDxDiagGetProp(device, u"dwVendorId", &value), SYS_DXDIAG_OK);
    EXPECT_EQ(value.number, 0x1AF4u);
    // The container of all devices has no properties itself, not even one that its children have.
    EXPECT_EQ(SysDxDiagGetProp(child, u"szDisplayMemoryEnglish", &value), SYS_DXDIAG_E_INVALIDARG);
    SysDxDiagClose(device);
    SysDxDiagClose(child);
    SysDxDiagClose(root);
}

}   // namespace
