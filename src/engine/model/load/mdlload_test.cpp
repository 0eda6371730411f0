// The model loader: records read once per name into the cache, the full
// form expanded from the compact form when it is missing or its skeleton
// fails, lineage files loaded and counted, and every bad file a logged,
// empty record.
#include "engine/model/load/mdlload.h"

#include "base/file/file.h"
#include "base/rtl/log/log_testing.h"
#include "base/services/riff.h"
#include "core/endian/endian.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/writer/mdlcompact_testing.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/writer/mdlmemarchive_testing.h"
#include "engine/model/file/mdlrecord.h"
#include "engine/model/model.h"
#include "testing/zv_test.h"

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FullFile(const CModelFile& file) {
    Bytes bytes;
    MdlWriteFile(file, CMdlFileExtras(), &bytes);
    return bytes;
}

Bytes CompactFile(CModelFile file) {
    MdlFitCompact(&file);
    Bytes bytes;
    MdlWriteCompactFile(file, CMdlCompactExtras(), &bytes);
    return bytes;
}

std::u16string ToU16(uint32_t value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

std::string Dump(const LogCapture& log) {
    std::string text;
    for (const std::u16string& line : log.Texts()) {
        for (char16_t c : line)
            text += c < 128 ? char(c) : '?';
        text += '\n';
    }
    return text;
}

// A model file whose chunk carries another version word.
Bytes WithChunkVersion(Bytes file, uint32_t chunkId, uint32_t version) {
    for (size_t at = RIFF_HEADER_BYTES; at + 8 <= file.size();) {
        const uint32_t id = EndianLoad32(file.data() + at), size = EndianLoad32(file.data() + at + 4);
        if (id == chunkId && size >= 4)
            EndianStore32(file.data() + at + 8, version);
        at += 8 + size;
    }
    return file;
}

CModelFile Minimal() {
    CModelFile file;
    MdlBuildMinimal(&file);
    return file;
}

// A minimal model whose skeleton names the given lineage files.
CModelFile WithLineage(std::vector<std::u16string> names) {
    CModelFile file = Minimal();
    file.skel.lineage.strings = std::move(names);
    return file;
}

// A minimal model whose skeleton has no sequences.
CModelFile WithoutSequences() {
    CModelFile file = Minimal();
    file.skel.sequences.clear();
    file.skel.seqTimes.clear();
    return file;
}

class MdlLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.IsOpen()) << m_archive.Error();
        ModelShutdown();
        m_before = MdlRecordCount();
    }
    void TearDown() override {
        // Records nobody holds stay in the cache for good: let them go, the
        // models before the lineage files they hold.
        for (bool dropped = true; dropped;) {
            dropped = false;
            for (const std::u16string& name : m_names)
                for (uint32_t kind : {MDL_RECORD_GEOMETRY, MDL_RECORD_SKELETON}) {
                    CMdlFileRecord* record = MdlCacheFind(kind, name.c_str());
                    if (record && !record->m_instanceCount) {
                        MdlRecordAddInstance(record);
                        MdlRecordRelease(record, true);
                        dropped = true;
                    }
                }
        }
        ModelShutdown();
        EXPECT_EQ(MdlRecordCount(), m_before);
    }

    std::u16string Name(uint32_t fileId) {
        m_names.push_back(MdlArchiveName(fileId));
        return m_names.back();
    }
    std::u16string Loose(const std::string& name, const Bytes& bytes) {
        m_names.push_back(m_archive.PutLoose(name, bytes));
        return m_names.back();
    }
    void Put(uint32_t fileId, uint32_t stream, const Bytes& bytes) {
        ASSERT_TRUE(m_archive.Put(fileId, stream, bytes));
    }
    struct Loaded {
        CMdlGeometryRecord* geom = nullptr;
        CMdlSkeletonRecord* skel = nullptr;
    };
    Loaded Load(const std::u16string& name) {
        Loaded loaded;
        ModelFileLoad(name.c_str(), &loaded.geom, &loaded.skel, nullptr);
        return loaded;
    }

    CMdlTestArchive m_archive{ZvTestTempDir()};
    std::vector<std::u16string> m_names;
    uint32_t m_before = 0;
};

TEST_F(MdlLoadTest, RecordsAreReadOnceAndThenComeFromTheCache) {
    const std::u16string name = Name(0x100);
    Put(0x100, MDL_STREAM_FULL, FullFile(Minimal()));
    Loaded first;
    HHandle file = nullptr;
    ModelFileLoad(name.c_str(), &first.geom, &first.skel, &file);
    ASSERT_TRUE(first.geom && first.skel);
    EXPECT_TRUE(file);
    HandleClose(file);
    EXPECT_EQ(first.geom->m_geom.geosets.size(), 1u);
    EXPECT_EQ(first.skel->m_skel.sequences.size(), 1u);
    EXPECT_EQ(first.geom->m_geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_LOOSE_FILE, 0u);
    EXPECT_TRUE(ModelFileIsCached(MDL_RECORD_GEOMETRY, name.c_str()));
    EXPECT_TRUE(ModelFileIsCached(MDL_RECORD_SKELETON, name.c_str()));

    // Nothing is read again: what the file holds now does not matter, and
    // no file is handed out when no kind was loaded.
    Put(0x100, MDL_STREAM_FULL, Bytes{1, 2, 3});
    LogCapture log;
    Loaded again;
    file = reinterpret_cast<HHandle>(1);
    ModelFileLoad(name.c_str(), &again.geom, &again.skel, &file);
    EXPECT_EQ(again.geom, first.geom);
    EXPECT_EQ(again.skel, first.skel);
    EXPECT_FALSE(file);
    EXPECT_TRUE(log.Texts().empty());

    // One kind on its own: only the skeleton of another file.
    const std::u16string other = Name(0x101);
    Put(0x101, MDL_STREAM_FULL, FullFile(Minimal()));
    CMdlSkeletonRecord* skel = nullptr;
    ModelFileLoad(other.c_str(), nullptr, &skel, nullptr);
    ASSERT_TRUE(skel);
    EXPECT_EQ(skel->m_skel.sequences.size(), 1u);
    EXPECT_FALSE(ModelFileIsCached(MDL_RECORD_GEOMETRY, other.c_str()));
}

TEST_F(MdlLoadTest, MissingFullFormIsExpandedFromTheCompactFormAndLoaded) {
    const std::u16string name = Name(0x110);
    Put(0x110, MDL_STREAM_COMPACT, CompactFile(Minimal()));
    LogCapture log;
    const Loaded loaded = Load(name);
    EXPECT_EQ(loaded.geom->m_geom.geosets.size(), 1u);
    EXPECT_EQ(loaded.skel->m_skel.sequences.size(), 1u);
    EXPECT_FALSE(m_archive.Get(0x110, MDL_STREAM_FULL).empty());
    EXPECT_TRUE(ArchiveFileExists(nullptr, 0x110, MDL_STREAM_COLLISION));
    EXPECT_TRUE(log.Texts().empty());

    // ModelFileOpen expands the same way, but never to open for writing.
    const std::u16string opened = Name(0x111);
    Put(0x111, MDL_STREAM_COMPACT, CompactFile(Minimal()));
    HHandle file = ModelFileOpen(opened.c_str(), FILE_OPEN_READ);
    ASSERT_TRUE(file);
    HandleClose(file);
    Put(0x112, MDL_STREAM_COMPACT, CompactFile(Minimal()));
    file = ModelFileOpen(Name(0x112).c_str(), FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    HandleClose(file);
    EXPECT_FALSE(ArchiveFileExists(nullptr, 0x112, MDL_STREAM_FULL));
}

TEST_F(MdlLoadTest, FilesThatCannotBeUsedLeaveEmptyCachedRecords) {
    Put(0x121, MDL_STREAM_FULL, Bytes{'f', 'f', 'w', 'm', 3});
    Put(0x122, MDL_STREAM_FULL, Bytes{});
    Put(0x123, MDL_STREAM_COMPACT, Bytes{'n', 'o', 'n', 'e'});
    struct Case {
        std::u16string name;
        std::u16string message;
    };
    const Case cases[] = {
        {Name(0x120), u"Model: file '0x000120' could not be opened (2)"},
        {Name(0x121), u"Model: invalid model file '0x000121'"},
        {Name(0x122), u"Model: invalid model file '0x000122'"},
        {Name(0x123), u"Model: file '0x000123' could not be opened (2)"},
        // The file layer opens a missing disk file and reads nothing.
        {Loose("missing/none.mdl", {}), u"Model: invalid model file '"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        HHandle file = reinterpret_cast<HHandle>(1);
        Loaded loaded;
        ModelFileLoad(c.name.c_str(), &loaded.geom, &loaded.skel, &file);
        EXPECT_TRUE(log.Saw(c.message)) << Dump(log);
        ASSERT_TRUE(loaded.geom && loaded.skel);
        EXPECT_TRUE(loaded.geom->m_geom.geosets.empty());
        EXPECT_TRUE(loaded.skel->m_skel.sequences.empty());
        EXPECT_EQ(loaded.skel->m_skel.boundingCylinders[2][1], 72.0f);
        if (file && file != reinterpret_cast<HHandle>(1))
            HandleClose(file);
        // The record stays, filled or not: the file is not tried again.
        log.Clear();
        EXPECT_EQ(Load(c.name).geom, loaded.geom);
        EXPECT_TRUE(log.Texts().empty());
    }
}

TEST_F(MdlLoadTest, FailedGeometryIsLoggedAndEmptiedWithoutExpandingAgain) {
    Put(0x130, MDL_STREAM_FULL, WithChunkVersion(FullFile(Minimal()), MDL_CHUNK_GEOMETRY, 37));
    Put(0x130, MDL_STREAM_COMPACT, CompactFile(Minimal()));
    LogCapture log;
    const Loaded loaded = Load(Name(0x130));
    EXPECT_TRUE(log.Saw(u"Model: load failed on '0x000130' (6)"));
    EXPECT_FALSE(log.Saw(u"rebloating"));
    EXPECT_TRUE(loaded.geom->m_geom.geosets.empty());
    EXPECT_TRUE(loaded.geom->m_geom.texturePaths.strings.empty());
    EXPECT_EQ(loaded.skel->m_skel.sequences.size(), 1u);

    // A file without a geometry chunk: an empty geometry, and no message.
    CModelFile file = Minimal();
    file.hasGeometry = false;
    Put(0x131, MDL_STREAM_FULL, FullFile(file));
    log.Clear();
    EXPECT_TRUE(Load(Name(0x131)).geom->m_geom.geosets.empty());
    EXPECT_TRUE(log.Texts().empty());
}

// The skeleton fails in the full form that is there; the compact form is
// expanded over it while the loader holds the full form open, and the
// second reading must see the new bytes.
TEST_F(MdlLoadTest, FailedSkeletonIsExpandedAgainAndTheOpenFileSeesTheNewBytes) {
    const Bytes staleBytes = WithChunkVersion(FullFile(Minimal()), MDL_CHUNK_SKELETON, 37);
    Put(0x140, MDL_STREAM_FULL, staleBytes);
    Put(0x140, MDL_STREAM_COMPACT, CompactFile(Minimal()));
    LogCapture log;
    HHandle file = nullptr;
    Loaded loaded;
    ModelFileLoad(Name(0x140).c_str(), &loaded.geom, &loaded.skel, &file);
    EXPECT_TRUE(log.Saw(u"Model: load failed on '0x000140' (6)"));
    EXPECT_TRUE(log.Saw(u"Model: rebloating '0x000140'"));
    EXPECT_EQ(loaded.skel->m_skel.sequences.size(), 1u);
    EXPECT_EQ(loaded.geom->m_geom.geosets.size(), 1u);
    EXPECT_NE(m_archive.Get(0x140, MDL_STREAM_FULL), staleBytes);
    // The file handed out is the one held across the expansion, and it
    // reads the new form too.
    ASSERT_TRUE(file);
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    EXPECT_EQ(Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes),
              m_archive.Get(0x140, MDL_STREAM_FULL));
    FileUnlock(file, data);
    HandleClose(file);

    // Without a compact form the second reading fails too, and stands.
    Put(0x141, MDL_STREAM_FULL, staleBytes);
    log.Clear();
    const Loaded failed = Load(Name(0x141));
    EXPECT_TRUE(log.Saw(u"Model: rebloating '0x000141'"));
    EXPECT_TRUE(failed.skel->m_skel.sequences.empty());
    EXPECT_EQ(failed.geom->m_geom.geosets.size(), 1u);
}

TEST_F(MdlLoadTest, LineageFilesAreLoadedAndCounted) {
    Put(0x151, MDL_STREAM_FULL, FullFile(Minimal()));
    Put(0x152, MDL_STREAM_COMPACT, CompactFile(Minimal()));
    Put(0x150, MDL_STREAM_FULL, FullFile(WithLineage({Name(0x151), Name(0x152)})));
    LogCapture log;
    const Loaded loaded = Load(Name(0x150));
    EXPECT_TRUE(log.Texts().empty());
    ASSERT_EQ(loaded.skel->m_lineage.size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        CMdlSkeletonRecord* ancestor = loaded.skel->m_lineage[i];
        ASSERT_TRUE(ancestor);
        EXPECT_EQ(ancestor, MdlCacheFind(MDL_RECORD_SKELETON, MdlArchiveName(0x151 + i).c_str()));
        EXPECT_EQ(ancestor->m_instanceCount, 1u);
        EXPECT_EQ(ancestor->m_skel.sequences.size(), 1u);
    }
    // Only the skeleton of a lineage file is loaded.
    EXPECT_FALSE(ModelFileIsCached(MDL_RECORD_GEOMETRY, MdlArchiveName(0x151).c_str()));

    // The model's record going releases them to the unused list.
    MdlRecordAddInstance(loaded.skel);
    MdlRecordRelease(loaded.skel, true);
    EXPECT_EQ(MdlUnusedCount(), 2u);
}

TEST_F(MdlLoadTest, LineageThatCannotGiveSequencesEmptiesTheSkeleton) {
    Put(0x161, MDL_STREAM_FULL, FullFile(WithoutSequences()));
    Put(0x163, MDL_STREAM_FULL, FullFile(Minimal()));
    // Names that could leave the content's folder are refused by the
    // validator already; a disk name from the archive only here.
    const std::u16string outside = u"Model: '0x000160' refused: a sound or lineage name outside the content's folder";
    struct Case {
        const char* what;
        std::vector<std::u16string> lineage;
        std::u16string message;
        uint32_t code;
    };
    const Case cases[] = {
        {"no sequences", {Name(0x161)}, u"", 2},
        {"missing file", {Name(0x162)}, u"Model: file '0x000162' could not be opened", 2},
        {"second of two", {Name(0x163), Name(0x161)}, u"", 2},
        {"absolute path", {u"C:\\art\\base.mdl"}, outside, 100},
        {"rooted path", {u"\\etc\\base.mdl"}, outside, 100},
        {"parent folder", {u"..\\base.mdl"}, outside, 100},
        {"disk file of an archive model", {u"base.mdl"}, u"Model: lineage 'base.mdl' of '0x000160' refused", 2},
        {"itself", {Name(0x160)}, u"Model: lineage '0x000160' of '0x000160' leads back to itself", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(0x160, MDL_STREAM_FULL, FullFile(WithLineage(c.lineage)));
        LogCapture log;
        const Loaded loaded = Load(MdlArchiveName(0x160));
        if (!c.message.empty()) {
            EXPECT_TRUE(log.Saw(c.message)) << Dump(log);
        }
        EXPECT_TRUE(log.Saw(u"Model: load failed on '0x000160' (" + ToU16(c.code) + u")")) << Dump(log);
        // One more expansion, which finds no compact form here.
        EXPECT_TRUE(log.Saw(u"Model: rebloating '0x000160'"));
        EXPECT_TRUE(loaded.skel->m_skel.sequences.empty());
        EXPECT_TRUE(loaded.skel->m_lineage.empty());
        // The geometry is read as usual.
        EXPECT_EQ(loaded.geom->m_geom.geosets.size(), 1u);
        // The lineage file without sequences is not kept; one that gave
        // sequences is released.
        EXPECT_FALSE(ModelFileIsCached(MDL_RECORD_SKELETON, MdlArchiveName(0x161).c_str()));
        if (CMdlFileRecord* good = MdlCacheFind(MDL_RECORD_SKELETON, MdlArchiveName(0x163).c_str())) {
            EXPECT_EQ(good->m_instanceCount, 0u);
        }
        for (uint32_t kind : {MDL_RECORD_GEOMETRY, MDL_RECORD_SKELETON}) {
            CMdlFileRecord* record = MdlCacheFind(kind, MdlArchiveName(0x160).c_str());
            MdlRecordAddInstance(record);
            MdlRecordRelease(record, true);
        }
        ModelShutdown();
    }
}

// Models that name each other: every reading ends, no record holds a model
// that is still being read, and everything can go afterwards.
TEST_F(MdlLoadTest, LineageLoopsEnd) {
    Put(0x170, MDL_STREAM_FULL, FullFile(WithLineage({Name(0x171)})));
    Put(0x171, MDL_STREAM_FULL, FullFile(WithLineage({Name(0x172)})));
    Put(0x172, MDL_STREAM_FULL, FullFile(WithLineage({Name(0x170)})));
    LogCapture log;
    const Loaded loaded = Load(MdlArchiveName(0x170));
    EXPECT_TRUE(log.Saw(u"Model: lineage '0x000170' of '0x000172' leads back to itself"));
    EXPECT_TRUE(log.Saw(u"Model: load failed on '0x000170' (2)"));
    EXPECT_TRUE(loaded.skel->m_skel.sequences.empty());
    EXPECT_TRUE(loaded.skel->m_lineage.empty());
    for (uint32_t id : {0x171u, 0x172u})
        if (CMdlFileRecord* record = MdlCacheFind(MDL_RECORD_SKELETON, MdlArchiveName(id).c_str())) {
            EXPECT_EQ(record->m_instanceCount, 0u);
        }

    // A chain longer than any lineage may be is cut where it gets too deep.
    const uint32_t first = 0x180, length = MDLEXP_MAX_LINEAGE + 4;
    for (uint32_t i = 0; i < length; ++i)
        Put(first + i, MDL_STREAM_FULL,
            i + 1 < length ? FullFile(WithLineage({Name(first + i + 1)})) : FullFile(Minimal()));
    log.Clear();
    EXPECT_TRUE(Load(Name(first)).skel->m_skel.sequences.empty());
    EXPECT_TRUE(log.Saw(u"leads back to itself"));
}

TEST_F(MdlLoadTest, LooseModelsNameLooseLineageFilesInTheirOwnFolder) {
    Loose("art/anc/base.mdl", FullFile(Minimal()));
    const std::u16string model = Loose("art/hero.mdl", FullFile(WithLineage({u"anc\\base.mdl"})));
    LogCapture log;
    const Loaded loaded = Load(model);
    EXPECT_TRUE(log.Texts().empty());
    ASSERT_EQ(loaded.skel->m_lineage.size(), 1u);
    ASSERT_TRUE(loaded.skel->m_lineage[0]);
    EXPECT_EQ(std::u16string(loaded.skel->m_lineage[0]->Name()),
              model.substr(0, model.size() - 8) + u"anc\\base.mdl");
    EXPECT_EQ(loaded.geom->m_geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_LOOSE_FILE,
              MODEL_GEOMETRY_FLAG_LOOSE_FILE);
    m_names.push_back(loaded.skel->m_lineage[0]->Name());

    // Out of the folder it is refused; an archive file may be named.
    Put(0x190, MDL_STREAM_FULL, FullFile(Minimal()));
    const std::u16string up = Loose("art/up.mdl", FullFile(WithLineage({u"anc\\..\\..\\base.mdl"})));
    const std::u16string archived = Loose("art/arc.mdl", FullFile(WithLineage({Name(0x190)})));
    EXPECT_TRUE(Load(up).skel->m_skel.sequences.empty());
    EXPECT_TRUE(log.Saw(u"refused: a sound or lineage name outside the content's folder")) << Dump(log);
    EXPECT_EQ(Load(archived).skel->m_skel.sequences.size(), 1u);
}

// A geoset whose three detail levels share n indices over the minimal
// model's triangle.
CModelFile WithIndices(uint32_t n, uint32_t geosets) {
    CModelFile file = Minimal();
    file.skel.headerFlags |= 0x2;
    CModelGeoset geoset = file.geom.geosets[0];
    geoset.indices.clear();
    for (uint32_t i = 0; i < n; ++i)
        geoset.indices.push_back(uint16_t(i % 3));
    for (uint32_t level = 0; level < 3; ++level)
        geoset.indexCount[level] = n, geoset.indexStart[level] = 0;
    file.geom.geosets.assign(geosets, geoset);
    return file;
}

TEST_F(MdlLoadTest, SmallModelsLoseTheirImpostor) {
    struct Case {
        const char* what;
        CModelFile file;
        bool impostor;
    };
    CModelFile flat = WithIndices(300, 1);
    flat.skel.boundingCylinders[0][1] = 72, flat.skel.boundingCylinders[0][2] = 70.5f;
    CModelFile tall = WithIndices(300, 1);
    tall.skel.boundingCylinders[0][1] = 72, tall.skel.boundingCylinders[0][2] = 70;
    // Every other kind of part counts as a second part.
    CModelFile streak = WithIndices(297, 1);
    streak.geom.streakSystemCount = 1;
    streak.geom.streakSystems.assign(MDL_STREAK_SYSTEM_BYTES, 0);
    EndianStore32(streak.geom.streakSystems.data() + 8, 0xFFFFFFFF);   // the root slot
    streak.geom.m_streakCount = 1;
    streak.geom.streakEmitters.assign(MDL_STREAK_EMITTER_BYTES, 0);
    CModelFile cloud = WithIndices(297, 1);
    cloud.geom.cloudCount = 1;
    cloud.geom.clouds.assign(MDL_CLOUD_BYTES, 0);
    EndianStore32(cloud.geom.clouds.data() + 4, 0xFFFFFFFF);
    EndianStore32(cloud.geom.clouds.data() + 80, 1);   // one emitter
    cloud.geom.m_emitterCount = 1;
    cloud.geom.cloudEmitters.assign(MDL_CLOUD_EMITTER_BYTES, 0);
    cloud.geom.emitterCloud = {0};
    cloud.geom.emitterOrdinal = {0};
    Case cases[] = {
        {"297 indices", WithIndices(297, 1), false},
        {"300 indices", WithIndices(300, 1), true},
        {"297 indices in two geosets", WithIndices(150, 2), true},
        {"297 indices beside a streak system", streak, true},
        {"297 indices beside a cloud", cloud, true},
        {"a flat cylinder", flat, false},
        {"a cylinder 2.0 high", tall, true},
    };
    uint32_t fileId = 0x1A0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.file.skel.headerFlags & 0x2);
        Put(fileId, MDL_STREAM_FULL, FullFile(c.file));
        const Loaded loaded = Load(Name(fileId++));
        ASSERT_EQ(loaded.geom->m_geom.geosets.size(), c.file.geom.geosets.size());
        EXPECT_EQ((loaded.skel->m_skel.m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) != 0, c.impostor);
    }
    // The skeleton loaded on its own keeps the bit until its geometry comes
    // in another call, which does not look at it.
    Put(fileId, MDL_STREAM_FULL, FullFile(WithIndices(297, 1)));
    const std::u16string name = Name(fileId);
    CMdlSkeletonRecord* skel = nullptr;
    ModelFileLoad(name.c_str(), nullptr, &skel, nullptr);
    CMdlGeometryRecord* geom = nullptr;
    ModelFileLoad(name.c_str(), &geom, nullptr, nullptr);
    EXPECT_TRUE(skel->m_skel.m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR);
}

}  // namespace
