// The login data file: pieces joined, checked and kept as archive file 10;
// anything damaged or too large leaves the kept file as it was.
#include "net/cli/gclogindata.h"
#include "net/cli/gctest_env.h"

#include "base/compress/compress.h"
#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/math/crc.h"
#include "base/rtl/shared/handle.h"
#include "testing/zv_test.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds repeatable text from four words, which packs well; the same size and seed give the same
// bytes. The word is picked from bits 16 and up because the low bits of such a generator repeat
// after a few steps. The last word is cut to reach the exact size.
Bytes Text(size_t bytes, uint32_t seed) {
    static const char* words[] = {"ember ", "north ", "copper ", "lantern "};
    Bytes out;
    uint32_t x = seed;
    while (out.size() < bytes) {
        x = x * 1103515245 + 12345;
        const char* w = words[(x >> 16) % 4];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(bytes);
    return out;
}

// {u32 unpacked size, u32 CRC-32, packed bytes}, as the server sends it.
Bytes Packed(const Bytes& file, uint32_t crcDelta = 0) {
    // Room for the largest allowed packed form; the vector shrinks to the real size once that is
    // known.
    Bytes out(8 + file.size());
    unsigned packed = 0;
    CmpCompress(out.data() + 8, &packed, file.data(), unsigned(file.size()), nullptr, 0, 0);
    out.resize(8 + packed);
    // A non-zero crcDelta gives a file that unpacks well but fails the CRC check.
    uint32_t size = uint32_t(file.size()), crc = CrcCompute(0, file.data(), file.size()) + crcDelta;
    std::memcpy(out.data(), &size, 4);
    std::memcpy(out.data() + 4, &crc, 4);
    return out;
}

class LoginData : public ::testing::Test {
protected:
    void SetUp() override {
        static std::once_flag s_once;
        // The default archive is shared by the whole process, so it is opened once and a file kept
        // by one test is still there for the next.
        std::call_once(s_once, [] {
            GcTestIoInit();
            std::u16string path;
            for (char c : ZvTestTempDir() + "/login.dat")
                path += c == '/' ? u'\\' : char16_t(c);
            HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
            ASSERT_TRUE(archive);
            ArchiveSetDefault(archive);
        });
    }
    // Returns no bytes for a missing file as well as for an empty one, so a test of removal also
    // has to ask whether the file exists.
    static Bytes Kept() {
        HFile file = ArchiveFileOpen(nullptr, GC_LOGIN_DATA_FILE_ID, 0, FILE_OPEN_READ, nullptr);
        if (!file)
            return {};
        uint32_t bytes = 0;
        const void* data = FileLock(file, &bytes);
        Bytes out(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
        FileUnlock(file, data);
        HandleClose(file);
        return out;
    }
    // Sends the file in pieces of `piece` bytes, then the end.
    static bool Send(const Bytes& wire, size_t piece, uint32_t* crc) {
        // The results of the appends are not looked at: an overflow is remembered in the buffer
        // and makes the end fail. An empty wire sends no pieces, only the end.
        GcLoginDataBuffer buffer;
        for (size_t at = 0; at < wire.size(); at += piece)
            GcLoginDataAppend(&buffer, wire.data() + at, uint32_t(std::min(piece, wire.size() - at)));
        const bool stored = GcLoginDataEnd(&buffer, crc);
        EXPECT_EQ(buffer.bytes.Count(), 0u);
        return stored;
    }
};

TEST_F(LoginData, AFileInPiecesIsKeptWithItsCrc) {
    // Several pieces, thousands of tiny ones, and one piece larger than the whole file.
    for (size_t piece : {size_t(4096), size_t(7), size_t(100000)}) {
        SCOPED_TRACE(piece);
        // The sizes are 20096, 20007 and 20000 and the seeds differ, so a file left over from the
        // round before cannot pass for the new one.
        Bytes file = Text(20000 + piece % 1000, uint32_t(piece));
        uint32_t crc = 0;
        ASSERT_TRUE(Send(Packed(file), piece, &crc));
        EXPECT_EQ(crc, CrcCompute(0, file.data(), file.size()));
        EXPECT_EQ(Kept(), file);
    }
}

TEST_F(LoginData, AnythingDamagedOrTooLargeLeavesTheKeptFile) {
    Bytes good = Text(5000, 1);
    uint32_t crc = 0;
    // Stores a good file first; each bad one below must leave exactly these bytes behind.
    ASSERT_TRUE(Send(Packed(good), 4096, &crc));
    // One byte above the limit, so the size in the header alone is enough to refuse it.
    Bytes large = Text(GC_LOGIN_DATA_MAX_UNPACKED + 1, 2);
    Bytes packedLarger = Packed(Text(100, 3));
    uint32_t small = 10;   // fewer bytes than the packed ones
    std::memcpy(packedLarger.data(), &small, 4);
    Bytes corrupt = Packed(Text(5000, 4));
    // Starts at 8 to leave the header whole, so the damage lies in the packed bytes alone.
    for (size_t k = 8; k < corrupt.size(); k += 3)
        corrupt[k] ^= 0x5A;
    // 32777 bytes, one too many. Eight pieces of 4096 make 32768, which leaves room for 8, and the
    // ninth piece of 9 bytes sets the overflow.
    Bytes flood(GC_LOGIN_DATA_MAX_BYTES + 1, 0);
    uint32_t floodSize = GC_LOGIN_DATA_MAX_UNPACKED;
    std::memcpy(flood.data(), &floodSize, 4);
    struct Case {
        const char* name;
        Bytes wire;
    } cases[] = {
        {"a wrong CRC", Packed(Text(3000, 5), 1)},
        {"above the unpacked limit", Packed(large)},
        {"packed bytes longer than the file", packedLarger},
        {"corrupt packed bytes", corrupt},
        {"more pieces than any file", flood},
        {"only a header", Bytes(8, 0)},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t ignored = 0;
        EXPECT_FALSE(Send(c.wire, 4096, &ignored));
        EXPECT_EQ(Kept(), good);
    }
    // The cap holds while the pieces come: nothing beyond it is kept.
    GcLoginDataBuffer buffer;
    // Exactly the limit still fits, and the next single byte does not.
    EXPECT_TRUE(GcLoginDataAppend(&buffer, flood.data(), GC_LOGIN_DATA_MAX_BYTES));
    EXPECT_FALSE(GcLoginDataAppend(&buffer, flood.data(), 1));
    EXPECT_EQ(buffer.bytes.Count(), GC_LOGIN_DATA_MAX_BYTES);
}

TEST_F(LoginData, AnEmptyFileRemovesTheKeptOne) {
    uint32_t crc = 0;
    ASSERT_TRUE(Send(Packed(Text(300, 6)), 4096, &crc));
    // The ninth byte is needed because a bare header is refused; with size 0 it is never unpacked.
    Bytes empty{0, 0, 0, 0, 0, 0, 0, 0, 0x42};   // size 0, CRC 0, one byte
    ASSERT_TRUE(Send(empty, 4096, &crc));
    EXPECT_EQ(crc, 0u);
    EXPECT_TRUE(Kept().empty());
    // Tells a deleted file from one that is kept but empty.
    EXPECT_FALSE(ArchiveFileExists(nullptr, GC_LOGIN_DATA_FILE_ID, 0));
}

}  // namespace
