// The preload queue on a real archive: files that need no preload answer at
// once, entries finish into models once their bytes are in (a gate in front
// of the disk holds reads pending), and the queue keeps the newest 32
// finished ones, never freeing one whose read is pending.
#include "base/file/file.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgreg.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/load/mdlload.h"
#include "engine/model/writer/mdlmemarchive_testing.h"
#include "engine/model/file/mdlrecord.h"
#include "engine/model/model.h"
#include "sys/fs/fs_gate_testing.h"
#include "testing/zv_test.h"

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ModelBytes() {
    CModelFile file;
    MdlBuildMinimal(&file);
    Bytes bytes;
    MdlWriteFile(file, CMdlFileExtras(), &bytes);
    return bytes;
}

class MdlPreloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.IsOpen()) << m_archive.Error();
        GrRegisterAll();
        ImgRegisterAll();
        ModelShutdown();
        ModelKeepUnusedFiles(false);
        m_before = MdlRecordCount();
    }
    void TearDown() override {
        ModelPreloadShutdown();
        EXPECT_EQ(ModelPreloadCount(), 0u);
        EXPECT_EQ(MdlLiveModelCount(), 0u);
        // The models were the records' only holders: with no model left
        // they went at once.
        EXPECT_EQ(MdlRecordCount(), m_before);
    }
    std::u16string Put(uint32_t fileId) {
        EXPECT_TRUE(m_archive.Put(fileId, MDL_STREAM_FULL, ModelBytes()));
        return MdlArchiveName(fileId);
    }
    // A stream behind the test's files: what the archive reads of its end
    // when it opens holds none of them.
    void PutFiller() { EXPECT_TRUE(m_archive.Put(0xF00, MDL_STREAM_FULL, Bytes(256 << 10, 0x5A))); }
    // Waits for the read of a file the queue has opened: the archive gives
    // both openers the one read.
    static void WaitForRead(uint32_t fileId) {
        HFile file = ArchiveFileOpen(nullptr, fileId, MDL_STREAM_FULL, FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(file);
        uint32_t bytes = 0;
        FileUnlock(file, FileLock(file, &bytes));
        HandleClose(file);
    }
    // The instances of the file's geometry: 1 while the queue holds its
    // model.
    static uint32_t Instances(uint32_t fileId) {
        CMdlFileRecord* record = MdlCacheFind(MDL_RECORD_GEOMETRY, MdlArchiveName(fileId).c_str());
        return record ? record->m_instanceCount : 0;
    }

    CMdlTestArchive m_archive{ZvTestTempDir()};
    uint32_t m_before = 0;
};

TEST_F(MdlPreloadTest, NothingToPreloadAnswersReadyAtOnce) {
    EXPECT_EQ(ModelPreload(m_archive.PutLoose("loose.mdl", ModelBytes()).c_str()), 1u);
    // No full form: the creation expands it, and there is nothing to read
    // ahead.
    m_archive.Put(0x201, MDL_STREAM_COMPACT, Bytes{1});
    EXPECT_EQ(ModelPreload(MdlArchiveName(0x201).c_str()), 1u);
    EXPECT_EQ(ModelPreload(MdlArchiveName(0x202).c_str()), 1u);
    // A geometry in the cache.
    const std::u16string cached = Put(0x203);
    CMdlGeometryRecord* geom = nullptr;
    ModelFileLoad(cached.c_str(), &geom, nullptr, nullptr);
    EXPECT_EQ(ModelPreload(cached.c_str()), 1u);
    EXPECT_EQ(ModelPreloadCount(), 0u);
    MdlRecordAddInstance(geom);
    MdlRecordRelease(geom, true);
}

TEST_F(MdlPreloadTest, UpdateKeepsTheNewest32FinishedEntries) {
    const uint32_t first = 0x300, count = 40;
    for (uint32_t i = 0; i < count; ++i)
        ModelPreload(Put(first + i).c_str());
    for (uint32_t i = 0; i < count; ++i)
        WaitForRead(first + i);
    // Asked for again, the first file becomes the newest.
    EXPECT_EQ(ModelPreload(MdlArchiveName(first).c_str()), 1u);
    EXPECT_EQ(Instances(first), 1u);
    ModelPreloadUpdate();
    EXPECT_EQ(ModelPreloadCount(), 32u);
    EXPECT_EQ(Instances(first), 1u);
    for (uint32_t i = 1; i < count; ++i)
        EXPECT_EQ(Instances(first + i), i <= 8 ? 0u : 1u) << i;
    // The queue's models answer at once.
    EXPECT_EQ(ModelPreload(MdlArchiveName(first + 39).c_str()), 1u);
    EXPECT_EQ(ModelPreloadCount(), 32u);
}

TEST_F(MdlPreloadTest, APendingEntryAnswersZeroUntilItsReadArrives) {
    const std::u16string name = Put(0x400);
    PutFiller();
    ASSERT_TRUE(m_archive.ReopenReadOnly());
    SysFsReadGate gate;
    EXPECT_EQ(ModelPreload(name.c_str()), 0u);
    EXPECT_EQ(ModelPreloadCount(), 1u);
    // Frames go by while the file is read: the entry waits, nothing loads.
    for (int frame = 0; frame < 3; ++frame)
        ModelPreloadUpdate();
    EXPECT_EQ(ModelPreload(name.c_str()), 0u);
    EXPECT_EQ(ModelPreloadCount(), 1u);
    EXPECT_FALSE(ModelFileIsCached(MDL_RECORD_GEOMETRY, name.c_str()));

    gate.Open();
    WaitForRead(0x400);
    ModelPreloadUpdate();
    EXPECT_EQ(Instances(0x400), 1u) << "the queue's model holds the records";
    EXPECT_TRUE(ModelFileIsCached(MDL_RECORD_SKELETON, name.c_str()));
    EXPECT_EQ(ModelPreload(name.c_str()), 1u);
    EXPECT_EQ(ModelPreloadCount(), 1u);
    // Created now, the model takes the cached records.
    const GrVector3 at{};
    HModel model = ModelCreatePlain(name.c_str(), &at);
    EXPECT_EQ(ModelIsReady(model), 1u);
    EXPECT_EQ(Instances(0x400), 2u);
    HandleClose(model);
}

TEST_F(MdlPreloadTest, UpdateNeverFreesAPendingEntry) {
    // 35 files read before the gate closes: their entries share the reads
    // the test holds and finish at once. 5 more stay pending, the oldest.
    const uint32_t pending = 0x500, finished = 0x600, finishedCount = 35;
    for (uint32_t i = 0; i < 5; ++i)
        Put(pending + i);
    for (uint32_t i = 0; i < finishedCount; ++i)
        Put(finished + i);
    ASSERT_TRUE(m_archive.ReopenReadOnly());
    std::vector<HFile> held;
    for (uint32_t i = 0; i < finishedCount; ++i) {
        HFile file = ArchiveFileOpen(nullptr, finished + i, MDL_STREAM_FULL, FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(file);
        uint32_t bytes = 0;
        FileUnlock(file, FileLock(file, &bytes));
        held.push_back(file);
    }
    {
        SysFsReadGate gate;
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(ModelPreload(MdlArchiveName(pending + i).c_str()), 0u) << i;
        for (uint32_t i = 0; i < finishedCount; ++i)
            EXPECT_EQ(ModelPreload(MdlArchiveName(finished + i).c_str()), 1u) << i;
        EXPECT_EQ(ModelPreloadCount(), 40u);
        ModelPreloadUpdate();
        // The oldest 8 finished entries went; the pending ones, older
        // still, stay.
        EXPECT_EQ(ModelPreloadCount(), 32u);
        for (uint32_t i = 0; i < finishedCount; ++i)
            EXPECT_EQ(Instances(finished + i), i < 8 ? 0u : 1u) << i;
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(ModelPreload(MdlArchiveName(pending + i).c_str()), 0u) << i;
        gate.Open();
        for (uint32_t i = 0; i < 5; ++i)
            WaitForRead(pending + i);
    }
    ModelPreloadUpdate();
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(Instances(pending + i), 1u) << i;
    EXPECT_EQ(ModelPreloadCount(), 32u);
    for (HFile file : held)
        HandleClose(file);
}

TEST_F(MdlPreloadTest, ShutdownLetsAPendingEntryGo) {
    const std::u16string name = Put(0x700);
    PutFiller();
    ASSERT_TRUE(m_archive.ReopenReadOnly());
    SysFsReadGate gate;
    EXPECT_EQ(ModelPreload(name.c_str()), 0u);
    ModelPreloadShutdown();
    EXPECT_EQ(ModelPreloadCount(), 0u);
    gate.Open();
    // The read the entry started ends unheeded; a new request starts anew.
    WaitForRead(0x700);
    EXPECT_EQ(ModelPreload(name.c_str()), 1u);
    EXPECT_EQ(Instances(0x700), 1u);
}

}  // namespace
