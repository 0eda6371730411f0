// Items on the ground on real item views over the agent views' fixture:
// the sounds of every item type, an item shown at once or held until its
// gadget opens (with and without the drop model's animation), reserved
// items (grey, no name tag, not takeable), picking up, the full-opacity
// mode, a view replaced by an item, and the lists that server messages
// fill kept bounded. The item client is a fake; the sounds are recorded.
#include "engine/agentview/objects/avitemview.h"

#include "base/file/file.h"
#include "base/rtl/log/log_testing.h"
#include "engine/agentview/avfallback.h"
#include "engine/agentview/avtrigger.h"
#include "engine/agentview/avdevice_fixture.h"
#include "engine/agentview/sound/avsound.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "game/const/color.h"
#include "game/item/itemcli.h"

#include <map>
#include <vector>

namespace {

// The fakes read item records from here and note each sound that is played, so a test sets up its
// items before creating views.
struct ItemViewWorld {
    std::map<uint32_t, ItemCliData> items;
    std::vector<std::pair<uint32_t, CVector3>> sounds;   // file, place
};
// The fakes are plain functions without a context argument, so they reach the running test through
// this pointer. SetUp sets it before installing them, and TearDown clears it after removing them.
ItemViewWorld* s_ivw = nullptr;

bool IvwValidate(uint32_t item) { return s_ivw->items.count(item) != 0; }
bool IvwData(uint32_t item, ItemCliData* data) {
    auto found = s_ivw->items.find(item);
    if (found == s_ivw->items.end())
        return false;
    *data = found->second;
    return true;
}
const char16_t* IvwName(uint32_t item, uint32_t, uint32_t) { return IvwValidate(item) ? u"\x0101" : nullptr; }
// Turns the path back into its file id so that tests can compare numbers. The place is read
// through the pointer, so it must not be null.
HSound IvwPlay(const char16_t* path, uint32_t, const CVector3* at, float) {
    s_ivw->sounds.push_back({ExtractArchiveFileId(path), *at});
    return nullptr;
}
void IvwParam(HSound, uint32_t, int32_t) {}

constexpr uint32_t kModelFile = 0x4411;
constexpr AgentId kItemAgent = 20, kGadget = 30, kPlayer = 40, kOther = 41;

// Runs real item views with the item client and the sounds faked. Of the agents made below only
// kPlayer starts with a character view, so kOther stands for a picker without one.
class AvItemViewTest : public AvDeviceFixture {
protected:
    void SetUp() override {
        AvDeviceFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // tested for here.
        if (HasFatalFailure())
            return;
        PutModel(kModelFile, {});
        // The item and glow files exist for every test. AV_ITEM_DROP_FILE is left out, so a drop
        // animation runs only where a test puts that file itself.
        PutModel(AV_ITEM_GLOW_FILE, {});
        s_ivw = &m_world;
        // The item client keeps the table, not a copy.
        static ItemCliFake fake;
        fake = {};
        fake.validate = IvwValidate;
        fake.getData = IvwData;
        fake.getName = IvwName;
        ItemCliSetFake(&fake);
        const AvSoundCalls calls{IvwPlay, IvwParam};
        AvSoundSetCalls(&calls);
        AvShutdown();
        AvInit();
        AvSetCamera({0, -1000, -500}, {0, 0, 0});
        MakeAgent(kItemAgent, 100, 200);
        MakeAgent(kGadget, 300, 200);
        MakeAgent(kPlayer, 0, 0);
        MakeAgent(kOther, 50, 0);
        // The controlled agent counts only with a view of its own.
        AddView(kPlayer, AV_TYPE_CHARACTER);
        ManagerSetControlledAgent(kPlayer);
    }
    void TearDown() override {
        // Views go first, while the lists and fakes they may use are still in place.
        AvShutdown();
        AvItemListsShutdown();
        AvSoundSetCalls(nullptr);
        ItemCliSetFake(nullptr);
        s_ivw = nullptr;
        AvDeviceFixture::TearDown();
    }
    void PutModel(uint32_t file, std::vector<uint32_t> sequences) {
        CModelFile model;
        MdlBuildCharacter(&model, u"item.tga", sequences, {AV_ITEM_DROP_LINK_KEY});
        std::vector<uint8_t> bytes;
        MdlWriteFile(model, CMdlFileExtras(), &bytes);
        ASSERT_TRUE(m_archive.Put(file, 2, bytes));
    }
    // The identity colour makes ItemModelCreate skip the tint. Writing an id again replaces its
    // record, as the full-opacity test does with item 7.
    void Item(uint32_t id, uint32_t type, uint32_t flags = 0) { m_world.items[id] = {kModelFile, type, flags, ITEM_COLOR_PACKED_IDENTITY}; }
    CItemView* View(AgentId agent = kItemAgent) { return static_cast<CItemView*>(ManagerFindItem(agent)); }
    // Render hands out duplicated handles, so each one is closed here or it would leak.
    bool Draws(CItemView* view) {
        TArray<HGrModel> meshes;
        const bool drawn = view->Render(false, 0.016f, &meshes);
        for (HGrModel mesh : meshes)
            HandleClose(mesh);
        return drawn;
    }
    std::vector<uint32_t> SoundFiles() const {
        std::vector<uint32_t> files;
        for (const auto& sound : m_world.sounds)
            files.push_back(sound.first);
        return files;
    }

    // A new fixture object is made for each test, so records and sounds start empty.
    ItemViewWorld m_world;
};

// The rows are written out again instead of being read from the view code, so a changed number
// there fails here. The loop runs to 48, past the 46 table entries, and the largest uint32_t tests
// the bound once more.
TEST(AvItemSoundTest, EveryItemTypeHasItsAppearAndPickUpSound) {
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> listed;
    const struct {
        std::vector<uint32_t> types;
        uint32_t appear, pickUp;
    } rows[] = {
        {{0, 19}, 91602, 91603},     {{2, 15, 16, 24}, 91612, 91613}, {{4, 13, 27, 32}, 91617, 91618},
        {{5, 26}, 91626, 91627},     {{7}, 91604, 91605},             {{10}, 91619, 91620},
        {{20}, 91606, 91611},
    };
    for (const auto& row : rows)
        for (uint32_t type : row.types)
            listed[type] = {row.appear, row.pickUp};
    for (uint32_t type = 0; type <= AV_ITEM_SOUND_TYPES + 2; ++type) {
        SCOPED_TRACE(type);
        auto found = listed.find(type);
        const auto expected = found == listed.end() ? std::pair{91607u, 91614u} : found->second;
        EXPECT_EQ(AvItemAppearSound(type), expected.first);
        EXPECT_EQ(AvItemPickUpSound(type), expected.second);
    }
    EXPECT_EQ(AvItemAppearSound(0xFFFFFFFF), 91607u);
}

// Covers the path without a hold, where the constructor calls Appear at once. Type 3 falls back to
// 91607, while type 5 has 91626 in its row.
TEST_F(AvItemViewTest, AnItemAppearsWithItsGlowAndTheSoundOfItsTypeAtItsPlace) {
    Item(7, 3);
    AvItemCreate(kItemAgent, 7);
    CItemView* view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(AvItemGetItem(kItemAgent), 7u);
    EXPECT_TRUE(view->Flags() & AV_FLAG_ACTIVE);
    EXPECT_NE(view->GlowModel(), nullptr);
    EXPECT_EQ(SoundFiles(), std::vector<uint32_t>{91607}) << "type 3 has no row: the default";
    EXPECT_EQ(m_world.sounds[0].second.x, 100);
    EXPECT_EQ(m_world.sounds[0].second.y, 200);
    EXPECT_TRUE(Draws(view));

    // An item flagged so shows no glow.
    Item(8, 5, AV_ITEM_FLAG_NO_GLOW);
    AvItemCreate(kGadget, 8);
    EXPECT_EQ(View(kGadget)->GlowModel(), nullptr);
    EXPECT_EQ(m_world.sounds.back().first, 91626u);
}

// AvItemSpawnedFrom has to come before AvItemCreate, because the constructor looks for the hold
// and uses it up. The release entry stays until kGadget opens.
TEST_F(AvItemViewTest, AnItemFromAGadgetWaitsHiddenUntilTheGadgetOpensThenAppears) {
    AddView(kGadget, AV_TYPE_GADGET);
    Item(7, 0);
    AvItemSpawnedFrom(kItemAgent, kGadget);
    EXPECT_TRUE(AvItemIsHeld(kItemAgent));
    AvItemCreate(kItemAgent, 7);
    CItemView* view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(AvItemIsHeld(kItemAgent));
    EXPECT_FALSE(view->Flags() & AV_FLAG_ACTIVE);
    EXPECT_FALSE(Draws(view));
    EXPECT_TRUE(m_world.sounds.empty());
    EXPECT_EQ(AvGadgetReleaseCount(), 1u);

    // Another gadget's opening does not let it out; its own does. The drop
    // model's file has no animation 0: the item appears at once.
    AvGadgetReleaseItems(kOther);
    EXPECT_FALSE(view->Flags() & AV_FLAG_ACTIVE);
    AvGadgetReleaseItems(kGadget);
    EXPECT_EQ(AvGadgetReleaseCount(), 0u);
    EXPECT_TRUE(view->Flags() & AV_FLAG_ACTIVE);
    // No drop model is kept, so Appear ran inside the release call and its sound is there already.
    EXPECT_EQ(view->DropModel(), nullptr);
    EXPECT_EQ(SoundFiles(), std::vector<uint32_t>{91602});
}

TEST_F(AvItemViewTest, TheDropModelCarriesTheItemOutForItsAnimationThenTheItemAppears) {
    // Put before the release, this file gives ShowFromSource an animation 0 to play, which takes
    // the path through the trigger.
    PutModel(AV_ITEM_DROP_FILE, {0});
    AddView(kGadget, AV_TYPE_GADGET);
    Item(7, 20);
    AvItemSpawnedFrom(kItemAgent, kGadget);
    AvItemCreate(kItemAgent, 7);
    CItemView* view = View();
    ASSERT_NE(view, nullptr);
    AvGadgetReleaseItems(kGadget);
    ASSERT_NE(view->DropModel(), nullptr);
    ASSERT_NE(SeqPickVariant(view->DropModel(), 0, 0), SEQ_NONE);
    EXPECT_TRUE(view->Flags() & AV_FLAG_ACTIVE);
    EXPECT_TRUE(m_world.sounds.empty()) << "it has not landed yet";
    EXPECT_EQ(view->GlowModel(), nullptr);
    // The two steps add up to 1.1. The drop is still running at 0.5 and over by 1.1, so the
    // sequence length lies between them.
    TriggersAdvance(0.5f);
    EXPECT_NE(view->DropModel(), nullptr);
    TriggersAdvance(0.6f);
    EXPECT_EQ(view->DropModel(), nullptr);
    EXPECT_NE(view->GlowModel(), nullptr);
    EXPECT_EQ(SoundFiles(), std::vector<uint32_t>{91606});
}

// Walks one view through no owner, another agent and the controlled player. The last row shows
// that the grey name, hidden tag and refusal are all undone when the owner changes from 41 to 40.
TEST_F(AvItemViewTest, AnItemReservedForAnotherIsGreyUntaggedAndNotTakeable) {
    Item(7, 3);
    AvItemCreate(kItemAgent, 7);
    CItemView* view = View();
    ASSERT_NE(view, nullptr);
    const struct {
        AgentId owner;
        uint32_t argb;
        bool noLabel;
        bool takeable;
    } rows[] = {{0, 0, false, true}, {kOther, 0xFF808080, true, false}, {kPlayer, 0, false, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.owner);
        AvItemSetOwner(kItemAgent, row.owner);
        AvLabelInfo info{};
        view->GetLabel(&info, nullptr);
        EXPECT_NE(info.name, nullptr);
        EXPECT_EQ(info.argb, row.argb);
        EXPECT_EQ(info.force, 1u);
        EXPECT_EQ(bool(view->Flags() & AV_FLAG_NO_LABEL), row.noLabel);
        EXPECT_EQ(view->MatchFlags(AV_TYPE_ITEM | AV_MATCH_TAKEABLE, nullptr) != 0, row.takeable);
        EXPECT_NE(view->MatchFlags(AV_TYPE_ITEM, nullptr), 0u) << "any item";
        EXPECT_EQ(view->MatchFlags(AV_TYPE_GADGET, nullptr), 0u);
    }
    // An item the client no longer knows has no label.
    m_world.items.clear();
    AvLabelInfo info{};
    AvLabelExtra extra{};
    view->GetLabel(&info, &extra);
    EXPECT_EQ(info.name, nullptr);
    EXPECT_EQ(extra.text, nullptr);
}

// BeginPickUp is called directly, since AvItemPickUp would remove the item at once for kOther, who
// has no character view. Type 10 gives the pick-up sound 91620.
TEST_F(AvItemViewTest, APickedUpItemStaysWhereItLayAndGoesWithTheSoundWhenThePlayerTakesIt) {
    Item(7, 10);
    Item(8, 3);
    AvItemCreate(kItemAgent, 7);
    AvItemCreate(kGadget, 8);
    m_world.sounds.clear();
    CItemView* mine = View(kItemAgent);
    CItemView* theirs = View(kGadget);
    mine->BeginPickUp(kPlayer);
    theirs->BeginPickUp(kOther);
    EXPECT_EQ(AvItemPickUpCount(), 2u);
    EXPECT_EQ(mine->MatchFlags(AV_TYPE_ITEM, nullptr), 0u) << "being picked up";
    // A picked-up item no longer follows its agent; a removal waits.
    AgentMoveTo(kItemAgent, {{600, 200}, 0, 0}, 1, 0, 0);
    AvFrameUpdate(0.5f);
    EXPECT_EQ(mine->Position().x, 100);
    AvItemRemove(kItemAgent);
    ASSERT_EQ(View(kItemAgent), mine);

    // Emptied so that the message found below can only come from this pick-up.
    m_sent.clear();
    AvItemPickedUp(kPlayer);
    EXPECT_EQ(View(kItemAgent), nullptr);
    EXPECT_EQ(SoundFiles(), std::vector<uint32_t>{91620});
    ASSERT_FALSE(m_sent.empty());
    bool told = false;
    for (const AvSentMsg& msg : m_sent)
        told |= msg.id == UI_MSG_ITEM_PICKED_UP;
    EXPECT_TRUE(told);
    // Another character's pick-up is silent.
    m_world.sounds.clear();
    AvItemPickedUp(kOther);
    EXPECT_EQ(View(kGadget), nullptr);
    EXPECT_TRUE(m_world.sounds.empty());
    EXPECT_EQ(AvItemPickUpCount(), 0u);
}

// AvItemPickUp finds no character view for kOther and removes the item without queueing it. The
// calls after that run on an agent whose view is gone.
TEST_F(AvItemViewTest, APickUpByAnAgentWithoutACharacterViewRemovesTheItem) {
    Item(7, 3);
    AvItemCreate(kItemAgent, 7);
    AvItemPickUp(kItemAgent, kOther);
    EXPECT_EQ(View(), nullptr);
    // And an item without a view is no fault.
    AvItemPickUp(kItemAgent, kOther);
    AvItemRemove(kItemAgent);
    AvItemReload(kItemAgent);
    AvItemSetOwner(kItemAgent, kPlayer);
    EXPECT_EQ(AvItemGetItem(kItemAgent), 0u);
}

// The log prints the old view's type as a number, so 219 has to be the value of AV_TYPE_CHARACTER.
TEST_F(AvItemViewTest, AnItemReplacesAnotherViewOfItsAgentWithALogLine) {
    AddView(kItemAgent, AV_TYPE_CHARACTER);
    Item(7, 3);
    LogCapture log;
    AvItemCreate(kItemAgent, 7);
    EXPECT_TRUE(log.Saw(u"Agentview type 219 replaced by item"));
    EXPECT_NE(View(), nullptr);
}

// Each view is drawn in the mode and again outside it, so a false result must come from the mode
// and not from the item. Removing the item lets the next type start with a new view.
TEST_F(AvItemViewTest, InFullOpacityOnlyItemTypesSixAndTwentyOneAreDrawn) {
    for (uint32_t type : {3u, 6u, 21u}) {
        SCOPED_TRACE(type);
        Item(7, type);
        AvItemCreate(kItemAgent, 7);
        ManagerSetFlags(AV_MANAGER_FULL_OPACITY);
        EXPECT_EQ(Draws(View()), type == 6 || type == 21);
        ManagerClearFlags(AV_MANAGER_FULL_OPACITY);
        EXPECT_TRUE(Draws(View()));
        AvItemRemove(kItemAgent);
    }
}

// The view has to work with a null model: Reload finds nothing to unlink or release, and GetLabel
// clears its output.
TEST_F(AvItemViewTest, AnItemUnknownToTheClientStandsWithoutAModelAndNothingEnds) {
    LogCapture log;
    AvItemCreate(kItemAgent, 99);
    CItemView* view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Model(), nullptr);
    EXPECT_TRUE(log.Saw(u"has no model"));
    view->Reload();
    AvLabelInfo info{};
    view->GetLabel(&info, nullptr);
    EXPECT_EQ(info.name, nullptr);
}

// 1034 holds go into a list of 1024, so items 1 to 10 drop out and 11 is the oldest left. No views
// are needed, as the list holds only ids.
TEST_F(AvItemViewTest, ServerFilledListsKeepTheirNewestEntriesPastTheirBound) {
    LogCapture log;
    for (AgentId item = 1; item <= AV_ITEM_LIST_MAX + 10; ++item)
        AvItemHold(item);
    EXPECT_FALSE(AvItemIsHeld(1));
    EXPECT_TRUE(AvItemIsHeld(AV_ITEM_LIST_MAX + 10));
    EXPECT_TRUE(AvItemIsHeld(11));
    EXPECT_TRUE(log.Saw(u"list full"));
}

}  // namespace
