// The creation doll: what each state lets the model wear, the files of a
// slot's item requested once and the item put on when they arrive, the
// download strip's icons and their slide, and nothing put on or requested
// while the created character is being played.
#include "ui/create/crcreate_fixture.h"
#include "ui/create/crpages.h"

#include <map>
#include <set>

namespace crtest {
namespace {

struct Requested {
    uint32_t fileId;
    uint32_t flags;
};
std::vector<Requested> s_requested;
std::map<uint32_t, std::vector<uint32_t>> s_files;   // item -> its files
std::set<uint32_t> s_arrived;                        // files in the archive
uint32_t s_ticks;

const CharCreateDollServices s_dollRecorder{
    [](uint32_t count, const uint32_t* ids, uint32_t flags) {
        for (uint32_t i = 0; i < count; ++i)
            s_requested.push_back({ids[i], flags});
    },
    [](uint32_t item, std::vector<uint32_t>* files) {
        if (auto found = s_files.find(item); found != s_files.end())
            files->insert(files->end(), found->second.begin(), found->second.end());
    },
    [](uint32_t fileId) { return reinterpret_cast<void*>(uintptr_t(fileId)); },
    [](void* file) { return s_arrived.count(uint32_t(reinterpret_cast<uintptr_t>(file))) != 0; },
    [](void*) {},
    [](uint32_t item) { return item != 999; },
    [] { ++s_ticks; },
};

// Creation slots 0 head, 1 torso, 5 the first weapon hand; their equip
// slots 4, 2, 0.
constexpr uint32_t HEAD = 10, TORSO = 11, WEAPON = 12;

class CrDollTest : public CrFrameFixture {
protected:
    void SetUp() override {
        CrFrameFixture::SetUp();
        s_requested.clear();
        s_files = {{HEAD, {500}}, {TORSO, {501, 502}}, {WEAPON, {503}}};
        s_arrived = {500, 501, 502, 503};
        s_ticks = 0;
        s_equipped[4] = HEAD;
        s_equipped[2] = TORSO;
        s_equipped[0] = WEAPON;
        CharCreateSetDollServices(&s_dollRecorder);
    }
    void TearDown() override {
        CrFrameFixture::TearDown();
        CharCreateSetDollServices(nullptr);
    }
    // The item last put on an equip slot (-1: none sent).
    int64_t Worn(uint32_t equipSlot) const {
        int64_t item = -1;
        for (const PgSceneCreationItem& sent : s_sceneItems)
            if (sent.equipSlot == equipSlot)
                item = sent.item;
        return item;
    }
    void ToState(uint32_t state) {
        Do([=, this] { Context().SetState(state); });
        Settle(2);
    }
    CharCreateStripState Strip() {
        CharCreateStripState state{};
        EXPECT_TRUE(CharCreateDownloadStripState(Child(CHAR_CREATE_CHILD_DOLL), &state));
        return state;
    }
    // The server's item for a creation slot changed.
    void SlotItem(uint32_t slot, uint32_t equipSlot, uint32_t item) {
        s_equipped[equipSlot] = item;
        Do([=] { FrameBroadcastMsg(CHAR_CREATE_MSG_SLOT_ITEM, UiMsgWord(slot), nullptr); });
    }
};

TEST_F(CrDollTest, EachStateShowsWhatItShould) {
    Open();
    ToState(CREATE_STATE_APPEARANCE);
    EXPECT_EQ(s_sceneAppearance, Context().GetCurrentAppearance());
    EXPECT_EQ(Worn(2), int64_t(TORSO));
    EXPECT_EQ(Worn(4), 0);   // the head waits for the body state
    EXPECT_EQ(Worn(0), 0);   // so do the weapons
    ASSERT_FALSE(s_sceneFocus.empty());
    EXPECT_EQ(s_sceneFocus.back(), 1u);   // shown: the creation slot is focused
    ToState(CREATE_STATE_BODY);
    EXPECT_EQ(Worn(0), int64_t(WEAPON));
    EXPECT_EQ(Worn(4), 0);   // the head only with its option
    Do([this] { Context().SetFlags(CHAR_CREATE_FLAG_SHOW_HEAD); });
    EXPECT_EQ(Worn(4), int64_t(HEAD));
    Do([this] { Context().ClearFlags(CHAR_CREATE_FLAG_SHOW_HEAD); });
    EXPECT_EQ(Worn(4), 0);
    ToState(CREATE_STATE_SEX);
    EXPECT_EQ(s_sceneFocus.back(), 0u);
    // Each item file was asked for once, the first time it was looked at.
    std::set<uint32_t> asked;
    for (const Requested& r : s_requested)
        EXPECT_TRUE(asked.insert(r.fileId).second) << r.fileId;
    EXPECT_EQ(asked, (std::set<uint32_t>{500, 501, 502, 503}));
    EXPECT_GT(s_ticks, 0u);
}

TEST_F(CrDollTest, MissingFilesAreRequestedOnceAndTheItemIsPutOnWhenTheyArrive) {
    s_arrived = {500, 501, 503};   // the torso's second file is missing
    Open();
    ToState(CREATE_STATE_APPEARANCE);
    ASSERT_EQ(s_requested.size(), 4u);   // each file once, as the slots were dressed
    for (const Requested& r : s_requested)
        EXPECT_EQ(r.flags, 16u);
    EXPECT_EQ(Worn(2), 0);
    CharCreateStripState strip = Strip();
    ASSERT_EQ(strip.count, 1u);
    EXPECT_EQ(strip.equipSlots[0], 2u);
    // Frames go by; the file is not asked for again.
    Settle(20);
    EXPECT_EQ(s_requested.size(), 4u);
    EXPECT_EQ(Worn(2), 0);
    // Files the doll never asked for change nothing.
    s_arrived.insert(777);
    Settle(2);
    EXPECT_EQ(Strip().count, 1u);
    // The missing one arrives: the next frame puts the torso on and the
    // icon goes.
    s_arrived.insert(502);
    Settle(2);
    EXPECT_EQ(Worn(2), int64_t(TORSO));
    EXPECT_EQ(Strip().count, 0u);
    EXPECT_EQ(s_requested.size(), 4u);
}

TEST_F(CrDollTest, TheStripsIconsStandInLineAndCloseUpWhenOneLeaves) {
    s_files[20] = {600};
    s_files[21] = {601};
    s_arrived = {500, 501, 502, 503};
    Open();
    ToState(CREATE_STATE_APPEARANCE);
    SlotItem(2, 3, 20);   // legs
    SlotItem(3, 6, 21);   // hands
    Settle(70);
    CharCreateStripState strip = Strip();
    ASSERT_EQ(strip.count, 2u);
    EXPECT_EQ(strip.equipSlots[0], 3u);
    EXPECT_EQ(strip.equipSlots[1], 6u);
    EXPECT_FLOAT_EQ(strip.x[1] - strip.x[0], 28.0f);
    const float first = strip.x[0];
    // The legs arrive: the hands' icon slides into their place over a second.
    s_arrived.insert(600);
    Settle(2);
    strip = Strip();
    ASSERT_EQ(strip.count, 1u);
    EXPECT_EQ(strip.equipSlots[0], 6u);
    EXPECT_GT(strip.x[0], first);
    Settle(70);
    EXPECT_FLOAT_EQ(Strip().x[0], first);
    EXPECT_EQ(Worn(3), 20);
}

TEST_F(CrDollTest, NoItemIsPutOnOrRequestedWhileTheCreatedCharacterIsPlayed) {
    Open();
    ToState(CREATE_STATE_APPEARANCE);
    Created(2);   // the play request now runs
    s_files[30] = {700};
    s_sceneItems.clear();
    s_requested.clear();
    SlotItem(1, 2, 30);
    Settle(4);
    EXPECT_TRUE(s_requested.empty());
    EXPECT_NE(Worn(2), 30);
}

TEST_F(CrDollTest, AnItemTheItemClientDoesNotKnowIsTakenOff) {
    s_files[999] = {};
    Open();
    ToState(CREATE_STATE_APPEARANCE);
    SlotItem(1, 2, 999);
    EXPECT_EQ(Worn(2), 0);
}

}  // namespace
}  // namespace crtest
