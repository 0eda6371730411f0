// Expansion types by the file's first bytes, and what each does without
// the expanders of later subsystems.
#include "download/dnbloat.h"

#include "base/file/file.h"
#include "core/endian/endian.h"
#include "download/dn_test_util.h"
#include "download/dnarchive.h"
#include "download/dnarchive_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/writer/mdlcompact_testing.h"
#include "engine/model/compact/mdldecomp.h"

#include "testing/zv_test.h"

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Chunked(uint8_t type) {
    std::vector<uint8_t> data = {'f', 'f', 'w', 'm', type, 1, 0, 0, 0, 0, 0, 0, 0};
    return data;
}

struct TypeCase {
    std::vector<uint8_t> data;
    uint32_t type;
    uint32_t kind;
    bool fails;
};

TEST(DnBloat, TypesKindsAndWhatFails) {
    const std::string mtex = "MTEX....", mttx = "MTTX....", other = "plain text";
    const TypeCase cases[] = {
        {{'a', 'b', 'c'}, DN_BLOAT_NONE, 0, false},   // 3 bytes: not a chunk file, stored unchanged
        {{mtex.begin(), mtex.end()}, DN_BLOAT_TEXTURE, 0, false},
        {{mttx.begin(), mttx.end()}, DN_BLOAT_TERRAIN_TEXTURE, 0, false},
        {{other.begin(), other.end()}, DN_BLOAT_NONE, 0, false},
        {Chunked(1), DN_BLOAT_SERVER_MAP, 0, true},   // a server map is refused, not fatal
        {Chunked(2), DN_BLOAT_MODEL, 0, true},   // no archive to expand a model into
        {Chunked(3), DN_BLOAT_MAP, 3, false},
        {Chunked(4), DN_BLOAT_INVALID, 0, true},
        {Chunked(5), DN_BLOAT_MODEL_2, 0, true},
        {Chunked(6), DN_BLOAT_INVALID, 0, true},
        {Chunked(7), DN_BLOAT_INVALID, 0, true},
        {Chunked(8), DN_BLOAT_PLAIN_CHUNKS, 0, false},
        {Chunked(9), DN_BLOAT_NONE, 0, false},   // not a chunk file: no known type above 8
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.data));
        EXPECT_EQ(DnBloatGetType(uint32_t(c.data.size()), c.data.data()), c.type);
        EXPECT_EQ(DnBloatGetKind(uint32_t(c.data.size()), c.data.data()), c.kind);
        bool failed = true;
        TArray<uint8_t> newData;
        DnBloat(0x1234, uint32_t(c.data.size()), c.data.data(), &failed, &newData, nullptr);
        EXPECT_EQ(failed, c.fails);
        EXPECT_EQ(newData.Count(), 0u);   // no expander: stored as downloaded
    }
}

// Models expand into the open archive: streams 2 and 11, and for a model
// with UI images 1 and 12, in the two steps the writer takes.
class DnBloatModels : public ::testing::Test {
protected:
    void SetUp() override {
        DnTestInitIo();
        ASSERT_TRUE(DnArchiveTestingOpen());
    }
    void TearDown() override {
        DnArchiveRelease();
        DnArchiveSetFolder(nullptr);
    }
    static CModelFile Model(std::vector<std::u16string> lineage = {}) {
        CModelFile file;
        MdlBuildMinimal(&file);
        file.skel.lineage.strings = std::move(lineage);
        return file;
    }
    static std::vector<uint8_t> Compact(const CModelFile& file, uint8_t type = MDL_RIFF_TYPE) {
        CMdlCompactExtras extras;
        extras.type = type;
        if (type == MDL_RIFF_TYPE_IMPOSTOR)
            extras.uiImage.assign(32, 1), extras.uiImage2.assign(32, 2);
        std::vector<uint8_t> bytes;
        MdlWriteCompactFile(file, extras, &bytes);
        return bytes;
    }
    static bool Bloat(uint32_t fileId, const std::vector<uint8_t>& bytes, void** step) {
        bool failed = true;
        TArray<uint8_t> newData;
        DnBloat(fileId, uint32_t(bytes.size()), bytes.data(), &failed, &newData, step);
        EXPECT_EQ(newData.Count(), 0u);
        return !failed;
    }
};

TEST_F(DnBloatModels, ExpandIntoTheArchiveInOneOrTwoSteps) {
    EXPECT_TRUE(Bloat(0x5001, Compact(Model()), nullptr));
    EXPECT_TRUE(ArchiveFileExists(nullptr, 0x5001, MDL_STREAM_FULL));
    EXPECT_TRUE(ArchiveFileExists(nullptr, 0x5001, MDL_STREAM_COLLISION));
    EXPECT_FALSE(ArchiveFileExists(nullptr, 0x5001, MDL_STREAM_UI_IMAGE));

    const std::vector<uint8_t> impostor = Compact(Model(), MDL_RIFF_TYPE_IMPOSTOR);
    void* step = nullptr;
    EXPECT_TRUE(Bloat(0x5002, impostor, &step));
    ASSERT_NE(step, nullptr);   // the writer comes back for the UI images
    EXPECT_TRUE(ArchiveFileExists(nullptr, 0x5002, MDL_STREAM_FULL));
    EXPECT_FALSE(ArchiveFileExists(nullptr, 0x5002, MDL_STREAM_UI_IMAGE));
    EXPECT_TRUE(Bloat(0x5002, impostor, &step));
    EXPECT_EQ(step, nullptr);
    EXPECT_TRUE(ArchiveFileExists(nullptr, 0x5002, MDL_STREAM_UI_IMAGE));
    EXPECT_TRUE(ArchiveFileExists(nullptr, 0x5002, MDL_STREAM_UI_MASK));
}

TEST_F(DnBloatModels, RefusedOrIncompleteModelsAreNotDone) {
    // A skeleton chunk that is cut short: the rest is written, but the
    // model is fetched again.
    std::vector<uint8_t> broken = {'f', 'f', 'w', 'm', 2, 0xB9, 0x0B, 0, 0, 44, 0, 0, 0};   // chunk 3001, 44 bytes
    broken.resize(broken.size() + 44, 0);
    EndianStore32(broken.data() + 13 + 8, 0x10);   // geo anims that are not there
    EXPECT_FALSE(Bloat(0x5003, broken, nullptr));
    // Its ancestor is not in the archive: nothing is written until it is.
    char16_t parent[3];
    FormatArchiveFileId(0x5010, parent);
    EXPECT_FALSE(Bloat(0x5004, Compact(Model({parent})), nullptr));
    EXPECT_FALSE(ArchiveFileExists(nullptr, 0x5004, MDL_STREAM_FULL));
    // Once the ancestor's compact form is there, it is expanded first.
    const std::vector<uint8_t> ancestor = Compact(Model());
    HFile stream = ArchiveFileOpen(nullptr, 0x5010, MDL_STREAM_COMPACT, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(stream);
    FileWrite(stream, ancestor.data(), uint32_t(ancestor.size()));
    HandleClose(stream);
    EXPECT_TRUE(Bloat(0x5004, Compact(Model({parent})), nullptr));
    EXPECT_TRUE(ArchiveFileExists(nullptr, 0x5010, MDL_STREAM_FULL));
    EXPECT_TRUE(ArchiveFileExists(nullptr, 0x5004, MDL_STREAM_FULL));
    // A cycle through the archive ends: the ancestor names the model back.
    char16_t child[3];
    FormatArchiveFileId(0x5020, child);
    stream = ArchiveFileOpen(nullptr, 0x5021, MDL_STREAM_COMPACT, FILE_OPEN_WRITE, nullptr);
    const std::vector<uint8_t> cyclic = Compact(Model({child}));
    FileWrite(stream, cyclic.data(), uint32_t(cyclic.size()));
    HandleClose(stream);
    char16_t other[3];
    FormatArchiveFileId(0x5021, other);
    EXPECT_TRUE(Bloat(0x5020, Compact(Model({other})), nullptr));
}

}  // namespace
