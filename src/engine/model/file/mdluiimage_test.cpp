// UI pictures of models: unpacked from the compact form into their streams
// once, loaded as textures; the loose file's image head.
#include "engine/model/compact/mdldecomp.h"

#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log_testing.h"
#include "core/endian/endian.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/writer/mdlcompact_testing.h"
#include "engine/model/writer/mdlmemarchive_testing.h"
#include "testing/zv_test.h"

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The size must be at least 16 to hold the stored words. The word at 4 keeps the filler, since the
// reader does not look at it.
Bytes ImageHead(uint32_t word0, uint32_t word2, uint32_t offset, size_t size) {
    Bytes chunk(size, 0xAB);
    EndianStore32(chunk.data(), word0);
    EndianStore32(chunk.data() + 8, word2);
    EndianStore32(chunk.data() + 12, offset);
    return chunk;
}

// Offsets 16 and 30 are the two ends of the valid range in a 30-byte chunk, with 15 and 31 just
// outside. The last case is one byte too short for a head.
TEST(MdlUiImage, LooseHeadPointsAtTheImage) {
    struct Case {
        Bytes chunk;
        bool valid;
        uint32_t offset;
    };
    const Case cases[] = {
        {ImageHead(1, 1, 20, 30), true, 20},  {ImageHead(1, 1, 16, 30), true, 16},
        {ImageHead(1, 1, 30, 30), true, 30},  {ImageHead(1, 1, 15, 30), false, 0},
        {ImageHead(1, 1, 31, 30), false, 0},  {ImageHead(2, 1, 20, 30), false, 0},
        {ImageHead(1, 0, 20, 30), false, 0},  {Bytes(15, 1), false, 0},
    };
    for (const Case& c : cases) {
        const uint8_t* image = nullptr;
        uint32_t bytes = 0;
        EXPECT_EQ(MdlUiImageFromLoose(c.chunk.data(), uint32_t(c.chunk.size()), &image, &bytes), c.valid);
        if (c.valid) {
            EXPECT_EQ(image, c.chunk.data() + c.offset);
            EXPECT_EQ(bytes, c.chunk.size() - c.offset);
        }
    }
}

// GoogleTest builds a new fixture for each test, so each has its own archive object. The helpers
// write and read raw streams, which lets a test replace a stream behind the loader's back.
class MdlUiImageArchive : public ::testing::Test {
protected:
    void SetUp() override {
        ImgRegisterAll();
        ASSERT_TRUE(m_archive.IsOpen()) << m_archive.Error();
    }
    // A failed assertion here returns from Put only; the test that called it carries on.
    void Put(uint32_t fileId, uint32_t stream, const Bytes& bytes) { ASSERT_TRUE(m_archive.Put(fileId, stream, bytes)); }
    Bytes Get(uint32_t fileId, uint32_t stream) { return m_archive.Get(fileId, stream); }
    static Bytes Compact(uint8_t type) {
        CModelFile file;
        MdlBuildMinimal(&file);
        CMdlCompactExtras extras;
        extras.type = type;
        // Only the impostor type carries pictures. The two differ in length and fill, so swapped
        // streams would be noticed.
        if (type == MDL_RIFF_TYPE_IMPOSTOR)
            extras.uiImage.assign(40, 0x11), extras.uiImage2.assign(24, 0x22);
        Bytes bytes;
        MdlWriteCompactFile(file, extras, &bytes);
        return bytes;
    }

    CMdlTestArchive m_archive{ZvTestTempDir()};
};

// Follows one model from its compact form to two textures, then covers the cases that give none.
// Each file id is used for one state of the archive, so the steps do not disturb each other.
TEST_F(MdlUiImageArchive, PicturesUnpackOnceAndLoadAsTextures) {
    Put(0x7001, MDL_STREAM_COMPACT, Compact(MDL_RIFF_TYPE_IMPOSTOR));
    HGrTexture image = nullptr, mask = nullptr;
    ModelLoadUiImpostor(MdlArchiveName(0x7001).c_str(), &image, 0x10, &mask, 0x20);
    EXPECT_TRUE(image);
    EXPECT_TRUE(mask);
    // The unpacked streams must hold the pictures byte for byte.
    EXPECT_EQ(Get(0x7001, MDL_STREAM_UI_IMAGE), Bytes(40, 0x11));
    EXPECT_EQ(Get(0x7001, MDL_STREAM_UI_MASK), Bytes(24, 0x22));
    // Unlike the placeholder, a texture from a stream keeps the caller's flags.
    EXPECT_EQ(GrTestTextureFlags(image), 0x10u);
    HandleClose(image);
    HandleClose(mask);

    // Once stream 1 is there, the compact form is not read again.
    Put(0x7001, MDL_STREAM_COMPACT, Bytes{1, 2, 3});
    // Three bytes are no compact model, so a texture here can only come from the stream written
    // before. The null mask shows that one output may be left out.
    ModelLoadUiImpostor(MdlArchiveName(0x7001).c_str(), &image, 0x10, nullptr, 0);
    EXPECT_TRUE(image);
    HandleClose(image);

    // A type-2 model has no picture; neither has a file that is not there.
    Put(0x7002, MDL_STREAM_COMPACT, Compact(MDL_RIFF_TYPE));
    for (uint32_t id : {0x7002u, 0x7003u}) {
        // The handles start as a dummy that is not null, so the checks below prove that the loader
        // clears them even when it finds nothing.
        image = mask = reinterpret_cast<HGrTexture>(1);
        ModelLoadUiImpostor(MdlArchiveName(id).c_str(), &image, 0, &mask, 0);
        EXPECT_FALSE(image);
        EXPECT_FALSE(mask);
        EXPECT_FALSE(ArchiveFileExists(nullptr, id, MDL_STREAM_UI_IMAGE));
    }
    // An empty compact form cannot be locked.
    Put(0x7004, MDL_STREAM_COMPACT, Bytes{});
    // The capture has to exist before the call whose message it is to see.
    LogCapture log;
    EXPECT_EQ(IMdlDecompUnpackUiImpostor(0x7004), 0u);
    EXPECT_TRUE(log.Saw(u"IMdlDecompUnpackUiImpostor: unable to lock file 7004"));
}

// With a state pointer the work is split over two calls: the first writes the model and collision
// streams and hands back a state, the second takes that state, writes the pictures and sets it to
// null.
TEST_F(MdlUiImageArchive, TwoStepBloatWritesEachStreamOnce) {
    const Bytes compact = Compact(MDL_RIFF_TYPE_IMPOSTOR);
    MdlBloatState* state = nullptr;
    EXPECT_EQ(MdlBloat(0x7010, uint32_t(compact.size()), compact.data(), &state), 1u);
    ASSERT_TRUE(state);
    EXPECT_TRUE(ArchiveFileExists(nullptr, 0x7010, MDL_STREAM_FULL));
    EXPECT_TRUE(ArchiveFileExists(nullptr, 0x7010, MDL_STREAM_COLLISION));
    EXPECT_FALSE(ArchiveFileExists(nullptr, 0x7010, MDL_STREAM_UI_IMAGE));
    // The second step only unpacks the pictures: the model written in the
    // first stays as it is.
    Put(0x7010, MDL_STREAM_FULL, Bytes{9});
    // The same state variable must be passed again, as it is what marks this call as the second
    // step.
    EXPECT_EQ(MdlBloat(0x7010, uint32_t(compact.size()), compact.data(), &state), 1u);
    EXPECT_FALSE(state);
    EXPECT_EQ(Get(0x7010, MDL_STREAM_FULL), Bytes{9});
    EXPECT_EQ(Get(0x7010, MDL_STREAM_UI_IMAGE), Bytes(40, 0x11));

    // One call: everything at once. A file that is no compact model answers 0.
    EXPECT_EQ(MdlBloat(0x7011, uint32_t(compact.size()), compact.data(), nullptr), 1u);
    EXPECT_TRUE(ArchiveFileExists(nullptr, 0x7011, MDL_STREAM_UI_MASK));
    const Bytes text = {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'e', 'l'};
    EXPECT_EQ(MdlBloat(0x7012, uint32_t(text.size()), text.data(), nullptr), 0u);
    EXPECT_FALSE(ArchiveFileExists(nullptr, 0x7012, MDL_STREAM_FULL));
}

// The image head is valid, so the 44 bytes after offset 20 reach the decoder. They are all 0xAB,
// which no image format recognises, and that leads to the placeholder.
TEST_F(MdlUiImageArchive, LooseModelWithAnUnreadableImageGetsThePlaceholder) {
    CModelFile file;
    MdlBuildMinimal(&file);
    CMdlFileExtras extras;
    extras.type = MDL_RIFF_TYPE_IMPOSTOR;
    extras.uiImage = ImageHead(1, 1, 20, 64);
    Bytes bytes;
    MdlWriteFile(file, extras, &bytes);
    const std::u16string path = m_archive.PutLoose("loose.mdl", bytes);
    // The mask starts as a dummy so that a null afterwards shows it was cleared.
    HGrTexture image = nullptr, mask = reinterpret_cast<HGrTexture>(1);
    ModelLoadUiImpostor(path.c_str(), &image, 0x10, &mask, 0);
    ASSERT_TRUE(image);
    EXPECT_FALSE(mask);   // a loose file has none
    // The 0x10 passed in does not appear, because the placeholder ignores the caller's flags.
    EXPECT_EQ(GrTestTextureFlags(image), 0x42u) << "modifiable (0x40), which keeps its pixels as a blit source";
    EXPECT_EQ(GrTestTextureDims(image).x, 4u);
    HandleClose(image);
    // A loose file without the picture gives none.
    extras.uiImage.clear();
    MdlWriteFile(file, extras, &bytes);
    // Written under the same name, so the path from before now leads to the new file.
    m_archive.PutLoose("loose.mdl", bytes);
    ModelLoadUiImpostor(path.c_str(), &image, 0x10, nullptr, 0);
    // Null and not the placeholder: a missing picture is told apart from an unreadable one.
    EXPECT_FALSE(image);
}

}  // namespace
