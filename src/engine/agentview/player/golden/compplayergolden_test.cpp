// A lineup of player composites from the content writer's sample: both
// sexes, three professions, a dyed chest piece, a team colour on the
// emblem, another face. And a player dressed in the second armour set:
// holding the sample sword and shield, the same with the sword put away on
// its back, the same in the costume with a guild's tabard on its emblem;
// the bow held and put away. The model clock stands still in these scenes, so
// each frame waits until every body's textures are read: a body whose
// textures come late fades in over model time, which never passes here.
// Skipped with the reason where no OpenGL context can be made.
#include "engine/agentview/player/compplayer.h"

#include "engine/composite/compdata.h"
#include "engine/composite/comptexture.h"
#include "engine/composite/writer/compgear.h"
#include "engine/composite/writer/compwrite.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/golden/mdlgolden_fixture.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/model.h"
#include "base/file/file.h"
#include "game/char/chardata.h"

#include <chrono>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <set>
#include <thread>

namespace {

constexpr uint32_t LINEUP_BACKGROUND = 0xFF203040;

struct Figure {
    uint32_t sex, profession, face;
    uint32_t chest;       // composite id, 0: none
    uint32_t chestColor;  // 0: the piece's own
    uint32_t teamColor;   // 0: no emblem
};

// Left to right as seen from the front.
constexpr Figure s_lineup[] = {
    {0, 1, 0, 0, 0, 0},
    {1, 1, 1, 0, 0, 0},
    {0, 2, 0, COMPOSITE_SAMPLE_CHEST_FIRST + 1, 0, 0},
    {1, 1, 0, COMPOSITE_SAMPLE_CHEST_FIRST, 0x77, 0},
    {0, 3, 1, COMPOSITE_SAMPLE_CHEST_FIRST + 2, 0, 3},
    {1, 3, 0, 0, 0, 5},
};

uint32_t LineupWord(const Figure& f) {
    return CharDataAppearanceEncode(CHAR_APPEARANCE_SEX, f.sex) |
           CharDataAppearanceEncode(CHAR_APPEARANCE_PROFESSION, f.profession) |
           CharDataAppearanceEncode(CHAR_APPEARANCE_FACE, f.face);
}

class CompositeLineupGoldenTest : public MdlGoldenSceneTest {
protected:
    void SetUp() override {
        m_width = 240;
        m_height = 112;
        MdlGoldenSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GrTestingStartFileLayer();
        ModelShutdown();
        ModelKeepUnusedFiles(false);
        // The bodies' pages are painted at once rather than a few each frame.
        GrTextureLimitModifications(0);
        m_archive = std::make_unique<CMdlTestArchive>(ZvTestTempDir());
        ASSERT_TRUE(m_archive->IsOpen());
    }
    void TearDown() override {
        for (HComposite composite : m_composites)
            HandleClose(composite);
        m_composites.clear();
        for (HModel model : m_models)
            HandleClose(model);
        m_models.clear();
        if (m_gr) {
            CompositeCacheClear();
            CompositeDataClear();
            ModelShutdown();
        }
        m_archive.reset();
        MdlGoldenSceneTest::TearDown();
    }

    // The sample in the archive; without the full-resolution texture files
    // when only their half-resolution companions are to be there.
    void PutSample(bool companionsOnly) {
        const std::vector<CompositeWriterFile> files = CompositeWriteSample();
        std::set<uint32_t> textures;
        for (const CompositeWriterFile& file : files) {
            if (file.id != COMPOSITE_DATA_FILE_ID)
                continue;
            CompositeDataContent content;
            ASSERT_TRUE(CompositeDataRead(file.bytes.data(), file.bytes.size(), &content));
            for (const CompositeRecord& record : content.records)
                for (uint32_t slot = 0; slot < COMPOSITE_FILES; ++slot)
                    if (record.file[slot] && CompositeDataFileIsTexture(slot))
                        textures.insert(record.file[slot]);
        }
        for (const CompositeWriterFile& file : files) {
            if (!companionsOnly || !textures.count(file.id)) {
                ASSERT_TRUE(m_archive->Put(file.id, file.stream, file.bytes)) << file.id;
            }
        }
        // The gear beside the bodies: the team colours paint the tabard's
        // background picture.
        for (const CompositeWriterFile& file : CompositeWriteGear())
            ASSERT_TRUE(m_archive->Put(file.id, file.stream, file.bytes)) << file.id;
        ASSERT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    }

    void MakeLineup(uint32_t resolution) {
        const float step = 44;
        const float left = -step * float(std::size(s_lineup) - 1) / 2;
        for (size_t i = 0; i < std::size(s_lineup); ++i) {
            const Figure& f = s_lineup[i];
            const GrVector3 at{left + step * float(i), 0, 0}, forward{0, -1, 0};
            HModel model = nullptr;
            HComposite composite = CompositeCreatePlayer(0, resolution, LineupWord(f), &at, &model, nullptr);
            ASSERT_NE(composite, nullptr) << i;
            ModelSetPosition(model, &at, &forward);
            m_composites.push_back(composite);
            m_models.push_back(model);
            if (f.chest)
                CompositeSetItem(composite, f.chest, f.chestColor, f.chestColor ? 1 : 0);
            if (f.teamColor)
                CompositeSetTeamColor(composite, f.teamColor);
        }
    }

    // Runs the composites' work and reads textures until every body's
    // materials are there (the placeholders' composites stay waiting). The
    // limit only ends a load that never finishes: settling takes about a
    // second alone and ten with five more copies of this program beside it,
    // so a busy machine must not be taken for a stuck load.
    // Models hung at a body's points (held and put-away items) load on
    // their own: under load the bodies can stand ready before them.
    bool Settle(std::initializer_list<HModel> linked = {}) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (std::chrono::steady_clock::now() < until) {
            CompositeUpdate();
            GrTexturePollFiles();
            bool ready = true;
            for (HModel model : m_models)
                ready = ready && ModelIsReady(model) && ModelTexturesAreReady(model);
            for (HModel model : linked)
                ready = ready && ModelIsReady(model) && ModelTexturesAreReady(model);
            if (ready)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    GlImage Frame(GrVector3 eye = {0, -262, -40}, GrVector3 target = {0, 0, -38}) {
        const GrVector3 ahead{target.x - eye.x, target.y - eye.y, target.z - eye.z}, up{0, 0, -1};
        ModelViewSet(&eye, &ahead);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 0.9f, 4000, float(m_width) / float(m_height),
                               GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        TArray<HGrModel> list;
        for (HModel model : m_models)
            ModelAnimate(model, 0, &list, 0);
        GrModelListSetView(list.Count(), list.Ptr());
        const uint32_t background = LINEUP_BACKGROUND;
        GrDeviceClear(m_gr, 3, &background);
        GrDeviceRenderModels(m_gr, list.Count(), list.Ptr(), 0);
        std::vector<uint32_t> argb;
        Capture(m_gr, m_width, m_height, &argb);
        GrDeviceEndFrame(m_gr);
        return ImageOf(argb, m_width, m_height);
    }

    // Every body shows in its sixth of the picture, and none is the white
    // placeholder of a model without its pieces. A body of the sample's white
    // skin is itself about half white, face and all; the placeholder is white
    // but for its shaded sides.
    void ExpectEveryBodyShows(const GlImage& image) {
        const uint32_t parts = uint32_t(std::size(s_lineup));
        for (uint32_t i = 0; i < parts; ++i) {
            uint32_t shown = 0, white = 0;
            for (uint32_t y = 0; y < m_height; ++y)
                for (uint32_t x = i * m_width / parts; x < (i + 1) * m_width / parts; ++x) {
                    const uint32_t rgb = image.At(x, y) & 0xFFFFFF;
                    shown += rgb != (LINEUP_BACKGROUND & 0xFFFFFF);
                    white += rgb == 0xFFFFFF;
                }
            EXPECT_GT(shown, 150u) << "body " << i;
            EXPECT_LT(white, shown * 2 / 3) << "body " << i << " is not the placeholder";
        }
    }

    std::unique_ptr<CMdlTestArchive> m_archive;
    std::vector<HComposite> m_composites;
    std::vector<HModel> m_models;
};

TEST_F(CompositeLineupGoldenTest, BothSexesThreeProfessionsADyedChestAndTeamColours) {
    PutSample(false);
    MakeLineup(0);
    ASSERT_TRUE(Settle()) << "every body is built and its textures read";
    EXPECT_EQ(CompositeUpdateCount(), 0u);
    const GlImage image = Frame();
    ExpectEveryBodyShows(image);
    GlExpectGolden("composite_lineup", image);
}

TEST_F(CompositeLineupGoldenTest, TheSameLineupFromPlaceholdersOfTheHalfResolutionFiles) {
    PutSample(true);
    MakeLineup(0);
    ASSERT_TRUE(Settle()) << "every body is built on its placeholders";
    EXPECT_GT(CompositeUpdateCount(), 0u) << "bodies on placeholders wait for their files";
    const GlImage image = Frame();
    ExpectEveryBodyShows(image);
    GlExpectGolden("composite_lineup_placeholders", image);
}

// A head's mean colour in the picture: the top rows of a figure's sixth of
// the picture (each channel summed over the pixels that are not background).
struct HeadColour {
    double r = 0, g = 0, b = 0;
};
HeadColour HeadOf(const GlImage& image, uint32_t sixth) {
    HeadColour sum;
    uint32_t count = 0;
    for (uint32_t y = 0; y < image.height * 2 / 5; ++y)
        for (uint32_t x = sixth * image.width / 6; x < (sixth + 1) * image.width / 6; ++x) {
            const uint32_t rgb = image.At(x, y);
            if (rgb == (LINEUP_BACKGROUND & 0xFFFFFF))
                continue;
            sum.r += rgb >> 16 & 0xFF;
            sum.g += rgb >> 8 & 0xFF;
            sum.b += rgb & 0xFF;
            ++count;
        }
    if (count)
        sum = {sum.r / count, sum.g / count, sum.b / count};
    return sum;
}

// The figures look along +y, as every model does when placed ahead: seen
// from the side they face, their heads show the face (lighter than the hair,
// with its dark features); from behind, the hair. Looked at from in front
// and from behind, each head differs.
TEST_F(CompositeLineupGoldenTest, EachHeadShowsItsFaceInFrontAndItsHairBehind) {
    PutSample(false);
    MakeLineup(0);
    ASSERT_TRUE(Settle()) << "every body is built and its textures read";
    const GlImage front = Frame();
    const GlImage back = Frame({0, 262, -40});
    for (uint32_t i = 0; i < std::size(s_lineup); ++i) {
        // From behind, left and right change places.
        const HeadColour face = HeadOf(front, i), hair = HeadOf(back, uint32_t(std::size(s_lineup)) - 1 - i);
        const double difference = std::abs(face.r - hair.r) + std::abs(face.g - hair.g) + std::abs(face.b - hair.b);
        EXPECT_GT(difference, 30.0) << "figure " << i << ": front (" << face.r << ", " << face.g << ", " << face.b
                                    << "), back (" << hair.r << ", " << hair.g << ", " << hair.b << ")";
    }
}

// The sample items by id: the sword (type 2, held at the right hand), the
// shield (type 24, on the off-hand arm), the bow (type 5, held at the left
// hand) and the second armour set's pieces (composite items).
constexpr uint32_t DRESS_SWORD = 101, DRESS_SHIELD = 102, DRESS_COSTUME = 103, DRESS_BOW = 107,
                   DRESS_ARMOUR_FIRST = 201;
bool DressItem(uint32_t itemId, CompositeItemData* data) {
    *data = {};
    if (itemId == DRESS_SWORD) {
        data->fileId = COMPOSITE_GEAR_SWORD;
        data->type = 2;
    } else if (itemId == DRESS_BOW) {
        data->fileId = COMPOSITE_GEAR_BOW;
        data->type = 5;
    } else if (itemId == DRESS_SHIELD) {
        data->fileId = COMPOSITE_GEAR_SHIELD;
        data->type = 24;
    } else if (itemId == DRESS_COSTUME) {
        // The costume's body: its file id is the key of costume body set 1.
        data->fileId = COMPOSITE_SAMPLE_COSTUME_FIRST;
        data->type = 11;
        data->flags = ITEM_FLAG_COMPOSITE;
    } else if (itemId >= DRESS_ARMOUR_FIRST && itemId < DRESS_ARMOUR_FIRST + 5) {
        data->fileId = COMPOSITE_SAMPLE_SET2_FIRST + (itemId - DRESS_ARMOUR_FIRST);
        data->type = 11;
        data->flags = ITEM_FLAG_COMPOSITE;
    } else {
        return false;
    }
    return true;
}

class CompositeDressedGoldenTest : public CompositeLineupGoldenTest {
protected:
    void SetUp() override {
        CompositeLineupGoldenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_services.itemGetData = DressItem;
        CompositeSetServices(&m_services);
    }
    void TearDown() override {
        CompositeSetServices(nullptr);
        CompositeLineupGoldenTest::TearDown();
    }
    // A warrior (profession 1) in the second armour set: chest, legs,
    // arms, feet and helm in the worn slots, the sword and the shield in
    // the hands.
    HComposite Dressed(float x) {
        const GrVector3 at{x, 0, 0}, forward{0, -1, 0};
        HModel model = nullptr;
        const Figure warrior{0, 1, 0, 0, 0, 0};
        HComposite composite = CompositeCreatePlayer(0, 0, LineupWord(warrior), &at, &model, nullptr);
        EXPECT_NE(composite, nullptr);
        if (!composite)
            return nullptr;
        ModelSetPosition(model, &at, &forward);
        m_composites.push_back(composite);
        m_models.push_back(model);
        const uint32_t slots[] = {3, 6, 4, 5, 2};   // chest, legs, arms, feet, helm
        for (uint32_t i = 0; i < 5; ++i)
            CompositeSetSlotItem(composite, slots[i], DRESS_ARMOUR_FIRST + i, 0);
        CompositeSetSlotItem(composite, 0, DRESS_SWORD, 0);
        CompositeSetSlotItem(composite, 1, DRESS_SHIELD, 0);
        return composite;
    }
    CompositeServices m_services;
};

// Left: the sword in the right hand and the shield on the left arm; middle:
// the sword put away (the hand's slot empty and the put-away model of its
// type linked at the right hand, as the character view does for weapons
// put away); right: the costume's pieces over the armour, with a guild's
// tabard painted on the emblem.
TEST_F(CompositeDressedGoldenTest, HoldingSwordAndShieldTheSwordPutAwayAndInTheCostumeWithAGuildsTabard) {
    PutSample(false);
    HComposite holding = Dressed(-50);
    HComposite away = Dressed(0);
    HComposite costume = Dressed(50);
    ASSERT_TRUE(holding && away && costume);

    CompositeSetSlotItem(away, 0, 0, 0);
    char16_t name[16];
    FormatArchiveFileId(153621, name);
    const GrVector3 origin{0, 0, 0};
    HModel sheathed = ModelCreate(name, &origin, 2, nullptr);
    ASSERT_NE(sheathed, nullptr);
    HModel awayModel = CompositeGetModel(away);
    ModelLink(awayModel, COMPOSITE_SAMPLE_KEY_RIGHT_HAND, sheathed, 2);
    HandleClose(awayModel);

    CompositeSetSlotItem(costume, 7, DRESS_COSTUME, 0);
    const CompositeTabard tabard{0x10, 0x42, 0x7F, 0, 0, 0, 3};
    CompositeSetEmblem(costume, &tabard, 0);

    ASSERT_TRUE(Settle()) << "every body is built and its textures read";
    for (HComposite composite : {holding, costume}) {
        HModel sword = CompositeGetLinkModel(composite, 0), shield = CompositeGetLinkModel(composite, 1);
        EXPECT_NE(sword, nullptr) << "the sword hangs at its hand";
        EXPECT_NE(shield, nullptr) << "the shield hangs at its arm";
        if (sword && shield) {
            EXPECT_TRUE(Settle({sword, shield})) << "the held items are built and their textures read";
        }
        HandleCloseSafe(sword);
        HandleCloseSafe(shield);
    }
    HModel none = CompositeGetLinkModel(away, 0);
    EXPECT_EQ(none, nullptr) << "the hand is empty while the sword is put away";
    HandleCloseSafe(none);
    EXPECT_TRUE(Settle({sheathed})) << "the put-away sword is built and its textures read";
    HandleClose(sheathed);
    const GlImage image = Frame({-190, 150, -90}, {0, 0, -30});
    GlExpectGolden("composite_dressed", image);
}

// The bow in place of the sword and the shield: left, held at the left
// hand; right, put away (the hand's slot empty and the put-away bow of its
// type linked at the left hand, as the character view does for weapons
// put away), across the back.
TEST_F(CompositeDressedGoldenTest, HoldingTheBowAndTheBowPutAway) {
    PutSample(false);
    HComposite holding = Dressed(-25);
    HComposite away = Dressed(25);
    ASSERT_TRUE(holding && away);
    for (HComposite composite : {holding, away}) {
        CompositeSetSlotItem(composite, 1, 0, 0);
        CompositeSetSlotItem(composite, 0, DRESS_BOW, 0);
    }
    CompositeSetSlotItem(away, 0, 0, 0);
    char16_t name[16];
    FormatArchiveFileId(153624, name);
    const GrVector3 origin{0, 0, 0};
    HModel sheathed = ModelCreate(name, &origin, 2, nullptr);
    ASSERT_NE(sheathed, nullptr);
    HModel awayModel = CompositeGetModel(away);
    ModelLink(awayModel, COMPOSITE_SAMPLE_KEY_LEFT_HAND, sheathed, 2);
    HandleClose(awayModel);

    ASSERT_TRUE(Settle()) << "every body is built and its textures read";
    HModel bow = CompositeGetLinkModel(holding, 0), shield = CompositeGetLinkModel(holding, 1);
    EXPECT_NE(bow, nullptr) << "the bow hangs at its hand";
    EXPECT_EQ(shield, nullptr) << "no shield with the bow";
    if (bow) {
        EXPECT_TRUE(Settle({bow, sheathed})) << "the held and the put-away bow are built and their textures read";
    }
    HandleClose(sheathed);
    HandleCloseSafe(bow);
    HandleCloseSafe(shield);
    HModel none = CompositeGetLinkModel(away, 0);
    EXPECT_EQ(none, nullptr) << "the hand is empty while the bow is put away";
    HandleCloseSafe(none);
    // From behind: the bow hanging at the hand and across the back.
    const GlImage image = Frame({0, 230, -110}, {0, 0, -30});
    GlExpectGolden("composite_bow", image);
}

}  // namespace
