// The start-up's pure decisions: the start mode, the adapter warning, the
// frame-rate cap, territory names and the placement anchors.
#include "ui/shell/uiapi.h"
#include "ui/shell/uidisplay.h"

#include "testing/zv_test.h"

namespace {

// Repeats one mode and offers 1280 x 1024 at 32 bits alone, so that the duplicate rule and the
// colour-depth rule each have something to catch.
UiDisplayModeSet DisplayModes() {
    UiDisplayModeSet modes;
    modes.Add(1024, 768, 24, 75);
    modes.Add(1024, 768, 24, 60);
    modes.Add(1024, 768, 24, 60);
    modes.Add(1280, 1024, 32, 60);
    modes.Add(800, 600, 24, 60);
    return modes;
}

TEST(UiDisplay, TheStartModeKeepsWhatTheAdapterOffersAtTwentyFourBits) {
    const UiDisplayModeSet modes = DisplayModes();
    ASSERT_TRUE(modes.Find(1024, 768, 24));
    EXPECT_EQ(modes.Find(1024, 768, 24)->size(), 2u) << "rates sorted, no duplicates";
    struct Case {
        const char* name;
        uint32_t width, height, refresh, useDefault;
        UiStartMode expected;
    };
    // Each row gives the stored size and rate, the default switch and the expected mode. A missing
    // rate costs the rate alone, while a missing size or the switch gives 800 x 600 with refresh
    // 0.
    const Case cases[] = {
        {"stored size and rate", 1024, 768, 75, 0, {1024, 768, 75}},
        {"a rate the size lacks", 1024, 768, 85, 0, {1024, 768, 0}},
        {"a size offered only at 32 bits", 1280, 1024, 60, 0, {800, 600, 0}},
        {"a size not offered", 1600, 1200, 60, 0, {800, 600, 0}},
        {"the start-up keys held", 1024, 768, 75, 1, {800, 600, 0}},
    };
    for (const Case& c : cases) {
        const UiStartMode mode = UiChooseStartMode(modes, c.width, c.height, c.refresh, c.useDefault);
        EXPECT_EQ(mode.width, c.expected.width) << c.name;
        EXPECT_EQ(mode.height, c.expected.height) << c.name;
        EXPECT_EQ(mode.refresh, c.expected.refresh) << c.name;
    }
}

TEST(UiDisplay, TheAdapterWarningFollowsTheListsAndTheLastDevice) {
    struct Case {
        const char* name;
        uint32_t vendor, device, lastDevice;
        bool warn;
        uint32_t lastAfter;
    };
    // The last column is the word after the call. It takes the new device whether or not a warning
    // is due, but the always-warn card in the last row leaves it at 0, because that answer comes
    // before the word is touched.
    const Case cases[] = {
        {"known vendor, supported card", 0x10DE, 0x0400, 0, false, 0x0400},
        {"known vendor, unsupported card", 0x8086, 0x7125, 0, true, 0x7125},
        {"range ends are inclusive", 0x10DE, 0x15F, 0, true, 0x15F},
        {"just past a range", 0x10DE, 0x160, 0, false, 0x160},
        {"another vendor, new device", 0x1AF4, 0x1050, 0, true, 0x1050},
        {"another vendor, device seen before", 0x1AF4, 0x1050, 0x1050, false, 0x1050},
        {"unsupported card seen before", 0x1002, 0x4337, 0x4337, false, 0x4337},
        {"always-warn card, seen before", 0x10DE, 0x2A, 0x2A, true, 0x2A},
        {"always-warn card of the second vendor", 0x5333, 0x8D04, 0, true, 0},
    };
    for (const Case& c : cases) {
        // The function writes through this pointer, so each case works on a copy of its own
        // starting value.
        uint32_t last = c.lastDevice;
        EXPECT_EQ(UiAdapterNeedsWarning(c.vendor, c.device, &last), c.warn) << c.name;
        EXPECT_EQ(last, c.lastAfter) << c.name;
    }
}

TEST(UiDisplay, TheFrameRateCap) {
    struct Case {
        const char* name;
        UiFrameRateInputs in;
        uint32_t expected;
    };
    // The inputs run: rate asked, device present, refresh, vertical sync, switch, limit. So {100,
    // true, 60, 0, 0, 1} asks for 100 under a limit of 30 and expects 30. An expected 0 means no
    // pacing, and 15 is the floor a smaller request is raised to.
    const Case cases[] = {
        {"no limit", {0, true, 60, 0, 0, 0}, 400},
        {"no limit, vertical sync", {0, true, 60, 1, 0, 0}, 0},
        {"no device: refresh 60, no sync", {0, false, 0, 1, 0, 0}, 400},
        {"limit 30, asked 20", {20, true, 60, 0, 0, 1}, 20},
        {"limit 30, asked 100", {100, true, 60, 0, 0, 1}, 30},
        {"limit 60, asked 10 is clamped", {10, true, 60, 0, 0, 2}, 15},
        {"limit 60 with sync reaches the refresh", {0, true, 60, 1, 0, 2}, 0},
        {"limit to the refresh rate", {0, true, 75, 0, 0, 3}, 75},
        {"unknown refresh counts as 60", {0, true, 0, 0, 0, 3}, 60},
        {"switch caps", {0, true, 60, 0, 45, 1}, 45},
        {"switch above the most", {0, true, 60, 0, 1000, 0}, 400},
        {"below the least", {5, true, 60, 0, 0, 0}, 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiComputeFrameRate(c.in), c.expected) << c.name;
}

TEST(UiDisplay, TerritoryTexts) {
    // Covers both ends of the known range and a value beside each end: 7 and -1 get the unknown
    // text although 6 and -2 are known. Territories 5 and 6 share one text.
    const std::pair<int32_t, uint32_t> cases[] = {{0, 2576}, {1, 2580}, {2, 2578}, {3, 2581}, {4, 2579},
                                                  {5, 2577}, {6, 2577}, {-2, 2575}, {7, 100298}, {-1, 100298}};
    for (auto [territory, text] : cases)
        EXPECT_EQ(UiGetTerritoryTextId(territory), text) << territory;
}

TEST(UiDisplay, PlacementAnchorsKeepTheNearerEdges) {
    const UiPoint container{1000, 800};
    const UiPoint size{100, 100};
    struct Case {
        const char* name;
        UiPoint position;
        uint32_t noCentre;
        uint32_t expected;
    };
    // Positions count from the container's lower left corner. A window at (880, 680) leaves 1000 -
    // 880 - 100 = 20 to the right and 800 - 680 - 100 = 20 above, so it holds to the right and
    // top. At (450, 350) the gaps are equal, 450 on each side and 350 above and below, which makes
    // it centred.
    const Case cases[] = {
        {"bottom left corner", {10, 10}, 0, UI_ANCHOR_LEFT | UI_ANCHOR_BOTTOM},
        {"top right corner", {880, 680}, 0, UI_ANCHOR_RIGHT | UI_ANCHOR_TOP},
        {"centred", {450, 350}, 0, 0},
        {"centred, centring not allowed: ties go left and top", {450, 350}, 1, UI_ANCHOR_LEFT | UI_ANCHOR_TOP},
        {"centred across, near the top", {450, 690}, 0, UI_ANCHOR_TOP},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiPlacementGetAnchor(c.position, size, container, c.noCentre), c.expected) << c.name;
}

}  // namespace
