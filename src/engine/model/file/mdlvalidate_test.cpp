// The model validator: each cross-reference the later stages index with,
// broken on its own in an otherwise valid model.
#include "engine/model/file/mdlfile.h"

#include "base/rtl/log/log_testing.h"
#include "core/endian/endian.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "testing/zv_test.h"

#include <string>
#include <vector>

namespace {

// Checks that the model validator refuses a model for the right reason and passes sound ones. The
// fixture holds one full model that has been written out and read back. The tests copy it, break
// one value in the copy and ask MdlValidateWhy, which gives nullptr for a valid model and
// otherwise the reason as text. Passing null for the geometry or the skeleton checks the other
// alone, while passing both also checks the references between them. The last test takes broken
// models through the file reader instead, to see the error code, the chunk blamed and the log
// line.
class MdlValidateTest : public ::testing::Test {
protected:
    void SetUp() override {
        MdlBuildFull(&m_full);
        // The records as the reader leaves them.
        std::vector<uint8_t> bytes;
        // The model is fully serialised before the read below overwrites the same object, so the
        // tests start from what the reader makes of the bytes, not from what the builder filled
        // in.
        MdlWriteFile(m_full, CMdlFileExtras(), &bytes);
        uint32_t chunk;
        // A fatal failure in SetUp makes gtest skip the test body, so no case runs on a half-read
        // model.
        ASSERT_EQ(MdlFileRead(&m_full, bytes.data(), uint32_t(bytes.size()), u"full", &chunk), 0u);
    }
    CModelFile m_full;
};

// The baseline for the tables below: since the unbroken models pass, a refusal there comes from
// the one change made.
TEST_F(MdlValidateTest, SampleModelsAreValid) {
    EXPECT_EQ(MdlValidateWhy(&m_full.geom, &m_full.skel), nullptr);
    CModelFile minimal;
    MdlBuildMinimal(&minimal);
    EXPECT_EQ(MdlValidateWhy(&minimal.geom, &minimal.skel), nullptr);
    CModelFile large;
    MdlBuildLarge(&large, 1000);
    EXPECT_EQ(MdlValidateWhy(&large.geom, &large.skel), nullptr);
}

// Several values sit just past a limit: 16 indices are five triangles and one index over. A vis
// track record is an object count followed by {type, index} pairs, so byte 4 is the first object's
// type, byte 8 its index and byte 16 the second object's index.
TEST_F(MdlValidateTest, GeometryReferences) {
    struct Case {
        const char* name;
        void (*change)(CModelGeometry* g);
        // A fragment of the expected reason, so that a case cannot pass because some other check
        // refused the model first.
        const char* why;
    } cases[] = {
        {"material index", [](CModelGeometry* g) { g->geosets[1].mtlIndex = 3; }, "material is not there"},
        {"index past the vertices", [](CModelGeometry* g) { g->geosets[1].indices[2] = 6; }, "index is past"},
        {"reduced level index", [](CModelGeometry* g) { g->geosets[0].indices[66 + 5] = 24; }, "index is past"},
        {"part triangle", [](CModelGeometry* g) { g->geosets[0].indexCount[2] = 16; }, "whole triangles"},
        {"no positions", [](CModelGeometry* g) { g->geosets[1].fvf &= ~1u; }, "without positions"},
        {"group word", [](CModelGeometry* g) { EndianStore32(g->geosets[0].vertices.data() + 12, 2); },
         "names a group"},
        {"group counts", [](CModelGeometry* g) { g->geosets[0].groups[1] = 1; }, "do not add up"},
        {"empty group", [](CModelGeometry* g) { g->geosets[0].groups = {3, 0}; }, "group without transforms"},
        {"groups without group indices",
         [](CModelGeometry* g) {
             // Two groups of one transform add up to the two transforms given, which keeps the
             // group count checks satisfied. What remains to refuse is the vertex format bit
             // cleared last.
             g->geosets[1].groupCount = 2;
             g->geosets[1].groups = {1, 1};
             g->geosets[1].transforms = {0, 0};
             g->geosets[1].transformCount = 2;
             g->geosets[1].fvf &= ~0x2u;
         },
         "without group indices"},
        {"vertex record", [](CModelGeometry* g) { EndianStore16(g->geosets[0].records.data() + 12, 24); },
         "vertex record"},
        {"collision index", [](CModelGeometry* g) { g->collisionMeshes[0].indices[0] = 4; }, "collision mesh index"},
        {"collision part triangle", [](CModelGeometry* g) { g->collisionMeshes[0].indices.pop_back(); },
         "whole triangles"},
        {"light animation light", [](CModelGeometry* g) { EndianStore32(g->lightAnims.Record(0), 3); },
         "light animation"},
        {"light animation light 0", [](CModelGeometry* g) { EndianStore32(g->lightAnims.Record(0), 0); },
         "light animation"},
        {"layers", [](CModelGeometry* g) { g->m_layeredMtls[0].shaderCount = 16; }, "too many layers"},
        {"binary texture path", [](CModelGeometry* g) { g->m_binaryTexs[0].texPathIndex = 3; }, "texture path"},
        {"vis object type", [](CModelGeometry* g) { EndianStore32(g->visTracks.Record(0) + 4, 6); }, "no known type"},
        {"vis geoset", [](CModelGeometry* g) { EndianStore32(g->visTracks.Record(0) + 8, 2); }, "is not there"},
        {"vis cloud", [](CModelGeometry* g) { EndianStore32(g->visTracks.Record(0) + 16, 2); }, "is not there"},
        {"vis light", [](CModelGeometry* g) { EndianStore32(g->visTracks.Record(1) + 16, 2); }, "is not there"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one fault does not carry over and hide the next.
        CModelGeometry geom = m_full.geom;
        c.change(&geom);
        const char* why = MdlValidateWhy(&geom, nullptr);
        // Fatal on purpose: the next line builds a std::string from the pointer, which must not be
        // null.
        ASSERT_NE(why, nullptr) << c.name;
        EXPECT_NE(std::string(why).find(c.why), std::string::npos) << c.name << ": " << why;
    }
}

// The fixed geo anim records are 16 bytes apart, and the word at byte 12 packs several things: the
// cases count action points from bit 8 up and pops in the low bits. Hence 1 << 8 adds an action
// point, while a plain 2 pops.
TEST_F(MdlValidateTest, SkeletonReferences) {
    struct Case {
        const char* name;
        void (*change)(CModelSkeleton* s);
        const char* why;
    } cases[] = {
        {"action point vis track", [](CModelSkeleton* s) { EndianStore32(s->actionPoints.data() + 20, 3); },
         "action point's vis track"},
        {"action points per geo anim", [](CModelSkeleton* s) { EndianStore32(s->geoAnims.fixed.data() + 16 + 12, 31 << 8); },
         "too many action points"},
        {"action points over all", [](CModelSkeleton* s) { EndianStore32(s->geoAnims.fixed.data() + 12, 1 << 8); },
         "more action points"},
        {"pop below the root", [](CModelSkeleton* s) { EndianStore32(s->geoAnims.fixed.data() + 12, 2); },
         "pops more"},
        {"parent after the child",
         [](CModelSkeleton* s) {
             // With this flag set the low bits are refused as a parent, not as a pop count.
             s->m_skeletonFlags |= MODEL_SKELETON_FLAG_COMPOSITED;
             // Byte 32 starts the third record, index 2. The value 3 does not name a record before
             // it, and a parent has to come before its child.
             EndianStore32(s->geoAnims.fixed.data() + 32 + 12, 3);
         },
         "parent"},
        {"one key", [](CModelSkeleton* s) { EndianStore16(s->geoAnims.keys.Record(0), 1); }, "one key"},
        {"keys out of order", [](CModelSkeleton* s) { EndianStore32(s->geoAnims.keys.Record(2) + 6 + 4, 20000); },
         "time order"},
        {"texture animation keys", [](CModelSkeleton* s) { EndianStore32(s->texAnims.keys.Record(0) + 4, 40000); },
         "texture animation"},
        {"transform list id 0", [](CModelSkeleton* s) { EndianStore32(s->transformLists.Record(0) + 16, 0); },
         "transform list"},
        {"transform list id", [](CModelSkeleton* s) { EndianStore32(s->transformLists.Record(0) + 20, 4); },
         "transform list"},
        {"sound sequence", [](CModelSkeleton* s) { EndianStore32(s->sounds.data() + 4, 2); }, "sound key's sequence"},
        {"sound sequences out of order", [](CModelSkeleton* s) { EndianStore32(s->sounds.data(), 1), EndianStore32(s->sounds.data() + 4, 0); },
         "out of order"},
        {"sound path", [](CModelSkeleton* s) { EndianStore32(s->sounds.data() + 8 + 18 + 4, 2); }, "sound path"},
        {"vis tracks", [](CModelSkeleton* s) { s->m_visTrackCount = 33; }, "too many"},
    };
    for (const Case& c : cases) {
        CModelSkeleton skel = m_full.skel;
        c.change(&skel);
        // No geometry is passed, so the reason can only come from the skeleton's own checks.
        const char* why = MdlValidateWhy(nullptr, &skel);
        ASSERT_NE(why, nullptr) << c.name;
        EXPECT_NE(std::string(why).find(c.why), std::string::npos) << c.name << ": " << why;
    }
}

TEST_F(MdlValidateTest, GeometryAgainstItsSkeleton) {
    // Alone each is valid; bound together the geometry names a fourth
    // transform slot that the skeleton does not pose.
    CModelGeometry geom = m_full.geom;
    geom.geosets[0].transforms[2] = 3;
    // The number of slots is known only from the skeleton, so the geometry alone cannot be refused
    // for this.
    EXPECT_EQ(MdlValidateWhy(&geom, nullptr), nullptr);
    EXPECT_NE(MdlValidateWhy(&geom, &m_full.skel), nullptr);
    // A geo anim that takes no slot leaves the skeleton two.
    CModelSkeleton skel = m_full.skel;
    // The geometry is unchanged here: the fault comes from the skeleton posing fewer slots than
    // the geometry names.
    EndianStore32(skel.geoAnims.fixed.data() + 12, 0x10000000);
    EXPECT_NE(MdlValidateWhy(&m_full.geom, &skel), nullptr);
    // The root id -1 needs no slot.
    geom = m_full.geom;
    // Still three ids, so the group counts add up as before, and 0 and 1 are slots the skeleton
    // poses.
    geom.geosets[0].transforms = {0xFFFFFFFF, 0, 1};
    EXPECT_EQ(MdlValidateWhy(&geom, &m_full.skel), nullptr);
    // Vis track objects that are action points are the skeleton's.
    geom = m_full.geom;
    // Byte 8 is the index of the track's first object. How many action points exist is the
    // skeleton's knowledge, so the index is refused only when both are given.
    EndianStore32(geom.visTracks.Record(1) + 8, 2);
    EXPECT_EQ(MdlValidateWhy(&geom, nullptr), nullptr);
    EXPECT_NE(MdlValidateWhy(&geom, &m_full.skel), nullptr);
}

// Names from content resolve inside the folder they belong to: no root, no
// drive or stream, no parent folder.
TEST_F(MdlValidateTest, NamesStayInsideTheContent) {
    // Only a whole ".." component is refused: "a..b" and "..dds" merely contain dots and pass,
    // while "tex\\.." fails even with nothing after it. Either slash separates components, a colon
    // is refused as drive or stream, an empty name passes, and 260 characters are too long.
    struct Case {
        std::u16string name;
        bool valid;
    } cases[] = {
        {u"tex\\body.dds", true},
        {u"a..b\\c.dds", true},
        {u"..dds", true},
        {u"\u0110\u0102", true},   // an archive path
        {u"", true},
        {u"\\etc\\passwd", false},
        {u"/etc/passwd", false},
        {u"C:\\art\\x.dds", false},
        {u"x.dds:stream", false},
        {u"..\\x.dds", false},
        {u"tex\\..\\..\\x.dds", false},
        {u"tex/../x.dds", false},
        {u"tex\\..", false},
        {std::u16string(260, u'a'), false},
    };
    for (const Case& c : cases) {
        CModelGeometry geom = m_full.geom;
        geom.texturePaths.strings[1] = c.name;
        // Compares both ways, so a good name that is refused fails the test just as a bad name
        // that passes does.
        EXPECT_EQ(MdlValidateWhy(&geom, nullptr) == nullptr, c.valid);
        CModelSkeleton skel = m_full.skel;
        skel.lineage.strings[0] = c.name;
        EXPECT_EQ(MdlValidateWhy(nullptr, &skel) == nullptr, c.valid);
    }
    // The material and sound path lists get one bad name each, to show that they go through the
    // name check too.
    CModelGeometry geom = m_full.geom;
    geom.materialPaths.strings[0] = u"..\\mtl.mmat";
    EXPECT_NE(MdlValidateWhy(&geom, nullptr), nullptr);
    CModelSkeleton skel = m_full.skel;
    // A drive letter without a slash after it is still a drive.
    skel.soundPaths.strings[1] = u"D:snd.wav";
    EXPECT_NE(MdlValidateWhy(nullptr, &skel), nullptr);
}

TEST_F(MdlValidateTest, RefusalIsLoggedAndFailsTheFile) {
    CModelFile broken = m_full;
    // Far past the end: index 6 is already refused for this geoset.
    broken.geom.geosets[1].indices[0] = 200;
    std::vector<uint8_t> bytes;
    // The writer puts the bad index into the bytes as it stands, which leaves the refusal to the
    // reader.
    MdlWriteFile(broken, CMdlFileExtras(), &bytes);
    LogCapture log;
    CModelFile file;
    uint32_t chunk = 0;
    EXPECT_EQ(MdlFileRead(&file, bytes.data(), uint32_t(bytes.size()), u"models\\broken.mdl", &chunk),
              MDL_ERR_INVALID);
    EXPECT_EQ(chunk, MDL_CHUNK_GEOMETRY);
    EXPECT_TRUE(log.Saw(u"Model: 'models\\broken.mdl' refused: a geoset index is past its vertices"));

    // Starts again from the sound model, so that the geometry passes and the skeleton chunk is the
    // one reported.
    broken = m_full;
    // The sound keys start at byte 8 and are 18 bytes each, with the path index at byte 4 of a
    // key. This gives the first key path 9, where 2 is already past the list.
    EndianStore32(broken.skel.sounds.data() + 8 + 4, 9);
    MdlWriteFile(broken, CMdlFileExtras(), &bytes);
    EXPECT_EQ(MdlFileRead(&file, bytes.data(), uint32_t(bytes.size()), u"s", &chunk), MDL_ERR_INVALID);
    EXPECT_EQ(chunk, MDL_CHUNK_SKELETON);
}

}  // namespace
