// Tile texture files: the bloat's format and transition set, the loader's
// refusals and damaged appendices, and bloating on load in the archive only.
#include "engine/map/terrain/trntexfile.h"

#include "engine/map/terrain/trntexmgr.h"
#include "engine/map/terrain/trntexture_testing.h"
#include "engine/gr/img/grimage.h"
#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/log/log_testing.h"
#include "base/services/riff.h"
#include "testing/zv_test.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Success is only an EXPECT, so a refused file is reported and the caller goes on with whatever
// the bloat left in out. The bytes are copied into a vector so that tests can compare whole files
// with ==.
Bytes Bloat(const Bytes& file) {
    TArray<uint8_t> out;
    EXPECT_TRUE(TrnTextureBloat(file.data(), uint32_t(file.size()), &out));
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

// Appends v low byte first, whatever the byte order of the machine: 0x00000105 becomes 05 01 00
// 00.
void Put32(Bytes* out, uint32_t v) {
    for (uint32_t i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}

// A bloated file put together from its parts.
Bytes Assemble(const Bytes& image, uint8_t type, const Bytes& set, const Bytes& colour, uint32_t second = 0,
               int64_t offsetShift = 0) {
    // Layout: the image, the chunk file right behind it, then a trailer of three words: the chunk
    // file's offset, a second word that has to be 0, and the tag. None of the parts is checked,
    // which lets the damage tests pass in wrong ones.
    Bytes out = image;
    HRiff riff = RiffCreate(type);
    TArray<uint8_t>* chunk = RiffChunkLockWrite(riff, TRN_TEXFILE_CHUNK_SET);
    chunk->Append(set.data(), set.size());
    RiffChunkUnlockWrite(riff, TRN_TEXFILE_CHUNK_SET);
    chunk = RiffChunkLockWrite(riff, TRN_TEXFILE_CHUNK_COLOR);
    chunk->Append(colour.data(), colour.size());
    RiffChunkUnlockWrite(riff, TRN_TEXFILE_CHUNK_COLOR);
    TArray<uint8_t> riffBytes;
    RiffWrite(riff, &riffBytes);
    HandleClose(riff);
    out.insert(out.end(), riffBytes.Ptr(), riffBytes.Ptr() + riffBytes.Count());
    // With offsetShift 0 this is where the chunk file really starts, as it follows the image
    // directly. Any other shift makes the trailer point elsewhere while the rest of the file stays
    // whole.
    Put32(&out, uint32_t(int64_t(image.size()) + offsetShift));
    Put32(&out, second);
    Put32(&out, TRN_TEXFILE_TRAILER_TAG);
    return out;
}

// The parts of a bloated file: image, chunk 1, chunk 2.
void Split(const Bytes& file, Bytes* image, Bytes* set, Bytes* colour) {
    uint32_t offset = 0;
    // A failed ASSERT leaves only this helper: the outputs stay as they were and the calling test
    // runs on.
    ASSERT_TRUE(TrnTextureHasTrailer(file.data(), uint32_t(file.size()), &offset));
    image->assign(file.begin(), file.begin() + offset);
    // The chunk file is what lies between the offset and the trailer, so its length is the file's
    // less both.
    const uint32_t length = uint32_t(file.size()) - offset - TRN_TEXFILE_TRAILER_BYTES;
    HRiff riff = RiffOpen(0, length, file.data() + offset);
    unsigned bytes = 0;
    const uint8_t* p = RiffChunkLock(riff, TRN_TEXFILE_CHUNK_SET, &bytes);
    // The chunk is copied out while the riff handle is still open; p is not used after
    // HandleClose.
    set->assign(p, p + bytes);
    p = RiffChunkLock(riff, TRN_TEXFILE_CHUNK_COLOR, &bytes);
    colour->assign(p, p + bytes);
    HandleClose(riff);
}

// Reads an image file and owns its levels until destruction, so pointers from Block last no longer
// than the object. It must not be copied, as both copies would free the same bits.
struct Image {
    void** bits = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims = {0, 0};
    explicit Image(const Bytes& file) {
        EXPECT_TRUE(GrImageRead(uint32_t(file.size()), file.data(), &bits, nullptr, &format, &dims, &levels));
    }
    ~Image() { GrImageFree(bits); }
    const uint8_t* Block(uint32_t level, uint32_t bx, uint32_t by) const {
        // Blocks per row at this level, at least one for levels narrower than a block. For a 256
        // wide image, level 2 is 64 texels or 16 blocks wide, so block (3, 1) starts at byte (1 *
        // 16 + 3) * 16 = 304.
        const uint32_t per = std::max((dims.x >> level) / 4, 1u);
        return static_cast<const uint8_t*>(bits[level]) + (size_t(by) * per + bx) * 16;
    }
};

TEST(TrnTexFile, BloatFormatIsStableAndLoads) {
    const Bytes file = TrnTestTileTexture(TRN_TEST_GRASS, 3);
    const Bytes bloated = Bloat(file);
    // Two runs must agree to the byte, because the tests below compare archive files with a fresh
    // Bloat of the same source.
    EXPECT_EQ(Bloat(file), bloated);
    uint32_t offset = 0;
    ASSERT_TRUE(TrnTextureHasTrailer(bloated.data(), uint32_t(bloated.size()), &offset));
    EXPECT_EQ(0, std::memcmp(bloated.data(), "MTTX", 4));
    // The 12 taken off is the trailer of three words, which is not part of the chunk file.
    EXPECT_EQ(RiffGetType(uint32_t(bloated.size() - offset - 12), bloated.data() + offset), 7);
    const Image image(bloated);
    EXPECT_EQ(image.format, GR_FORMAT_DXT3);
    // 256 halves down to 1 in nine levels, so level 8 below is the single block of the 1 x 1
    // level, and the record's colour is taken from it.
    EXPECT_EQ(image.levels, 9u);

    ITerrain::TileTexture record;
    ASSERT_TRUE(TrnTextureLoadBytes(&record, bloated.data(), uint32_t(bloated.size()), nullptr));
    EXPECT_EQ(record.color, TrnTextureColor(image.Block(8, 0, 0)));
    // 256 x 256 texels are 64 x 64 blocks of 16 bytes, which is again 256 * 256 bytes: the whole
    // of level 0.
    EXPECT_EQ(0, std::memcmp(static_cast<void**>(record.image)[0], image.bits[0], 256 * 256));
    // After a successful TrnTextureLoadBytes the image and the transition set belong to the
    // caller, who frees both.
    GrImageFree(record.image);
    GrImageFree(record.transitionSet);
}

// Rebuilds the expected blocks from the bloated file's own image and compares them with the set
// that the loader returns.
TEST(TrnTexFile, TransitionSetSubtiles) {
    const Bytes bloated = Bloat(TrnTestTileTexture(TRN_TEST_ROCK, 9));
    const Image image(bloated);
    ITerrain::TileTexture record;
    ASSERT_TRUE(TrnTextureLoadBytes(&record, bloated.data(), uint32_t(bloated.size()), nullptr));
    void* const* set = static_cast<void* const*>(record.transitionSet);
    // Masks with one quadrant: its blocks, from the 64 x 64 level, turned or
    // not, at level 0 of the set; unturned ones at every level.
    for (uint32_t m = 0; m < 16; ++m) {
        // A second entry means that the mask is made of more than one quadrant; its blocks are no
        // plain copies, so it is not compared here.
        if (g_trnMaskQuadrants[m][1] != TRN_LAYER_NONE)
            continue;
        // The low two bits of a code number the quadrant, column in bit 0 and row in bit 1; a
        // separate flag says that it is turned by half a turn.
        const uint32_t code = g_trnMaskQuadrants[m][0], q = code & 3;
        const bool turned = code & TRN_QUADRANT_TURNED;
        for (uint32_t l = 0; l < (turned ? 1u : 4u); ++l) {
            const uint32_t n = 8u >> l;
            // The 16 subtiles of a level lie one after another, not side by side as in a picture.
            // At level 0 each has 8 x 8 blocks, 1024 bytes, so mask 3 starts at byte 3072.
            const uint8_t* sub = static_cast<const uint8_t*>(set[l]) + size_t(m) * n * n * 16;
            for (uint32_t by = 0; by < n; ++by) {
                for (uint32_t bx = 0; bx < n; ++bx) {
                    // A half turn mirrors the order of the blocks on both axes, and TrnTurnBlock
                    // then does the same to the texels inside each: with n = 8, block (0, 0) comes
                    // from block (7, 7).
                    const uint32_t sx = turned ? n - 1 - bx : bx, sy = turned ? n - 1 - by : by;
                    // Level 2 of the image is 64 x 64, or 16 x 16 blocks, so a quadrant is 8 x 8
                    // blocks; quadrant 3 starts at block (8, 8). Each further level halves both
                    // the image and n, which keeps the two in step.
                    const uint8_t* source = image.Block(2 + l, (q % 2) * n + sx, (q / 2) * n + sy);
                    uint8_t want[16];
                    if (turned)
                        TrnTurnBlock(source, want);
                    else
                        std::memcpy(want, source, 16);
                    ASSERT_EQ(0, std::memcmp(sub + (by * n + bx) * 16, want, 16)) << m << " " << l;
                }
            }
        }
    }
    GrImageFree(record.image);
    GrImageFree(record.transitionSet);
}

TEST(TrnTexFile, TurnedBlockAndColour) {
    uint8_t block[16], turned[16];
    for (uint32_t i = 0; i < 8; ++i)
        block[i] = uint8_t((2 * i) | (2 * i + 1) << 4);   // texel t has alpha t
    // Bytes 8 to 11 are the two endpoint colours, low byte first: 0x1234 and 0x5678.
    block[8] = 0x34;
    block[9] = 0x12;
    block[10] = 0x78;
    block[11] = 0x56;
    // Each index byte holds a row of four texels, the leftmost in the low bits: 0x1B is 00 01 10
    // 11, read from the right as 3, 2, 1, 0. The four rows differ, so a swap of rows would show as
    // well as a swap of columns.
    block[12] = 0x1B;   // row 0: indices 3, 2, 1, 0
    block[13] = 0xE4;   // row 1: 0, 1, 2, 3
    block[14] = 0x00;
    block[15] = 0xFF;
    TrnTurnBlock(block, turned);
    // Half a turn sends texel t to 15 - t, for the 4 bit alphas and the 2 bit indices alike. Texel
    // 0 of the result takes alpha 15 and the last index of the source, 3.
    for (uint32_t t = 0; t < 16; ++t) {
        EXPECT_EQ((turned[t / 2] >> (4 * (t % 2))) & 15, 15 - t) << t;
        EXPECT_EQ((turned[12 + t / 4] >> (2 * (t % 4))) & 3, (block[12 + (15 - t) / 4] >> (2 * ((15 - t) % 4))) & 3);
    }
    // Turning only moves texels about; the endpoints, and with them the palette, stay as they
    // were.
    EXPECT_EQ(0, std::memcmp(turned + 8, block + 8, 4));

    // Two RGB565 endpoints, the first index byte, and the colour expected for texel 0. White to
    // black at index 2 is two thirds white, channels 21, 42 and 21, packed as 0xAD55; index 3 is
    // one third, 10, 21 and 10, or 0x52AA. The equal endpoints of the last case must still blend:
    // DXT3 always has four colours, while in DXT1 index 3 would then be black.
    struct Case {
        uint16_t c0, c1;
        uint8_t index;
        uint16_t colour;
    } cases[] = {
        {0xF800, 0x0000, 0, 0xF800}, {0xF800, 0x001F, 1, 0x001F}, {0xFFFF, 0x0000, 2, 0xAD55},
        {0xFFFF, 0x0000, 3, 0x52AA}, {0x07E0, 0x07E0, 3, 0x07E0},
    };
    for (const Case& c : cases) {
        uint8_t b[16] = {};
        b[8] = uint8_t(c.c0);
        b[9] = uint8_t(c.c0 >> 8);
        b[10] = uint8_t(c.c1);
        b[11] = uint8_t(c.c1 >> 8);
        // Only texel 0 gets the index; the other texels of the zeroed block keep index 0.
        b[12] = c.index;
        EXPECT_EQ(TrnTextureColor(b), c.colour) << std::hex << c.c0 << " " << int(c.index);
    }
}

TEST(TrnTexFile, ImagesTheBloatRefuses) {
    // One fault each: too large, DXT1, DXT5, not square, and a right tag with no image behind it.
    const Bytes cases[] = {
        TrnTestImageFile(GR_FORMAT_DXT3, 512, 512, 1, 1), TrnTestImageFile(GR_FORMAT_DXT1, 256, 256, 1, 2),
        TrnTestImageFile(GR_FORMAT_DXT5, 256, 256, 1, 3), TrnTestImageFile(GR_FORMAT_DXT3, 256, 128, 1, 4),
        Bytes{'M', 'T', 'T', 'X', 1, 2, 3, 4},
    };
    for (const Bytes& file : cases) {
        TArray<uint8_t> out;
        // A byte is put in first to prove that a refusal empties the output and does not just
        // leave it alone.
        out.Add(1);
        EXPECT_FALSE(TrnTextureBloat(file.data(), uint32_t(file.size()), &out));
        EXPECT_EQ(out.Count(), 0u);
        ITerrain::TileTexture record;
        // The loader meets the same refusal, as a file without a trailer has to be bloated first.
        // The record keeps a null set, so there is nothing to free.
        EXPECT_FALSE(TrnTextureLoadBytes(&record, file.data(), uint32_t(file.size()), &out));
        EXPECT_FALSE(record.transitionSet);
    }
    TArray<uint8_t> out;
    EXPECT_FALSE(TrnTextureBloat(nullptr, 0, &out));
}

TEST(TrnTexFile, DamagedAppendicesFailTheLoad) {
    const Bytes file = TrnTestTileTexture(TRN_TEST_SAND, 5);
    Bytes image, set, colour;
    // One good bloat is taken apart, and each case below puts it together again with a single part
    // or word replaced.
    Split(Bloat(file), &image, &set, &colour);
    ASSERT_EQ(colour.size(), 2u);
    // The set has to be DXT3, 128 x 128, with four levels; each of these three breaks one of those
    // and keeps the other two.
    const Bytes smallSet = TrnTestImageFile(GR_FORMAT_DXT3, 64, 64, 4, 1, u"dds");
    const Bytes dxt1Set = TrnTestImageFile(GR_FORMAT_DXT1, 128, 128, 4, 1, u"dds");
    const Bytes fewLevels = TrnTestImageFile(GR_FORMAT_DXT3, 128, 128, 2, 1, u"dds");
    const Bytes smallImage = TrnTestImageFile(GR_FORMAT_DXT3, 128, 128, 0, 1);
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"offset past the trailer", Assemble(image, 7, set, colour, 0, 1 << 20)},
        {"offset at the trailer", Assemble(image, 7, set, colour, 0, 0)},
        {"chunk file of another type", Assemble(image, 6, set, colour)},
        {"set of 64 x 64", Assemble(image, 7, smallSet, colour)},
        {"set in DXT1", Assemble(image, 7, dxt1Set, colour)},
        {"set of two levels", Assemble(image, 7, fewLevels, colour)},
        {"colour of three bytes", Assemble(image, 7, set, Bytes{1, 2, 3})},
        {"image of 128 x 128", Assemble(smallImage, 7, set, colour)},
        {"no image", Assemble(Bytes{}, 7, set, colour)},
    };
    // "offset at the trailer" points the chunk file at the trailer itself.
    {
        // The offset is the first word of the trailer, so the word is made to hold its own
        // position, low byte first. That leaves a chunk file of length 0. The index 1 is tied to
        // the order of the cases above.
        Bytes& b = cases[1].bytes;
        const uint32_t at = uint32_t(b.size() - 12);
        for (uint32_t i = 0; i < 4; ++i)
            b[b.size() - 12 + i] = uint8_t(at >> (8 * i));
    }
    for (const Case& c : cases) {
        ITerrain::TileTexture record;
        EXPECT_FALSE(TrnTextureLoadBytes(&record, c.bytes.data(), uint32_t(c.bytes.size()), nullptr)) << c.what;
        // Both pointers must be null after any failure, even where the image itself was good, so
        // that a caller has nothing half loaded to free.
        EXPECT_FALSE(record.transitionSet) << c.what;
        EXPECT_FALSE(record.image) << c.what;
    }
    // The parts put together again load.
    const Bytes whole = Assemble(image, 7, set, colour);
    ITerrain::TileTexture record;
    EXPECT_TRUE(TrnTextureLoadBytes(&record, whole.data(), uint32_t(whole.size()), nullptr));
    GrImageFree(record.image);
    GrImageFree(record.transitionSet);
    // A trailer whose second word is not 0 is no trailer: the file is
    // bloated again.
    const Bytes odd = Assemble(image, 7, set, colour, 5);
    uint32_t offset = 0;
    EXPECT_FALSE(TrnTextureHasTrailer(odd.data(), uint32_t(odd.size()), &offset));
    TArray<uint8_t> again;
    ITerrain::TileTexture rebloated;
    EXPECT_TRUE(TrnTextureLoadBytes(&rebloated, odd.data(), uint32_t(odd.size()), &again));
    // The new bloat equals that of the original file, so the old appendix is dropped and not
    // carried along behind the image.
    EXPECT_EQ(Bytes(again.Ptr(), again.Ptr() + again.Count()), Bloat(file));
    GrImageFree(rebloated.image);
    GrImageFree(rebloated.transitionSet);
}

// ---------------------------------------------------------------------------
// Bloating on load: archive files only

void TexEnsureArchive() {
    // Opened once for the whole run and made the default archive, which the helpers below rely on
    // by passing a null archive. Since the tests share it, each uses file ids of its own.
    static HArchive s_archive = [] {
        IoApiInit();
        const std::string path = ZvTestTempDir() + "/terrain.dat";
        // Widened character by character, which is right only for an ASCII path.
        const std::u16string name(path.begin(), path.end());
        HArchive archive = ArchiveOpen(name.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ArchiveSetDefault(archive);
        return archive;
    }();
    ASSERT_TRUE(s_archive);
}

// The name is the file id packed into two characters, not readable text; in the log it appears as
// '0x007103'.
std::u16string TexArchiveName(uint32_t fileId) {
    char16_t path[3];
    FormatArchiveFileId(fileId, path);
    return std::u16string(path, 2);
}

void TexWriteArchive(uint32_t fileId, const Bytes& bytes) {
    HFile file = ArchiveFileOpen(nullptr, fileId, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
}

// Gives an empty result when the file cannot be opened or locked. The bytes are copied before the
// unlock.
Bytes TexReadArchive(uint32_t fileId) {
    Bytes bytes;
    HFile file = ArchiveFileOpen(nullptr, fileId, 0, FILE_OPEN_READ, nullptr);
    if (!file)
        return bytes;
    uint32_t count = 0;
    if (const void* data = FileLock(file, &count)) {
        bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + count);
        FileUnlock(file, data);
    }
    HandleClose(file);
    return bytes;
}

// Counts lines that contain the text, not occurrences: a line that has it twice counts once.
size_t TexCount(const LogCapture& log, const std::u16string& text) {
    size_t n = 0;
    for (const auto& line : log.Texts())
        n += line.find(text) != std::u16string::npos;
    return n;
}

TEST(TrnTexFile, BloatOnLoadWritesOnlyArchiveFilesOnce) {
    TexEnsureArchive();
    const Bytes grass = TrnTestTileTexture(TRN_TEST_GRASS, 1), dirt = TrnTestTileTexture(TRN_TEST_DIRT, 1);
    TexWriteArchive(0x7101, grass);
    TexWriteArchive(0x7102, Bloat(dirt));   // bloated at download
    const std::string diskPath = ZvTestTempDir() + "/loose.mttx";
    {
        std::ofstream out(diskPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(grass.data()), std::streamsize(grass.size()));
    }
    const std::u16string disk(diskPath.begin(), diskPath.end());
    const std::u16string a = TexArchiveName(0x7101), b = TexArchiveName(0x7102);
    // A plain archive file, one already bloated, a file on disk, the first name again, and a name
    // that does not exist.
    const char16_t* names[] = {a.c_str(), b.c_str(), disk.c_str(), a.c_str(), u"missing.mttx"};

    LogCapture log;
    ITerrain::TexMgr mgr;
    TrnTexMgrInit(&mgr, 2, false);
    TrnTexSetTileTextures(&mgr, 5, names);
    // Only the first name needs it: the second has its trailer, the repeated one shares the
    // record, and the other two are refused before any bloat.
    EXPECT_EQ(TexCount(log, u"Bloating terrain texture"), 1u);
    EXPECT_EQ(TexReadArchive(0x7101), Bloat(grass));
    EXPECT_EQ(TexReadArchive(0x7102), Bloat(dirt));
    // The table keeps a slot for each name given, repeats included, so an index into names is also
    // an index into the table and the colours.
    ASSERT_EQ(mgr.cache.table.Count(), 5u);
    EXPECT_EQ(mgr.cache.table[0], mgr.cache.table[3]);   // one record per name
    EXPECT_NE(mgr.tileColors[0], 0xFFFF);
    EXPECT_NE(mgr.tileColors[1], 0xFFFF);
    // The disk path is refused and drawn white; the file is not touched.
    EXPECT_EQ(mgr.tileColors[2], 0xFFFF);
    EXPECT_EQ(mgr.tileColors[4], 0xFFFF);
    // Once for the disk path and once for the missing name, which is reported the same way.
    EXPECT_EQ(TexCount(log, u"not an archive file"), 2u);
    std::ifstream in(diskPath, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), grass);
    TrnTexMgrDestroy(&mgr);

    // Loaded again, nothing is bloated.
    log.Clear();
    TrnTexMgrInit(&mgr, 2, false);
    TrnTexSetTileTextures(&mgr, 2, names);
    EXPECT_EQ(TexCount(log, u"Bloating"), 0u);
    EXPECT_EQ(TexReadArchive(0x7101), Bloat(grass));
    TrnTexMgrDestroy(&mgr);
}

// A handle that cannot write: the bloat stays in memory, the record loads
// from it, and the file is left as it was, however often it is loaded.
TEST(TrnTexFile, BloatWithoutAWritableHandleLoadsFromMemory) {
    TexEnsureArchive();
    const Bytes rock = TrnTestTileTexture(TRN_TEST_ROCK, 4);
    TexWriteArchive(0x7104, rock);
    const std::u16string name = TexArchiveName(0x7104);
    LogCapture log;
    // Two rounds, because nothing was written back in the first: the second has to bloat again,
    // hence the two log lines expected below.
    for (int i = 0; i < 2; ++i) {
        HFile file = FileOpen(name.c_str(), FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(file);
        ITerrain::TileTexture* record = TrnTextureRecordCreate(name.c_str(), file, false);
        // Closed before the record is looked at: the record has to stand without its file.
        HandleClose(file);
        EXPECT_NE(record->color, 0xFFFFu);
        const Bytes bloated = Bloat(rock);
        Bytes image, set, colour;
        Split(bloated, &image, &set, &colour);
        // The colour chunk is two bytes, low byte first, and the record must carry just that
        // value.
        EXPECT_EQ(record->color, uint32_t(colour[0] | colour[1] << 8));
        TrnTextureRecordDestroy(record);
        EXPECT_EQ(TexReadArchive(0x7104), rock);
    }
    EXPECT_EQ(TexCount(log, u"Bloating terrain texture"), 2u);
    EXPECT_EQ(TexCount(log, u"failed to load"), 0u);
    // No file at all: the fallback, logged.
    ITerrain::TileTexture* record = TrnTextureRecordCreate(u"none", nullptr, false);
    EXPECT_EQ(record->color, 0xFFFFu);
    EXPECT_EQ(TexCount(log, u"Terrain texture 'none' failed to load.Solid texture substituted."), 1u);
    TrnTextureRecordDestroy(record);
}

// More textures than the atlas holds: those past its last tile but one draw
// white, which takes that tile; logged once.
TEST(TrnTexFile, TexturesBeyondTheAtlasDrawWhite) {
    TexEnsureArchive();
    const Bytes bloated = Bloat(TrnTestTileTexture(TRN_TEST_DIRT, 8));
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < 70; ++i) {
        // The same bytes under 70 ids: records are shared by name, not by content, so each still
        // asks for a tile of its own.
        TexWriteArchive(0x7200 + i, bloated);
        names.push_back(TexArchiveName(0x7200 + i));
    }
    // Taken only after names is complete, since a push_back can move the strings and leave earlier
    // c_str pointers dangling.
    std::vector<const char16_t*> pointers;
    for (const auto& n : names)
        pointers.push_back(n.c_str());
    LogCapture log;
    ITerrain::TexMgr mgr;
    TrnTexMgrInit(&mgr, 2, false);
    TrnTexSetTileTextures(&mgr, 70, pointers.data());
    uint32_t count = 0;
    const uint16_t* colours = TrnTexGetTileColors(&mgr, &count);
    ASSERT_EQ(count, 70u);
    // Checks both sides of the limit at once: a texture below it must not be white, and one from
    // the limit on must be.
    for (uint32_t i = 0; i < 70; ++i)
        EXPECT_EQ(colours[i] == 0xFFFF, i >= MAP_TILE_MAX_COUNT - 1) << i;
    EXPECT_EQ(mgr.cache.atlas.m_tileDims.x, 8u);
    EXPECT_EQ(mgr.cache.atlas.m_tileDims.y, 8u);
    EXPECT_EQ(TexCount(log, u"at most 62 are drawn"), 1u);
    // They share the white tile's place in the atlas.
    EXPECT_EQ(mgr.cache.table[69]->u, mgr.cache.white->u);
    EXPECT_EQ(mgr.cache.table[69]->v, mgr.cache.white->v);
    // Equal places give equal sums, so different sums prove that an ordinary texture has a tile
    // other than the white one.
    EXPECT_NE(mgr.cache.table[3]->u + 2 * mgr.cache.table[3]->v, mgr.cache.white->u + 2 * mgr.cache.white->v);
    TrnTexMgrDestroy(&mgr);
}

TEST(TrnTexFile, UnusableTexturesLogAndDrawWhite) {
    TexEnsureArchive();
    // DXT1 is a format that the bloat refuses, so the load starts one, logs it, and then falls
    // back.
    TexWriteArchive(0x7103, TrnTestImageFile(GR_FORMAT_DXT1, 256, 256, 1, 7));
    const std::u16string name = TexArchiveName(0x7103);
    const char16_t* names[] = {name.c_str()};
    LogCapture log;
    ITerrain::TexMgr mgr;
    TrnTexMgrInit(&mgr, 2, false);
    TrnTexSetTileTextures(&mgr, 1, names);
    EXPECT_EQ(TexCount(log, u"Bloating terrain texture: '0x007103'"), 1u);
    EXPECT_EQ(TexCount(log, u"Terrain texture '0x007103' failed to load.Solid texture substituted."), 1u);
    EXPECT_EQ(mgr.tileColors[0], 0xFFFF);
    const ITerrain::TileTexture* record = TrnTextureForId(&mgr.cache, 0);
    // Level 3 is the last of the set, where each subtile is a single block; this is the block of
    // mask 0.
    const uint8_t* block = static_cast<const uint8_t*>(static_cast<void* const*>(record->transitionSet)[3]);
    // The first alpha byte is full, so the substitute is opaque, and the first endpoint below is
    // white.
    EXPECT_EQ(block[0], 0xFF);
    EXPECT_EQ(block[8] | block[9] << 8, 0xFFFF);
    TrnTexMgrDestroy(&mgr);

    // No names: the one white "SolidWhite" record.
    TrnTexMgrInit(&mgr, 2, false);
    TrnTexSetTileTextures(&mgr, 0, nullptr);
    ASSERT_EQ(mgr.cache.table.Count(), 1u);
    EXPECT_EQ(mgr.cache.table[0]->name, u"SolidWhite");
    // The lookup ignores case.
    EXPECT_EQ(TrnTextureFind(&mgr.cache, u"solidwhite"), mgr.cache.table[0]);
    TrnTexMgrDestroy(&mgr);
}

}  // namespace
