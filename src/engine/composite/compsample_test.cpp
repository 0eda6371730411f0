// The content writer's sample composite content in an archive: the data
// file loads, every file a record names is there (each texture with its
// companion), every profession of the first race has its body lists, a
// body assembled from the pieces on the skeleton is a built model whose
// pages the pieces paint, and skeletons whose walks put feet down load.
#include "engine/composite/compcomponent.h"
#include "engine/composite/compdata.h"
#include "engine/composite/comptexture.h"
#include "engine/composite/writer/compgear.h"
#include "engine/composite/writer/compwrite.h"

#include "base/file/file.h"
#include "base/rtl/log/log_testing.h"
#include "base/rtl/mem/array.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/model/anim/mdlanim_fixture.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/model.h"
#include "game/const/color.h"
#include "game/const/composite.h"
#include "testing/zv_test.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace {

class CompositeSampleTest : public MdlModelFixture {
protected:
    void SetUp() override {
        MdlModelFixture::SetUp();
        ASSERT_TRUE(m_archive.IsOpen());
        for (const CompositeWriterFile& file : CompositeWriteSample())
            ASSERT_TRUE(m_archive.Put(file.id, file.stream, file.bytes)) << std::hex << file.id;
        GrTextureLimitModifications(0);
    }
    void TearDown() override {
        CompositeCacheClear();
        CompositeDataClear();
        MdlModelFixture::TearDown();
    }
    // The texture's level 0 as "ARGB 8888", once the files it waits for
    // are read.
    static std::vector<uint32_t> Argb(HGrTexture texture, GrDims dims) {
        HGrTexture argb = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, &dims, 0, GR_TEXTURE_ENABLE_MODIFICATION);
        const GrPoint origin{0, 0};
        GrTextureBltWhole(argb, &origin, texture, 0);
        for (int i = 0; i < 10000 && !IGrTextureIsReady(IGrTextureFromHandle(argb)); ++i) {
            GrTexturePollFiles();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        void* pixels = nullptr;
        uint32_t format = 0;
        Coord2u level{0, 0};
        IGrTexture2dGetData(IGrTextureFromHandle(argb))->GetLevel(0, &pixels, &format, &level);
        std::vector<uint32_t> out;
        if (pixels)
            out.assign(static_cast<const uint32_t*>(pixels), static_cast<const uint32_t*>(pixels) + level.x * level.y);
        HandleClose(argb);
        return out;
    }
    CMdlTestArchive m_archive{ZvTestTempDir()};
};

// Every model of the gear loads from the archive by its file id as the
// views name it: a built model (not the placeholder box of a file that is
// not there); the chest opens and stands, what lies on the ground plays its
// animation. (Their pictures are the agent views' goldens.)
TEST_F(CompositeSampleTest, EveryGearModelLoadsByItsFileId) {
    for (const CompositeWriterFile& file : CompositeWriteGear())
        ASSERT_TRUE(m_archive.Put(file.id, file.stream, file.bytes)) << std::hex << file.id;
    for (uint32_t id : CompositeGearModelIds()) {
        char16_t name[16];
        FormatArchiveFileId(id, name);
        const GrVector3 at{0, 0, 0};
        HModel model = ModelCreate(name, &at, 2, nullptr);
        ASSERT_NE(model, nullptr) << id;
        EXPECT_EQ(ModelIsReady(model), 1u) << id;
        uint32_t count = 0, first = 0;
        ModelSeqFind(model, 0, &count, &first);
        EXPECT_EQ(count, 1u) << id << ": animation 0";
        if (id == COMPOSITE_GEAR_CHEST)
            for (uint32_t animation : {0x36F05E31u, 0x35E6AE29u}) {
                ModelSeqFind(model, animation, &count, &first);
                EXPECT_EQ(count, 1u) << std::hex << animation;
            }
        HandleClose(model);
    }
}

// The guild tables name the gear's tabard pictures, written in the emblem
// page's own format: a guild's tabard (background, layer, pattern and
// emblem image) paints the emblem page at both resolutions, each step with
// a blitter, and the emblem image shows where the page keeps it.
TEST_F(CompositeSampleTest, AGuildTabardOfTheGearsPicturesPaintsTheEmblemPage) {
    for (const CompositeWriterFile& file : CompositeWriteGear())
        ASSERT_TRUE(m_archive.Put(file.id, file.stream, file.bytes)) << std::hex << file.id;
    EXPECT_EQ(ConstGuildGetTabardShape(0)[0], COMPOSITE_GEAR_TABARD_BACKGROUND);
    EXPECT_EQ(ConstGuildGetTabardShape(0)[1], COMPOSITE_GEAR_TABARD_BACKGROUND + 1);
    for (uint32_t i = 0; i < COMPOSITE_GEAR_TABARD_LAYERS; ++i)
        EXPECT_EQ(ConstGuildGetTabardPattern(i), COMPOSITE_GEAR_TABARD_LAYER_FIRST + i);
    for (uint32_t i = 0; i < COMPOSITE_GEAR_EMBLEMS; ++i)
        EXPECT_EQ(ConstGuildGetEmblemFile(i), COMPOSITE_GEAR_EMBLEM_FIRST + i);
    for (uint32_t resolution : {0u, 1u}) {
        HGrTexture page = CompositeCreateEmblemTexture(resolution);
        ASSERT_NE(page, nullptr);
        // Guild colours: a red background, a blue layer, a white emblem;
        // the band across, pattern 3, the diamond.
        const CompositeTabard tabard{0x10, 0x42, 0x7F, 0, 0, 0, 3};
        LogCapture log;
        CompositeComposeTabard(page, resolution, &tabard, 0);
        const GrDims full = ConstCompositeGetDims(COMPOSITE_BLIT_EMBLEM);
        const GrDims dims{full.x >> resolution, full.y >> resolution};
        const std::vector<uint32_t> pixels = Argb(page, dims);
        ASSERT_EQ(pixels.size(), size_t(dims.x) * dims.y) << resolution;
        EXPECT_TRUE(log.Lines().empty()) << "every step blits: " << resolution;
        const uint32_t emblemX = uint32_t(CompositeTabardEmblemX(resolution)) + 32 / (resolution + 1);
        const uint32_t corner = pixels[1], emblem = pixels[size_t(dims.y / 4) * dims.x + emblemX];
        EXPECT_NE(corner & 0xFFFFFF, 0u) << resolution << ": the background is painted";
        EXPECT_NE(emblem & 0xFFFFFF, corner & 0xFFFFFF) << resolution << ": the emblem shows on it";
        HandleClose(page);
    }
}

TEST_F(CompositeSampleTest, TheDataFileNamesFilesThatAreThere) {
    ASSERT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    EXPECT_EQ(CompositeDataGetRowCount(), COMPOSITE_SAMPLE_ROWS);
    uint32_t records = 0;
    const CompositeRecord* all = CompositeDataGetRecords(&records);
    uint32_t textures = 0;
    for (uint32_t id = 1; id < records; ++id) {
        for (uint32_t slot = 0; slot < COMPOSITE_FILES; ++slot) {
            const uint32_t file = all[id].file[slot];
            if (!file)
                continue;
            EXPECT_TRUE(ArchiveFileExists(nullptr, file, CompositeDataFileIsTexture(slot) ? 0 : 2)) << id << " slot " << slot;
            if (CompositeDataFileIsTexture(slot)) {
                EXPECT_TRUE(ArchiveFileExists(nullptr, file + 1, 0)) << "companion of " << file;
                ++textures;
            }
        }
    }
    EXPECT_GT(textures, 20u);
    std::vector<uint32_t> manifest;
    CompositeGetManifestAll(&manifest);
    for (uint32_t file : manifest)
        EXPECT_TRUE(ArchiveFileExists(nullptr, file, 0) || ArchiveFileExists(nullptr, file, 2)) << file;

    for (uint32_t profession = 1; profession < 11; ++profession) {
        for (uint32_t race = 0; race < COMPOSITE_SAMPLE_ROWS; ++race) {
            for (uint32_t type : {1u, 2u, 3u, 4u, 5u, 6u, 10u, 11u, 12u, 13u}) {
                uint32_t count = 0;
                EXPECT_NE(CompositeDataGetList(type, race, profession, &count), nullptr) << profession << " " << type;
                EXPECT_GT(count, 0u);
            }
        }
    }
    // The costume pieces where the costume table puts them.
    for (uint32_t piece = 0; piece < 4; ++piece)
        EXPECT_TRUE(CompositeIsItem(COMPOSITE_SAMPLE_COSTUME_FIRST + piece)) << piece;
}

TEST_F(CompositeSampleTest, ABodyOfThePiecesIsBuiltAndPaintsItsPages) {
    ASSERT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    for (uint32_t sex : {0u, 1u}) {
        HGrTexture pages[MODEL_NUM_TEX_BLITIDS] = {CompositeBlitTextureCreate(COMPOSITE_BLIT_SKIN, 0, 64),
                                                   CompositeBlitTextureCreate(COMPOSITE_BLIT_ARMOR, 0, 64)};
        char16_t path[4];
        CompositeDataGetFilePath(COMPOSITE_SAMPLE_SKELETON, path, 4);
        const GrVector3 at{0, 0, 0};
        HModel model = ModelCreateSkeleton(path, &at, 0, pages);
        std::vector<std::unique_ptr<CompositeComponent>> pieces;
        std::vector<uint32_t> geometry;
        const uint32_t types[] = {3, 4, 5, sex ? 10u : 11u, sex ? 12u : 13u, 15};
        for (uint32_t type : types) {
            uint32_t count = 0;
            const uint16_t* ids = CompositeDataGetList(type, 0, 1, &count);
            ASSERT_GT(count, 0u) << type;
            auto piece = std::make_unique<CompositeComponent>();
            bool pending = true;
            piece->SetId(ids[0], sex, 0, &pending);
            EXPECT_FALSE(pending) << type;
            bool overlay = true;
            geometry.push_back(piece->GetGeometry(&overlay));
            EXPECT_FALSE(overlay);
            const ConstColorBytes tint = {{30, 20, 10, 40, 50}};
            piece->SetSkinColor(tint);
            piece->SetArmorColor(tint);
            piece->Blit(model, 1, sex, ConstCompositeGetComponent(type), 0);
            pieces.push_back(std::move(piece));
        }
        LogCapture log;
        ModelSetGeometryIds(model, uint32_t(geometry.size()), geometry.data(), nullptr);
        EXPECT_EQ(ModelIsReady(model), 1u) << sex;
        EXPECT_TRUE(log.Lines().empty()) << "no part left out";
        // The torso's skin, tinted, where the layout puts it.
        const GrRect torso = CompositeRegionBounds(1, sex, COMPOSITE_BLIT_SKIN, ConstCompositeGetComponent(3));
        const GrDims page = ConstCompositeGetDims(COMPOSITE_BLIT_SKIN);
        HGrTexture argb = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, &page, 0, GR_TEXTURE_ENABLE_MODIFICATION);
        const GrPoint origin{0, 0};
        GrTextureBltWhole(argb, &origin, pages[0], 0);
        // The pieces' textures are read from the archive meanwhile.
        for (int i = 0; i < 10000 && !IGrTextureIsReady(IGrTextureFromHandle(argb)); ++i) {
            GrTexturePollFiles();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        void* pixels = nullptr;
        uint32_t format = 0;
        Coord2u dims{0, 0};
        IGrTexture2dGetData(IGrTextureFromHandle(argb))->GetLevel(0, &pixels, &format, &dims);
        EXPECT_NE(pixels, nullptr);
        if (pixels) {
            const uint32_t x = uint32_t(torso.left + torso.right) / 2, y = uint32_t(torso.top + torso.bottom) / 2;
            const uint32_t painted = static_cast<const uint32_t*>(pixels)[size_t(y) * dims.x + x];
            EXPECT_NE(painted & 0xFFFFFF, 0u) << "an empty page is black; " << std::hex << painted;
        }
        HandleClose(argb);
        HandleClose(model);
        HandleClose(pages[0]);
        HandleClose(pages[1]);
    }
}

// Content whose walks and runs put feet down: hundreds of moving sequences
// (more than a byte could index with a pair of times each) load, each with
// the two foot events and the idle without any, and every step key names
// the step sound.
TEST_F(CompositeSampleTest, ASkeletonWithHundredsOfStepSequencesLoadsWithItsFeetAndSounds) {
    std::vector<uint32_t> walks;
    for (uint32_t id = 0x1000; id < 0x1000 + 300; ++id)
        walks.push_back(id);
    const CompositeStepSounds sounds{{0x30, 0x10, 0x20, 0x10}, u"\u0105\u0106"};
    for (const CompositeWriterFile& file : CompositeWriteSample(walks, sounds)) {
        if (file.id == COMPOSITE_SAMPLE_SKELETON || file.id == COMPOSITE_SAMPLE_SKELETON_ALT) {
            ASSERT_TRUE(m_archive.Put(file.id, file.stream, file.bytes));
        }
    }
    ASSERT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    for (uint32_t skeleton : {COMPOSITE_SAMPLE_SKELETON, COMPOSITE_SAMPLE_SKELETON_ALT}) {
        char16_t path[4];
        CompositeDataGetFilePath(skeleton, path, 4);
        const GrVector3 at{0, 0, 0};
        LogCapture log;
        HModel model = ModelCreateSkeleton(path, &at, 0, nullptr);
        EXPECT_TRUE(log.Lines().empty()) << "the skeleton loads";
        for (uint32_t id : {1u, 0x1000u, 0x1000u + 299}) {
            uint32_t count = 0, first = 0, times = 0;
            ModelSeqFind(model, id, &count, &first);
            ASSERT_EQ(count, 1u) << std::hex << id;
            const CModelSeqTime* time = ModelSeqGetTimes(model, first, &times);
            if (id == 1) {
                EXPECT_EQ(times, 0u) << "standing still puts no foot down";
                continue;
            }
            ASSERT_EQ(times, 2u) << std::hex << id;
            EXPECT_EQ(time[0].value, COMPOSITE_SAMPLE_EVENT_LEFT_FOOT);
            EXPECT_FLOAT_EQ(time[0].seconds, 0.25f);
            EXPECT_EQ(time[1].value, COMPOSITE_SAMPLE_EVENT_RIGHT_FOOT);
            EXPECT_FLOAT_EQ(time[1].seconds, 0.75f);
        }
        for (uint32_t key : {0x10u, 0x20u, 0x30u, 0x40u}) {
            TArray<const char16_t*> files;
            ModelGetSoundFiles(model, key, &files);
            ASSERT_EQ(files.Count(), key == 0x40 ? 0u : 1u) << std::hex << key;
            if (files.Count()) {
                EXPECT_EQ(std::u16string(files[0]), sounds.path);
            }
        }
        HandleClose(model);
    }
}

// A fallen character lies down: the dying sequence, played to its end,
// brings the head from its height down beside the feet, on the ground's
// upper side (up is -z); the one-second sequences stand upright.
TEST_F(CompositeSampleTest, TheDyingSequenceEndsLyingOnTheGround) {
    constexpr uint32_t DYING = 0x2000, WALK = 0x1000;
    for (const CompositeWriterFile& file : CompositeWriteSample({WALK}, {}, {DYING})) {
        if (file.id == COMPOSITE_SAMPLE_SKELETON) {
            ASSERT_TRUE(m_archive.Put(file.id, file.stream, file.bytes));
        }
    }
    ASSERT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    char16_t path[4];
    CompositeDataGetFilePath(COMPOSITE_SAMPLE_SKELETON, path, 4);
    const GrVector3 at{0, 0, 0};
    LogCapture log;
    // The skeleton's own figure stands for the body.
    HModel model = ModelCreatePlain(path, &at);
    EXPECT_TRUE(log.Lines().empty()) << "the skeleton loads";
    const auto head = [model](uint32_t animation, float seconds) {
        ModelSeqPlay(model, animation, MODEL_SEQ_PLAY_CUT | 0x4);
        // Posed only where the pose is wanted for drawing.
        TArray<HGrModel> drawn;
        for (float t = 0; t < seconds; t += 0.1f) {
            ModelTimeAdvance(ModelTimeFromSeconds(0.1f));
            ModelAnimate(model, 0.1f, &drawn, MODEL_ANIMATE_UPDATE_ONLY);
            drawn.SetCount(0);
        }
        TArray<GrVector3> points;
        ModelGetActionPoints(model, MDL_HEAD_LINK_KEY, &points, nullptr);
        return points.Count() == 1 ? points[0] : GrVector3{0, 0, 0};
    };
    for (uint32_t standing : {1u, WALK}) {
        const GrVector3 upright = head(standing, 0.5f);
        EXPECT_NEAR(upright.z, MDL_CHARACTER_HEAD_Z, 0.5f) << std::hex << standing;
        EXPECT_NEAR(upright.y, 0.0f, 0.5f) << std::hex << standing;
    }
    const GrVector3 lying = head(DYING, 1.2f);
    EXPECT_LT(lying.z, -1.0f) << "above the ground";
    EXPECT_GT(lying.z, -20.0f) << "near it";
    EXPECT_GT(std::fabs(lying.y), 50.0f) << "a body's length from the feet";
    HandleClose(model);
}

}  // namespace
