#include "engine/gr/textures/grtexture_fixture.h"

#include "base/rtl/str/str.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <cstdio>

namespace {

using GrTexFile = GrTextureTest;

std::u16string Wide(const std::string& text) {
    std::u16string out(text.size() + 1, u'\0');
    out.resize(StrFromUtf8(out.data(), text.c_str(), unsigned(out.size())));
    return out;
}

TEST_F(GrTexFile, OneFileIsSharedPerMipChoice) {
    const std::string path = WriteFile("a.txr", GrTexTestFile("TXTR", GR_FORMAT_ARGB8888, {8, 8}, 1, 1));
    HGrTexture first = Keep(GrTextureCreateFromFile(path.c_str(), 0));
    HGrTexture second = Keep(GrTextureCreateFromFile(path.c_str(), 0));
    EXPECT_EQ(IGrTextureFromHandle(first), IGrTextureFromHandle(second));   // read-only users share an object
    HGrTexture single = Keep(GrTextureCreateFromFile(path.c_str(), GR_TEXTURE_NO_MIPS));
    EXPECT_NE(Data(single), Data(first));
    HGrTexture editable = Keep(GrTextureCreateFromFile(path.c_str(), GR_TEXTURE_ENABLE_MODIFICATION));
    EXPECT_NE(IGrTextureFromHandle(editable), IGrTextureFromHandle(first));
    EXPECT_EQ(Data(editable), Data(first));

    // Reading the description finishes the load.
    IGrTextureFinishPending(IGrTextureFromHandle(first));
    EXPECT_TRUE(Data(first)->m_ready);
    EXPECT_EQ(Data(first)->m_levels, 4u);
    EXPECT_EQ(static_cast<uint8_t*>(Data(first)->m_bits[0])[0], 1u);
    IGrTextureFinishPending(IGrTextureFromHandle(single));
    EXPECT_EQ(Data(single)->m_levels, 1u);
}

TEST_F(GrTexFile, FilesThatCannotBeUsedShowThePlaceholder) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char16_t* message;
    } cases[] = {
        {{}, u"file not found"},
        {GrTexTestFile("TXTR", GR_FORMAT_ARGB8888, {2, 256}, 1, 0), u"dimensions too small"},
        {GrTexTestFile("TXTR", GR_FORMAT_RGB565, {96, 64}, 1, 0), u"dimensions not a power of two"},
        {{'N', 'O', 'P', 'E'}, u"format unrecognized"},
    };
    uint32_t n = 0;
    for (const Case& c : cases) {
        const std::string name = "bad" + std::to_string(n++) + ".txr";
        const std::string path = c.bytes.empty() ? m_dir + "/" + name : WriteFile(name, c.bytes);
        LogCapture log;
        HGrTexture texture = Keep(GrTextureCreateFromFile(path.c_str(), 0));
        IGrTextureFinishPending(IGrTextureFromHandle(texture));
        EXPECT_TRUE(log.Saw(u"Texture '" + Wide(path) + u"' " + c.message)) << name;
        CIGrTexture2dData* data = Data(texture);
        EXPECT_FALSE(data->m_valid) << name;
        EXPECT_EQ(data->m_format, GR_FORMAT_DXT1) << name;
        EXPECT_EQ(data->m_dims.x, 4u) << name;
        EXPECT_EQ(data->m_levels, 3u) << name;
    }
}

// A cursor file of another size is refused; the decoded pixels go with it.
TEST_F(GrTexFile, ACursorFileOfTheWrongSizeIsRefused) {
    const std::string path = WriteFile("arrow.txr", GrTexTestFile("TXTR", GR_FORMAT_ARGB8888, {16, 16}, 1, 0));
    LogCapture log;
    HGrTexture cursor = Keep(GrTextureCreateFromFile(path.c_str(), GR_TEXTURE_CURSOR));
    IGrTextureFinishPending(IGrTextureFromHandle(cursor));
    EXPECT_TRUE(log.Saw(u"Cursor dimensions must be 32x32"));
    EXPECT_FALSE(Data(cursor)->m_bits);
}

// The process's default archive, made on first use in the first test's
// folder (it cannot be unset).
HArchive DefaultArchive(const std::string& dir) {
    static HArchive s_archive = [&dir] {
        const std::u16string path = Wide(dir + "/content.dat");
        HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ArchiveSetDefault(archive);
        return archive;
    }();
    return s_archive;
}

// A shared file's texture written to before the file is read gets its own
// data with a copy queued from the shared one. When the other user goes
// first, that queued copy is all that holds the shared data; the read then
// runs the copy and lets the data, and its file request, go. They go after
// the file is unlocked and closed, never while the read holds the lock.
TEST_F(GrTexFile, AReadThatRunsTheLastCopyOfItsDataLetsItGoOnlyAfterTheFile) {
    HArchive archive = DefaultArchive(m_dir);
    ASSERT_TRUE(archive);
    // Content named by archive id, not there yet: both wait for it.
    constexpr uint32_t FILE_ID = 0x12346;
    char16_t id[3];
    FormatArchiveFileId(FILE_ID, id);
    const auto open = [&id] {
        CIGrTexture* texture = IGrTextureCreateFromFile(id, GR_TEXTURE_ENABLE_MODIFICATION);
        HGrTexture handle = IGrTextureMakeHandle(texture);
        texture->Release();   // the handle holds it now
        return handle;
    };
    HGrTexture reader = open();
    HGrTexture writer = Keep(open());
    CIGrTexture2dData* shared = Data(writer);
    ASSERT_EQ(Data(reader), shared);
    ASSERT_FALSE(shared->m_ready);
    std::vector<uint32_t> pixels(4 * 4, 0xFF00FF00);
    void* levels[1] = {pixels.data()};
    GrDims dims{4, 4};
    HGrTexture green = Keep(GrTextureCreate(levels, GR_FORMAT_ARGB8888, &dims, 1, GR_TEXTURE_ENABLE_MODIFICATION));
    GrPoint at{4, 4};
    GrTextureBltWhole(writer, &at, green, 0);
    ASSERT_NE(Data(writer), shared);   // its own data now, the copy queued
    Close(reader);                     // the queued copy alone holds the shared data
    // The content arrives; the writer's pixels are asked for.
    const std::vector<uint8_t> bytes = GrTexTestFile("TXTR", GR_FORMAT_ARGB8888, {8, 8}, 1, 5);
    HFile file = ArchiveFileOpen(archive, FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
    IGrTextureFinishPending(IGrTextureFromHandle(writer));
    CIGrTexture2dData* own = Data(writer);
    ASSERT_TRUE(own->m_ready);
    ASSERT_TRUE(own->m_bits);
    const auto* first = static_cast<const uint32_t*>(own->m_bits[0]);
    EXPECT_EQ(first[0], 0x05050505u);           // the file's pixels
    EXPECT_EQ(first[5 * 8 + 5], 0xFF00FF00u);   // under the blit
    EXPECT_EQ(IGrTextureFilePendingCount(), 0u);
}

TEST_F(GrTexFile, AMissingArchiveFileStaysPendingWithoutAMessage) {
    ASSERT_TRUE(DefaultArchive(m_dir));
    char16_t id[3];
    FormatArchiveFileId(0x12345, id);
    LogCapture log;
    CIGrTexture* texture = IGrTextureCreateFromFile(id, 0);
    CIGrTexture2dData* data = IGrTexture2dGetData(texture);
    ASSERT_TRUE(data->m_file);
    EXPECT_FALSE(IGrTextureFileIsDone(data->m_file));
    EXPECT_TRUE(log.Lines().empty());
    // Polled no more than once in ten frames: first by the tenth poll after
    // its creation.
    const uint32_t created = data->m_file->m_lastPoll;
    EndFrames(9);
    EXPECT_EQ(data->m_file->m_lastPoll, created);
    EndFrames(1);
    EXPECT_EQ(data->m_file->m_lastPoll, created + 10);
    EXPECT_EQ(IGrTextureFilePendingCount(), 1u);
    EXPECT_TRUE(log.Lines().empty());
    texture->Release();
    EXPECT_EQ(IGrTextureFilePendingCount(), 0u);
}

// Pixels dropped after an upload come back from the file; three finished
// reads of 32 KiB each take two polls, since a poll stops past 64 KiB.
TEST_F(GrTexFile, ReloadsArePolledWithinTheByteBudget) {
    std::vector<HGrTexture> textures;
    for (uint8_t i = 0; i < 3; ++i) {
        const std::string path =
            WriteFile("big" + std::to_string(i) + ".txr", GrTexTestFile("TXTR", GR_FORMAT_ARGB8888, {128, 64}, 1, i));
        textures.push_back(Keep(GrTextureCreateFromFile(path.c_str(), DDI_TEXTURE_TRANSFER_DEVICE)));
        // The back end uploads it and lets the front end drop its pixels.
        Upload(textures.back());
        EXPECT_FALSE(Data(textures.back())->m_bits);
    }
    // Asking for a level puts the released texture back on the list.
    for (HGrTexture texture : textures) {
        uint32_t format, bits;
        IGrTextureGetFormat(IGrTextureGetId(IGrTextureFromHandle(texture)), 0, &format, &bits);
        EXPECT_EQ(format, GR_FORMAT_DXT1);   // the placeholder until the pixels are back
    }
    EXPECT_EQ(IGrTextureFilePendingCount(), 3u);
    // Whether a file is read by the time the poll opens it is the file
    // layer's affair; however it falls, no poll takes all three.
    uint32_t mostInOnePoll = 0;
    for (uint32_t frame = 0; frame < 60 && IGrTextureFilePendingCount(); ++frame) {
        for (HGrTexture texture : textures)
            WaitRead(texture);
        const uint32_t before = IGrTextureFilePendingCount();
        EndFrames(1);
        mostInOnePoll = std::max(mostInOnePoll, before - IGrTextureFilePendingCount());
    }
    EXPECT_EQ(mostInOnePoll, 2u);
    EXPECT_EQ(IGrTextureFilePendingCount(), 0u);
    EXPECT_EQ(static_cast<uint8_t*>(Data(textures[2])->m_bits[0])[0], 2u);
}

// A player deletes a texture's file while the texture's pixels are on the
// device only: the reload reports it once and the texture shows the
// placeholder, poll after poll.
TEST_F(GrTexFile, AFileThatVanishedIsReportedOnceAndLeavesTheList) {
    const std::string path = WriteFile("gone.txr", GrTexTestFile("TXTR", GR_FORMAT_ARGB8888, {16, 16}, 1, 9));
    HGrTexture texture = Keep(GrTextureCreateFromFile(path.c_str(), DDI_TEXTURE_TRANSFER_DEVICE));
    Upload(texture);
    ASSERT_FALSE(Data(texture)->m_bits);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    LogCapture log;
    uint32_t format, bits;
    const uint32_t id = IGrTextureGetId(IGrTextureFromHandle(texture));
    IGrTextureGetFormat(id, 0, &format, &bits);
    EndFrames(30);
    uint32_t reports = 0;
    for (const std::u16string& line : log.Texts())
        reports += line.find(u"file not found") != std::u16string::npos;
    EXPECT_EQ(reports, 1u);
    EXPECT_EQ(IGrTextureFilePendingCount(), 0u);
    EXPECT_FALSE(Data(texture)->m_valid);
    uint32_t width, height, levels, flags;
    IGrTextureGetDesc(id, &width, &height, &levels, &flags);
    EXPECT_EQ(width, 4u);
    EXPECT_EQ(levels, 3u);
    IGrTextureGetFormat(id, 0, &format, &bits);
    EXPECT_EQ(format, GR_FORMAT_DXT1);
}

// A later creator that blits from or modifies a released texture gets its
// pixels back and keeps them.
TEST_F(GrTexFile, ALaterModifyingCreatorBringsThePixelsBack) {
    const std::string path = WriteFile("merge.txr", GrTexTestFile("TXTR", GR_FORMAT_ARGB8888, {8, 8}, 1, 5));
    HGrTexture shown = Keep(GrTextureCreateFromFile(path.c_str(), DDI_TEXTURE_TRANSFER_DEVICE));
    Upload(shown);
    ASSERT_FALSE(Data(shown)->m_bits);
    HGrTexture source = Keep(GrTextureCreateFromFile(path.c_str(), GR_TEXTURE_BLIT_SOURCE));
    EXPECT_EQ(Data(source), Data(shown));
    EXPECT_FALSE(Data(source)->GetFlags() & DDI_TEXTURE_TRANSFER_DEVICE);
    IGrTextureFinishPending(IGrTextureFromHandle(source));
    ASSERT_TRUE(Data(source)->m_bits);
    EXPECT_EQ(static_cast<uint8_t*>(Data(source)->m_bits[0])[0], 5u);
}

}  // namespace
