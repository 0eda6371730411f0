// The expansion driver and the skeleton's lineage: compact files from the
// model writer expanded and read back by the model reader, lineage files
// from an in-memory archive.
#include "engine/model/compact/mdldecomp.h"

#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log_testing.h"
#include "base/services/riff.h"
#include "core/endian/endian.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/writer/mdlcompact_testing.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/writer/mdlmemarchive_testing.h"
#include "testing/zv_test.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The chunks of a chunk file by id.
std::map<uint32_t, Bytes> Chunks(const Bytes& file) {
    std::map<uint32_t, Bytes> chunks;
    for (size_t at = 5; at + 8 <= file.size();) {
        const uint32_t id = EndianLoad32(file.data() + at), size = EndianLoad32(file.data() + at + 4);
        chunks[id] = Bytes(file.begin() + long(at + 8), file.begin() + long(at + 8 + size));
        at += 8 + size;
    }
    return chunks;
}

Bytes ChunkFile(uint8_t type, const std::map<uint32_t, Bytes>& chunks) {
    Bytes file = {'f', 'f', 'w', 'm', type};
    for (const auto& [id, data] : chunks) {
        for (uint32_t x : {id, uint32_t(data.size())})
            for (int k = 0; k < 4; ++k)
                file.push_back(uint8_t(x >> (8 * k)));
        file.insert(file.end(), data.begin(), data.end());
    }
    return file;
}

Bytes Words(std::initializer_list<uint32_t> words) {
    Bytes out;
    for (uint32_t x : words)
        for (int k = 0; k < 4; ++k)
            out.push_back(uint8_t(x >> (8 * k)));
    return out;
}

struct Expanded {
    uint32_t result;
    Bytes model, collision;
};

Expanded Bloat(const Bytes& compact, CMdlLineageSource* source = nullptr,
               const std::u16string& name = MdlArchiveName(0x100)) {
    Expanded e;
    e.result = MdlBloatBytes(compact.data(), uint32_t(compact.size()), name, source, &e.model, &e.collision);
    return e;
}

CModelFile Read(const Bytes& model) {
    CModelFile file;
    uint32_t chunk = 0;
    EXPECT_EQ(MdlFileRead(&file, model.data(), uint32_t(model.size()), u"expanded", &chunk), 0u)
        << chunk << " " << (MdlValidateWhy(&file.geom, &file.skel) ? MdlValidateWhy(&file.geom, &file.skel) : "");
    return file;
}

TEST(MdlBloat, ChecksumVector) {
    const uint8_t abc[] = {0x61, 0x62, 0x63};
    EXPECT_EQ(MdlDecompChecksum(abc, 3), 0x105abcf6u);
    EXPECT_EQ(MdlDecompChecksum(nullptr, 0), 0xa20b56f5u);
}

TEST(MdlBloat, FullModelComesBackThroughTheCompactForm) {
    CModelFile full;
    MdlBuildFull(&full);
    MdlFitCompact(&full);
    CMdlCompactExtras extras;
    extras.writeCollision = true;
    extras.collisionShapes.assign(2 * 16, 0x11);
    Bytes compact;
    MdlWriteCompactFile(full, extras, &compact);
    const Expanded e = Bloat(compact);
    ASSERT_EQ(e.result, MDL_BLOAT_DONE);
    const CModelFile back = Read(e.model);
    ASSERT_TRUE(back.hasGeometry && back.hasSkeleton);
    ASSERT_EQ(back.geom.geosets.size(), full.geom.geosets.size());
    for (size_t g = 0; g < full.geom.geosets.size(); ++g) {
        const CModelGeoset &a = full.geom.geosets[g], &b = back.geom.geosets[g];
        EXPECT_EQ(b.vertexCount, a.vertexCount);
        EXPECT_EQ(b.fvf, a.fvf);
        EXPECT_EQ(b.indexCount[0], a.indexCount[0]);
        ASSERT_EQ(b.vertices.size(), a.vertices.size());
        // Positions travel as they are.
        for (uint32_t v = 0; v < a.vertexCount; ++v)
            EXPECT_EQ(0, std::memcmp(a.vertices.data() + v * a.vertexSize, b.vertices.data() + v * b.vertexSize, 12));
    }
    EXPECT_EQ(back.geom.m_lightCount, full.geom.m_lightCount);
    EXPECT_EQ(back.geom.m_layeredMtls.size(), full.geom.m_layeredMtls.size());
    EXPECT_EQ(back.geom.cloudCount, full.geom.cloudCount);
    EXPECT_EQ(back.geom.texturePaths.strings, full.geom.texturePaths.strings);
    ASSERT_EQ(back.skel.sequences.size(), full.skel.sequences.size());
    for (size_t s = 0; s < full.skel.sequences.size(); ++s) {
        EXPECT_EQ(back.skel.sequences[s].animationId, full.skel.sequences[s].animationId);
        EXPECT_EQ(back.skel.sequences[s].timeCount, full.skel.sequences[s].timeCount);
    }
    EXPECT_EQ(back.skel.m_geoAnimCount, full.skel.m_geoAnimCount);
    EXPECT_EQ(back.skel.geoAnims.keys.bytes.size(), full.skel.geoAnims.keys.bytes.size());
    EXPECT_EQ(back.skel.soundKeyCount, full.skel.soundKeyCount);
    EXPECT_EQ(back.skel.texAnims.Count(), full.skel.texAnims.Count());
    EXPECT_EQ(back.skel.pairedKeys, full.skel.pairedKeys);

    const auto collision = Chunks(e.collision);
    ASSERT_TRUE(collision.count(MDL_CHUNK_COLLISION_CLASS));
    EXPECT_EQ(collision.at(MDL_CHUNK_COLLISION_CLASS), Words({1, full.geom.classFlags, full.skel.classFlags}));
    ASSERT_TRUE(collision.count(MDL_CHUNK_COLLISION_SHAPES));
    EXPECT_EQ(collision.at(MDL_CHUNK_COLLISION_SHAPES).size(), 8u + 32u);
}

TEST(MdlBloat, DriverEdgeCases) {
    const Bytes paths = Words({1, 1, 0x00610074, 0});   // version, one string "ta"
    // Only a texture path list: only 4005, and a class chunk of zeros.
    Expanded e = Bloat(ChunkFile(2, {{MDL_CHUNK_COMPACT_TEXTURE_PATHS, paths}}));
    EXPECT_EQ(e.result, MDL_BLOAT_DONE);
    auto model = Chunks(e.model);
    ASSERT_EQ(model.size(), 1u);
    EXPECT_EQ(model.at(MDL_CHUNK_TEXTURE_PATHS), Bytes(paths.begin() + 4, paths.end()));
    auto collision = Chunks(e.collision);
    ASSERT_EQ(collision.size(), 1u);
    EXPECT_EQ(collision.at(MDL_CHUNK_COLLISION_CLASS), Words({1, 0, 0}));

    // A list of version 2 is reported with flags 0 and left out.
    {
        LogCapture log;
        Bytes bad = paths;
        bad[0] = 2;
        e = Bloat(ChunkFile(2, {{MDL_CHUNK_COMPACT_TEXTURE_PATHS, bad}}));
        EXPECT_EQ(e.result, MDL_BLOAT_PARTIAL);
        EXPECT_FALSE(Chunks(e.model).count(MDL_CHUNK_TEXTURE_PATHS));
        EXPECT_TRUE(log.Saw(u"Model Decomp failed on '0x000100' chunk 3003 size 16 flags 0")) << testing::PrintToString(log.Texts());
        EXPECT_TRUE(log.Saw(u"checksum "));
    }
    // Collision shapes: 6 bytes give nothing and no report; 8 bytes of
    // version 2 and no shapes give an 8-byte 4004.
    {
        LogCapture log;
        e = Bloat(ChunkFile(2, {{MDL_CHUNK_COMPACT_COLLISION, Bytes(6, 0)}}));
        EXPECT_EQ(e.result, MDL_BLOAT_DONE);
        EXPECT_FALSE(Chunks(e.collision).count(MDL_CHUNK_COLLISION_SHAPES));
        EXPECT_FALSE(log.Saw(u"Model Decomp failed"));
    }
    e = Bloat(ChunkFile(2, {{MDL_CHUNK_COMPACT_COLLISION, Words({2, 0})}}));
    EXPECT_EQ(Chunks(e.collision).at(MDL_CHUNK_COLLISION_SHAPES), Words({2, 0}));
    e = Bloat(ChunkFile(2, {{MDL_CHUNK_COMPACT_COLLISION, Words({2, 1})}}));   // the shape is not there
    EXPECT_EQ(e.result, MDL_BLOAT_PARTIAL);

    // Planes: version 1, two groups; the group list is copied.
    const Bytes planes = Words({1, 2, 9, 1, 0, 0, 0, 0, 8, 0});
    e = Bloat(ChunkFile(2, {{MDL_CHUNK_COMPACT_PLANES, planes}}));
    EXPECT_EQ(e.result, MDL_BLOAT_DONE);
    EXPECT_EQ(Chunks(e.model).at(MDL_CHUNK_PLANES), planes);
    e = Bloat(ChunkFile(2, {{MDL_CHUNK_COMPACT_PLANES, Words({1, 2, 9, 1})}}));
    EXPECT_EQ(e.result, MDL_BLOAT_PARTIAL);

    // A chunk file of another type is no compact model: nothing comes of it,
    // and the answer says so (the download must not count it as done).
    e = Bloat(ChunkFile(3, {{MDL_CHUNK_COMPACT_TEXTURE_PATHS, paths}}));
    EXPECT_EQ(e.result, MDL_BLOAT_NOTHING);
    EXPECT_TRUE(e.model.empty());
    e = Bloat(Bytes{'a', 'b', 'c'});
    EXPECT_EQ(e.result, MDL_BLOAT_NOTHING);
}

// A model whose sequences have the given animation ids, each over the same
// two times, and whose lineage names the given files.
CModelFile SkeletonModel(std::initializer_list<uint32_t> ids, std::vector<std::u16string> lineage = {}) {
    CModelFile file;
    MdlBuildMinimal(&file);
    file.skel.seqTimes = {{3, 0.0f}, {4, 1.0f}};
    file.skel.sequences.clear();
    for (uint32_t id : ids) {
        CModelSequence seq{};
        seq.animationId = id;
        seq.word5 = id * 10;
        seq.timeCount = 2;
        file.skel.sequences.push_back(seq);
    }
    file.skel.lineage.strings = std::move(lineage);
    return file;
}

Bytes Compact(const CModelFile& file) {
    Bytes out;
    MdlWriteCompactFile(file, CMdlCompactExtras(), &out);
    return out;
}

Bytes Full(const CModelFile& file) {
    Bytes out;
    MdlWriteFile(file, CMdlFileExtras(), &out);
    return out;
}

// An ancestor in the archive: its full form and its compact form.
void PutAncestor(CMdlMemArchive* archive, uint32_t fileId, const CModelFile& file) {
    archive->Put(MdlArchiveName(fileId), MDL_STREAM_FULL, Full(file));
    archive->Put(MdlArchiveName(fileId), MDL_STREAM_COMPACT, Compact(file));
}

TEST(MdlBloatLineage, SequencesMergeWithTheAncestorsAndTheModelWins) {
    const std::u16string parent = MdlArchiveName(0x200), grandparent = MdlArchiveName(0x300);
    CMdlMemArchive archive;
    PutAncestor(&archive, 0x200, SkeletonModel({7, 8}, {grandparent}));
    PutAncestor(&archive, 0x300, SkeletonModel({5, 8}));
    const Expanded e = Bloat(Compact(SkeletonModel({7, 9}, {parent})), &archive);
    ASSERT_EQ(e.result, MDL_BLOAT_DONE);
    const CModelFile back = Read(e.model);
    struct Want {
        uint32_t id, skeleton;
    };
    // 5 from the grandparent, 7 the model's own (the parent's 7 is
    // dropped), 8 the parent's (nearer than the grandparent's), 9 the model's.
    const Want want[] = {{5, 2}, {7, 0}, {8, 1}, {9, 0}};
    ASSERT_EQ(back.skel.sequences.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(back.skel.sequences[i].animationId, want[i].id) << i;
        EXPECT_EQ(back.skel.sequences[i].byte0, want[i].skeleton) << i;
        EXPECT_EQ(back.skel.sequences[i].firstTime, 2 * i) << i;
        EXPECT_EQ(back.skel.sequences[i].timeCount, 2u) << i;
    }
    EXPECT_EQ(back.skel.seqTimes.size(), 8u);
    EXPECT_EQ(back.skel.lineage.strings, (std::vector<std::u16string>{parent, grandparent}));

    // A refused geometry leaves the skeleton and its lineage as they are.
    auto chunks = Chunks(Compact(SkeletonModel({7, 9}, {parent})));
    chunks[MDL_CHUNK_COMPACT_GEOMETRY].push_back(0);
    const Expanded partial = Bloat(ChunkFile(2, chunks), &archive);
    EXPECT_EQ(partial.result, MDL_BLOAT_PARTIAL);
    const auto model = Chunks(partial.model);
    EXPECT_FALSE(model.count(MDL_CHUNK_GEOMETRY));
    EXPECT_TRUE(model.count(MDL_CHUNK_SKELETON));
    EXPECT_TRUE(model.count(MDL_CHUNK_LINEAGE));
}

// A compact skeleton must have sequences: one without is refused, never
// reported expanded (its full form would not load, and a model counted as
// expanded is not expanded again).
TEST(MdlBloat, ASkeletonWithoutSequencesIsRefused) {
    LogCapture log;
    const Expanded e = Bloat(Compact(SkeletonModel({})));
    EXPECT_NE(e.result, MDL_BLOAT_DONE);
    EXPECT_FALSE(Chunks(e.model).count(MDL_CHUNK_SKELETON));
    EXPECT_TRUE(log.Saw(u"Model Decomp failed")) << testing::PrintToString(log.Texts());
    EXPECT_EQ(Bloat(Compact(SkeletonModel({7}))).result, MDL_BLOAT_DONE);
}

TEST(MdlBloatLineage, CyclesAreRefused) {
    // The model names its parent, the parent names the model and itself.
    const std::u16string self = MdlArchiveName(0x100), parent = MdlArchiveName(0x200);
    CMdlMemArchive archive;
    PutAncestor(&archive, 0x200, SkeletonModel({8}, {self, parent}));
    archive.Put(self, MDL_STREAM_COMPACT, Compact(SkeletonModel({7}, {parent})));
    LogCapture log;
    const Expanded e = Bloat(Compact(SkeletonModel({7}, {parent})), &archive, self);
    ASSERT_EQ(e.result, MDL_BLOAT_DONE);
    const CModelFile back = Read(e.model);
    ASSERT_EQ(back.skel.sequences.size(), 2u);
    EXPECT_EQ(back.skel.lineage.strings, std::vector<std::u16string>{parent});
    EXPECT_EQ(log.Texts().size(), 2u) << testing::PrintToString(log.Texts());
    EXPECT_TRUE(log.Saw(u"failed to combine skeleton"));
    EXPECT_LT(archive.Reads(), 10u);
}

TEST(MdlBloatLineage, MissingAncestorLeavesTheModelToExpandAgain) {
    const std::u16string parent = MdlArchiveName(0x200);
    CMdlMemArchive archive;
    const Bytes compact = Compact(SkeletonModel({7}, {parent}));
    {
        LogCapture log;
        const Expanded e = Bloat(compact, &archive);
        EXPECT_EQ(e.result, MDL_BLOAT_NOTHING);
        EXPECT_TRUE(e.model.empty());
        EXPECT_TRUE(log.Saw(u"MdlBloat: unable to find anim file 0x200"));
    }
    // Once the ancestor is there, the expansion takes its sequences.
    PutAncestor(&archive, 0x200, SkeletonModel({8}));
    const Expanded e = Bloat(compact, &archive);
    ASSERT_EQ(e.result, MDL_BLOAT_DONE);
    EXPECT_EQ(Read(e.model).skel.sequences.size(), 2u);
}

TEST(MdlBloatLineage, MismatchedAncestorsAreDropped) {
    struct Case {
        const char* name;
        void (*change)(CModelFile*);
        const char16_t* message;
    };
    const Case cases[] = {
        {"model signature", [](CModelFile* f) { f->skel.modelSignature ^= 1; }, u"MdlBloat: Model signatures differ"},
        {"vis signature", [](CModelFile* f) { f->skel.visSignature ^= 1; }, u"MdlBloat: Vis signatures differ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CModelFile ancestor = SkeletonModel({8});
        c.change(&ancestor);
        CMdlMemArchive archive;
        PutAncestor(&archive, 0x200, ancestor);
        LogCapture log;
        const Expanded e = Bloat(Compact(SkeletonModel({7}, {MdlArchiveName(0x200)})), &archive);
        ASSERT_EQ(e.result, MDL_BLOAT_DONE);
        EXPECT_EQ(Read(e.model).skel.sequences.size(), 1u);
        EXPECT_TRUE(log.Saw(c.message));
        EXPECT_FALSE(Chunks(e.model).count(MDL_CHUNK_LINEAGE));
    }
    // A disk name in an archive model's lineage that leaves its folder.
    CMdlMemArchive archive;
    LogCapture log;
    const Expanded e = Bloat(Compact(SkeletonModel({7}, {u"../other.mdl"})), &archive, u"/models/a.mdl");
    EXPECT_EQ(e.result, MDL_BLOAT_DONE);
    EXPECT_EQ(archive.Reads(), 0u);
    EXPECT_TRUE(log.Saw(u"failed to combine skeleton ../other.mdl"));
}

TEST(MdlBloatLineage, DiskNamesResolveAgainstTheNamingFile) {
    CMdlMemArchive archive;
    archive.Put(u"/art/base/walk.mdl", MDL_STREAM_FULL, Full(SkeletonModel({8}, {u"run.mdl"})));
    archive.Put(u"/art/base/walk.mdl", MDL_STREAM_COMPACT, Compact(SkeletonModel({8}, {u"run.mdl"})));
    archive.Put(u"/art/base/run.mdl", MDL_STREAM_FULL, Full(SkeletonModel({9})));
    const Expanded e = Bloat(Compact(SkeletonModel({7}, {u"base/walk.mdl"})), &archive, u"/art/hero.mdl");
    ASSERT_EQ(e.result, MDL_BLOAT_DONE);
    const CModelFile back = Read(e.model);
    EXPECT_EQ(back.skel.sequences.size(), 3u);
    EXPECT_EQ(back.skel.lineage.strings, (std::vector<std::u16string>{u"base/walk.mdl", u"base/run.mdl"}));
}

TEST(MdlBloatLineage, MergedTimeTableMustStayAddressable) {
    // 130 sequences of two times each, half the model's and half the
    // parent's: 260 times, more than a sequence record's bytes reach.
    CModelFile model = SkeletonModel({}), parent = SkeletonModel({});
    for (uint32_t i = 0; i < 65; ++i) {
        CModelSequence seq{};
        seq.timeCount = 2;
        seq.animationId = 100 + i;
        model.skel.sequences.push_back(seq);
        seq.animationId = 200 + i;
        parent.skel.sequences.push_back(seq);
    }
    model.skel.lineage.strings = {MdlArchiveName(0x200)};
    CMdlMemArchive archive;
    PutAncestor(&archive, 0x200, parent);
    LogCapture log;
    const Expanded e = Bloat(Compact(model), &archive);
    EXPECT_EQ(e.result, MDL_BLOAT_PARTIAL);
    EXPECT_FALSE(Chunks(e.model).count(MDL_CHUNK_SKELETON));
    EXPECT_TRUE(log.Saw(u"Model Decomp failed on '0x000100' chunk 3001"));
}

// The offset of the first sound key record (21-byte form) of a compact
// skeleton whose first key has the given time.
size_t FindKey(const Bytes& chunk, uint32_t time) {
    for (size_t at = 0; at + 4 <= chunk.size(); ++at)
        if (EndianLoad32(chunk.data() + at) == time)
            return at;
    return 0;
}

TEST(MdlBloat, SoundKeysBindToSequencesAndPaths) {
    CModelFile file = SkeletonModel({7, 7, 9});
    CModelSkeleton& skel = file.skel;
    skel.soundPaths.strings = {u"snd\\a.wav", u"snd\\b.wav"};
    skel.soundKeyCount = 4;
    skel.soundEntryCount = 0;
    skel.sounds.clear();
    // Keys on sequences 1 (7, number 1), 2 (9), 0 (patched to number 2) and
    // one on none (any sequence); times mark them.
    for (uint32_t seq : {1u, 2u, 0u, 0xFFFFFFFFu}) {
        const Bytes word = Words({seq});
        skel.sounds.insert(skel.sounds.end(), word.begin(), word.end());
    }
    const uint32_t times[] = {0x51510001, 0x51510002, 0x51510003, 0x51510004};
    for (uint32_t k = 0; k < 4; ++k) {
        Bytes key = Words({times[k], k == 1 ? 5u : 1u, 0, 0});
        key.resize(MDL_SOUND_KEY_BYTES, 0);
        skel.sounds.insert(skel.sounds.end(), key.begin(), key.end());
    }
    Bytes compact = Compact(file);
    auto chunks = Chunks(compact);
    Bytes& skeleton = chunks[MDL_CHUNK_COMPACT_SKELETON];
    const size_t third = FindKey(skeleton, times[2]);
    ASSERT_NE(third, 0u);
    EndianStore16(skeleton.data() + third + 8, 2);   // sequence 7:2 is not there
    LogCapture log;
    const Expanded e = Bloat(ChunkFile(2, chunks));
    ASSERT_EQ(e.result, MDL_BLOAT_DONE);
    const CModelFile back = Read(e.model);
    EXPECT_TRUE(log.Saw(u"Model (0x000100): Sound effect missing sequence 7:2")) << testing::PrintToString(log.Texts());
    EXPECT_TRUE(log.Saw(u"Sound effect path 5 of 2 missing"));
    // Left: the key on sequence 1 and the one on any sequence (key 0x10000,
    // time 0), in key order.
    ASSERT_EQ(back.skel.soundKeyCount, 2u);
    EXPECT_EQ(EndianLoad32(back.skel.sounds.data()), 1u);
    EXPECT_EQ(EndianLoad32(back.skel.sounds.data() + 4), 0x10000u);
    EXPECT_EQ(EndianLoad32(back.skel.sounds.data() + 8), times[0]);
    EXPECT_EQ(EndianLoad32(back.skel.sounds.data() + 8 + MDL_SOUND_KEY_BYTES), 0u);
}

}  // namespace
