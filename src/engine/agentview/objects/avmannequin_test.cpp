// Mannequins on the composite content writer's sample: a figure dressed in
// the server's composite items, standing at its place at two and a half
// times its size, its files asked of the download once each, drawn only
// near the point, and the server's bad indices, counts and ids logged
// without ending anything.
#include "engine/agentview/objects/avmannequin.h"

#include "base/rtl/log/log_testing.h"
#include "engine/agentview/player/compplayer.h"
#include "engine/composite/compdata.h"
#include "engine/composite/comptexture.h"
#include "engine/composite/writer/compwrite.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/model/anim/mdlanim_fixture.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "game/char/chardata.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <set>
#include <vector>

namespace {

// One inner list per download call, in call order. It is static because the download is a plain
// function pointer that carries no state.
std::vector<std::vector<uint32_t>> s_mannequinRequests;
void RecordRequest(uint32_t count, const uint32_t* files, uint32_t flags) {
    EXPECT_EQ(flags, AV_MANNEQUIN_DOWNLOAD_FLAGS);
    s_mannequinRequests.emplace_back(files, files + count);
}

// Ors the three encoded fields into one appearance word; the other fields stay 0.
uint32_t MannequinWord(uint32_t race, uint32_t sex, uint32_t profession) {
    return CharDataAppearanceEncode(CHAR_APPEARANCE_RACE, race) | CharDataAppearanceEncode(CHAR_APPEARANCE_SEX, sex) |
           CharDataAppearanceEncode(CHAR_APPEARANCE_PROFESSION, profession);
}

class AvMannequinTest : public MdlModelFixture {
protected:
    // The sample files go into the archive before CompositeDataLoad asks for the data file, and
    // the recorder is in place before a test makes its first figure.
    void SetUp() override {
        MdlModelFixture::SetUp();
        GrTestingStartFileLayer();
        ASSERT_TRUE(m_archive.IsOpen());
        m_gr = GrDeviceCreate(0, 0, nullptr);
        ASSERT_TRUE(m_gr);
        GrDeviceSetCurrent(m_gr);
        GrDeviceSetMode(m_gr, 2);
        for (const CompositeWriterFile& file : CompositeWriteSample())
            ASSERT_TRUE(m_archive.Put(file.id, file.stream, file.bytes)) << std::hex << file.id;
        GrTextureLimitModifications(0);
        ASSERT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
        s_mannequinRequests.clear();
        MannequinSetDownload(RecordRequest);
    }
    // Goes from users to what they use: figures first, then composites, models and the device,
    // which is flushed before its handle is closed.
    void TearDown() override {
        MannequinShutdown();
        MannequinSetDownload(nullptr);
        // Composites waiting for their pieces let go of their models once
        // their update has run.
        CompositeUpdate();
        CompositeCacheClear();
        CompositeDataClear();
        ModelShutdown();
        if (m_gr) {
            GrDeviceFlush(m_gr);
            HandleClose(m_gr);
        }
        MdlModelFixture::TearDown();
    }
    // The server's seventeen words for a figure wearing those ids.
    static std::vector<uint32_t> Words(uint32_t appearance, std::vector<uint32_t> ids, uint32_t count = 0) {
        // Unset words stay 0, colours and dye mixes among them. A count of 0 means the number of
        // ids; another value is written as given, so {a, 0} with 200 yields words[1] = 200,
        // words[2] = a and words[3] = 0.
        std::vector<uint32_t> words(AV_MANNEQUIN_WORDS, 0);
        words[0] = appearance;
        words[1] = count ? count : uint32_t(ids.size());
        for (size_t i = 0; i < ids.size() && i < AV_MANNEQUIN_ITEMS; ++i)
            words[2 + i] = ids[i];
        return words;
    }
    // Merges the files of the recorded calls. A set hides repeats, so tests of asking once must
    // look at the calls themselves.
    static std::set<uint32_t> Requested() {
        std::set<uint32_t> all;
        for (const auto& request : s_mannequinRequests)
            all.insert(request.begin(), request.end());
        return all;
    }
    // Counts the models submitted for a point and closes them, since MannequinRender gives a
    // reference with each.
    static uint32_t Drawn(const CVector3& point) {
        TArray<HGrModel> models;
        MannequinRender(point, &models);
        const uint32_t count = models.Count();
        for (HGrModel model : models)
            HandleClose(model);
        return count;
    }

    CMdlTestArchive m_archive{ZvTestTempDir()};
    HGrDevice m_gr = nullptr;
};

TEST_F(AvMannequinTest, AFigureWearsItsItemsAtItsPlaceAtTwoAndAHalfTimesItsSize) {
    const float at[3] = {1000, 2000, 0}, facing[2] = {0, 1};
    // Placed before it is made, so the figure has to pick up the stored place on creation. Index 3
    // also grows the table to four entries, which is why 0 exists below and 4 does not.
    MannequinPlace(3, at, facing);
    const auto words = Words(MannequinWord(0, 1, 1), {COMPOSITE_SAMPLE_CHEST_FIRST});
    MannequinCreateFromWords(3, words.data());
    const AvMannequin* entry = MannequinGet(3);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->composite, nullptr);
    ASSERT_NE(entry->model, nullptr);
    EXPECT_EQ(entry->pos.x, 1000);
    EXPECT_EQ(entry->dir.y, 1);
    EXPECT_FLOAT_EQ(ModelGetScale(entry->model), AV_MANNEQUIN_SCALE);
    CompositeUpdate();
    CICompositePlayer* player = CompositePlayerFromHandle(entry->composite);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->Item(3).Id(), COMPOSITE_SAMPLE_CHEST_FIRST);
    // The entries below it exist, empty, facing along x.
    ASSERT_NE(MannequinGet(0), nullptr);
    EXPECT_EQ(MannequinGet(0)->model, nullptr);
    EXPECT_EQ(MannequinGet(0)->dir.x, 1);
    EXPECT_EQ(MannequinGet(4), nullptr);
}

TEST_F(AvMannequinTest, EachFileIsAskedOfTheDownloadOnce) {
    std::vector<uint32_t> expected;
    const uint32_t chest = COMPOSITE_SAMPLE_CHEST_FIRST;
    CompositeGetManifest(1, &chest, &expected);
    // With an empty manifest the comparison below would hold without a single request.
    ASSERT_FALSE(expected.empty());
    const auto words = Words(MannequinWord(0, 0, 1), {chest});
    MannequinCreateFromWords(0, words.data());
    EXPECT_EQ(Requested(), std::set<uint32_t>(expected.begin(), expected.end()));
    // The same items again, on another figure or the same: nothing new.
    const size_t before = s_mannequinRequests.size();
    MannequinCreateFromWords(1, words.data());
    // Making figure 0 again closes its old composite, yet its files stay marked. With nothing
    // wanted the download is not called, so the number of calls must stand still.
    MannequinCreateFromWords(0, words.data());
    EXPECT_EQ(s_mannequinRequests.size(), before);
    // Another item asks only for its files not asked for yet.
    const uint32_t arms = COMPOSITE_SAMPLE_CHEST_FIRST + 3;
    const auto more = Words(MannequinWord(0, 0, 1), {chest, arms});
    MannequinCreateFromWords(2, more.data());
    // Looks at the calls made after the chest's and checks that none names a file of the chest's
    // manifest.
    for (size_t i = before; i < s_mannequinRequests.size(); ++i)
        for (uint32_t file : s_mannequinRequests[i])
            EXPECT_EQ(std::count(expected.begin(), expected.end(), file), 0) << file;
}

TEST_F(AvMannequinTest, OnlyFiguresWithinRangeOfThePointAreDrawn) {
    // The far figure stands at x = 5100. From the origin the distances are 100 and 5100, so one is
    // drawn; from x = 200 they are 100 and 4900, so both are.
    const float near[3] = {100, 0, 0}, far[3] = {100 + AV_MANNEQUIN_RANGE, 0, 0}, facing[2] = {1, 0};
    MannequinPlace(0, near, facing);
    MannequinPlace(1, far, facing);
    // No ids, so the figures are bare bodies of the same appearance and should submit equally many
    // models.
    const auto words = Words(MannequinWord(0, 0, 1), {});
    MannequinCreateFromWords(0, words.data());
    MannequinCreateFromWords(1, words.data());
    // The figures' pieces and textures come from the file layer's thread.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool ready = false;
    // The updates and polls run on this thread while files are read on another; the deadline keeps
    // a failed load from hanging the test.
    while (!ready && std::chrono::steady_clock::now() < until) {
        CompositeUpdate();
        GrTexturePollFiles();
        ready = true;
        for (uint32_t i : {0u, 1u})
            ready = ready && ModelIsReady(MannequinGet(i)->model) && ModelTexturesAreReady(MannequinGet(i)->model);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(ready);
    // Measured instead of fixed, as one figure may submit several models.
    const uint32_t one = Drawn({0, 0, 0});
    EXPECT_GT(one, 0u);
    EXPECT_EQ(Drawn({200, 0, 0}), 2 * one) << "both within range of a point between them";
    MannequinDestroy(0);
    EXPECT_EQ(Drawn({0, 0, 0}), 0u) << "the one in range is gone";
    ASSERT_NE(MannequinGet(0), nullptr) << "its place stays";
    EXPECT_EQ(MannequinGet(0)->pos.x, 100);
}

TEST_F(AvMannequinTest, TheServersBadIndicesCountsAndIdsAreLoggedAndNothingEnds) {
    LogCapture log;
    const float at[3] = {0, 0, 0}, facing[2] = {1, 0};
    // 64 is the first index refused, and 0xFFFFFFFF is the one whose index + 1 would wrap to 0.
    // Creating and placing may grow the table, so both are tried, and MannequinGet must still find
    // nothing.
    for (uint32_t index : {AV_MANNEQUINS, 255u, 0xFFFFFFFFu}) {
        const auto words = Words(MannequinWord(0, 0, 1), {});
        MannequinCreateFromWords(index, words.data());
        MannequinPlace(index, at, facing);
        MannequinDestroy(index);
        EXPECT_EQ(MannequinGet(index), nullptr);
    }
    EXPECT_TRUE(log.Saw(u"past the mannequins"));
    // A count past the five reads only the five; an id of 0 is skipped; an
    // appearance of every bit still gives a body.
    auto words = Words(0xFFFFFFFF, {COMPOSITE_SAMPLE_CHEST_FIRST, 0}, 200);
    // The count of 200 is cut to five. The chest is worn, while the given 0 and the three padding
    // zeros are logged and skipped.
    MannequinCreateFromWords(5, words.data());
    ASSERT_NE(MannequinGet(5), nullptr);
    EXPECT_NE(MannequinGet(5)->model, nullptr);
    EXPECT_TRUE(log.Saw(u"past 5"));
    EXPECT_TRUE(log.Saw(u"has no composite id"));
}

TEST_F(AvMannequinTest, WithoutCompositeDataTheFigureIsLeftEmpty) {
    // Without the data no composite and model pair can be made, so MannequinCreate closes the
    // entry again. The entry itself exists, because the table grew before the attempt.
    CompositeDataClear();
    const auto words = Words(MannequinWord(0, 0, 1), {COMPOSITE_SAMPLE_CHEST_FIRST});
    MannequinCreateFromWords(0, words.data());
    ASSERT_NE(MannequinGet(0), nullptr);
    EXPECT_EQ(MannequinGet(0)->model, nullptr);
    EXPECT_EQ(MannequinGet(0)->composite, nullptr);
    EXPECT_EQ(Drawn({0, 0, 0}), 0u);
}

}  // namespace
