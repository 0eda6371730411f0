// The district selector: key packing, territory texts and regions, the
// drop list's entries for known and unknown counts, the dialog's lists per
// home territory, the four waits and the travel confirmation.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/dialog/dlgmsg.h"
#include "ui/account/uiaccount.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uiskin_test_util.h"
#include "ui/district/uictldistrict.h"
#include "ui/golden/uigolden_english.h"
#include "ui/uimsg.h"
#include "net/cli/gcterritory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <random>
#include <tuple>
#include <vector>

namespace {

// Stays below UI_DISTRICT_MISSION_NONE (877, the size of the map table), so it is a mission number
// the table can hold. Its map type comes from World::mapType, whatever the real table says.
constexpr uint32_t MAP = 100;

// The state behind the fake services. The lambdas in s_fake read it at the moment of each call, so
// a test may change a field between two steps and the next service call sees the new value. The
// defaults put the player at home in territory 2 on a map of type 0, with no counts asked for yet.
struct World {
    int32_t home = 2;
    int32_t current = 2;
    uint32_t uiLanguage = 0;
    uint32_t mapType = 0;
    // 99 is neither a territory in the tables nor below UI_DISTRICT_LANGUAGE_NONE (18), so a test
    // that leaves it alone behaves as if no choice were stored, and the list falls back to the
    // home territory.
    uint32_t prefLanguage = 99, prefTerritory = 99;
    // (mission, territory) -> counts per language; absent: never asked.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> counts;
    // Filled by requestCounts, and nothing answers by itself: a test that wants the wait to end
    // has to fill counts and broadcast UI_MSG_DISTRICT_COUNTS.
    std::vector<std::pair<uint32_t, uint32_t>> requests;
    // The instance stays NONE because the location service reports just mission, territory and
    // language.
    UiDistrict location{MAP, 2, 0, UI_DISTRICT_INSTANCE_NONE};
};
// UiDistrictServices holds plain function pointers, and a lambda converts to one only without
// captures, so the fakes reach the fixture's world through this pointer. It is set from SetUp to
// TearDown; a fake called outside that span would dereference null.
World* s_world = nullptr;

// The entries follow the member order of UiDistrictServices. The three null ones are
// isTerritoryUsable, territoryLanguages and territoryLanguageFor: they take the real calls, so the
// expected territories and languages below come from the real tables. A null fits any slot, so a
// member added in the middle needs care here.
const UiDistrictServices s_fake = {
    [] { return s_world->home; },
    [] { return s_world->current; },
    [] { return s_world->uiLanguage; },
    nullptr,
    nullptr,
    nullptr,
    [](uint32_t) { return s_world->mapType; },
    [](uint32_t mission, uint32_t territory) -> uint32_t {
        // A key that exists counts as present even when its values are 0; stale is never reported.
        // Territories arrive unsigned, so -2 is looked up as 0xFFFFFFFE, and tests must store it
        // with the same conversion.
        return s_world->counts.count({mission, territory}) ? UI_DISTRICT_COUNTS_PRESENT : UI_DISTRICT_COUNTS_NONE;
    },
    [](uint32_t mission, uint32_t territory, uint32_t language) -> uint32_t {
        // at() throws for a key that was never filled, so asking for a count before countsStatus
        // says it is present breaks the test instead of passing as 0.
        const auto& counts = s_world->counts.at({mission, territory});
        // A short vector stands for zeros after its end: with {3}, language 0 has 3 districts and
        // language 1 has 0.
        return language < counts.size() ? counts[language] : 0;
    },
    [](uint32_t mission, uint32_t territory) { s_world->requests.push_back({mission, territory}); },
    [](uint32_t value) { return value == 5 ? s_world->prefLanguage : value == 6 ? s_world->prefTerritory : 0; },
    [] { return s_world->location; },
};

// The key of a territory's any-district entry, with instance 0 (UI_DISTRICT_INSTANCE_ANY). Any(2,
// 3) is 0x02030000 and Any(-2, 0) is 0xFE000000.
uint32_t Any(int32_t territory, uint32_t language) {
    return UiDistrictKeyPack(territory, language, UI_DISTRICT_ENTRY_ANY, 0);
}
// The key of one numbered district: Numbered(2, 0, 9) is 0x02003009, with the kind 3 in bits 12 to
// 15 above the instance.
uint32_t Numbered(int32_t territory, uint32_t language, uint32_t instance) {
    return UiDistrictKeyPack(territory, language, UI_DISTRICT_ENTRY_NUMBERED, instance);
}

// Runs a real control against the fake world. Tests play the player by sending the notifications
// the child frames would send, then read the result from the lists, the wait flags and what
// RecordChoices collected.
class UiDistrictTest : public uiskintest::SkinTest {
protected:
    // The world pointer is set before the table is installed, so no fake can run while it is still
    // null.
    void SetUp() override {
        SkinTest::SetUp();
        s_world = &m_world;
        UiDistrictSetServices(&s_fake);
    }
    void TearDown() override {
        // Frames go while the fake table and its world are still in place, so a service call made
        // during their destruction still finds them. The validity check is needed because a test
        // may have destroyed its control already, as the random test does after each round.
        for (FrameId frame : m_made)
            if (FrameIsValid(frame))
                FrameDestroy(frame);
        // Null gives the real modules back, so that later tests in the same process do not reach a
        // world that no longer exists.
        UiDistrictSetServices(nullptr);
        s_world = nullptr;
        SkinTest::TearDown();
    }

    // Makes the control the way its owner does: create it, send the current district with
    // UI_DISTRICT_MSG_SET, then run one step before the test looks at it. The frame is remembered
    // for TearDown.
    FrameId MakeControl(uint32_t styles, const UiDistrict& current) {
        const FrameId control = Make(m_parent, UiCtlDistrictProc, styles, {10, 10}, {200, 24}, 76);
        m_made.push_back(control);
        // The message takes a pointer to non-const data, so the const argument is copied first.
        UiDistrict copy = current;
        FrameSendMsg(control, UI_DISTRICT_MSG_SET, &copy, nullptr);
        Step();
        return control;
    }
    static FrameId List(FrameId control) { return FrameGetChild(control, UI_DISTRICT_CHILD_LIST); }
    // The item data in display order. For the control's list these are packed keys, directly
    // comparable with UiDistrictListKeys; for the dialog's lists they are plain region, language
    // or instance numbers.
    static std::vector<uint32_t> Keys(FrameId list) {
        std::vector<uint32_t> keys;
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            keys.push_back(CtlDropListGetItemData(list, i));
        return keys;
    }
    // Gives ~0u when the selection is not an index into the list, for instance when nothing is
    // selected. No real entry has that key: its kind field would be 15, while the kinds end at 3.
    static uint32_t SelectedKey(FrameId list) {
        const uint32_t selection = CtlDropListGetSelection(list);
        return selection < CtlDropListGetCount(list) ? CtlDropListGetItemData(list, selection) : ~0u;
    }
    // Gives ~0u for a key the list lacks. Callers pass the result straight on as a selection
    // index, so the key they name has to be in the list at that moment.
    static uint32_t IndexOf(FrameId list, uint32_t key) {
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            if (CtlDropListGetItemData(list, i) == key)
                return i;
        return ~0u;
    }
    // The list tells its parent what the player did.
    static void ListNotifies(FrameId control, uint32_t notifyId, uintptr_t param) {
        // Sent from the list frame, so the control receives it as a notification of its own child.
        // For a selection, param is the entry's index, not its key. The list's own selection is
        // not touched here.
        FrameNotifyParent(List(control), notifyId, param, nullptr);
    }
    // Records the control's own notifications and the travel broadcasts.
    void RecordChoices() {
        // Hooks the child notifications and still hands each one to the base procedure, so
        // recording does not swallow anything. It has to be called before the choice it should
        // see.
        frametest::RecOn(0, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr* hdr, void* msg, void* out) {
            const auto* note = static_cast<const FrameNotifyMsg*>(msg);
            // The district is copied while the notification runs, because the pointer in param
            // belongs to the sender and need not outlive the call.
            if (note->notifyId == UI_DISTRICT_NOTIFY_CHOSEN && note->param)
                m_chosen.push_back(*reinterpret_cast<const UiDistrict*>(note->param));
            return FrameCallBaseProc(hdr, msg, out);
        });
        frametest::RecOn(0, UI_MSG_PLAY_TRAVEL_DISTRICT, [this](const FrameMsgHdr*, void* msg, void*) {
            m_travels.push_back(*static_cast<const UiMsgPlayTravelDistrict*>(msg));
            return 0;
        });
        // The travel request is a broadcast, so the parent subscribes to it for the recorder above
        // to be reached.
        FrameSubscribeMsg(m_parent, UI_MSG_PLAY_TRAVEL_DISTRICT);
    }

    // A member, and googletest builds a new fixture for each test, so changes to the world do not
    // carry over to the next test.
    World m_world;
    std::vector<FrameId> m_made;
    // Choices raised to the parent by a control without UI_DISTRICT_STYLE_TRAVEL; with the style
    // they arrive in m_travels instead. Tests check that the other list stays empty, so one choice
    // is not reported both ways.
    std::vector<UiDistrict> m_chosen;
    std::vector<UiMsgPlayTravelDistrict> m_travels;
};

// Each case is checked in both directions. {6, 7, NUMBERED, 4095} fills the fields as 6 << 24, 7
// << 16, 3 << 12 and 0xFFF, which gives 0x06073FFF. Territory -2 becomes the byte 0xFE and must be
// sign-extended to come back as -2. The "more" key is the none territory 7, the none language 18
// (0x12) and kind 2.
TEST(UiDistrictKeyTest, PacksAndUnpacksEachField) {
    const struct {
        int32_t territory;
        uint32_t language, kind, instance, key;
    } cases[] = {
        {2, 3, UI_DISTRICT_ENTRY_ANY, 0, 0x02030000},
        {0, 0, UI_DISTRICT_ENTRY_NUMBERED, 1, 0x00003001},
        {-2, 0, UI_DISTRICT_ENTRY_ANY, 0, 0xFE000000},
        {6, 7, UI_DISTRICT_ENTRY_NUMBERED, 4095, 0x06073FFF},
        {7, 18, UI_DISTRICT_ENTRY_MORE, 0, UI_DISTRICT_KEY_MORE},
        {1, 1, UI_DISTRICT_ENTRY_DIALOG_AT, 12, 0x0101100C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(UiDistrictKeyPack(c.territory, c.language, c.kind, c.instance), c.key);
        const UiDistrictKey k = UiDistrictKeyUnpack(c.key);
        EXPECT_EQ(k.territory, c.territory);
        // The language is read back as a signed byte, so the expected value is converted; the
        // cases stay below 128, where both readings agree.
        EXPECT_EQ(k.language, int32_t(c.language));
        EXPECT_EQ(k.kind, c.kind);
        EXPECT_EQ(k.instance, c.instance);
    }
}

// Territory and region numbers do not match: territory 1 lies in region 3, together with 3 and 4.
// Regions 1, 2 and 3 share the class text 68162, so a text does not identify a region.
TEST(UiDistrictTerritoryTest, RegionsFixedLanguagesAndNameParts) {
    const struct {
        int32_t territory;
        uint32_t region, fixed, classText, nameLanguage;
    } cases[] = {
        {0, 0, UI_DISTRICT_LANGUAGE_NONE, 68161, 4},   // the district's own language
        {1, 3, 1, 68162, 1},
        {2, 4, UI_DISTRICT_LANGUAGE_NONE, 68163, 4},
        {3, 3, 6, 68162, 6},
        {4, 3, 8, 68162, 8},
        {5, 2, 7, 68162, 7},
        {6, 1, 7, 68162, 7},
        {-2, 5, UI_DISTRICT_LANGUAGE_NONE, 68164, UI_DISTRICT_LANGUAGE_NONE},   // the class text alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.territory);
        EXPECT_EQ(UiDistrictTerritoryRegion(c.territory), c.region);
        EXPECT_EQ(UiDistrictTerritoryFixedLanguage(c.territory), c.fixed);
        EXPECT_EQ(UiDistrictRegionTextId(c.region), c.classText);
        // Asked with district language 4. Territories with a fixed language must ignore it
        // (territory 3 names language 6), territories 0 and 2 pass it through, and -2 has no
        // language in its name.
        const UiDistrictNameParts parts = UiDistrictTerritoryNameParts(c.territory, 4);
        EXPECT_EQ(parts.classTextId, c.classText);
        EXPECT_EQ(parts.language, c.nameLanguage);
        uint32_t count = 0;
        const int32_t* territories = UiDistrictRegionTerritories(c.region, &count);
        // Closes the circle: the region found for a territory has to list that territory among its
        // own.
        EXPECT_NE(std::find(territories, territories + count, c.territory), territories + count);
    }
    // Unknown territories give 6, one past the last region. -1 matters because it lies between two
    // valid territories, -2 and 0, so a plain range check would let it through.
    EXPECT_EQ(UiDistrictTerritoryRegion(7), UI_DISTRICT_REGIONS);
    EXPECT_EQ(UiDistrictTerritoryRegion(-1), UI_DISTRICT_REGIONS);
}

// Region and language together decide the territory. In region 3 the language picks it: language 6
// is what territory 3 always speaks, so the district is territory 3 with its own language 0. In
// region 4 the language stays a language of territory 2. A selection that names nothing gives
// territory 7 and language 18 but keeps the mission and the instance.
TEST_F(UiDistrictTest, SelectionNamesTheDistrict) {
    const struct {
        uint32_t region, language, instance;
        UiDistrict district;
    } cases[] = {
        {0, 0, 3, {MAP, 0, 0, 3}},
        {3, 1, 0, {MAP, 1, 0, 0}},
        {3, 6, 0, {MAP, 3, 0, 0}},
        {3, 8, 2, {MAP, 4, 0, 2}},
        {3, 2, 0, {MAP, 7, 18, 0}},   // no territory of the region speaks it
        {4, 3, 1, {MAP, 2, 3, 1}},
        {4, 8, 1, {MAP, 2, 0, 1}},    // territory 2 does not offer it: its default
        {5, 0, 0, {MAP, -2, 0, 0}},
        {UI_DISTRICT_REGIONS, 0, 0, {MAP, 7, 18, 0}},
        {0, UI_DISTRICT_LANGUAGE_NONE, UI_DISTRICT_INSTANCE_NONE, {MAP, 7, 18, UI_DISTRICT_INSTANCE_NONE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.region << " " << c.language);
        EXPECT_EQ(UiDistrictFromSelection(MAP, c.region, c.language, c.instance), c.district);
    }
}

// Fixes the order as well as the content: the any entry of the current district, its numbered
// districts, the last choice if it lies elsewhere, the other language, the international territory
// and "more" at the end.
TEST_F(UiDistrictTest, ListEntriesForKnownAndUnknownCounts) {
    // Differs from language 0, which most cases are in, so the entry for the UI's language, Any(2,
    // 3), shows up separately. When language 3 is already the current one, Any(2, 0) takes its
    // place.
    m_world.uiLanguage = 3;
    const UiDistrict none;
    struct Case {
        const char* name;
        // Stored under the current district's territory. Empty and {0} are different states, never
        // asked and asked with none found, yet both must offer district 1.
        std::vector<uint32_t> counts;   // empty: never asked for
        UiDistrict current, last;
        std::vector<uint32_t> keys;
    };
    const Case cases[] = {
        {"no counts: any and district 1", {}, {MAP, 2, 0, 1}, none,
         {Any(2, 0), Numbered(2, 0, 1), Any(2, 3), Any(-2, 0), UI_DISTRICT_KEY_MORE}},
        {"three districts of language 0", {3}, {MAP, 2, 0, 2}, none,
         {Any(2, 0), Numbered(2, 0, 1), Numbered(2, 0, 2), Numbered(2, 0, 3), Any(2, 3), Any(-2, 0),
          UI_DISTRICT_KEY_MORE}},
        {"a count of 0 still offers district 1", {0}, {MAP, 2, 0, 0}, none,
         {Any(2, 0), Numbered(2, 0, 1), Any(2, 3), Any(-2, 0), UI_DISTRICT_KEY_MORE}},
        {"the current district beyond the count", {2}, {MAP, 2, 0, 9}, none,
         {Any(2, 0), Numbered(2, 0, 1), Numbered(2, 0, 2), Numbered(2, 0, 9), Any(2, 3), Any(-2, 0),
          UI_DISTRICT_KEY_MORE}},
        {"the last choice elsewhere", {1}, {MAP, 2, 0, 1}, {MAP, 0, 0, 4},
         {Any(2, 0), Numbered(2, 0, 1), Numbered(0, 0, 4), Any(2, 3), Any(-2, 0), UI_DISTRICT_KEY_MORE}},
        {"the language of the UI already current", {1, 0, 0, 1}, {MAP, 2, 3, 1}, none,
         {Any(2, 3), Numbered(2, 3, 1), Any(2, 0), Any(-2, 0), UI_DISTRICT_KEY_MORE}},
        {"in the international territory: back home", {}, {MAP, -2, 0, 1}, none,
         {Any(-2, 0), Numbered(-2, 0, 1), Any(2, 3), UI_DISTRICT_KEY_MORE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one world and mostly the same key {MAP, 2}, so the previous case's
        // counts would otherwise still be known in the next.
        m_world.counts.clear();
        if (!c.counts.empty())
            m_world.counts[{MAP, uint32_t(c.current.territory)}] = c.counts;
        EXPECT_EQ(UiDistrictListKeys(c.current, c.last), c.keys);
    }
}

TEST_F(UiDistrictTest, ListHonoursPreferencesAndTheInternationalOnlyMap) {
    // A stored choice replaces the home territory as the way back from the international one:
    // Any(0, 0) is expected here, where the defaults would give Any(2, 0).
    m_world.prefTerritory = 0;
    m_world.prefLanguage = 0;
    EXPECT_EQ(UiDistrictListKeys({MAP, -2, 0, 1}, {}),
              (std::vector<uint32_t>{Any(-2, 0), Numbered(-2, 0, 1), Any(0, 0), UI_DISTRICT_KEY_MORE}));
    // A stored language the territory does not speak falls back home.
    m_world.prefLanguage = 4;
    EXPECT_EQ(UiDistrictListKeys({MAP, -2, 0, 1}, {}),
              (std::vector<uint32_t>{Any(-2, 0), Numbered(-2, 0, 1), Any(2, 0), UI_DISTRICT_KEY_MORE}));
    // With map type 19 the list drops Any(-2, 0), which a list in territory 2 has for type 0, and
    // nothing but the current territory's entries and "more" remains.
    m_world.mapType = 19;
    EXPECT_EQ(UiDistrictListKeys({MAP, 2, 0, 1}, {}),
              (std::vector<uint32_t>{Any(2, 0), Numbered(2, 0, 1), UI_DISTRICT_KEY_MORE}));
    // A home of its own (5) may use only its territory: nothing else to offer.
    m_world.mapType = 0;
    // From territory 5 neither the stored territory 0 nor the international one may be offered,
    // although the preferences are still set.
    m_world.home = 5;
    EXPECT_EQ(UiDistrictListKeys({MAP, 5, 0, 1}, {}),
              (std::vector<uint32_t>{Any(5, 0), Numbered(5, 0, 1), UI_DISTRICT_KEY_MORE}));
}

// A key has 12 bits for the instance, so numbers above 4095 must be stopped before packing. 100000
// districts become 4095, and district 70000, beyond both limits, gets no entry of its own.
TEST_F(UiDistrictTest, ServerCountsAndDistrictNumbersStayWithinTheKey) {
    m_world.counts[{MAP, 2}] = {100000};
    EXPECT_EQ(UiDistrictNumberedCount(MAP, 2, 0), UI_DISTRICT_INSTANCE_MAX);
    const std::vector<uint32_t> keys = UiDistrictListKeys({MAP, 2, 0, 70000}, {});
    // 1 any entry, 4095 numbered ones and 2 more make 4098.
    EXPECT_EQ(keys.size(), 1 + UI_DISTRICT_INSTANCE_MAX + 2);   // the international entry and more
    for (uint32_t key : keys) {
        // Instance 0 in a numbered entry would be the trace of a number cut to 12 bits, as 4096
        // would be.
        if (UiDistrictKeyUnpack(key).kind == UI_DISTRICT_ENTRY_NUMBERED) {
            EXPECT_GE(UiDistrictKeyUnpack(key).instance, 1u);
        }
    }
    // A district number the key cannot hold is shown as its any-district entry.
    EXPECT_EQ(UiDistrictCurrentKey({MAP, 2, 0, 70000}), Any(2, 0));
    // The any entry and 4095 districts; the extra instance 70000 is left out, not added at the
    // end.
    EXPECT_EQ(UiDistrictDialogInstances(MAP, 2, 0, 70000).size(), 1 + UI_DISTRICT_INSTANCE_MAX);
    // Languages outside the count table are unknown, not read.
    EXPECT_EQ(UiDistrictNumberedCount(MAP, 2, 40), 1u);
}

// Homes 0 and 2 share one set of regions, while 5 and 6 are confined to their own. The languages
// of region 3 are the fixed languages of its territories 1, 3 and 4.
TEST_F(UiDistrictTest, DialogRegionsAndLanguagesPerHome) {
    const struct {
        int32_t home;
        std::vector<uint32_t> regions;
        std::vector<std::vector<uint32_t>> languages;   // per listed region
    } cases[] = {
        {0, {0, 4, 3, 5}, {{0}, {0, 2, 3, 4, 5, 9, 10}, {1, 6, 8}, {0}}},
        {2, {0, 4, 3, 5}, {{0}, {0, 2, 3, 4, 5, 9, 10}, {1, 6, 8}, {0}}},
        {5, {2}, {{7}}},
        {6, {1}, {{7}}},
        {9, {4}, {{3}}},   // a home the tables lack: where the player is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home);
        m_world.home = c.home;
        // The fallbacks, territory 2 here and language 3 below, matter just for home 9: region 4
        // is territory 2's region, and 3 is then its sole language. The other homes must not be
        // affected by them.
        const std::vector<uint32_t> regions = UiDistrictDialogRegions(2);
        EXPECT_EQ(regions, c.regions);
        // EXPECT_EQ lets the test run on after a mismatch, so both sizes bound the index.
        for (size_t i = 0; i < regions.size() && i < c.languages.size(); ++i)
            EXPECT_EQ(UiDistrictDialogLanguages(regions[i], 3), c.languages[i]) << regions[i];
    }
    EXPECT_TRUE(UiDistrictDialogLanguages(UI_DISTRICT_REGIONS, 3).empty());
}

// The extra instance is the district the list must be able to show. 5 is appended after the known
// ones, 2 is not repeated when the count already covers it, and 0 adds nothing because the any
// entry is there anyway.
TEST_F(UiDistrictTest, DialogInstances) {
    EXPECT_EQ(UiDistrictDialogInstances(MAP, 2, 0, 0), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(UiDistrictDialogInstances(MAP, 2, 0, 5), (std::vector<uint32_t>{0, 1, 5}));
    // The vector is indexed by language: language 3 has 3 districts and language 0 has none, which
    // still leaves district 1 on offer.
    m_world.counts[{MAP, 2}] = {0, 0, 0, 3};
    EXPECT_EQ(UiDistrictDialogInstances(MAP, 2, 3, 2), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(UiDistrictDialogInstances(MAP, 2, 0, 0), (std::vector<uint32_t>{0, 1}));
}

// The counts are unknown here, yet no wait is set: setting a district does not start one, opening
// the list does. The expected keys use an empty last choice, since nothing has been chosen yet.
TEST_F(UiDistrictTest, ControlShowsTheCurrentDistrict) {
    const FrameId control = MakeControl(0, {MAP, 2, 0, 1});
    const FrameId list = List(control);
    ASSERT_TRUE(list);
    EXPECT_EQ(Keys(list), UiDistrictListKeys({MAP, 2, 0, 1}, {}));
    EXPECT_EQ(SelectedKey(list), Numbered(2, 0, 1));
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_EQ(UiCtlDistrictGetWaitFlags(control), 0u);
}

// The counts wait from start to end. Opening the list asks for the current mission and territory
// once and disables the list; the answer with that same pair rebuilds and enables it.
TEST_F(UiDistrictTest, OpeningWithUnknownCountsWaitsForThem) {
    const FrameId control = MakeControl(0, {MAP, 2, 0, 1});
    const FrameId list = List(control);
    ListNotifies(control, CTL_DROP_LIST_NOTIFY_OPENED, 0);
    EXPECT_EQ(m_world.requests, (std::vector<std::pair<uint32_t, uint32_t>>{{MAP, 2}}));
    EXPECT_EQ(UiCtlDistrictGetWaitFlags(control), 0x01u);
    EXPECT_FALSE(FrameIsEnabled(list));
    // Counts for another key do not end the wait.
    m_world.counts[{MAP, 2}] = {4};
    // Counts for territory 2 are already in the world when this answer for territory 0 arrives, so
    // it shows that the wait looks at the key in the message, not just at whether the counts have
    // become known.
    UiMsgDistrictCounts other{MAP, 0};
    FrameBroadcastMsg(UI_MSG_DISTRICT_COUNTS, &other, nullptr);
    EXPECT_EQ(UiCtlDistrictGetWaitFlags(control), 0x01u);
    // The message carries just mission and territory. The control reads the numbers through the
    // services, which is why they were stored before the broadcast.
    UiMsgDistrictCounts mine{MAP, 2};
    FrameBroadcastMsg(UI_MSG_DISTRICT_COUNTS, &mine, nullptr);
    Step();
    EXPECT_EQ(UiCtlDistrictGetWaitFlags(control), 0u);
    EXPECT_TRUE(FrameIsEnabled(list));
    // The any entry is at index 0 and districts 1 to 4 follow, so district 4 sits at index 4.
    EXPECT_EQ(IndexOf(list, Numbered(2, 0, 4)), 4u);
    // Known counts: no wait at all.
    ListNotifies(control, CTL_DROP_LIST_NOTIFY_OPENED, 0);
    EXPECT_EQ(UiCtlDistrictGetWaitFlags(control), 0u);
}

TEST_F(UiDistrictTest, ChoosingRaisesTheDistrictToTheParent) {
    RecordChoices();
    // Three districts of language 0, so that Numbered(2, 0, 3) is in the list to be chosen.
    m_world.counts[{MAP, 2}] = {3, 0, 0, 0};
    const FrameId control = MakeControl(0, {MAP, 2, 0, 1});
    const FrameId list = List(control);
    ListNotifies(control, CTL_DROP_LIST_NOTIFY_SELECTION, IndexOf(list, Numbered(2, 0, 3)));
    // A language with no districts counted: the instance becomes "any".
    ListNotifies(control, CTL_DROP_LIST_NOTIFY_SELECTION, IndexOf(list, Any(-2, 0)));
    // Stops the test here if a notification is missing, because the next lines index the vector.
    ASSERT_EQ(m_chosen.size(), 2u);
    EXPECT_EQ(m_chosen[0], (UiDistrict{MAP, 2, 0, 3}));
    EXPECT_EQ(m_chosen[1], (UiDistrict{MAP, -2, 0, 0}));
    // Without the travel style the control leaves the journey to its parent and broadcasts
    // nothing.
    EXPECT_TRUE(m_travels.empty());
}

// Goes through the whole travel: the choice opens a question, a yes broadcasts the request and
// starts the server wait, and one of three server messages ends it. Flag 0x08 is the confirmation
// wait (bit 3) and 0x02 the server wait (bit 1).
TEST_F(UiDistrictTest, TravelAsksForConfirmationThenWaitsForTheServer) {
    RecordChoices();
    const FrameId control = MakeControl(UI_DISTRICT_STYLE_TRAVEL, {MAP, 2, 0, 1});
    const FrameId list = List(control);
    m_world.location = {MAP, 2, 0, UI_DISTRICT_INSTANCE_NONE};
    // The district one is in: nothing happens.
    ListNotifies(control, CTL_DROP_LIST_NOTIFY_SELECTION, IndexOf(list, Numbered(2, 0, 1)));
    EXPECT_FALSE(FrameGetChild(control, UI_DISTRICT_CHILD_CONFIRM));
    EXPECT_EQ(UiCtlDistrictGetWaitFlags(control), 0u);

    const struct {
        uint32_t answer;
        bool travels;
    } cases[] = {{DLG_MSG_NOTIFY_BTN4, false}, {DLG_MSG_NOTIFY_BTN6, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        m_travels.clear();
        ListNotifies(control, CTL_DROP_LIST_NOTIFY_SELECTION, IndexOf(list, Any(-2, 0)));
        const FrameId confirm = FrameGetChild(control, UI_DISTRICT_CHILD_CONFIRM);
        ASSERT_TRUE(confirm);
        EXPECT_EQ(UiCtlDistrictGetWaitFlags(control), 0x08u);
        // While the question is open the list is disabled, so a second choice cannot be made on
        // top of the first.
        EXPECT_FALSE(FrameIsEnabled(list));
        FrameNotifyParent(confirm, c.answer, 0, nullptr);
        EXPECT_EQ(m_travels.size(), c.travels ? 1u : 0u);
        EXPECT_EQ(UiCtlDistrictGetWaitFlags(control), c.travels ? 0x02u : 0u);
        if (c.travels) {
            EXPECT_EQ(m_travels[0].mission, MAP);
            EXPECT_EQ(m_travels[0].region, -2);
            EXPECT_EQ(m_travels[0].language, 0);
            EXPECT_EQ(m_travels[0].district, 0u);
        }
    }
    // With the travel style the parent hears nothing of the choice, not even of the declined one.
    EXPECT_TRUE(m_chosen.empty());
    // The server's answers: a zero value does not end the wait.
    uint32_t zero = 0, one = 1;
    FrameBroadcastMsg(UI_MSG_DISTRICT_SERVER_B, &zero, nullptr);
    EXPECT_EQ(UiCtlDistrictGetWaitFlags(control), 0x02u);
    FrameBroadcastMsg(UI_MSG_DISTRICT_SERVER_B, &one, nullptr);
    EXPECT_EQ(UiCtlDistrictGetWaitFlags(control), 0u);
    EXPECT_TRUE(FrameIsEnabled(list));
    // The chosen entry was Any(-2, 0), but no new district has been set, so the list returns to
    // the one the player is still in.
    EXPECT_EQ(SelectedKey(list), Numbered(2, 0, 1));
    // These two answers carry no data, so they have to end the wait without reading the message.
    // Each round needs a new travel, since the previous answer ended the wait.
    for (uint32_t answer : {UI_MSG_DISTRICT_SERVER_A, UI_MSG_DISTRICT_SERVER_C}) {
        ListNotifies(control, CTL_DROP_LIST_NOTIFY_SELECTION, IndexOf(list, Any(-2, 0)));
        FrameNotifyParent(FrameGetChild(control, UI_DISTRICT_CHILD_CONFIRM), DLG_MSG_NOTIFY_BTN6, 0, nullptr);
        EXPECT_EQ(UiCtlDistrictGetWaitFlags(control), 0x02u);
        FrameBroadcastMsg(answer, nullptr, nullptr);
        EXPECT_EQ(UiCtlDistrictGetWaitFlags(control), 0u) << answer;
    }
}

// Rectangles are left, bottom, right, top, with y growing upwards. In the second case the centre
// is (924, 742); a dialog of 300 by 120 would reach 1224 and 862, so it moves back to 1024 - 300 =
// 724 and 768 - 120 = 648. For a dialog larger than the screen, the left and top edges win. A
// coordinate that is not a number becomes 0 without spoiling the other one.
TEST(UiDistrictPlaceTest, DialogsKeepTheirPointButStayOnTheScreen) {
    const FrameSize screen{1024, 768};
    const struct {
        FrameRect control;
        FrameSize dialog;
        FramePoint at;
    } cases[] = {
        {{400, 300, 600, 324}, {300, 120}, {500, 312}},         // room enough: at the control's centre
        {{824, 730, 1024, 754}, {300, 120}, {724, 648}},        // top right: back from both edges
        {{-100, -50, 0, -26}, {300, 120}, {0, 0}},              // off the bottom-left: on again
        {{0, 0, 1024, 768}, {1100, 900}, {0, 768 - 900}},       // larger than the screen: top-left shows
        {{400, 300, 600, 324}, {-5, std::nanf("")}, {500, 312}}, // a nonsense size counts as none
        {{std::nanf(""), 300, 600, 324}, {300, 120}, {0, 312}},
    };
    for (const auto& c : cases) {
        const FramePoint at = UiDistrictDialogPlace(c.control, c.dialog, screen);
        EXPECT_FLOAT_EQ(at.x, c.at.x) << c.control.left << "," << c.control.bottom;
        EXPECT_FLOAT_EQ(at.y, c.at.y) << c.control.left << "," << c.control.bottom;
    }
}

// In the heads-up display the control sits at the screen's top right: the
// travel question and the selection dialog must open wholly on the screen,
// with every button in reach.
TEST_F(UiDistrictTest, DialogsOfAControlAtTheScreenEdgeOpenOnTheScreen) {
    // Made by hand because MakeControl uses a fixed place. The control spans x 824 to 1024 and y
    // 728 to 752, so a dialog opened at its centre would leave the screen on the right unless it
    // is moved.
    const FrameId control = Make(m_parent, UiCtlDistrictProc, UI_DISTRICT_STYLE_TRAVEL, {1024 - 200, 768 - 40},
                                 {200, 24}, 76);
    m_made.push_back(control);
    UiDistrict here{MAP, 2, 0, 1};
    FrameSendMsg(control, UI_DISTRICT_MSG_SET, &here, nullptr);
    Step();
    m_world.location = {MAP, 2, 0, UI_DISTRICT_INSTANCE_NONE};
    const FrameId list = List(control);
    // Checks the frame with its art, then each named child. ASSERT_TRUE returns from this lambda
    // alone, so after a missing child the test goes on with the next dialog.
    const auto onScreen = [](FrameId frame, std::initializer_list<int32_t> parts) {
        FrameRect r{};
        FrameGetOuterRect(&r, frame);
        // An empty rectangle at the origin would pass the edge checks below, so the frame must
        // first have a width.
        EXPECT_GT(r.right - r.left, 0.0f);
        // The window art too.
        const FrameRect art = UiCtlDlgArtOverhang();
        EXPECT_GE(r.left - art.left, 0.0f);
        EXPECT_GE(r.bottom - art.bottom, 0.0f);
        EXPECT_LE(r.right + art.right, 1024.0f);
        EXPECT_LE(r.top + art.top, 768.0f);
        for (int32_t code : parts) {
            const FrameId child = FrameGetChild(frame, code);
            ASSERT_TRUE(child) << code;
            FrameRect c{};
            FrameGetOuterRect(&c, child);
            EXPECT_GE(c.left, 0.0f);
            EXPECT_LE(c.right, 1024.0f);
            EXPECT_GE(c.bottom, 0.0f);
            EXPECT_LE(c.top, 768.0f);
        }
    };

    ListNotifies(control, CTL_DROP_LIST_NOTIFY_SELECTION, IndexOf(list, Any(-2, 0)));
    const FrameId confirm = FrameGetChild(control, UI_DISTRICT_CHILD_CONFIRM);
    ASSERT_TRUE(confirm);
    Step();
    {
        SCOPED_TRACE("confirmation");
        onScreen(confirm, {DLG_MSG_CHILD_BTN6, DLG_MSG_CHILD_BTN4, DLG_MSG_CHILD_TEXT});
    }
    // Declining ends the confirmation wait and enables the list again, so the next choice can open
    // the other dialog.
    FrameNotifyParent(confirm, DLG_MSG_NOTIFY_BTN4, 0, nullptr);
    Step();

    ListNotifies(control, CTL_DROP_LIST_NOTIFY_SELECTION, IndexOf(list, UI_DISTRICT_KEY_MORE));
    const FrameId dialog = FrameGetChild(control, UI_DISTRICT_CHILD_SELECTION_DIALOG);
    ASSERT_TRUE(dialog);
    Step();
    {
        SCOPED_TRACE("selection dialog");
        onScreen(dialog, {UI_DISTRICT_DLG_CHILD_OK, UI_DISTRICT_DLG_CHILD_CANCEL, UI_DISTRICT_DLG_CHILD_REGIONS});
    }
    // The heads-up display moving the control keeps an open dialog on the screen.
    FrameSetRect(control, {1024 - 120, 768 - 30}, {120, 24});
    // The dialog is measured after a step, once the control's move has been dealt with.
    Step();
    {
        SCOPED_TRACE("after the control moved");
        onScreen(dialog, {UI_DISTRICT_DLG_CHILD_OK, UI_DISTRICT_DLG_CHILD_CANCEL, UI_DISTRICT_DLG_CHILD_REGIONS});
    }
}

// Follows a choice from the "more" entry through the dialog and back: the dialog opens at the
// current region and language, its changes show in the control's list at once, and OK raises the
// choice to the parent.
TEST_F(UiDistrictTest, MoreChoicesOpensTheDialog) {
    RecordChoices();
    const FrameId control = MakeControl(0, {MAP, 2, 3, 1});
    const FrameId list = List(control);
    ListNotifies(control, CTL_DROP_LIST_NOTIFY_SELECTION, IndexOf(list, UI_DISTRICT_KEY_MORE));
    const FrameId dialog = FrameGetChild(control, UI_DISTRICT_CHILD_SELECTION_DIALOG);
    ASSERT_TRUE(dialog);
    Step();
    EXPECT_EQ(UiCtlDistrictGetWaitFlags(control), 0x04u);
    EXPECT_FALSE(FrameIsEnabled(list));
    const FrameId regions = FrameGetChild(dialog, UI_DISTRICT_DLG_CHILD_REGIONS);
    const FrameId languages = FrameGetChild(dialog, UI_DISTRICT_DLG_CHILD_LANGUAGES);
    const FrameId instances = FrameGetChild(dialog, UI_DISTRICT_DLG_CHILD_INSTANCES);
    EXPECT_EQ(Keys(regions), (std::vector<uint32_t>{0, 4, 3, 5}));
    // Region 4 is the region of territory 2, the current one; the value is a region number, not an
    // index, which would be 1.
    EXPECT_EQ(SelectedKey(regions), 4u);
    EXPECT_EQ(SelectedKey(languages), 3u);
    EXPECT_EQ(Keys(instances), (std::vector<uint32_t>{0, 1}));
    // The instance list starts at any district, although the current district is number 1.
    EXPECT_EQ(SelectedKey(instances), 0u);
    EXPECT_TRUE(FrameIsShown(languages));

    // Another region: the international one hides the language list, and
    // the control shows the selection in its own list.
    CtlDropListSetSelection(regions, IndexOf(regions, 5));
    // The notification follows the change of selection, so the dialog finds the new region in the
    // list when it reacts.
    FrameNotifyParent(regions, CTL_DROP_LIST_NOTIFY_SELECTION, IndexOf(regions, 5), nullptr);
    EXPECT_FALSE(FrameIsShown(languages));
    // The preview reaches the control's list before OK is pressed, while the dialog wait (0x04)
    // goes on and nothing has been raised yet.
    EXPECT_EQ(SelectedKey(list), Any(-2, 0));
    EXPECT_EQ(UiCtlDistrictGetWaitFlags(control), 0x04u);

    // OK: the dialog goes, the wait ends and the choice is raised.
    FrameNotifyParent(FrameGetChild(dialog, UI_DISTRICT_DLG_CHILD_OK), CTL_BTN_NOTIFY_CLICKED, 0, nullptr);
    // The dialog's frame is checked after a step, not straight after the click.
    Step();
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(UiCtlDistrictGetWaitFlags(control), 0u);
    ASSERT_EQ(m_chosen.size(), 1u);
    // The international choice carries language 0 and any district; neither the earlier language 3
    // nor district 1 is kept.
    EXPECT_EQ(m_chosen[0], (UiDistrict{MAP, -2, 0, 0}));
}

// The last thing picked in the list was the "more" entry, which is not a district, so on
// cancelling the control must select the current district's entry again and tell the parent
// nothing.
TEST_F(UiDistrictTest, CancellingTheDialogReselectsTheCurrentDistrict) {
    RecordChoices();
    const FrameId control = MakeControl(0, {MAP, 2, 0, 1});
    const FrameId list = List(control);
    ListNotifies(control, CTL_DROP_LIST_NOTIFY_SELECTION, IndexOf(list, UI_DISTRICT_KEY_MORE));
    const FrameId dialog = FrameGetChild(control, UI_DISTRICT_CHILD_SELECTION_DIALOG);
    ASSERT_TRUE(dialog);
    FrameNotifyParent(FrameGetChild(dialog, UI_DISTRICT_DLG_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICKED, 0, nullptr);
    Step();
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(UiCtlDistrictGetWaitFlags(control), 0u);
    EXPECT_EQ(SelectedKey(list), Numbered(2, 0, 1));
    EXPECT_TRUE(m_chosen.empty());
}

// The dialog has its own wait for counts. Opening its instance list while they are unknown
// disables the region list too, so the key being waited for cannot change meanwhile, and the
// matching answer fills the instances 0 to 5 and enables the lists.
TEST_F(UiDistrictTest, DialogWaitsForCountsWhenItsInstanceListOpens) {
    const FrameId control = MakeControl(0, {MAP, 2, 0, 1});
    ListNotifies(control, CTL_DROP_LIST_NOTIFY_SELECTION, IndexOf(List(control), UI_DISTRICT_KEY_MORE));
    const FrameId dialog = FrameGetChild(control, UI_DISTRICT_CHILD_SELECTION_DIALOG);
    const FrameId instances = FrameGetChild(dialog, UI_DISTRICT_DLG_CHILD_INSTANCES);
    const FrameId regions = FrameGetChild(dialog, UI_DISTRICT_DLG_CHILD_REGIONS);
    FrameNotifyParent(instances, CTL_DROP_LIST_NOTIFY_OPENED, 0, nullptr);
    EXPECT_FALSE(FrameIsEnabled(regions));
    m_world.counts[{MAP, 2}] = {5};
    UiMsgDistrictCounts counts{MAP, 2};
    FrameBroadcastMsg(UI_MSG_DISTRICT_COUNTS, &counts, nullptr);
    EXPECT_TRUE(FrameIsEnabled(regions));
    EXPECT_TRUE(FrameIsEnabled(instances));
    EXPECT_EQ(Keys(instances), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
}

// No wait may lock the list for good. Each case starts one wait on the same control and must leave
// it idle, with the current district selected, for the next case to start from.
TEST_F(UiDistrictTest, WaitsEndWhenNothingComes) {
    const FrameId control = MakeControl(UI_DISTRICT_STYLE_TRAVEL, {MAP, 2, 0, 1});
    const FrameId list = List(control);
    const struct {
        const char* name;
        uint32_t flag;
        std::function<void()> start;
        // An upper bound, not the exact time: the wait must still be there after about half of it
        // and gone after a full span more. For the counts that means waiting at 15500 ms and done
        // by 46500 ms.
        uint32_t endsAfterMs;
    } cases[] = {
        {"counts", 0x01, [&] { ListNotifies(control, CTL_DROP_LIST_NOTIFY_OPENED, 0); }, 31000},
        {"server", 0x02,
         [&] {
             ListNotifies(control, CTL_DROP_LIST_NOTIFY_SELECTION, IndexOf(list, Any(-2, 0)));
             FrameNotifyParent(FrameGetChild(control, UI_DISTRICT_CHILD_CONFIRM), DLG_MSG_NOTIFY_BTN6, 0, nullptr);
         },
         60000},
        {"a confirmation closed without an answer", 0x08,
         [&] {
             ListNotifies(control, CTL_DROP_LIST_NOTIFY_SELECTION, IndexOf(list, Any(-2, 0)));
             // The question disappears without a notification, so the control has to notice for
             // itself that its child is gone.
             FrameDestroy(FrameGetChild(control, UI_DISTRICT_CHILD_CONFIRM));
         },
         1000},
        {"a dialog closed without an answer", 0x04,
         [&] {
             ListNotifies(control, CTL_DROP_LIST_NOTIFY_SELECTION, IndexOf(list, UI_DISTRICT_KEY_MORE));
             FrameDestroy(FrameGetChild(control, UI_DISTRICT_CHILD_SELECTION_DIALOG));
         },
         1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Known counts would make opening the list start no wait at all.
        m_world.counts.clear();
        c.start();
        Step();
        EXPECT_EQ(UiCtlDistrictGetWaitFlags(control), c.flag);
        EXPECT_FALSE(FrameIsEnabled(list));
        // Half the time: still waiting.
        for (uint32_t ms = 0; ms < c.endsAfterMs / 2; ms += 500)
            Step(500);
        EXPECT_EQ(UiCtlDistrictGetWaitFlags(control), c.flag);
        for (uint32_t ms = 0; ms < c.endsAfterMs; ms += 500)
            Step(500);
        EXPECT_EQ(UiCtlDistrictGetWaitFlags(control), 0u);
        EXPECT_TRUE(FrameIsEnabled(list));
        EXPECT_EQ(SelectedKey(list), Numbered(2, 0, 1));
    }
}

// Whatever the server sends (territories, languages and district numbers
// out of every table, counts of any size, homes the tables lack) and
// whatever the player does while the list is enabled, nothing asserts and
// the list stays within what a key can name.
TEST_F(UiDistrictTest, RandomServerValuesAndChoicesNeverAssert) {
    // A fixed seed repeats the same run each time, so a failure can be reproduced.
    std::mt19937 random(160104);
    // The remainder is used instead of a standard distribution, whose results may differ between
    // libraries. n must not be 0.
    const auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    // The territories of the tables, their outside neighbours -3, -1, 7 and 8, and the limits of
    // the signed byte a key stores them in.
    const int32_t territories[] = {-3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 127, -128};
    // Both sides of the key's limit: 4095 still fits and 4096 is the first that does not.
    const uint32_t instances[] = {0, 1, 2, 5, 4095, 4096, 70000, UI_DISTRICT_INSTANCE_NONE};
    // The settings are drawn anew in each round, but the counts stay in the world, so later rounds
    // also meet a control whose counts are known from the start.
    for (uint32_t round = 0; round < 40; ++round) {
        m_world.home = territories[pick(std::size(territories))];
        m_world.current = territories[pick(std::size(territories))];
        m_world.uiLanguage = pick(20);
        m_world.mapType = pick(2) ? 19 : 0;
        m_world.prefTerritory = pick(9);
        m_world.prefLanguage = pick(12);
        const uint32_t styles = pick(2) ? UI_DISTRICT_STYLE_TRAVEL : 0;
        // Values in braces are evaluated from left to right, so the draws keep their order and the
        // seed gives the same control everywhere.
        const FrameId control =
            MakeControl(styles, {MAP, territories[pick(std::size(territories))], pick(30),
                                 instances[pick(std::size(instances))]});
        const FrameId list = List(control);
        for (uint32_t step = 0; step < 30; ++step) {
            switch (pick(8)) {
            case 0: {
                UiDistrict district{MAP, territories[pick(std::size(territories))], pick(30),
                                    instances[pick(std::size(instances))]};
                FrameSendMsg(control, UI_DISTRICT_MSG_SET, &district, nullptr);
                break;
            }
            case 1: {
                const uint32_t territory = uint32_t(territories[pick(std::size(territories))]);
                // Counts for languages 0 to 3. 100000 goes past what a key can number, so the
                // clamp is used as well as small counts and 0.
                m_world.counts[{MAP, territory}] = {pick(2) ? 100000u : pick(5), pick(3), pick(3), pick(3)};
                UiMsgDistrictCounts counts{MAP, territory};
                FrameBroadcastMsg(UI_MSG_DISTRICT_COUNTS, &counts, nullptr);
                break;
            }
            case 2:
                // A player can pick only from an enabled list. The count check also keeps pick
                // from dividing by 0.
                if (FrameIsEnabled(list) && CtlDropListGetCount(list))
                    ListNotifies(control, CTL_DROP_LIST_NOTIFY_SELECTION, pick(CtlDropListGetCount(list)));
                break;
            case 3:
                if (FrameIsEnabled(list))
                    ListNotifies(control, CTL_DROP_LIST_NOTIFY_OPENED, 0);
                break;
            case 4:
                if (const FrameId confirm = FrameGetChild(control, UI_DISTRICT_CHILD_CONFIRM))
                    FrameNotifyParent(confirm, pick(2) ? DLG_MSG_NOTIFY_BTN6 : DLG_MSG_NOTIFY_BTN4, 0, nullptr);
                break;
            case 5:
                if (const FrameId dialog = FrameGetChild(control, UI_DISTRICT_CHILD_SELECTION_DIALOG)) {
                    // Covers the dialog's five children: codes 0 and 1 are the buttons, 2 to 4 the
                    // lists.
                    const int32_t code = int32_t(pick(5));
                    const FrameId child = FrameGetChild(dialog, code);
                    if (child && code >= UI_DISTRICT_DLG_CHILD_INSTANCES && CtlDropListGetCount(child)) {
                        const uint32_t index = pick(CtlDropListGetCount(child));
                        CtlDropListSetSelection(child, index);
                        FrameNotifyParent(child, pick(4) ? CTL_DROP_LIST_NOTIFY_SELECTION : CTL_DROP_LIST_NOTIFY_OPENED,
                                          index, nullptr);
                    } else if (child && code < UI_DISTRICT_DLG_CHILD_INSTANCES) {
                        FrameNotifyParent(child, CTL_BTN_NOTIFY_CLICKED, 0, nullptr);
                    }
                }
                break;
            case 6: {
                // 0 or 1, so that server message B sometimes leaves the wait running.
                uint32_t value = pick(2);
                const uint32_t ids[] = {UI_MSG_DISTRICT_SERVER_A, UI_MSG_DISTRICT_SERVER_B, UI_MSG_DISTRICT_SERVER_C};
                FrameBroadcastMsg(ids[pick(3)], &value, nullptr);
                break;
            }
            default:
                // Either a short step or 20 seconds, so time limits can run out between any two
                // actions.
                Step(pick(2) ? 16 : 20000);
                break;
            }
            for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
                EXPECT_LE(UiDistrictKeyUnpack(CtlDropListGetItemData(list, i)).instance, UI_DISTRICT_INSTANCE_MAX);
            // At most 4095 numbered entries; the 16 leaves room for the few others, such as any,
            // last choice and "more".
            EXPECT_LE(CtlDropListGetCount(list), UI_DISTRICT_INSTANCE_MAX + 16);
        }
        // Gone before the next round, so that broadcasts reach one control at a time.
        FrameDestroy(control);
        Step();
    }
}

}  // namespace

namespace {

// The callback TextDecode is given: param is the string to fill, and the text is copied so that it
// outlives the call.
void KeepText(void* param, const char16_t* text) { *static_cast<std::u16string*>(param) = text; }

// The entries as a player reads them with our shipped English wording: the
// numbered district's text is a nested text with a number inside a nested
// text, which the made-up strings of the other tests never put together.
TEST_F(UiDistrictTest, EntriesReadWholeWithTheShippedEnglishStrings) {
    const auto strings = uigolden::EnglishTexts(ZV_ENGLISH_TABLE);
    // With an empty table the loop would replace nothing and every case would fail for the wrong
    // reason, so the test stops here and prints the table's name.
    ASSERT_FALSE(strings.empty()) << ZV_ENGLISH_TABLE;
    for (const auto& [id, text] : strings)
        m_strings.SetString(id, text);
    // District 12 checks that a number of two digits passes through the nesting whole. Any(2, 3)
    // takes its language from the key because territory 2 has no fixed one.
    const struct {
        uint32_t key;
        std::u16string text;
    } cases[] = {
        {Numbered(0, 0, 2), u"West (English) - District 2"},
        {Numbered(0, 0, 1), u"West (English) - District 1"},
        {Numbered(0, 0, 12), u"West (English) - District 12"},
        {Any(0, 0), u"West (English) - Any District"},
        {Any(2, 3), u"South (German) - Any District"},
        {Numbered(1, 0, 3), u"East (Korean) - District 3"},   // the territory's own language, not the district's
        {Any(UI_DISTRICT_TERRITORY_INTERNATIONAL, 0), u"International - Any District"},
        {UI_DISTRICT_KEY_MORE, u"More Choices..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key);
        const std::u16string coded = UiDistrictEntryText(c.key);
        // If the callback is not called, these words remain and show up in the failure message.
        std::u16string shown = u"(not decoded)";
        TextDecode(coded.c_str(), KeepText, &shown);
        EXPECT_EQ(shown, c.text);
    }
}

}  // namespace
namespace {

// The selection dialog's three lists stand side by side above the buttons,
// each wholly inside the dialog: none is pushed past its left edge by the
// room the buttons' row leaves beside them.
TEST_F(UiDistrictTest, DialogListsStandInsideTheDialogSideBySide) {
    // Language 3 of territory 2 opens the dialog in region 4, where the language list is shown; in
    // the international region it is hidden and there would be just two lists to compare.
    const FrameId control = MakeControl(0, {MAP, 2, 3, 1});
    ListNotifies(control, CTL_DROP_LIST_NOTIFY_SELECTION, IndexOf(List(control), UI_DISTRICT_KEY_MORE));
    const FrameId dialog = FrameGetChild(control, UI_DISTRICT_CHILD_SELECTION_DIALOG);
    ASSERT_TRUE(dialog);
    // Several steps, so that the layout has settled before anything is measured.
    for (int i = 0; i < 3; ++i)
        Step();
    FramePoint at{};
    FrameSize dialogSize{};
    FrameGetRects(dialog, &at, &dialogSize, nullptr, nullptr);
    // The upper edge of the taller-reaching button. y grows upwards, so a list is above the
    // buttons when its lower edge is not below this value.
    float buttonsTop = 0;
    for (int32_t code : {UI_DISTRICT_DLG_CHILD_OK, UI_DISTRICT_DLG_CHILD_CANCEL}) {
        FrameSize size{};
        FrameGetRects(FrameGetChild(dialog, code), &at, &size, nullptr, nullptr);
        buttonsTop = std::max(buttonsTop, at.y + size.height);
    }
    std::vector<std::pair<float, float>> spans;
    for (int32_t code : {UI_DISTRICT_DLG_CHILD_REGIONS, UI_DISTRICT_DLG_CHILD_LANGUAGES,
                         UI_DISTRICT_DLG_CHILD_INSTANCES}) {
        SCOPED_TRACE(code);
        FrameSize size{};
        FrameGetRects(FrameGetChild(dialog, code), &at, &size, nullptr, nullptr);
        EXPECT_GT(size.width, 0);
        EXPECT_GE(at.x, 0);
        // Positions are taken relative to the dialog, so its width is the right limit. The half
        // unit here and below allows for rounding.
        EXPECT_LE(at.x + size.width, dialogSize.width + 0.5f);
        EXPECT_GE(at.y, buttonsTop - 0.5f) << "over the buttons";
        spans.push_back({at.x, at.x + size.width});
    }
    // Sorted by left edge, it is enough to compare neighbours: if each list ends before the next
    // begins, no two overlap. The test thereby leaves open in which order the lists stand.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        EXPECT_LE(spans[i - 1].second, spans[i].first + 0.5f) << "lists overlap";
}

}  // namespace
