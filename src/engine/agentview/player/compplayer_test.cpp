// Player composites on the content writer's sample: the search for a body
// when the appearance names a race, sex or profession without pieces (every
// value the word's fields can hold), the height scale, armour over the base
// body, costumes that hide the head, rebuilding on equip and unequip,
// appearance changes and the summary.
#include "engine/agentview/player/compplayer.h"

#include "engine/agentview/player/avequip.h"
#include "engine/agentview/player/avplayermodel.h"

#include "base/rtl/log/log_testing.h"
#include "engine/composite/compdata.h"
#include "engine/composite/comptexture.h"
#include "engine/composite/writer/comptexfile.h"
#include "engine/composite/writer/compwrite.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/anim/mdlanim_fixture.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "game/char/charcli.h"
#include "game/char/chardata.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

namespace {

// Item records the composite code sees in these tests, keyed by item id. They sit at file scope
// because the lookup below is a plain function with no context argument to carry them. An item
// must be entered here before a slot names it.
std::map<uint32_t, CompositeItemData> s_playerTestItems;

// An id without an entry returns false and leaves *data untouched; items 999 and 9999 below rely
// on that to play items the client has no data for.
bool PlayerTestItemData(uint32_t itemId, CompositeItemData* data) {
    auto found = s_playerTestItems.find(itemId);
    if (found == s_playerTestItems.end())
        return false;
    *data = found->second;
    return true;
}

// Only the item lookup is supplied, the other two services stay null. The object is static, so the
// address handed to CompositeSetServices stays valid for the whole run.
const CompositeServices s_playerTestServices = {PlayerTestItemData, nullptr, nullptr};

// Packs an appearance word from its fields. The height is signed, -8 to 7, and kept as four bits
// of two's complement: -8 becomes 8, -1 becomes 15 and 7 stays 7. Mind the order of the defaulted
// arguments: Word(0, 0, 1, 0, 0, 1) sets the hair colour, not the hair.
uint32_t Word(uint32_t race, uint32_t sex, uint32_t profession, int32_t height = 0, uint32_t face = 0,
              uint32_t hairColor = 0, uint32_t hair = 0, uint32_t skin = 0) {
    return CharDataAppearanceEncode(CHAR_APPEARANCE_RACE, race) | CharDataAppearanceEncode(CHAR_APPEARANCE_SEX, sex) |
           CharDataAppearanceEncode(CHAR_APPEARANCE_PROFESSION, profession) |
           CharDataAppearanceEncode(CHAR_APPEARANCE_HEIGHT, uint32_t(height) & 0xF) |
           CharDataAppearanceEncode(CHAR_APPEARANCE_FACE, face) |
           CharDataAppearanceEncode(CHAR_APPEARANCE_HAIR_COLOR, hairColor) |
           CharDataAppearanceEncode(CHAR_APPEARANCE_HAIR, hair) |
           CharDataAppearanceEncode(CHAR_APPEARANCE_SKIN_COLOR, skin);
}

// Puts the writer's sample into a temporary archive, loads the composite data from it and undoes
// all of that after each test. Make registers the handles it creates for TearDown; a test that
// obtains a model or composite in another way has to push it into the vectors itself or leave it
// to the module that owns it.
class CompositePlayerTest : public MdlModelFixture {
protected:
    void SetUp() override {
        MdlModelFixture::SetUp();
        ASSERT_TRUE(m_archive.IsOpen());
        // The sample must be in the archive before CompositeDataLoad, which reads its data file
        // from there.
        for (const CompositeWriterFile& file : CompositeWriteSample())
            ASSERT_TRUE(m_archive.Put(file.id, file.stream, file.bytes)) << std::hex << file.id;
        GrTextureLimitModifications(0);
        ASSERT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
        // The map outlives a single test, so leftovers of the previous one are dropped before the
        // lookup is installed.
        s_playerTestItems.clear();
        CompositeSetServices(&s_playerTestServices);
    }
    void TearDown() override {
        // The controlled player is global and may name a composite closed below, so it is reset
        // first. The composites and models go next, while services, cache and data still exist,
        // and the base fixture is taken down last.
        CompositeSetControlledPlayer(nullptr);
        for (HComposite composite : m_composites)
            HandleClose(composite);
        m_composites.clear();
        for (HModel model : m_models)
            HandleClose(model);
        m_models.clear();
        CompositeSetServices(nullptr);
        CompositeCacheClear();
        CompositeDataClear();
        MdlModelFixture::TearDown();
    }

    // Creates a composite, keeps both handles for TearDown and returns the object behind the
    // handle. The pointer is borrowed: it holds only while the handle in m_composites is open. On
    // failure it records the error and returns null, so callers assert before they use it.
    CICompositePlayer* Make(uint32_t word, float* scale = nullptr, uint32_t flags = 0) {
        const GrVector3 at{0, 0, 0};
        HModel model = nullptr;
        HComposite composite = CompositeCreatePlayer(flags, 0, word, &at, &model, scale);
        EXPECT_NE(composite, nullptr);
        if (!composite)
            return nullptr;
        m_composites.push_back(composite);
        m_models.push_back(model);
        // A new composite starts with an empty geometry list and its parts marked dirty; the
        // update builds the body, so tests can read the list straight away.
        CompositeUpdate();
        return CompositePlayerFromHandle(composite);
    }
    // The handle of the newest composite, for the free functions that take a handle and not the
    // pointer Make returns. At least one must have been registered, since back() on an empty
    // vector is undefined.
    HComposite Last() const { return m_composites.back(); }

    // Only enters a record; nothing is dressed until CompositeSetSlotItem names itemId. The flag
    // marks fileId as a composite id and not a model file. Type is cut to 8 bits and colour to 16.
    static void Wear(uint32_t itemId, uint32_t compositeId, uint32_t type, uint32_t color = 0) {
        CompositeItemData data{};
        data.fileId = compositeId;
        data.type = uint8_t(type);
        data.color = uint16_t(color);
        data.flags = ITEM_FLAG_COMPOSITE;
        s_playerTestItems[itemId] = data;
    }

    CMdlTestArchive m_archive{ZvTestTempDir()};
    std::vector<HComposite> m_composites;
    std::vector<HModel> m_models;
};

// Every value the word's race (2 bits), sex and profession (4 bits) can
// hold gives a body of a race, sex and profession that has every piece;
// one that has them is kept, and only a substitution is logged.
TEST_F(CompositePlayerTest, EveryRaceSexAndProfessionValueGivesABodyWithAllItsPieces) {
    // 4 x 2 x 16 gives 128 words. Race 3 is always out of range, as there are three races, and so
    // is a profession from CHAR_PROFESSIONS up.
    for (uint32_t race = 0; race < 4; ++race)
        for (uint32_t sex = 0; sex < 2; ++sex)
            for (uint32_t profession = 0; profession < 16; ++profession) {
                SCOPED_TRACE(testing::Message() << "race " << race << " sex " << sex << " profession " << profession);
                // A fresh capture for each word, so a line logged for one combination cannot
                // satisfy or spoil the check of the next.
                LogCapture log;
                CICompositePlayer* player = Make(Word(race, sex, profession));
                ASSERT_NE(player, nullptr);
                EXPECT_LT(player->Race(), CHAR_APPEARANCE_RACES);
                EXPECT_LT(player->GetProfession(), CHAR_PROFESSIONS);
                // Kept or substituted, the triple the player ended up with must itself be
                // complete.
                EXPECT_TRUE(
                    CICompositePlayer::ValidateAssets(0, player->Race(), player->Sex(), player->GetProfession(), false));
                const bool inRange = race < CHAR_APPEARANCE_RACES && profession < CHAR_PROFESSIONS;
                // The range test comes first so that ValidateAssets is asked only about values
                // within the tables.
                const bool whole = inRange && CICompositePlayer::ValidateAssets(0, race, sex, profession, false);
                // Three outcomes: a complete triple is kept silently, one in range with a piece
                // missing is replaced and logged as a substitution, and one out of range is logged
                // as such, whichever body it then gets.
                if (whole) {
                    EXPECT_EQ(player->Race(), race);
                    EXPECT_EQ(player->Sex(), sex);
                    EXPECT_EQ(player->GetProfession(), profession);
                    EXPECT_TRUE(log.Lines().empty());
                } else if (inRange) {
                    EXPECT_TRUE(log.Saw(u"Substituting"));
                } else {
                    EXPECT_TRUE(log.Saw(u"out of range")) << "another player's word is logged, never fatal";
                }
                EXPECT_FALSE(player->GeometryList().empty());
                EXPECT_EQ(ModelIsReady(player->m_model), 1u);
            }
}

TEST_F(CompositePlayerTest, WithoutCompositeDataNoBodyIsMadeAndNothingEnds) {
    // SetUp has already loaded the data, so it is thrown away here to reach the case where the
    // search finds no body at all.
    CompositeDataClear();
    LogCapture log;
    const GrVector3 at{0, 0, 0};
    // A non-null marker that is never dereferenced; the null check below then proves that the call
    // wrote the output even though it failed.
    HModel model = reinterpret_cast<HModel>(1);
    EXPECT_EQ(CompositeCreatePlayer(0, 0, Word(0, 0, 1), &at, &model, nullptr), nullptr);
    EXPECT_EQ(model, nullptr);
    EXPECT_TRUE(log.Saw(u"Failed to find any composite assets"));
    // The failed creation must not leave a half-made composite registered.
    EXPECT_EQ(CompositeCount(), 0u);
}

TEST_F(CompositePlayerTest, HeightScalesBetweenTheProfessionsLimits) {
    // The 16 heights divide a span of 0.16 into 15 steps above a minimum set by profession and
    // sex: scale = minimum + (height + 8) * 0.16 / 15. For profession 1, sex 0, height -8 gives
    // 0.97 and height 7 gives 0.97 + 0.16 = 1.13. Height 0 is eight steps up, not the minimum.
    struct Case {
        uint32_t profession, sex;
        int32_t height;
        float scale;
    } cases[] = {
        {1, 0, -8, 0.97f}, {1, 0, 7, 1.13f}, {1, 1, -8, 0.91f}, {1, 1, 7, 1.07f},
        {3, 0, -8, 0.87f}, {3, 0, 7, 1.03f}, {0, 0, 0, 0.92f + 8 * 0.16f / 15},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(CICompositePlayer::GetScale(Word(0, c.sex, c.profession, c.height), c.profession, c.sex), c.scale,
                    1e-5f)
            << c.profession << " " << c.sex << " " << c.height;
    }
    float scale = 0;
    CICompositePlayer* player = Make(Word(0, 1, 1, 7), &scale);
    ASSERT_NE(player, nullptr);
    // The same factor has to reach both the caller's output and the model itself.
    EXPECT_NEAR(scale, 1.07f, 1e-5f);
    EXPECT_NEAR(ModelGetScale(player->m_model), 1.07f, 1e-5f);
}

TEST_F(CompositePlayerTest, ArmourReplacesTheBodyPieceAndAnOverlayKeepsIt) {
    CICompositePlayer* player = Make(Word(0, 0, 1));
    ASSERT_NE(player, nullptr);
    const uint32_t torso = player->Base(3).Id();
    // GetGeometry needs somewhere to report whether the piece is an overlay; this test does not
    // read the answer.
    bool overlay = false;
    const uint32_t torsoGeometry = player->Base(3).GetGeometry(&overlay);
    const uint32_t hairGeometry = player->Base(2).GetGeometry(&overlay);
    // Fetches the list anew at each call, because GeometryList returns a copy and an earlier one
    // would not show a rebuild.
    auto has = [&](uint32_t geometry) {
        const std::vector<uint32_t> list = player->GeometryList();
        return std::find(list.begin(), list.end(), geometry) != list.end();
    };
    ASSERT_NE(torso, 0u);
    EXPECT_TRUE(has(torsoGeometry));
    EXPECT_EQ(player->ClassIndex(3), COMPOSITE_NO_CLASS_INDEX);

    // The chest piece of profession 1 (type 15 dresses component 3).
    CompositeSetItem(Last(), COMPOSITE_SAMPLE_CHEST_FIRST, 0, 0);
    // The list holds what the model was last given, so the chest appears in it, and the torso
    // leaves it, only after the update.
    CompositeUpdate();
    const uint32_t chestGeometry = player->Item(3).GetGeometry(&overlay);
    EXPECT_FALSE(has(torsoGeometry)) << "the chest hides the torso";
    EXPECT_TRUE(has(chestGeometry));
    EXPECT_NE(player->ClassIndex(3), COMPOSITE_NO_CLASS_INDEX);

    // The helm is an overlay: the hair stays under it.
    const uint32_t helm = COMPOSITE_SAMPLE_CHEST_FIRST + 4;
    ASSERT_EQ(CompositeGetType(helm), 17u);
    {
        // The inner scope ends this capture before the next begins, so the helm's line cannot
        // stand in for those expected of the other refused items.
        LogCapture log;
        CompositeSetItem(Last(), helm, 0, 0);
        EXPECT_TRUE(log.Saw(u"is not compatible with character profession")) << "the helm is of no profession";
    }
    // Another profession's chest and an id the data does not have are refused.
    LogCapture log;
    // This is the item 14 of the message below, which puts the sample's first chest at 13.
    CompositeSetItem(Last(), COMPOSITE_SAMPLE_CHEST_FIRST + 1, 0, 0);
    CompositeSetItem(Last(), 60000, 0, 0);
    CompositeUpdate();
    EXPECT_TRUE(log.Saw(u"Composite item 14 is not compatible with character profession 1"));
    EXPECT_TRUE(log.Saw(u"Composite item 60000 is not in the composite data"));
    // A refused item leaves the chest worn before it in place; it neither replaces nor clears the
    // component.
    EXPECT_EQ(player->Item(3).Id(), COMPOSITE_SAMPLE_CHEST_FIRST);
    EXPECT_TRUE(has(hairGeometry));
}

TEST_F(CompositePlayerTest, EquipAndUnequipRebuildTheBody) {
    CICompositePlayer* player = Make(Word(0, 1, 1));
    ASSERT_NE(player, nullptr);
    // A copy, so it still describes the undressed body after the rebuilds below.
    const std::vector<uint32_t> bare = player->GeometryList();
    Wear(101, COMPOSITE_SAMPLE_CHEST_FIRST, 15);
    Wear(102, COMPOSITE_SAMPLE_CHEST_FIRST + 3, 16);   // the arms of profession 1
    // The slot stores an item id, which is resolved through the lookup: 101 has type 15 and lands
    // in component 3, 102 has type 16 and lands in component 4.
    CompositeSetSlotItem(Last(), 2, 101, 0);
    CompositeSetSlotItem(Last(), 3, 102, 0);
    CompositeUpdate();
    EXPECT_EQ(player->Item(3).Id(), COMPOSITE_SAMPLE_CHEST_FIRST);
    EXPECT_NE(player->Item(4).Id(), 0u);
    EXPECT_NE(player->GeometryList(), bare);
    // The update must have worked off its queue, with no composite left waiting.
    EXPECT_EQ(CompositeUpdateCount(), 0u);

    // Item id 0 empties a slot.
    CompositeSetSlotItem(Last(), 2, 0, 0);
    CompositeSetSlotItem(Last(), 3, 0, 0);
    CompositeUpdate();
    EXPECT_EQ(player->Item(3).Id(), 0u);
    EXPECT_EQ(player->Item(4).Id(), 0u);
    // The comparison covers the order as well as the pieces, so undressing must bring back exactly
    // the same list.
    EXPECT_EQ(player->GeometryList(), bare);

    // An item the client holds no data for leaves the slot bare.
    CompositeSetSlotItem(Last(), 2, 999, 0);
    CompositeUpdate();
    EXPECT_EQ(player->GeometryList(), bare);
}

TEST_F(CompositePlayerTest, TheBodyCostumeHidesFaceAndHairUntilTakenOffWhileAHeadCostumeKeepsTheFaceHidden) {
    CICompositePlayer* player = Make(Word(0, 0, 1));
    ASSERT_NE(player, nullptr);
    // The costume records carry a file id alone, without the composite flag that Wear sets, so
    // they act on visibility and do not supply a composite item.
    CompositeItemData body{};
    body.fileId = 2801;
    s_playerTestItems[201] = body;
    CompositeItemData head{};
    head.fileId = 2784;
    s_playerTestItems[202] = head;

    CompositeSetSlotItem(Last(), 7, 201, 0);
    // The mask 7 covers the three lowest component bits; bit 0 is the face, as the value 6 below
    // shows. The masks change at once, without waiting for CompositeUpdate.
    EXPECT_EQ(player->BaseVisible() & 7u, 0u);
    EXPECT_EQ(player->ItemVisible() & 7u, 0u);
    // The head costume goes on while the body costume is still worn, and the body costume then
    // comes off first. Restoring all three bits at that moment would give 7; the expected 6 shows
    // that what the remaining costume hides is taken into account.
    CompositeSetSlotItem(Last(), 8, 202, 0);
    CompositeSetSlotItem(Last(), 7, 0, 0);
    EXPECT_EQ(player->BaseVisible() & 7u, 6u) << "the head costume still hides the face";
    CompositeSetSlotItem(Last(), 8, 0, 0);
    EXPECT_EQ(player->BaseVisible() & 7u, 7u);
    EXPECT_EQ(player->ItemVisible() & 7u, 7u);
    CompositeUpdate();
}

TEST_F(CompositePlayerTest, AppearanceChangesKeepRaceSexAndProfession) {
    CICompositePlayer* player = Make(Word(0, 0, 1, 0, 0, 0));
    ASSERT_NE(player, nullptr);
    const std::vector<uint32_t> before = player->GeometryList();
    float scale = 0;
    EXPECT_FALSE(CompositeSetAppearance(Last(), Word(0, 1, 1), &scale)) << "another sex needs a new composite";
    EXPECT_FALSE(CompositeSetAppearance(Last(), Word(0, 0, 2), &scale));
    // A refused word must leave the stored one as it was, so the caller can go on using this
    // composite or make a new one.
    EXPECT_EQ(player->Appearance(), Word(0, 0, 1));

    // A new hair colour repaints, keeping the pieces.
    EXPECT_TRUE(CompositeSetAppearance(Last(), Word(0, 0, 1, 0, 0, 1), &scale));
    // The change is only queued at this point; the update after it does the repainting.
    EXPECT_EQ(CompositeUpdateCount(), 1u);
    CompositeUpdate();
    EXPECT_EQ(player->GeometryList(), before);
    // Another face is another piece.
    EXPECT_TRUE(CompositeSetAppearance(Last(), Word(0, 0, 1, 0, 1, 1), &scale));
    CompositeUpdate();
    // Each call passes a whole word, which is why the hair colour 1 is repeated here and the face
    // 1 again in the next one: leaving them out would change those fields back to 0.
    EXPECT_NE(player->GeometryList(), before);
    // A new height scales the model.
    EXPECT_TRUE(CompositeSetAppearance(Last(), Word(0, 0, 1, 7, 1, 1), &scale));
    EXPECT_NEAR(scale, 1.13f, 1e-5f);
}

TEST_F(CompositePlayerTest, TheSummaryListsCompositeItemsBySlotOrder) {
    CICompositePlayer* player = Make(Word(0, 0, 1));
    ASSERT_NE(player, nullptr);
    Wear(301, COMPOSITE_SAMPLE_CHEST_FIRST, 15, 0x1234);
    Wear(302, COMPOSITE_SAMPLE_CHEST_FIRST + 3, 16);
    // Slot 5 is filled before slot 2, so the expected order cannot come from the order of the
    // calls.
    CompositeSetSlotItem(Last(), 5, 302, 0);
    CompositeSetSlotItem(Last(), 2, 301, 0);
    uint32_t summary[COMPOSITE_SUMMARY_WORDS];
    // The 17 words are the appearance, the number of items, then three runs of five entries: ids
    // from 2, colours from 7 and dye mixes from 12, and 2 + 3 * 5 = 17.
    ASSERT_TRUE(CompositeGetSummary(Last(), summary));
    EXPECT_EQ(summary[0], Word(0, 0, 1));
    ASSERT_EQ(summary[1], 2u);
    EXPECT_EQ(summary[2], COMPOSITE_SAMPLE_CHEST_FIRST) << "slot 2 before slot 5";
    EXPECT_EQ(summary[3], COMPOSITE_SAMPLE_CHEST_FIRST + 3);
    // The slot was given colour 0, so the colour of the item's record is reported, with a dye mix
    // of 0.
    EXPECT_EQ(summary[7], 0x1234u);
    EXPECT_EQ(summary[12], 0u);
    // A dyed item's dye mix, 43 when its byte is 0.
    CompositeSetSlotItem(Last(), 2, 301, 0x77);
    ASSERT_TRUE(CompositeGetSummary(Last(), summary));
    // A colour given with the slot takes precedence over the record's 0x1234.
    EXPECT_EQ(summary[7], 0x77u);
    EXPECT_EQ(summary[12], 43u);

    uint32_t none[COMPOSITE_SUMMARY_WORDS];
    // Filled with a value other than 0, so the zeros checked below can only come from the call. A
    // null handle stands for the controlled player, and none is set here.
    std::fill(std::begin(none), std::end(none), 5u);
    EXPECT_FALSE(CompositeGetSummary(nullptr, none)) << "no controlled player";
    EXPECT_TRUE(std::all_of(std::begin(none), std::end(none), [](uint32_t w) { return w == 0; }));
}

TEST_F(CompositePlayerTest, TheEmblemAddsItsPieceAndClearsAway) {
    CICompositePlayer* player = Make(Word(0, 0, 1));
    ASSERT_NE(player, nullptr);
    const size_t bare = player->GeometryList().size();
    // A team colour alone is enough to bring in the emblem piece in component 7; no tabard has
    // been given.
    CompositeSetTeamColor(Last(), 2);
    CompositeUpdate();
    EXPECT_EQ(player->Base(7).Id(), COMPOSITE_SAMPLE_EMBLEM);
    EXPECT_EQ(player->GeometryList().size(), bare + 1);
    CompositeClearEmblem(Last());
    CompositeUpdate();
    EXPECT_EQ(player->Base(7).Id(), 0u);
    EXPECT_EQ(player->GeometryList().size(), bare);
}

// A player agent's looks: the visible equipment dresses the body with its
// colour and dye mix (43 when the item word carries none).
TEST_F(CompositePlayerTest, TheLooksOfAPlayerAgentDressItsBody) {
    AvPlayerLooks looks{};
    looks.appearance = Word(0, 0, 1);
    // The shift binds tighter than the or, so the composite id fills the low 16 bits and 5 the
    // high 16. The word for slot 3 has nothing in its high half, which makes it the case without a
    // dye mix.
    looks.equipItem[2] = COMPOSITE_SAMPLE_CHEST_FIRST | 0x0005u << 16;
    looks.equipVariant[2] = 0x1234;
    looks.equipItem[3] = COMPOSITE_SAMPLE_CHEST_FIRST + 3;
    const GrVector3 at{0, 0, 0};
    HModel model = nullptr;
    float scale = 0;
    HComposite composite = AvPlayerCompositeCreate(looks, true, &at, &model, &scale);
    ASSERT_NE(composite, nullptr);
    // This composite was not created by Make, so its handles are registered by hand for TearDown
    // to close.
    m_composites.push_back(composite);
    m_models.push_back(model);
    CompositeUpdate();
    CICompositePlayer* player = CompositePlayerFromHandle(composite);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->Item(3).Id(), COMPOSITE_SAMPLE_CHEST_FIRST);
    EXPECT_EQ(player->Item(4).Id(), COMPOSITE_SAMPLE_CHEST_FIRST + 3);
    EXPECT_TRUE(player->Item(3).ArmorColor().has_value());
    EXPECT_NEAR(scale, CICompositePlayer::GetScale(looks.appearance, 1, 0), 1e-6f);
}

// Without the character client's records: a player's class gives the
// default body, any other character without a class no model; nothing ends.
TEST_F(CompositePlayerTest, TheCharacterViewsModelWithoutTheCharacterClient) {
    float scale = 0;
    HModel player = AvPlayerCreateModel(7, CHAR_CLASS_PLAYER_BASE | 3, 3, true, &scale);
    ASSERT_NE(player, nullptr);
    // The model handle belongs to the test, but the composite stays with the agent's entry and is
    // not pushed into m_composites.
    m_models.push_back(player);
    EXPECT_NE(AvPlayerGetComposite(7), nullptr);
    ASSERT_NE(CompositeGetControlledPlayer(), nullptr);
    // Compares the objects behind the handles, since two different handles may lead to the same
    // composite.
    EXPECT_EQ(CompositeFromHandle(CompositeGetControlledPlayer()), CompositeFromHandle(AvPlayerGetComposite(7)));
    EXPECT_GT(scale, 0.05f);
    EXPECT_EQ(AvPlayerCreateModel(8, CHAR_CLASS_MONSTER_BASE | 5, 0, false, &scale), nullptr);
    // The earlier call left another scale in the variable, so this shows that a refused model
    // resets it to 1.
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(AvPlayerGetComposite(8), nullptr);
    // A new model of the agent replaces its composite; its view going lets
    // it go.
    HModel again = AvPlayerCreateModel(7, CHAR_CLASS_PLAYER_BASE | 3, 3, false, &scale);
    ASSERT_NE(again, nullptr);
    m_models.push_back(again);
    // The second model was made with false where the first had true, so the replaced composite is
    // no longer the controlled player and the new one does not take its place.
    EXPECT_EQ(CompositeGetControlledPlayer(), nullptr);
    AvPlayerReleaseModel(7);
    EXPECT_EQ(AvPlayerGetComposite(7), nullptr);
    // Lets go of the composites still held for agents before TearDown clears the composite data
    // under them.
    AvPlayerModelsShutdown();
}

// An equipment change of a player's view dresses the body of that agent's
// composite; an agent without one is left alone.
TEST_F(CompositePlayerTest, AnEquipmentChangeDressesTheAgentsPlayerComposite) {
    // The scale output is optional, so null is passed here.
    HModel model = AvPlayerCreateModel(9, CHAR_CLASS_PLAYER_BASE | 3, 4, false, nullptr);
    ASSERT_NE(model, nullptr);
    m_models.push_back(model);
    HComposite composite = AvPlayerGetComposite(9);
    ASSERT_NE(composite, nullptr);
    Wear(103, COMPOSITE_SAMPLE_CHEST_FIRST, 15);
    AvEquipPlayerCompositeSlot(9, 2, 103);
    EXPECT_EQ(CompositeGetSlotItem(composite, 2), 103u);
    AvEquipPlayerCompositeSlot(9, 2, 0);
    EXPECT_EQ(CompositeGetSlotItem(composite, 2), 0u);
    // No composite, or a slot past the table: nothing.
    AvEquipPlayerCompositeSlot(10, 2, 103);
    // ITEM_EQUIP_SLOTS is the first index past the table, the nearest value that must be ignored.
    AvEquipPlayerCompositeSlot(9, ITEM_EQUIP_SLOTS, 103);
    EXPECT_EQ(CompositeGetSlotItem(composite, 2), 0u);
    AvPlayerModelsShutdown();
}

}  // namespace

// ---- UI textures ------------------------------------------------------------

namespace {

// Narrows each 16-bit unit to a byte, so only ASCII comes through intact; it serves just to print
// a log line in a failure message.
std::string ToUtf8(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The pixel keeps its 0 unless the level is ARGB 8888, and the cases below use 0 for a pixel that
// is not compared.
struct UiLevel {
    uint32_t format = 0, pixel = 0;
    Coord2u dims{0, 0};
};
// Level 0 of a texture once its file is read.
UiLevel UiLevelOf(HGrTexture texture) {
    // Files are read in the background and finished by the poll, so waiting without polling would
    // not end. The 10000 rounds of at least 1 ms bound the wait to roughly ten seconds or more,
    // after which the level is read regardless.
    for (int i = 0; i < 10000 && !IGrTextureIsReady(IGrTextureFromHandle(texture)); ++i) {
        GrTexturePollFiles();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    UiLevel level;
    void* pixels = nullptr;
    IGrTexture2dGetData(IGrTextureFromHandle(texture))->GetLevel(0, &pixels, &level.format, &level.dims);
    // In a block-compressed format the first four bytes are part of a block and not a colour, so
    // they are not taken as a pixel.
    if (pixels && level.format == GR_FORMAT_ARGB8888)
        level.pixel = *static_cast<const uint32_t*>(pixels);
    return level;
}

}  // namespace

// The UI's pictures: a model's own image, dyed through its mask into a
// 64 x 64 picture when a colour is given; the default pictures for a model
// without one; white for a composite item without geometry (or a
// composite flag on file id 0 from a server) and for an item nobody knows;
// each fallback logged once.
TEST_F(CompositePlayerTest, UiTexturesComeFromTheModelsImageOrItsFallbacks) {
    // One id for each state of a model: compressed image with a mask, image without a mask,
    // nothing at all, and uncompressed image with a mask. NONE is deliberately never put into the
    // archive.
    constexpr uint32_t MASKED = 0x7101, PLAIN = 0x7102, NONE = 0x7103, ARGB_MASKED = 0x7104;
    constexpr uint32_t RED = 0xFFC02020, BLUE = 0xFF2040C0, GREEN = 0xFF20A040;
    // Content's UI images are block-compressed; one in "ARGB 8888" has no
    // blitter for its mask's alpha.
    ASSERT_TRUE(m_archive.Put(MASKED, MDL_STREAM_UI_IMAGE,
                              CompositeTextureFile(GR_FORMAT_DXT5, {16, 16}, std::vector<uint32_t>(256, RED))));
    ASSERT_TRUE(m_archive.Put(MASKED, MDL_STREAM_UI_MASK, MdlBuildTwoToneTga(0xFFFFFFFF, 0xFFFFFFFF, 16)));
    ASSERT_TRUE(m_archive.Put(ARGB_MASKED, MDL_STREAM_UI_IMAGE, MdlBuildTwoToneTga(RED, RED, 16)));
    ASSERT_TRUE(m_archive.Put(ARGB_MASKED, MDL_STREAM_UI_MASK, MdlBuildTwoToneTga(0xFFFFFFFF, 0xFFFFFFFF, 16)));
    // The image sizes differ from the 64 of a dyed picture and the 4 of the white one, so the side
    // alone tells which path produced a texture.
    ASSERT_TRUE(m_archive.Put(PLAIN, MDL_STREAM_UI_IMAGE, MdlBuildTwoToneTga(BLUE, BLUE, 8)));
    ASSERT_TRUE(m_archive.Put(COMPOSITE_UI_DEFAULT_IMAGE, 0, MdlBuildTwoToneTga(GREEN, GREEN, 8)));
    ASSERT_TRUE(m_archive.Put(COMPOSITE_UI_DEFAULT_MASK, 0, MdlBuildTwoToneTga(0xFFFFFFFF, 0xFFFFFFFF, 8)));
    s_playerTestItems[9001] = {PLAIN, 2, 0, 0, 0, 0};
    // The chest must have a geometry, or its case below would end in the white texture and not in
    // the default pictures.
    const uint32_t chestGeometry = CompositeGetGeometry(COMPOSITE_SAMPLE_CHEST_FIRST);
    ASSERT_NE(chestGeometry, 0u);
    const uint32_t dye = 3;   // a dye combination: not the identity
    // Each load is a function so that it runs inside the loop, under that case's own log capture;
    // loading while the table is built would lose the lines. A null log means that the case must
    // stay silent.
    const struct {
        const char* what;
        std::function<HGrTexture()> load;
        uint32_t format, side, pixel;   // pixel 0: not compared
        const char16_t* log;
    } cases[] = {
        {"the image alone", [&] { return CompositeLoadModelUiTexture(PLAIN); }, GR_FORMAT_ARGB8888, 8, BLUE, nullptr},
        {"an item's", [&] { return CompositeLoadItemUiTexture(9001); }, GR_FORMAT_ARGB8888, 8, BLUE, nullptr},
        {"with its mask, undyed", [&] { return CompositeLoadUiTexture(MASKED, 0); }, GR_FORMAT_DXT5, 16, 0, nullptr},
        {"dyed through its mask", [&] { return CompositeLoadUiTextureDyed(MASKED, 0, dye, 0); }, GR_FORMAT_DXT3,
         COMPOSITE_UI_DYED_SIDE, 0, nullptr},
        {"dyed, the mask finding no blitter", [&] { return CompositeLoadUiTextureDyed(ARGB_MASKED, 0, dye, 0); },
         GR_FORMAT_DXT3, COMPOSITE_UI_DYED_SIDE, 0, u"ProcessBlt(): No blit from format 0 into format 0 with flags 0x4"},
        {"no image: the defaults", [&] { return CompositeLoadModelUiTexture(NONE); }, GR_FORMAT_ARGB8888, 8, GREEN,
         u"LoadUiTexture(): Model (fileId = 0x7103) missing ui texture."},
        {"a composite item's geometry without an image", [&] { return CompositeLoadUiTexture(COMPOSITE_SAMPLE_CHEST_FIRST, ITEM_FLAG_COMPOSITE); },
         GR_FORMAT_ARGB8888, 8, GREEN, u"missing ui texture."},
        {"a composite flag on file id 0", [&] { return CompositeLoadUiTexture(0, ITEM_FLAG_COMPOSITE); },
         GR_FORMAT_DXT1, 4, 0, u"LoadUiTexture(): Composite 0 does not have geometry."},
        {"an item nobody knows", [&] { return CompositeLoadItemUiTexture(9999); }, GR_FORMAT_DXT1, 4, 0,
         u"LoadUiTexture(): Item 9999 is not known."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        HGrTexture texture = c.load();
        ASSERT_NE(texture, nullptr);
        const UiLevel level = UiLevelOf(texture);
        EXPECT_EQ(level.format, c.format);
        EXPECT_EQ(level.dims.x, c.side);
        EXPECT_EQ(level.dims.y, c.side);
        if (c.pixel) {
            EXPECT_EQ(level.pixel, c.pixel);
        }
        if (c.log) {
            EXPECT_TRUE(log.Saw(c.log));
            // Exactly one line, so a fallback that logs twice or brings a second complaint with it
            // fails as well.
            EXPECT_EQ(log.Lines().size(), 1u);
        } else {
            EXPECT_TRUE(log.Lines().empty()) << (log.Lines().empty() ? "" : ToUtf8(log.Lines()[0].text));
        }
        // The loader hands its caller a handle to own, so each round closes its texture.
        HandleClose(texture);
    }
}
