// Equipment and linked models on real character views: the action points
// linked models hang from, attaching once or again, removal, and what an
// equipment change does to the composite's slots and the hands' models by
// the status the server set (held items, weapons put away). The composite
// slot changes are recorded.
#include "engine/agentview/player/avequip.h"

#include "engine/agentview/action/avaction.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avdevice_fixture.h"
#include "engine/agentview/avinterface.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/player/avplayermodel.h"
#include "engine/composite/compdata.h"
#include "engine/composite/composite.h"
#include "engine/composite/comptexture.h"
#include "engine/composite/writer/compwrite.h"
#include "engine/gr/img/imgreg.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "base/rtl/log/log_testing.h"
#include "game/const/gametable.h"
#include "game/const/visual.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr uint32_t kSword = 901, kShield = 902, kBow = 903, kHelm = 904, kStaff = 905, kUnknown = 999;
// Item types: 46 none, 2 bow, 6 the type that keeps its composite item, 32
// a weapon put away as two models.
const std::map<uint32_t, uint32_t> s_equipTypes = {
    {kSword, 22}, {kShield, 24}, {kBow, 2}, {kHelm, 11}, {kStaff, 6}};

uint32_t EquipItemType(uint32_t item) {
    auto found = s_equipTypes.find(item);
    return found == s_equipTypes.end() ? 46 : found->second;
}
bool EquipItemKnown(uint32_t item) { return item != kUnknown; }

std::u16string s_equipFigure;
HModel EquipModel(AgentId, uint32_t, uint32_t, bool, float* scale) {
    *scale = 1;
    const GrVector3 at{0, 0, 0};
    return ModelCreatePlain(s_equipFigure.c_str(), &at);
}

std::vector<std::tuple<AgentId, uint32_t, uint32_t>> s_slotCalls;
void RecordSlot(AgentId agent, uint32_t slot, uint32_t item) { s_slotCalls.emplace_back(agent, slot, item); }

class AvEquipTest : public AvDeviceFixture {
protected:
    void SetUp() override {
        AvDeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The figure lists the hands' and the release model's points, not
        // the off hand's 0x2AE38F.
        CModelFile file;
        MdlBuildCharacter(&file, u"figure.tga", {0x33E46F23}, {0x5F19EA9B, 0x0932B878, 0x9A20});
        std::vector<uint8_t> bytes;
        MdlWriteFile(file, CMdlFileExtras(), &bytes);
        s_equipFigure = m_archive.PutLoose("figure.mdl", bytes);
        AvCharClient client{};
        client.createModel = EquipModel;
        client.itemType = EquipItemType;
        client.itemKnown = EquipItemKnown;
        AvSetCharClient(&client);
        AvShutdown();
        AvInit();
        AvActionInit();
        AvEquipInstall();
        AvEquipSetCompositeCall(RecordSlot);
        s_slotCalls.clear();
    }
    void TearDown() override {
        AvEquipSetCompositeCall(AvEquipPlayerCompositeSlot);
        AvEquipRemove();
        AvActionShutdown();
        AvShutdown();
        AvSetCharClient(nullptr);
        AvDeviceFixture::TearDown();
    }
    CCharView* AddChar(AgentId id) {
        MakeAgent(id, 0, 0);
        auto* view = new CCharView(id, 1, 1, 0);
        return ManagerAddView(view) ? view : nullptr;
    }
    void SetStatus(CCharView* view, uint32_t status) { view->DataVisibleToChange().status = status; }
    std::vector<std::pair<uint32_t, uint32_t>> Links(AgentId agent) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        AvLinkRecord record{};
        for (uint32_t i = 0; AvLinkGet(agent, i, &record); ++i)
            out.emplace_back(record.kind, record.fileId);
        return out;
    }
};

TEST_F(AvEquipTest, LinkedModelsHangFromTheirKindsPointOrTheDefaultWhereTheFigureHasNone) {
    CCharView* view = AddChar(10);
    ASSERT_TRUE(view && view->Model());
    ASSERT_TRUE(view->CurrentAnimData());
    const struct {
        uint32_t kind, index, key;
    } rows[] = {
        {0, 0, 0x5F19EA9B}, {9, 0, 0x5F19EA9B}, {2, 0, 0x9A20},       {3, 0, 0x8EBF},
        {7, 0, 0x0932B878}, {7, 1, 0x5F19EA9B}, {8, 0, 0x0932B878},   {10, 0, 0x8EBF},
        {4, 1, 0x5F19EA9B}, {5, 0, 0x0932B878}, {11, 0, AV_LINK_KEY_DEFAULT},
    };
    for (const auto& row : rows)
        EXPECT_EQ(AvLinkKeyOf(view, row.kind, nullptr, row.index), row.key) << row.kind << " " << row.index;
    // Without animation data nothing is listed: every key is the default.
    EXPECT_EQ(AvLinkKeyOf(nullptr, 0, nullptr, 0), AV_LINK_KEY_DEFAULT);
}

TEST_F(AvEquipTest, AnAuraTwiceGivesTwoRecordsButOnlyOneWhenAttachedOnceAndRemovalTakesEvery) {
    CCharView* view = AddChar(11);
    ASSERT_TRUE(view && view->Model());
    AvLinkAttach(view, 1, 7, 5000, 1, AV_LINK_NOW);
    AvLinkAttach(view, 1, 7, 5000, 1, AV_LINK_NOW);
    EXPECT_EQ(AvLinkCount(11), 2u);
    AvLinkAttach(view, 1, 8, 5000, 1, AV_LINK_NOW | AV_LINK_ONCE);
    AvLinkAttach(view, 1, 8, 5000, 1, AV_LINK_NOW | AV_LINK_ONCE);
    EXPECT_EQ(AvLinkCount(11), 3u);
    // Kinds 4, 5 and 7 carry two models.
    AvLinkAttach(view, 7, 0, 5001, 1, AV_LINK_NOW);
    AvLinkRecord record{};
    ASSERT_TRUE(AvLinkGet(11, 3, &record));
    EXPECT_TRUE(record.models[0] && record.models[1]);
    AvLinkRemove(view, 1, 7);
    EXPECT_EQ(AvLinkCount(11), 2u);
    // Death keeps the auras.
    AvCharActs().linkRemoveAllButAuras(view);
    EXPECT_EQ(Links(11), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 5000}}));
    AvLinkForget(11);
    EXPECT_EQ(AvLinkCount(11), 0u);
}

TEST_F(AvEquipTest, ServerKindsPastTheTableAViewWithoutAModelAndADeadViewLinkNothing) {
    CCharView* view = AddChar(12);
    ASSERT_TRUE(view);
    LogCapture log;
    AvLinkAttach(view, 12, 0, 5000, 1, AV_LINK_NOW);
    AvLinkAttach(view, 0xFFFFFFFF, 0, 5000, 1, AV_LINK_NOW);
    AvLinkAttach(view, 1, 0, 0, 1, AV_LINK_NOW);
    EXPECT_EQ(AvLinkCount(12), 0u);
    EXPECT_TRUE(log.Saw(u"refused"));
    view->SetViewFlag(CHAR_VIEW_DEAD, true);
    AvLinkAttach(view, 1, 0, 5000, 1, AV_LINK_NOW);
    EXPECT_EQ(AvLinkCount(12), 0u);
    AvLinkAttach(nullptr, 1, 0, 5000, 1, AV_LINK_NOW);
}

TEST_F(AvEquipTest, EquippingDressesTheCompositeAndSetsTheHandsWeapons) {
    CCharView* view = AddChar(13);
    ASSERT_TRUE(view);
    AvCharAction9(13, 0, kSword);
    AvCharAction9(13, 1, kShield);
    AvCharAction9(13, 4, kHelm);
    for (int frame = 0; frame < 5; ++frame)
        AvFrameUpdate(0.02f);
    EXPECT_EQ(view->m_mainItem, kSword);
    EXPECT_EQ(view->m_offItem, kShield);
    EXPECT_EQ(view->m_mainType, 22u);
    EXPECT_EQ(s_slotCalls, (std::vector<std::tuple<AgentId, uint32_t, uint32_t>>{
                               {13, 0, kSword}, {13, 1, kShield}, {13, 4, kHelm}}));
    s_slotCalls.clear();
    AvCharAction27(13, 4);
    AvCharAction27(13, 0);
    for (int frame = 0; frame < 5; ++frame)
        AvFrameUpdate(0.02f);
    EXPECT_EQ(view->m_mainItem, 0u);
    EXPECT_EQ(view->m_offItem, kShield);
    EXPECT_EQ(s_slotCalls, (std::vector<std::tuple<AgentId, uint32_t, uint32_t>>{{13, 4, 0}, {13, 0, 0}}));
}

TEST_F(AvEquipTest, AnUnreportedItemOrASlotPastTheTableChangesNothing) {
    CCharView* view = AddChar(14);
    ASSERT_TRUE(view);
    LogCapture log;
    AvEquipSetSlot(view, 0, kUnknown);
    EXPECT_TRUE(log.Saw(u"(AgentId=14) equipped unreported item #999"));
    AvEquipSetSlot(view, 9, kSword);
    AvEquipSetSlot(view, 0xFFFFFFFF, kSword);
    AvEquipUnequipSlot(view, 9);
    EXPECT_TRUE(s_slotCalls.empty());
    EXPECT_EQ(view->m_mainItem, 0u);
}

// The hands by the held-item status (low byte h of bits 16 to 23, value v
// of bits 24 to 30): which models link where and which composite items
// give way to them.
TEST_F(AvEquipTest, HeldItemsReplaceTheHandsCompositeItemsByTheirModels) {
    struct Row {
        uint32_t main, off, h, v;
        std::vector<std::pair<uint32_t, uint32_t>> links;
        std::vector<std::pair<uint32_t, uint32_t>> slots;   // (slot, item) in order
        uint32_t set;                                        // 0xFF: unchanged
    };
    const Row rows[] = {
        {kSword, kShield, 1, 0, {{9, 369360}}, {{0, 0}, {1, kShield}}, 11},
        {kSword, kShield, 2, 0, {{9, 369359}, {10, 369356}}, {{0, 0}, {1, 0}}, 1},
        {kBow, 0, 3, 0, {{9, 14392}}, {{0, 0}, {1, 0}}, 1},
        {kSword, 0, 3, 0, {}, {}, 0xFF},   // a held item 3 needs a bow or spear
        {kSword, kShield, 4, 0, {{9, 14392}, {8, 158394}}, {{0, 0}, {1, 0}}, 9},
        {0, 0, 5, 0, {{9, 14392}}, {{0, 0}, {1, 0}}, 2},   // even with empty hands
        {kSword, kShield, 7, 1, {{8, 175885}}, {{0, kSword}, {1, 0}}, 0xFF},
        {kBow, 0, 7, 2, {{8, 230701}}, {{0, kBow}, {1, 0}}, 9},
        {kStaff, 0, 1, 0, {}, {{0, kStaff}, {1, 0}}, 0xFF},   // its type keeps the composite items
    };
    AgentId agent = 20;
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "h " << row.h << " v " << row.v << " main " << row.main);
        CCharView* view = AddChar(++agent);
        ASSERT_TRUE(view);
        view->SetWeapons(row.main, row.off);
        const uint32_t setBefore = view->m_animSet;
        SetStatus(view, row.h << 16 | row.v << 24);
        s_slotCalls.clear();
        AvEquipRefreshHeldModels(view);
        EXPECT_EQ(Links(agent), row.links);
        std::vector<std::pair<uint32_t, uint32_t>> slots;
        for (const auto& [a, slot, item] : s_slotCalls)
            slots.emplace_back(slot, item);
        EXPECT_EQ(slots, row.slots);
        EXPECT_EQ(view->m_animSet, row.set == 0xFF ? setBefore : row.set);
    }
}

TEST_F(AvEquipTest, HeldItemsFollowAnEquipChangeAndLetTheCompositeHaveTheHandsWhenTheStatusEnds) {
    CCharView* view = AddChar(40);
    ASSERT_TRUE(view);
    SetStatus(view, 4u << 16);
    AvEquipSetSlot(view, 0, kSword);
    EXPECT_EQ(Links(40), (std::vector<std::pair<uint32_t, uint32_t>>{{9, 14392}, {8, 158394}}));
    // The old hand models go before the new ones come: one of each.
    AvEquipSetSlot(view, 1, kShield);
    EXPECT_EQ(AvLinkCount(40), 2u);
    SetStatus(view, 0);
    s_slotCalls.clear();
    AvEquipRefreshHeldModels(view);
    EXPECT_EQ(AvLinkCount(40), 0u);
    EXPECT_EQ(s_slotCalls, (std::vector<std::tuple<AgentId, uint32_t, uint32_t>>{{40, 0, kSword}, {40, 1, kShield}}));
}

TEST_F(AvEquipTest, WeaponsPutAwayHangTheirModelByTypeAndTypeSixKeepsItsItem) {
    const struct {
        uint32_t item;
        std::vector<std::pair<uint32_t, uint32_t>> links;
        uint32_t slot0;
    } rows[] = {
        {kBow, {{9, 153621}}, 0},
        {kSword, {{9, 153630}}, 0},
        {kStaff, {}, kStaff},
        {kHelm, {}, 0xFFFFFFFF},   // a type without a put-away model changes nothing
    };
    AgentId agent = 50;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.item);
        CCharView* view = AddChar(++agent);
        ASSERT_TRUE(view);
        SetStatus(view, AV_STATUS_WEAPONS_AWAY);
        s_slotCalls.clear();
        AvEquipSetSlot(view, 0, row.item);
        EXPECT_EQ(Links(agent), row.links);
        if (row.slot0 == 0xFFFFFFFF)
            EXPECT_TRUE(s_slotCalls.empty());
        else
            EXPECT_EQ(s_slotCalls, (std::vector<std::tuple<AgentId, uint32_t, uint32_t>>{{agent, 0, row.slot0}}));
    }
    // Taking the weapon away empties the hand and its put-away model goes.
    CCharView* view = AddChar(60);
    ASSERT_TRUE(view);
    SetStatus(view, AV_STATUS_WEAPONS_AWAY);
    AvEquipSetSlot(view, 0, kBow);
    s_slotCalls.clear();
    AvEquipUnequipSlot(view, 0);
    EXPECT_EQ(AvLinkCount(60), 0u);
    EXPECT_EQ(s_slotCalls, (std::vector<std::tuple<AgentId, uint32_t, uint32_t>>{{60, 0, 0}}));
    // While something is held, putting weapons away does nothing.
    SetStatus(view, AV_STATUS_WEAPONS_AWAY | 1u << 16);
    view->SetWeapons(kBow, 0);
    AvEquipRefreshSheathedWeapons(view);
    EXPECT_EQ(AvLinkCount(60), 0u);
}

// The server's status word alone moves the weapons: an equipped weapon
// goes to its put-away point when the status puts weapons away and comes
// back to the hand when it stops; while something is held, the held models
// stay, and when holding ends with weapons still away the put-away model
// takes the hand's place. Each row equips in the hand with status 0, then
// plays the statuses in order through the server's call and a frame.
TEST_F(AvEquipTest, TheStatusPuttingWeaponsAwayOrHoldingSomethingMovesTheEquippedWeapon) {
    constexpr uint32_t away = AV_STATUS_WEAPONS_AWAY, held = 4u << 16;
    const struct {
        const char* what;
        uint32_t item;
        std::vector<uint32_t> statuses;
        std::vector<std::pair<uint32_t, uint32_t>> links;
        uint32_t slot0;   // the last item put in composite slot 0
    } rows[] = {
        {"bow put away", kBow, {away}, {{9, 153621}}, 0},
        {"bow taken out again", kBow, {away, 0}, {}, kBow},
        {"other bits leave it away", kBow, {away, away | 0x20}, {{9, 153621}}, 0},
        {"put away while held changes nothing", kSword, {held, held | away}, {{9, 14392}, {8, 158394}}, 0},
        {"holding ends with weapons away", kSword, {held | away, away}, {{9, 153630}}, 0},
        {"holding ends", kSword, {held, 0}, {}, kSword},
        {"type six keeps its item", kStaff, {away}, {}, kStaff},
    };
    AgentId agent = 80;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CCharView* view = AddChar(++agent);
        ASSERT_TRUE(view && view->Model());
        AvEquipSetSlot(view, 0, row.item);
        ASSERT_EQ(AvLinkCount(agent), 0u);
        s_slotCalls.clear();
        for (uint32_t status : row.statuses) {
            AvCharSetStatus(agent, status);
            AvFrameUpdate(0.01f);
            ASSERT_EQ(view->DataVisible().status, status);
        }
        EXPECT_EQ(Links(agent), row.links);
        uint32_t slot0 = 0xFFFFFFFF;
        for (const auto& [a, slot, item] : s_slotCalls)
            if (a == agent && slot == 0)
                slot0 = item;
        EXPECT_EQ(slot0, row.slot0);
    }
}

TEST_F(AvEquipTest, TheNpcMarkerReplacesAnotherMarkerMarksTheViewAndClearsAway) {
    CCharView* view = AddChar(70);
    ASSERT_TRUE(view && view->Model());
    AvLinkAttach(view, 1, 4, 5000, 1, AV_LINK_NOW);
    AvCharSetNpcMarker(70, 2);
    AvCharSetNpcMarker(70, 2);
    EXPECT_TRUE(view->ViewFlags() & CHAR_VIEW_NPC_MARKER);
    EXPECT_EQ(Links(70), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 5000}, {3, ConstNpcBangGet(2)}}));
    AvLinkRecord record{};
    ASSERT_TRUE(AvLinkGet(70, 1, &record));
    EXPECT_EQ(record.key, 2u);
    AvCharSetNpcMarker(70, 5);
    EXPECT_EQ(Links(70), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 5000}, {3, ConstNpcBangGet(5)}}));
    // A marker past the table (server data) changes nothing.
    LogCapture log;
    AvCharSetNpcMarker(70, CONST_NPC_BANGS);
    EXPECT_TRUE(log.Saw(u"NPC marker 8 refused"));
    EXPECT_EQ(AvLinkCount(70), 2u);
    AvCharClearNpcMarker(70);
    EXPECT_FALSE(view->ViewFlags() & CHAR_VIEW_NPC_MARKER);
    EXPECT_EQ(Links(70), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 5000}}));
    // An agent without a view: logged, nothing else.
    AvCharSetNpcMarker(71, 2);
    EXPECT_TRUE(log.Saw(u"agent 71 has no view"));
}

// A new look on a player: the character's model and composite are made
// again from its class's appearance, wearing the same items, and the models
// linked to the old one go but those kept through a rebuild.
std::map<uint32_t, CompositeItemData> s_lookItems;
bool LookItemData(uint32_t item, CompositeItemData* data) {
    auto found = s_lookItems.find(item);
    if (found == s_lookItems.end())
        return false;
    *data = found->second;
    return true;
}
const CompositeServices s_lookServices = {LookItemData, nullptr, nullptr};
uint32_t s_lookModels = 0;
HModel LookModel(AgentId agent, uint32_t classId, uint32_t player, bool own, float* scale) {
    ++s_lookModels;
    return AvPlayerCreateModel(agent, classId, player, own, scale);
}

// The sample composites in the archive, their first chest known as item
// `item`, and players' bodies made by createModel as composites.
void WearSampleChest(CMdlTestArchive* archive, uint32_t item,
                     HModel (*createModel)(AgentId, uint32_t, uint32_t, bool, float*)) {
    for (const CompositeWriterFile& file : CompositeWriteSample())
        ASSERT_TRUE(archive->Put(file.id, file.stream, file.bytes)) << file.id;
    ASSERT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    CompositeSetServices(&s_lookServices);
    CompositeItemData chest{};
    chest.fileId = COMPOSITE_SAMPLE_CHEST_FIRST;
    chest.type = 15;
    chest.flags = ITEM_FLAG_COMPOSITE;
    s_lookItems[item] = chest;
    AvCharClient client = AvGetCharClient();
    client.createModel = createModel;
    AvSetCharClient(&client);
    AvEquipSetCompositeCall(AvEquipPlayerCompositeSlot);
}

void EndComposites() {
    AvPlayerModelsShutdown();
    CompositeSetServices(nullptr);
    CompositeCacheClear();
    CompositeDataClear();
}

TEST_F(AvEquipTest, ANewLookRemakesThePlayersBodyWearingWhatItWore) {
    ASSERT_NO_FATAL_FAILURE(WearSampleChest(&m_archive, 801, LookModel));
    s_lookModels = 0;

    // A player of the player classes' base (0x30000000) with class 3.
    MakeAgent(80, 0, 0);
    auto* view = new CCharView(80, 0x30000003, 1, 4);
    ASSERT_TRUE(ManagerAddView(view));
    const HComposite before = AvPlayerGetComposite(80);
    ASSERT_NE(before, nullptr);
    AvEquipSetSlot(view, 2, 801);
    EXPECT_EQ(CompositeGetSlotItem(before, 2), 801u);
    AvLinkAttach(view, 1, 0, 5000, 1, AV_LINK_NOW);
    AvLinkAttach(view, 11, 0, 5000, 1, AV_LINK_NOW);

    AvCharRefreshComposite(80);
    EXPECT_EQ(s_lookModels, 2u) << "made again";
    const HComposite after = AvPlayerGetComposite(80);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(CompositeGetSlotItem(after, 2), 801u) << "still wearing the chest";
    EXPECT_EQ(Links(80), (std::vector<std::pair<uint32_t, uint32_t>>{{11, 5000}}));
    EXPECT_EQ(view->m_animation, 6u);

    ManagerDestroyView(view);
    EndComposites();
}

// The armour's class flags give the sounds' material flags: a monster's
// from its model file, a player's from the composite's piece in the slot.
TEST_F(AvEquipTest, ArmourClassFlagsGiveTheSlotsSoundFlags) {
    const struct {
        uint32_t classFlags, sound;
    } rows[] = {
        {0x1, 0x1},     {0x8, 0x40},   {0x10, 0x20},     {0x80, 0x80},   {0x400, 0x4},        {0x800, 0x2},
        {0x100, 0x100}, {0x2000, 0x10}, {0x4000, 0x200}, {0, 0x8},       {0x2 | 0x4 | 0x8000, 0x8},
        {0x800 | 0x10 | 0x1, 0x2 | 0x20 | 0x1},
    };
    AgentId id = 60;
    for (const auto& row : rows) {
        CModelFile file;
        MdlBuildCharacter(&file, u"figure.tga", {0x33E46F23}, {0x5F19EA9B});
        file.geom.classFlags = row.classFlags;
        std::vector<uint8_t> bytes;
        MdlWriteFile(file, CMdlFileExtras(), &bytes);
        s_equipFigure = m_archive.PutLoose("figure" + std::to_string(id) + ".mdl", bytes);
        CCharView* view = AddChar(id++);
        ASSERT_TRUE(view && view->Model());
        EXPECT_EQ(AvEquipSlotSoundFlags(view, 2), row.sound) << std::hex << row.classFlags;
    }
    EXPECT_EQ(AvEquipSlotSoundFlags(nullptr, 2), AV_SLOT_SOUND_NONE);

    // A player: the chest piece's material, none on a bare slot or past the nine.
    ASSERT_NO_FATAL_FAILURE(WearSampleChest(&m_archive, 811, AvPlayerCreateModel));
    MakeAgent(81, 0, 0);
    auto* player = new CCharView(81, 0x30000001, 1, 4);
    ASSERT_TRUE(ManagerAddView(player));
    ASSERT_NE(AvPlayerGetComposite(81), nullptr);
    EXPECT_EQ(AvEquipSlotSoundFlags(player, 2), AV_SLOT_SOUND_NONE);
    AvEquipSetSlot(player, 2, 811);
    for (int i = 0; i < 50 && !CompositeGetItemClassFlags(AvPlayerGetComposite(81), 2); ++i)
        CompositeUpdate();
    EXPECT_EQ(AvEquipSlotSoundFlags(player, 2), 0x2u) << "plate";
    EXPECT_EQ(AvEquipSlotSoundFlags(player, 4), AV_SLOT_SOUND_NONE);
    EXPECT_EQ(AvEquipSlotSoundFlags(player, 9), AV_SLOT_SOUND_NONE);
    ManagerDestroyView(player);
    EndComposites();
}

uint32_t s_equipMissionFlags = 0;
uint32_t EquipMissionFlags() { return s_equipMissionFlags; }

TEST_F(AvEquipTest, TeamColoursTintAMonsterOnceDrawnWhileTheMapShowsThemAndAGlowKeepsTheTint) {
    AvCharClient client = AvGetCharClient();
    client.missionFlags = EquipMissionFlags;
    AvSetCharClient(&client);
    s_equipMissionFlags = MISSION_FLAG_TEAM_COLORS;
    CCharView* view = AddChar(90);
    ASSERT_TRUE(view && view->Data());
    view->Data()->teamColor = 2;
    // Not before the view is first drawn.
    AvEquipRefreshTeamColor(view);
    EXPECT_FALSE(view->ViewFlags() & CHAR_VIEW_TINTED);
    TArray<HGrModel> drawn;
    AvRender(0.016f, &drawn);
    for (HGrModel model : drawn)
        HandleClose(model);
    EXPECT_TRUE(view->Flags() & AV_FLAG_ANIMATED);
    EXPECT_TRUE(view->ViewFlags() & CHAR_VIEW_TINTED) << "tinted at its first drawing";
    // Hiding keeps a team colour the map shows; without one the tint goes.
    AvCharSetHideTeamColors(90, true);
    EXPECT_TRUE(view->ViewFlags() & CHAR_VIEW_TINTED);
    view->Data()->teamColor = 0;
    AvEquipRefreshTeamColor(view);
    EXPECT_FALSE(view->ViewFlags() & CHAR_VIEW_TINTED);
    // A glow tints and stays through a refresh without a team colour.
    AvCharSetGlow(90, 3);
    EXPECT_EQ(view->ViewFlags() & (CHAR_VIEW_TINTED | CHAR_VIEW_GLOW), CHAR_VIEW_TINTED | CHAR_VIEW_GLOW);
    AvEquipRefreshTeamColor(view);
    EXPECT_TRUE(view->ViewFlags() & CHAR_VIEW_TINTED);
    // A glow past the table (server data) is refused.
    CCharView* other = AddChar(91);
    ASSERT_TRUE(other);
    LogCapture log;
    AvCharSetGlow(91, CONST_GLOWS);
    EXPECT_TRUE(log.Saw(u"glow 11 refused"));
    EXPECT_FALSE(other->ViewFlags() & CHAR_VIEW_GLOW);
    // On a map without team colours a monster stays untinted.
    s_equipMissionFlags = 0;
    other->Data()->teamColor = 2;
    AvEquipRefreshTeamColor(other);
    EXPECT_FALSE(other->ViewFlags() & CHAR_VIEW_TINTED);
}

}  // namespace
