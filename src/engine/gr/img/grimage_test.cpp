/*
 * Checks reading, writing and blitting of images against made-up file formats, so that the results
 * depend on the front end's own choices and not on a real decoder. The fixture swaps the fake
 * reader, writer and cube tables in before each test and puts the old ones back afterwards.
 * FakeFile builds the bytes of a file, FakeProbe and FakeRead take them apart again, and FakeWrite
 * emits bare levels without a header. Each level is filled with its own byte value, which shows
 * where a pixel came from. Blocks returned by a successful read belong to the test, which frees
 * them with MemFree.
 */
#include "engine/gr/img/grimage.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/mem/mem.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgreg.h"
#include "sys/fs/fs_fault_testing.h"
#include "testing/zv_test.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A made-up file format for the tests: a magic of four letters, then the
// format, width, height and level count as bytes, then for "P 8" the
// palette, then the levels.
struct FakeHeader {
    // All members are single bytes or arrays of them, so the struct is 8 bytes without padding and
    // can be laid straight over file data. Format, width, height and levels sit at offsets 4 to 7,
    // which the tests below overwrite by index.
    char magic[4];
    uint8_t format, width, height, levels;
};

// The first letter is a template argument, so one function body serves as several formats: "FAKE",
// "GAKE" and "CAKE" are each accepted by their own instance only.
template <char M0>
bool FakeProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    // The length is checked before the header is touched, as the bytes may be shorter than 8.
    if (bytes < sizeof(FakeHeader))
        return false;
    const auto* h = static_cast<const FakeHeader*>(data);
    if (h->magic[0] != M0 || std::memcmp(h->magic + 1, "AKE", 3))
        return false;
    *format = h->format;
    *dims = {h->width, h->height};
    *levels = h->levels;
    return true;
}

// Copies the levels, which lie one after another behind the header and the optional palette. It
// relies on the probe having accepted the bytes, so at least a header is there. The palette may be
// null for formats other than "P 8".
bool FakeRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels, void* const* bits,
              uint32_t* palette) {
    const auto* p = static_cast<const uint8_t*>(data) + sizeof(FakeHeader);
    const auto* end = static_cast<const uint8_t*>(data) + bytes;
    if (format == GR_FORMAT_P8) {
        // A palette is 256 entries of 4 bytes, 1024 in all.
        if (end - p < 1024)
            return false;
        std::memcpy(palette, p, 1024);
        p += 1024;
    }
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t size = ImgCalcFormatLevelSize(format, dims, level);
        // Every step is checked before p moves, so p never passes end and the unsigned difference
        // cannot wrap.
        if (uint32_t(end - p) < size)
            return false;
        std::memcpy(bits[level], p, size);
        p += size;
    }
    return true;
}

// Level n is filled with fill + n: a fill of 7 gives bytes of 7 in level 0 and 8 in level 1. Dims
// and counts are cut to a byte each, so they must stay below 256.
std::vector<uint8_t> FakeFile(char magic, uint32_t format, Coord2u dims, uint32_t levels, uint8_t fill,
                              const std::vector<uint32_t>& palette = {}) {
    FakeHeader h{{magic, 'A', 'K', 'E'}, uint8_t(format), uint8_t(dims.x), uint8_t(dims.y), uint8_t(levels)};
    std::vector<uint8_t> file(sizeof(h) + palette.size() * 4);
    std::memcpy(file.data(), &h, sizeof(h));
    if (!palette.empty())
        std::memcpy(file.data() + sizeof(h), palette.data(), palette.size() * 4);
    for (uint32_t level = 0; level < levels; ++level)
        file.insert(file.end(), ImgCalcFormatLevelSize(format, dims, level), uint8_t(fill + level));
    return file;
}

// The entry without a probe must be passed over and not called. The last entry has no read
// function, so a search that went on past the first match would end in a failed read.
const ImgFileReader s_fakeReaders[] = {
    {"none", nullptr, nullptr},
    {"F", FakeProbe<'F'>, FakeRead},
    {"G", FakeProbe<'G'>, FakeRead},
    {"F again", FakeProbe<'F'>, nullptr},   // never reached: the first F decides
};

// Counts calls of FakeWrite, refused images included; SetUp sets it back to 0 for each test.
uint32_t s_written = 0;
// Writes the levels raw, so the output size is simply the sum of the level sizes. Refusing one
// format lets a test tell a writer's refusal from an unknown extension.
uint32_t FakeWrite(void* const* bits, const uint32_t*, uint32_t format, Coord2u dims, uint32_t levels,
                   TArray<uint8_t>* out) {
    ++s_written;
    if (format == GR_FORMAT_R32F)
        return 0;   // refuses
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t size = ImgCalcFormatLevelSize(format, dims, level);
        for (uint32_t i = 0; i < size; ++i)
            out->Add(static_cast<const uint8_t*>(bits[level])[i]);
    }
    return 1;
}

// The null writer stands for an extension that is in the table but cannot be written yet.
const ImgFileWriter s_fakeWriters[] = {{u"tga", FakeWrite}, {u"bmp", nullptr}};

bool CubeProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    return FakeProbe<'C'>(data, bytes, format, dims, levels);
}
// Each face is read from the start of the same bytes, so all six come out alike. The null palette
// is fine because GrImageReadCube turns paletted formats away before it calls the reader.
bool CubeRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
              void* const* const* faces) {
    for (uint32_t f = 0; f < 6; ++f)
        if (!FakeRead(data, bytes, format, dims, levels, faces[f], nullptr))
            return false;
    return true;
}

class GrImage : public ::testing::Test {
protected:
    // The counts passed here must match the lengths of the fake tables. SetUp runs for every test,
    // while IoApiInit is held to one call per process by the once flag.
    void SetUp() override {
        ImgRegisterAll();
        static std::once_flag s_once;
        std::call_once(s_once, [] { IoApiInit(); });
        m_oldReaders = GrImageSetReaders(s_fakeReaders, 4, &m_oldReaderCount);
        m_oldWriters = GrImageSetWriters(s_fakeWriters, 2, &m_oldWriterCount);
        m_oldCube = GrImageSetCubeReader({CubeProbe, CubeRead});
        s_written = 0;
    }
    // The tables are globals shared by the whole program, so tests that run later would otherwise
    // still see the fakes.
    void TearDown() override {
        GrImageSetReaders(m_oldReaders, m_oldReaderCount, nullptr);
        GrImageSetWriters(m_oldWriters, m_oldWriterCount, nullptr);
        GrImageSetCubeReader(m_oldCube);
    }
    // Turns slashes into backslashes and widens each byte. The step through uint8_t keeps bytes
    // above 127 from being sign-extended into wrong characters.
    static std::u16string ProgramPath(const std::string& linuxPath) {
        std::u16string path;
        for (char c : linuxPath)
            path += c == '/' ? u'\\' : char16_t(uint8_t(c));
        return path;
    }

    const ImgFileReader* m_oldReaders;
    uint32_t m_oldReaderCount;
    const ImgFileWriter* m_oldWriters;
    uint32_t m_oldWriterCount;
    ImgCubeReader m_oldCube;
};

TEST_F(GrImage, TheFirstProbeThatAcceptsDecides) {
    const std::vector<uint8_t> file = FakeFile('F', GR_FORMAT_RGB565, {4, 2}, 2, 7);
    void** bits;
    uint32_t format, levels;
    Coord2u dims;
    ASSERT_EQ(GrImageRead(uint32_t(file.size()), file.data(), &bits, nullptr, &format, &dims, &levels), 1u);
    EXPECT_EQ(format, GR_FORMAT_RGB565);
    EXPECT_EQ(dims.x, 4u);
    EXPECT_EQ(dims.y, 2u);
    // The level count is what the file holds, 2, while a 4 x 2 image has a chain of 3: 4 x 2, 2 x
    // 1 and 1 x 1.
    EXPECT_EQ(levels, 2u);
    // The block holds the full chain; the levels below those read are left
    // for mip building.
    EXPECT_TRUE(ImgMemIsValid(bits, GR_FORMAT_RGB565, {4, 2}, 3, false));
    EXPECT_EQ(*static_cast<uint8_t*>(bits[0]), 7);
    EXPECT_EQ(*static_cast<uint8_t*>(bits[1]), 8);
    MemFree(bits);
}

TEST_F(GrImage, UnrecognisedOrRefusedBytesClearEveryOutput) {
    // Every output starts with a value other than the cleared one, so that an output left alone
    // would be noticed.
    void** bits = reinterpret_cast<void**>(1);
    uint32_t* palette = reinterpret_cast<uint32_t*>(1);
    uint32_t format = 1, levels = 1;
    Coord2u dims{1, 1};
    const std::vector<uint8_t> junk(64, 'x');
    EXPECT_EQ(GrImageRead(uint32_t(junk.size()), junk.data(), &bits, &palette, &format, &dims, &levels), 0u);
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(format, GR_FORMAT_NONE);
    EXPECT_EQ(dims.x | dims.y | levels, 0u);
    EXPECT_EQ(GrImageRead(0, junk.data(), &bits, nullptr, &format, nullptr, nullptr), 0u);
    // Claims beyond the limits are refused before anything is allocated,
    // and the next format is tried.
    for (auto [f, w, h, l] : {std::tuple{GR_FORMAT_L8, 0u, 4u, 1u}, std::tuple{GR_FORMAT_L8, 4u, 4u, 4u},
                              std::tuple{GR_FORMAT_L8, 4u, 4u, 0u}, std::tuple{30u, 4u, 4u, 1u}}) {
        // A valid file has its header bytes replaced one by one: first no width, then 4 levels
        // where a 4 x 4 chain holds 3, then no levels, then a format number that is refused.
        std::vector<uint8_t> bad = FakeFile('F', GR_FORMAT_L8, {4, 4}, 1, 0);
        bad[4] = uint8_t(f);
        bad[5] = uint8_t(w);
        bad[6] = uint8_t(h);
        bad[7] = uint8_t(l);
        EXPECT_EQ(GrImageRead(uint32_t(bad.size()), bad.data(), &bits, nullptr, &format, nullptr, nullptr), 0u);
        EXPECT_EQ(format, GR_FORMAT_NONE);
    }
    // A file shorter than its header says: the reader's failure is the result.
    std::vector<uint8_t> cut = FakeFile('G', GR_FORMAT_ARGB8888, {8, 8}, 4, 0);
    // The levels take 256 + 64 + 16 + 4 = 340 bytes. With one byte gone, the first three levels
    // still read and the last finds 3 bytes where it needs 4.
    cut.resize(cut.size() - 1);
    EXPECT_EQ(GrImageRead(uint32_t(cut.size()), cut.data(), &bits, nullptr, &format, nullptr, nullptr), 0u);
    EXPECT_EQ(bits, nullptr);
    // Asking for the format alone does not read the levels.
    EXPECT_EQ(GrImageRead(uint32_t(cut.size()), cut.data(), nullptr, nullptr, &format, nullptr, nullptr), 1u);
    EXPECT_EQ(format, GR_FORMAT_ARGB8888);
    // The palette is freed along with the bits, so asking for it alone is a caller's error.
    EXPECT_ASSERT(GrImageRead(uint32_t(cut.size()), cut.data(), nullptr, &palette, nullptr, nullptr, nullptr),
                  "bits || !palette");
}

TEST_F(GrImage, PalettedImagesAreConvertedUnlessThePaletteIsAskedFor) {
    std::vector<uint32_t> palette(256, 0xFF000000);
    // The pixels are all index 3, so this entry is the colour expected after conversion.
    palette[3] = 0xFF123456;
    const std::vector<uint8_t> opaque = FakeFile('F', GR_FORMAT_P8, {4, 4}, 1, 3, palette);
    // No pixel uses entry 200. It still decides the result, since alpha is looked for in the whole
    // palette and not in the colours used.
    palette[200] = 0x80000000;
    const std::vector<uint8_t> clear = FakeFile('F', GR_FORMAT_P8, {4, 4}, 1, 3, palette);

    void** bits;
    uint32_t* pal;
    uint32_t format;
    ASSERT_EQ(GrImageRead(uint32_t(opaque.size()), opaque.data(), &bits, nullptr, &format, nullptr, nullptr), 1u);
    EXPECT_EQ(format, GR_FORMAT_RGB888);
    // "RGB 888" is stored blue first: 0x56 is the low byte of 0xFF123456 and 0x12 the third.
    EXPECT_EQ(static_cast<uint8_t*>(bits[0])[0], 0x56);
    EXPECT_EQ(static_cast<uint8_t*>(bits[0])[2], 0x12);
    EXPECT_TRUE(ImgMemIsValid(bits, GR_FORMAT_RGB888, {4, 4}, 0, false));
    MemFree(bits);
    ASSERT_EQ(GrImageRead(uint32_t(clear.size()), clear.data(), &bits, nullptr, &format, nullptr, nullptr), 1u);
    EXPECT_EQ(format, GR_FORMAT_ARGB8888);
    EXPECT_EQ(static_cast<uint32_t*>(bits[0])[5], 0xFF123456u);
    MemFree(bits);
    // The format alone gives the same answer, and nothing stays allocated.
    ASSERT_EQ(GrImageRead(uint32_t(clear.size()), clear.data(), nullptr, nullptr, &format, nullptr, nullptr), 1u);
    EXPECT_EQ(format, GR_FORMAT_ARGB8888);
    // With the palette: the indices as they are.
    ASSERT_EQ(GrImageRead(uint32_t(clear.size()), clear.data(), &bits, &pal, &format, nullptr, nullptr), 1u);
    EXPECT_EQ(format, GR_FORMAT_P8);
    EXPECT_EQ(pal[200], 0x80000000u);
    EXPECT_EQ(static_cast<uint8_t*>(bits[0])[0], 3);
    EXPECT_TRUE(ImgMemIsValid(bits, GR_FORMAT_P8, {4, 4}, 0, true));
    // This one call releases the indices and the palette together; pal must not be used or freed
    // after it.
    MemFree(bits);
}

TEST_F(GrImage, CubeMaps) {
    const std::vector<uint8_t> file = FakeFile('C', GR_FORMAT_ARGB4444, {4, 4}, 3, 1);
    void*** faces;
    uint32_t format, levels;
    ASSERT_EQ(GrImageReadCube(uint32_t(file.size()), file.data(), &faces, &format, nullptr, &levels), 1u);
    EXPECT_EQ(format, GR_FORMAT_ARGB4444);
    EXPECT_EQ(levels, 3u);
    EXPECT_TRUE(ImgMemIsValidCube(faces, GR_FORMAT_ARGB4444, {4, 4}, 3));
    // Level 2 of a file filled from 1 holds 1 + 2 = 3. Looking at the last face and last level
    // shows that the whole block was filled.
    EXPECT_EQ(*static_cast<uint8_t*>(faces[5][2]), 3);
    MemFree(faces);
    // An ordinary image is not a cube map: its magic starts with F and the cube probe wants C.
    const std::vector<uint8_t> flat = FakeFile('F', GR_FORMAT_ARGB4444, {4, 4}, 3, 1);
    EXPECT_EQ(GrImageReadCube(uint32_t(flat.size()), flat.data(), &faces, &format, nullptr, nullptr), 0u);
    EXPECT_EQ(faces, nullptr);
    EXPECT_EQ(format, GR_FORMAT_NONE);
}

TEST_F(GrImage, TheExtensionChoosesTheWriter) {
    uint16_t pixels[16] = {0x1234};
    void* bits[1] = {pixels};
    TArray<uint8_t> out;
    out.Add(99);
    // The names cover upper case, a folder with a dot in its own name, a bare name taken whole as
    // the extension, and a name that is only an extension.
    for (const char16_t* name : {u"shot.TGA", u"dir.x\\shot.tga", u"tga", u".tga"}) {
        EXPECT_EQ(GrImageWrite(&out, name, bits, nullptr, GR_FORMAT_RGB565, {4, 4}, 1), 1u);
        EXPECT_EQ(out.Count(), 32u);   // replaced, not appended
        // The first pixel is 0x1234 and its low byte comes first in memory.
        EXPECT_EQ(out[0], 0x34);
    }
    EXPECT_EQ(out.Chunk(), 65536u);
    out.SetCount(0);
    out.Add(5);
    // A longer extension must not match by its beginning, and a folder called tga is no extension.
    for (const char16_t* name : {u"shot.tga2", u"shot", u"shot.png", u"tga\\shot"})
        EXPECT_EQ(GrImageWrite(&out, name, bits, nullptr, GR_FORMAT_RGB565, {4, 4}, 1), 0u) << std::string(name, name + 4);
    EXPECT_EQ(out.Count(), 1u);   // untouched
    // Only the four good names reached the writer; the others were refused before any encoding.
    EXPECT_EQ(s_written, 4u);
    EXPECT_EQ(GrImageWrite(&out, u"a.bmp", bits, nullptr, GR_FORMAT_RGB565, {4, 4}, 1), 0u);   // no writer yet
    EXPECT_EQ(GrImageWrite(&out, u"a.tga", bits, nullptr, GR_FORMAT_R32F, {2, 2}, 1), 0u);     // refused
    EXPECT_ASSERT(GrImageWrite(&out, u"a.tga", bits, nullptr, GR_FORMAT_P8, {2, 2}, 1), "palette");
}

TEST_F(GrImage, WritingAndReadingFiles) {
    const std::string dir = ZvTestTempDir();
    const std::u16string path = ProgramPath(dir + "/shot.tga");
    // The fake writer writes bare levels: a 24 x 1 "L 8" image whose bytes
    // are a whole fake file of 16 x 1 reads back as that file.
    std::vector<uint8_t> image = FakeFile('F', GR_FORMAT_L8, {16, 1}, 1, 0);
    // An 8-byte header and 16 pixels of one byte each.
    ASSERT_EQ(image.size(), 24u);
    image[8] = 'z';
    void* bits[1] = {image.data()};
    ASSERT_EQ(GrImageWriteFile(path.c_str(), bits, nullptr, GR_FORMAT_L8, {24, 1}, 1), 1u);
    std::ifstream in(dir + "/shot.tga", std::ios::binary);
    const std::vector<uint8_t> onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(onDisk, image);

    void** read;
    uint32_t format;
    Coord2u dims;
    ASSERT_EQ(GrImageReadFile(path.c_str(), &read, nullptr, &format, &dims, nullptr), 1u);
    EXPECT_EQ(format, GR_FORMAT_L8);
    // The width comes from the header within the bytes, 16, and not from the 24 the image was
    // written with.
    EXPECT_EQ(dims.x, 16u);
    EXPECT_EQ(static_cast<uint8_t*>(read[0])[0], 'z');
    MemFree(read);
    const std::u16string missing = ProgramPath(dir + "/none.tga");
    format = 0;
    EXPECT_EQ(GrImageReadFile(missing.c_str(), &read, nullptr, &format, nullptr, nullptr), 0u);
    EXPECT_EQ(format, GR_FORMAT_NONE);
    // A folder that does not exist, and an encoding that fails.
    EXPECT_EQ(GrImageWriteFile(ProgramPath(dir + "/no/shot.tga").c_str(), bits, nullptr, GR_FORMAT_L8, {16, 1}, 1), 0u);
    EXPECT_EQ(GrImageWriteFile(ProgramPath(dir + "/shot.png").c_str(), bits, nullptr, GR_FORMAT_L8, {16, 1}, 1), 0u);
}

// A full disk is a failed write, not a written screenshot, and it leaves
// no cut-off file behind; so does a failure at any later step.
TEST_F(GrImage, AFullDiskIsReportedAsAFailure) {
    const std::string dir = ZvTestTempDir();
    std::vector<uint8_t> image(64, 1);
    void* bits[1] = {image.data()};
    // Each failing call gets a file name of its own, so a file left by one round cannot affect the
    // next.
    for (SysFsCall call : {SysFsCall::WRITE, SysFsCall::TRUNCATE, SysFsCall::FLUSH, SysFsCall::OPEN}) {
        const std::string name = dir + "/full" + std::to_string(int(call)) + ".tga";
        {
            // The shim lives only in this inner block, so the fault is gone before the check for a
            // leftover file.
            SysFsFaultShim shim;
            shim.FailCall(call, 1, call == SysFsCall::WRITE ? ENOSPC : EIO);
            EXPECT_EQ(GrImageWriteFile(ProgramPath(name).c_str(), bits, nullptr, GR_FORMAT_L8, {8, 8}, 1), 0u)
                << int(call);
            // Without this check the write could have failed for another reason and the test would
            // still pass.
            EXPECT_TRUE(shim.Fired());
        }
        EXPECT_FALSE(std::ifstream(name).good()) << int(call);
    }
}

TEST_F(GrImage, BlitsCheckTheirArguments) {
    uint32_t dest[64] = {}, source[64];
    for (uint32_t i = 0; i < 64; ++i)
        source[i] = i;
    void* d[1] = {dest};
    const void* s[1] = {source};
    // Placed at x = 2, the 8-wide source has room for 6 columns, and its last two are clipped. So
    // dest[7] gets source[5], and the second row starts at dest[10] with source[8].
    GrImageBlt(d, nullptr, GR_FORMAT_ARGB8888, {2, 0}, {8, 8}, s, nullptr, GR_FORMAT_ARGB8888, {0, 0, 8, 8}, {8, 8}, 1,
               0);
    EXPECT_EQ(dest[2], 0u);
    EXPECT_EQ(dest[7], 5u);
    EXPECT_EQ(dest[8 + 2], 8u);
    // Compressed formats work in 4 x 4 blocks, and x = 2 lies inside one.
    EXPECT_ASSERT(GrImageBlt(d, nullptr, GR_FORMAT_DXT1, {2, 0}, {8, 8}, s, nullptr, GR_FORMAT_DXT1, {0, 0, 8, 8},
                             {8, 8}, 1, 0),
                  "destPos.x | destDims.x");
    EXPECT_ASSERT(GrImageBlt(d, nullptr, GR_FORMAT_P8, s, nullptr, GR_FORMAT_ARGB8888, {8, 8}, 1, 0), "destPalette");
    uint32_t whole[64] = {};
    void* w[1] = {whole};
    GrImageBlt(w, nullptr, GR_FORMAT_ARGB8888, s, nullptr, GR_FORMAT_ARGB8888, {8, 8}, 1, 0);
    EXPECT_EQ(whole[63], 63u);
}

}  // namespace
