#include "base/file/file.h"

#include "base/compress/compress.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/math/crc.h"
#include "base/file/exefile_internal.h"
#include "base/file/file_test_util.h"
#include "sys/fs/fs.h"
#include "sys/fs/fs_fault_testing.h"
#include "sys/kernel/lasterror.h"
#include "testing/zv_test.h"

#include <cerrno>
#include <sys/wait.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

void InitIo() { FileTestInitIo(); }
std::u16string ProgramPath(const std::string& linuxPath) { return FileTestProgramPath(linuxPath); }

std::vector<uint8_t> Text(size_t bytes, uint32_t seed) {
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = uint8_t("abcabcabd hello archive "[(i + seed) % 24]);
    return data;
}

std::vector<uint8_t> Noise(size_t bytes, uint32_t seed) {
    std::vector<uint8_t> data(bytes);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < bytes; ++i) {
        x = x * 1664525u + 1013904223u;
        data[i] = uint8_t(x >> 24);
    }
    return data;
}

std::vector<uint8_t> ReadAll(HFile file) {
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    FileUnlock(file, data);
    return copy;
}

class FileApi : public ::testing::Test {
protected:
    void SetUp() override {
        InitIo();
        m_dir = ZvTestTempDir();
    }
    std::string Linux(const char* name) const { return m_dir + "/" + name; }
    std::u16string Path(const char* name) const { return ProgramPath(Linux(name)); }

    // A closed archive keeps its descriptor (and its share mode) until its
    // last queued request is done; a test that reopens at once waits for that.
    HArchive Open(const char* name, uint32_t flags = FILE_OPEN_READ | FILE_OPEN_WRITE, uint32_t* error = nullptr) {
        for (int i = 0; i < 5000 && ExeIsPathOpen(Path(name).c_str()); ++i)
            IoSleep(1);
        uint32_t why = 0;
        HArchive archive = ArchiveOpen(Path(name).c_str(), flags, &why, nullptr);
        for (int i = 0; i < 5000 && !archive && why == FILE_ERROR_IN_USE; ++i) {
            IoSleep(1);
            archive = ArchiveOpen(Path(name).c_str(), flags, &why, nullptr);
        }
        if (error)
            *error = why;
        return archive;
    }
    static CExeArchive* Exe(HArchive archive) { return static_cast<CExeArchive*>(FileGetExeObject(archive)); }

    static void Put(HArchive archive, uint32_t fileId, const std::vector<uint8_t>& data, uint32_t stream = 0) {
        HFile file = ArchiveFileOpen(archive, fileId, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, data.data(), uint32_t(data.size()));
        HandleClose(file);
    }
    static std::vector<uint8_t> Get(HArchive archive, uint32_t fileId, uint32_t stream = 0, bool* found = nullptr) {
        HFile file = ArchiveFileOpen(archive, fileId, stream, FILE_OPEN_READ, nullptr);
        if (found)
            *found = file != nullptr;
        if (!file)
            return {};
        std::vector<uint8_t> data = ReadAll(file);
        HandleClose(file);
        return data;
    }
    static uint32_t StoredSize(HArchive archive, uint32_t fileId) {
        TArray<ArchiveMgrEnumRecord> list;
        ExeArchiveEnumFiles(Exe(archive), &list);
        for (uint32_t i = 0; i < list.Count(); ++i)
            if (list.Ptr()[i].lowestId <= fileId && fileId <= list.Ptr()[i].highestId)
                return list.Ptr()[i].size;
        return 0;
    }

    std::string m_dir;
};

TEST(ArchivePath, FormatAndExtract) {
    char16_t path[4];
    FormatArchiveFileId(1, path);
    EXPECT_EQ(path[0], 256);
    EXPECT_EQ(path[1], 256);
    EXPECT_EQ(path[2], 0);
    EXPECT_EQ(ExtractArchiveFileId(path), 1u);
    FormatArchiveFileId(65281, path);
    EXPECT_EQ(path[0], 256);
    EXPECT_EQ(path[1], 257);
    FormatArchiveFileIdStream(5, 3, path);
    EXPECT_EQ(path[0], 260);
    EXPECT_EQ(path[1], 256);
    EXPECT_EQ(path[2], 259);
    EXPECT_EQ(path[3], 0);
    uint32_t stream = 0;
    EXPECT_EQ(ExtractArchiveFileId(path, &stream), 5u);
    EXPECT_EQ(stream, 3u);
    FormatArchiveFileId(65280u * 65280u, path);
    EXPECT_EQ(ExtractArchiveFileId(path), 65280u * 65280u);

    const char16_t notArchive1[] = u"C:\\dir\\file.txt";
    const char16_t notArchive2[] = {300, 300, 5, 0};
    const char16_t notArchive3[] = {300, 300, 300, 1, 0};
    const char16_t notArchive4[] = {300, 20, 0};
    for (const char16_t* p : {notArchive1, notArchive2, notArchive3, notArchive4})
        EXPECT_EQ(ExtractArchiveFileId(p), 0u);
}

TEST(ArchivePath, AFileReferenceIsTheIdInHexOrThePath) {
    char16_t small[4], large[4], stream[4];
    FormatArchiveFileId(0x2A, small);
    FormatArchiveFileId(0x12345678, large);
    FormatArchiveFileIdStream(0x1B5F0, 2, stream);
    const char16_t beyond[] = {300, 300, 300, 1, 0};
    struct Case {
        const char16_t* path;
        std::u16string ref;
    } cases[] = {
        {small, u"0x00002a"},
        {large, u"0x12345678"},
        {stream, u"0x01b5f0"},
        {u"Models\\tree.mdl", u"Models\\tree.mdl"},
        {u"", u""},
        {beyond, beyond},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileRefFromPath(c.path), c.ref);
}

TEST_F(FileApi, ByIdByPathAndCompression) {
    HArchive archive = Open("a.dat");
    ASSERT_TRUE(archive);
    ArchiveSetDefault(archive);

    uint32_t error = 0;
    EXPECT_FALSE(FileOpenById(10, FILE_OPEN_READ, &error));
    EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);
    HFile file = FileOpenById(10, FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileIsReady(file));
    std::vector<uint8_t> text = Text(5000, 1);
    FileWrite(file, text.data(), uint32_t(text.size()));
    EXPECT_EQ(ReadAll(file), text);
    HandleClose(file);
    // Compressed on disk, expanded when locked: twice, the second without
    // decompressing again.
    EXPECT_LT(StoredSize(archive, 10), 5000u);
    file = FileOpenById(10, FILE_OPEN_READ, nullptr);
    uint32_t b1 = 0, b2 = 0;
    const void* d1 = FileLock(file, &b1);
    const void* d2 = FileLock(file, &b2);
    EXPECT_EQ(b1, 5000u);
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(0, std::memcmp(d1, text.data(), 5000));
    EXPECT_EQ(static_cast<const uint8_t*>(d1)[5000], 0);
    FileUnlock(file, d1);
    FileUnlock(file, d2);
    HandleClose(file);

    // Data that does not shrink is stored as it is.
    std::vector<uint8_t> noise = Noise(3000, 2);
    Put(archive, 11, noise, 3);
    EXPECT_EQ(StoredSize(archive, 11), 3000u);
    char16_t path[4];
    FormatArchiveFileIdStream(11, 3, path);
    file = FileOpen(path, FILE_OPEN_READ, &error);
    ASSERT_TRUE(file);
    EXPECT_EQ(ReadAll(file), noise);
    HandleClose(file);
    EXPECT_TRUE(ArchiveFileExistsPath(nullptr, path));

    // Links, ranges and deletes.
    EXPECT_TRUE(ExeArchiveFileLink(Exe(archive), 12, 10));
    uint32_t lowest, highest;
    EXPECT_TRUE(ArchiveFileGetLinkedRange(nullptr, 12, &lowest, &highest));
    EXPECT_EQ(lowest, 10u);
    EXPECT_EQ(highest, 12u);
    EXPECT_EQ(Get(archive, 12), text);
    FormatArchiveFileId(12, path);
    EXPECT_TRUE(FileDelete(path, &error));
    EXPECT_FALSE(FileDelete(path, &error));
    EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);
    EXPECT_TRUE(ArchiveFileExists(nullptr, 10, 0));
    EXPECT_TRUE(ExeArchiveWaitCommitted(Exe(archive)));
    HandleClose(archive);

    archive = Open("a.dat", FILE_OPEN_READ);
    EXPECT_EQ(Get(archive, 10), text);
    EXPECT_EQ(Get(archive, 11, 3), noise);
    EXPECT_FALSE(ArchiveFileExists(archive, 12, 0));
    HandleClose(archive);
}

TEST_F(FileApi, APayloadTheCodecCompressedIsStoredAsItCameAndReadsBackExpanded) {
    HArchive archive = Open("w.dat");
    ASSERT_TRUE(archive);
    const std::vector<uint8_t> text = Text(20000, 3);
    std::vector<uint8_t> packed(text.size() + text.size() / 8 + 64);
    unsigned packedBytes = 0;
    CmpCompress(packed.data(), &packedBytes, text.data(), unsigned(text.size()), nullptr, 0, 0);
    ASSERT_LT(packedBytes + EXE_ARCHIVE_COMPRESSED_TRAILER_BYTES, text.size());
    uint32_t opened = 0;
    ExeArchiveFileWriteCompressed(Exe(archive), 20, 0, packed.data(), packedBytes, uint32_t(text.size()), &opened);
    ExeArchiveFileClose(Exe(archive), 20, 0, &opened);
    // The stored form is what a compressing write of the data stores.
    EXPECT_LT(StoredSize(archive, 20), text.size() / 4);
    Put(archive, 21, text);
    EXPECT_EQ(StoredSize(archive, 21), StoredSize(archive, 20));
    EXPECT_EQ(Get(archive, 20), text);
    const char* reason = nullptr;
    EXPECT_TRUE(ExeArchiveVerify(Exe(archive), &reason)) << reason;
    EXPECT_TRUE(ExeArchiveWaitCommitted(Exe(archive)));
    HandleClose(archive);

    // Read by a fresh open, and copied stored bytes and all.
    archive = Open("w.dat", FILE_OPEN_READ);
    ASSERT_TRUE(archive);
    EXPECT_EQ(Get(archive, 20), text);
    HArchive copy = Open("w2.dat");
    ASSERT_TRUE(copy);
    TArray<ArchiveMgrEnumRecord> records;
    ExeArchiveEnumFiles(Exe(archive), &records);
    bool canceled = true;
    ExeArchiveCopy(Exe(archive), Exe(copy), &records, [](void*, uint64_t, uint64_t) { return true; }, nullptr,
                   &canceled);
    EXPECT_FALSE(canceled);
    EXPECT_EQ(Get(copy, 20), text);
    HandleClose(copy);

    // A payload that saves less than its trailer is the caller's to store as
    // data: the call refuses it.
    HandleClose(archive);
    archive = Open("w.dat");
    opened = 0;
    EXPECT_ASSERT(ExeArchiveFileWriteCompressed(Exe(archive), 22, 0, packed.data(), 96, 100, &opened), "compressedBytes <=");
    EXPECT_ASSERT(ExeArchiveFileWriteCompressed(Exe(archive), 22, 0, packed.data(), 4, 8, &opened), "uncompressedBytes >");
    HandleClose(archive);
}

TEST_F(FileApi, CorruptStreamLocksEmptyAndAsksForRepair) {
    HArchive archive = Open("c.dat");
    Put(archive, 1, Noise(4096, 7));
    Put(archive, 2, Text(4096, 3));
    TArray<ArchiveMgrEnumRecord> list;
    ExeArchiveEnumFiles(Exe(archive), &list);
    uint64_t offset = list.Ptr()[0].lowestId == 1 ? list.Ptr()[0].offset : list.Ptr()[1].offset;
    EXPECT_TRUE(ExeArchiveWaitCommitted(Exe(archive)));
    HandleClose(archive);
    {
        std::fstream f(Linux("c.dat"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(offset + 100));
        f.write("XXXX", 4);
    }
    archive = Open("c.dat");
    HFile file = ArchiveFileOpen(archive, 1, 0, FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(file);
    uint32_t bytes = 123;
    const void* data = FileLock(file, &bytes);
    EXPECT_TRUE(data);
    EXPECT_EQ(bytes, 0u);
    FileUnlock(file, data);
    HandleClose(file);
    EXPECT_EQ(Get(archive, 2), Text(4096, 3));
    EXPECT_TRUE(ExeArchiveWaitCommitted(Exe(archive)));
    HandleClose(archive);
    // The next open repairs: the damaged file goes, the other stays.
    archive = Open("c.dat");
    ArchiveMgrStatus status;
    ExeArchiveGetStatus(Exe(archive), &status);
    EXPECT_TRUE(status.fileChecked);
    EXPECT_FALSE(ArchiveFileExists(archive, 1, 0));
    EXPECT_EQ(Get(archive, 2), Text(4096, 3));
    HandleClose(archive);
}

// Streams opened again come from what the archive kept of them while
// nothing changes them; every change to a stream, an id or a link is seen
// by the next open.
TEST_F(FileApi, StreamsReadAgainMatchTheArchiveThroughEveryChange) {
    HArchive archive = Open("k.dat");
    Put(archive, 1, Text(5000, 1));
    Put(archive, 2, Noise(3000, 2));
    EXPECT_TRUE(ExeArchiveWaitCommitted(Exe(archive)));
    HandleClose(archive);
    archive = Open("k.dat");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(Get(archive, 1), Text(5000, 1));
        EXPECT_EQ(Get(archive, 2), Noise(3000, 2));
    }
    // A stream open while it is read again shares the data.
    HFile held = ArchiveFileOpen(archive, 1, 0, FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(held);
    EXPECT_EQ(Get(archive, 1), Text(5000, 1));
    EXPECT_EQ(ReadAll(held), Text(5000, 1));
    HandleClose(held);

    Put(archive, 1, Text(6000, 5));
    EXPECT_EQ(Get(archive, 1), Text(6000, 5));
    EXPECT_TRUE(ArchiveFileDelete(archive, 2));
    bool found = true;
    Get(archive, 2, 0, &found);
    EXPECT_FALSE(found);
    Put(archive, 3, Noise(3000, 9));   // may take the deleted file's entry
    EXPECT_EQ(Get(archive, 3), Noise(3000, 9));
    Put(archive, 4, Text(700, 4));
    EXPECT_EQ(Get(archive, 4), Text(700, 4));
    EXPECT_TRUE(ExeArchiveFileLink(Exe(archive), 4, 3));
    EXPECT_EQ(Get(archive, 4), Noise(3000, 9));
    EXPECT_EQ(Get(archive, 3), Noise(3000, 9));
    EXPECT_TRUE(ExeArchiveWaitCommitted(Exe(archive)));
    HandleClose(archive);

    archive = Open("k.dat", FILE_OPEN_READ);
    EXPECT_EQ(Get(archive, 1), Text(6000, 5));
    EXPECT_EQ(Get(archive, 4), Noise(3000, 9));
    HandleClose(archive);
}

// What the archive keeps: a stream opened again soon is not read again,
// and a round over more content than the archive keeps pushes out none of
// the streams used more than once, while each open of the round reads the
// disk (counted through the fault shim's reads).
TEST_F(FileApi, StreamsOpenedAgainAreKeptAndLongRoundsDoNotPushThemOut) {
    constexpr uint32_t SMALL = 4;
    constexpr uint32_t LARGE = 48;   // 3 MiB: more than the archive keeps
    HArchive archive = Open("c.dat");
    for (uint32_t id = 1; id <= SMALL; ++id)
        Put(archive, id, Noise(16384, id));
    for (uint32_t id = 100; id < 100 + LARGE; ++id)
        Put(archive, id, Noise(65536, id));
    EXPECT_TRUE(ExeArchiveWaitCommitted(Exe(archive)));
    HandleClose(archive);
    {
        SysFsFaultShim shim;
        archive = Open("c.dat", FILE_OPEN_READ);
        ASSERT_TRUE(archive);
        struct Round {
            uint32_t first;
            uint32_t count;
            bool reads;
        } rounds[] = {
            {1, SMALL, true},      // first read
            {1, SMALL, false},     // opened again soon
            {1, SMALL, false},
            {100, LARGE, true},
            {100, LARGE, true},    // each read again only after 3 MiB of others
            {1, SMALL, false},     // and the kept streams stayed
        };
        for (const Round& round : rounds) {
            for (uint32_t id = round.first; id < round.first + round.count; ++id) {
                uint32_t before = shim.Calls(SysFsCall::READ);
                EXPECT_EQ(Get(archive, id), Noise(id < 100 ? 16384 : 65536, id)) << id;
                EXPECT_EQ(shim.Calls(SysFsCall::READ) > before, round.reads) << id;
            }
        }
        HandleClose(archive);
        EXPECT_TRUE(shim.WaitUntilClosed());
    }
}

// The blocks the archive lets go of are used again for later reads of the
// same size: a stream still held, locked or only opened, keeps its own data
// while rounds of equal-sized reads, stored and expanded, go past it.
TEST_F(FileApi, StreamsHeldKeepTheirDataWhileRoundsReadPastThem) {
    constexpr uint32_t FILES = 64;   // 1 MiB of each kind a round: more than the trial part holds
    constexpr uint32_t BYTES = 16384;
    constexpr uint32_t TEXT_BASE = 100;
    HArchive archive = Open("h.dat");
    for (uint32_t id = 1; id <= FILES; ++id) {
        Put(archive, id, Noise(BYTES, id));
        Put(archive, TEXT_BASE + id, Text(BYTES, id));
    }
    EXPECT_TRUE(ExeArchiveWaitCommitted(Exe(archive)));
    HandleClose(archive);
    archive = Open("h.dat", FILE_OPEN_READ);
    ASSERT_TRUE(archive);
    ASSERT_LT(StoredSize(archive, TEXT_BASE + 1), BYTES);   // stored compressed

    struct Held {
        uint32_t id;
        bool locked;
        HFile file = nullptr;
        const void* data = nullptr;
    } held[] = {{1, true}, {TEXT_BASE + 1, true}, {2, false}, {TEXT_BASE + 2, false}};
    auto expected = [&](uint32_t id) { return id > TEXT_BASE ? Text(BYTES, id - TEXT_BASE) : Noise(BYTES, id); };
    for (Held& h : held) {
        h.file = ArchiveFileOpen(archive, h.id, 0, FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(h.file);
        if (h.locked) {
            uint32_t bytes = 0;
            h.data = FileLock(h.file, &bytes);
            ASSERT_EQ(bytes, BYTES);
        }
    }
    for (int round = 0; round < 2; ++round) {
        for (uint32_t id = 3; id <= FILES; ++id) {
            EXPECT_EQ(Get(archive, id), expected(id)) << id;
            EXPECT_EQ(Get(archive, TEXT_BASE + id), expected(TEXT_BASE + id)) << TEXT_BASE + id;
        }
    }
    for (Held& h : held) {
        SCOPED_TRACE(h.id);
        if (h.locked) {
            std::vector<uint8_t> data(static_cast<const uint8_t*>(h.data), static_cast<const uint8_t*>(h.data) + BYTES);
            EXPECT_EQ(data, expected(h.id));
            FileUnlock(h.file, h.data);
        } else {
            EXPECT_EQ(ReadAll(h.file), expected(h.id));
        }
        HandleClose(h.file);
    }
    HandleClose(archive);
}

TEST_F(FileApi, CopyBetweenArchives) {
    HArchive src = Open("s.dat");
    HArchive dst = Open("d.dat");
    for (uint32_t id = 1; id <= 20; ++id)
        Put(src, id, id % 2 ? Text(1000 + id, id) : Noise(1000 + id, id));
    ExeArchiveFileLink(Exe(src), 100, 5);
    Put(dst, 3, Text(10, 99));   // already there: left alone
    TArray<ArchiveMgrEnumRecord> list;
    ExeArchiveEnumFiles(Exe(src), &list);
    bool canceled = true;
    ExeArchiveCopy(Exe(src), Exe(dst), &list, [](void*, uint64_t, uint64_t) { return true; }, nullptr, &canceled);
    EXPECT_FALSE(canceled);
    for (uint32_t id = 1; id <= 20; ++id) {
        if (id != 3) {
            EXPECT_EQ(Get(dst, id), Get(src, id)) << id;
        }
    }
    EXPECT_EQ(Get(dst, 3), Text(10, 99));
    EXPECT_EQ(Get(dst, 100), Get(src, 5));
    uint32_t lowest, highest;
    EXPECT_TRUE(ArchiveFileGetLinkedRange(dst, 100, &lowest, &highest));
    EXPECT_EQ(lowest, 5u);
    const char* reason = nullptr;
    EXPECT_TRUE(ExeArchiveVerify(Exe(dst), &reason)) << reason;

    // A canceled copy leaves no temporary ids behind and auto-commit on.
    HArchive dst2 = Open("d2.dat");
    ExeArchiveEnumFiles(Exe(src), &list);
    ExeArchiveCopy(Exe(src), Exe(dst2), &list, [](void*, uint64_t, uint64_t) { return false; }, nullptr, &canceled);
    EXPECT_TRUE(canceled);
    TArray<ArchiveMgrEnumRecord> left;
    ExeArchiveEnumFiles(Exe(dst2), &left);
    for (uint32_t i = 0; i < left.Count(); ++i)
        EXPECT_FALSE(left.Ptr()[i].highestId & 0x80000000u);
    EXPECT_TRUE(ExeArchiveWaitCommitted(Exe(dst2)));
    HandleClose(dst2);
    EXPECT_TRUE(ExeArchiveWaitCommitted(Exe(dst)));
    HandleClose(dst);
    HandleClose(src);
}

// The copy against a model of the two archives, over random pairs: the
// destination keeps every stream it held, gains what it lacked of the
// source's files (an id it lacks gets the whole file, linked as in the
// source; an id it holds alone gets the streams it lacks; an id it links
// with others is left as it is) and keeps no temporary id, while an id with
// the top bit that the source does not name (the program keeps such ids for
// its old versions) stays as it was. What a copy that stopped left under a
// temporary id of this copy does not mix into the file gathered there. A
// copy canceled part way leaves each file whole or absent, and a second copy
// finishes it.
TEST_F(FileApi, CopyAddsWhatTheDestinationLacksAndKeepsWhatItHas) {
    constexpr uint32_t IDS = 6;
    constexpr uint32_t STREAMS = 3;
    constexpr uint32_t TEMP = 0x80000000u;
    using Streams = std::map<uint32_t, std::vector<uint8_t>>;
    struct Model {
        std::map<uint32_t, Streams> ids;
        std::map<uint32_t, uint32_t> group;   // id -> the first id of its group
        bool Linked(uint32_t id) const {
            uint32_t n = 0;
            for (const auto& [other, g] : group)
                n += g == group.at(id);
            return n > 1;
        }
    };
    uint32_t x = 4711;
    auto next = [&x](uint32_t n) {
        x = x * 1664525u + 1013904223u;
        return (x >> 8) % n;
    };
    auto make = [&](const char* name, uint8_t tag, bool stray) {
        HArchive archive = Open(name);
        std::vector<uint32_t> present;
        for (uint32_t id = 1; id <= IDS; ++id) {
            uint32_t kind = next(5);
            if (kind == 0)
                continue;
            if (kind == 1 && !present.empty()) {
                EXPECT_TRUE(ExeArchiveFileLink(Exe(archive), id, present[next(uint32_t(present.size()))]));
                present.push_back(id);
                continue;
            }
            uint32_t mask = 1 + next((1 << STREAMS) - 1);
            for (uint32_t stream = 0; stream < STREAMS; ++stream) {
                if (!(mask >> stream & 1))
                    continue;
                size_t bytes = next(4) == 0 ? 0 : next(3000);
                std::vector<uint8_t> data = next(2) ? Text(bytes, x) : Noise(bytes, x);
                if (!data.empty())
                    data[0] = tag;
                Put(archive, id, data, stream);
            }
            present.push_back(id);
        }
        // An old version's id, which no source names.
        if (stray && !present.empty())
            Put(archive, present.front() | TEMP, Text(50, 1));
        EXPECT_TRUE(ExeArchiveWaitCommitted(Exe(archive)));
        return archive;
    };
    auto run = [&](HArchive src, HArchive dst, uint32_t cancelAfter) {
        TArray<ArchiveMgrEnumRecord> list;
        ExeArchiveEnumFiles(Exe(src), &list);
        if (!list.Count())
            return false;
        struct Progress {
            uint32_t calls, cancelAfter;
            uint64_t last;
        } p{0, cancelAfter, 0};
        bool canceled = false;
        ExeArchiveCopy(Exe(src), Exe(dst), &list,
                       [](void* user, uint64_t done, uint64_t total) {
                           auto* p = static_cast<Progress*>(user);
                           EXPECT_LE(p->last, done);
                           EXPECT_LE(done, total);
                           p->last = done;
                           return ++p->calls != p->cancelAfter;
                       },
                       &p, &canceled);
        return canceled;
    };
    // The destination against the expected one, and its ids and groups.
    struct Kept {
        uint32_t id = 0;   // the destination's top-bit id, if any
        std::vector<uint8_t> data;
    };
    auto check = [&](HArchive dst, const Model& want, const Kept& kept, const std::string& where) {
        for (uint32_t id = 1; id <= IDS; ++id) {
            for (uint32_t stream = 0; stream < STREAMS; ++stream) {
                bool found = false;
                std::vector<uint8_t> got = Get(dst, id, stream, &found);
                auto i = want.ids.find(id);
                bool expected = i != want.ids.end() && i->second.count(stream);
                EXPECT_EQ(found, expected) << where << " id " << id << " stream " << stream;
                if (found && expected) {
                    EXPECT_EQ(got, i->second.at(stream)) << where << " id " << id << " stream " << stream;
                }
            }
            uint32_t lowest, highest;
            EXPECT_EQ(ExeArchiveGetLinkedRange(Exe(dst), id | TEMP, &lowest, &highest), (id | TEMP) == kept.id)
                << where << " id " << id;
        }
        if (kept.id) {
            bool found = false;
            EXPECT_EQ(Get(dst, kept.id, 0, &found), kept.data) << where;
            EXPECT_TRUE(found) << where;
        }
        TArray<ArchiveMgrEnumRecord> records;
        ExeArchiveEnumFiles(Exe(dst), &records);
        for (uint32_t k = 0; k < records.Count(); ++k)
            EXPECT_TRUE(records[k].highestId <= IDS || records[k].highestId == kept.id) << where;
        const char* reason = nullptr;
        EXPECT_TRUE(ExeArchiveVerify(Exe(dst), &reason)) << where << ": " << reason;
    };

    for (int round = 0; round < 60; ++round) {
        std::string where = "round " + std::to_string(round);
        HArchive src = make(("cs" + std::to_string(round) + ".dat").c_str(), 's', false);
        Model s;   // read back from the two archives
        Model d;
        HArchive dst = make(("cd" + std::to_string(round) + ".dat").c_str(), 'd', round % 3 == 0);
        for (HArchive archive : {src, dst}) {
            Model& m = archive == src ? s : d;
            for (uint32_t id = 1; id <= IDS; ++id) {
                uint32_t lowest, highest;
                if (!ExeArchiveGetLinkedRange(Exe(archive), id, &lowest, &highest))
                    continue;
                m.group[id] = lowest;
                for (uint32_t stream = 0; stream < STREAMS; ++stream) {
                    bool found = false;
                    std::vector<uint8_t> data = Get(archive, id, stream, &found);
                    if (found)
                        m.ids[id][stream] = data;
                }
            }
        }
        Kept kept;
        for (uint32_t id = 1; id <= IDS; ++id) {
            uint32_t lowest, highest;
            if (ExeArchiveGetLinkedRange(Exe(dst), id | TEMP, &lowest, &highest)) {
                kept.id = id | TEMP;
                kept.data = Get(dst, kept.id);
            }
        }
        // What a copy that stopped left: part of the file of the lowest id
        // the destination lacks, under the id that file gathers under.
        if (round % 3 == 0)
            for (const auto& [id, streams] : s.ids)
                if (!d.ids.count(id)) {
                    Put(dst, id | TEMP, Text(70, 2), STREAMS - 1);
                    break;
                }
        Model want = d;
        for (const auto& [id, streams] : s.ids) {
            if (!d.ids.count(id)) {
                want.ids[id] = streams;
                continue;
            }
            if (d.Linked(id))
                continue;
            for (const auto& [stream, data] : streams)
                want.ids[id].insert({stream, data});
        }

        // Canceled part way: every file whole or absent.
        if (round % 2 && run(src, dst, 1 + next(4))) {
            for (const auto& [id, streams] : s.ids) {
                if (d.ids.count(id))
                    continue;
                uint32_t present = 0;
                for (const auto& [stream, data] : streams) {
                    bool found = false;
                    std::vector<uint8_t> got = Get(dst, id, stream, &found);
                    if (found) {
                        EXPECT_EQ(got, data) << where << " id " << id;
                    }
                    present += found;
                }
                EXPECT_TRUE(present == 0 || present == streams.size()) << where << " id " << id;
            }
        }
        run(src, dst, 0);
        check(dst, want, kept, where);
        // The ids that lacked a file share it as they do in the source.
        for (const auto& [a, ga] : s.group)
            for (const auto& [b, gb] : s.group)
                if (ga == gb && !d.ids.count(a) && !d.ids.count(b)) {
                    uint32_t la, ha, lb, hb;
                    ASSERT_TRUE(ExeArchiveGetLinkedRange(Exe(dst), a, &la, &ha));
                    ASSERT_TRUE(ExeArchiveGetLinkedRange(Exe(dst), b, &lb, &hb));
                    EXPECT_EQ(la, lb) << where << " ids " << a << " " << b;
                }
        EXPECT_TRUE(ExeArchiveWaitCommitted(Exe(dst)));
        HandleClose(dst);
        HandleClose(src);
        // And so it stays once committed.
        dst = Open(("cd" + std::to_string(round) + ".dat").c_str(), FILE_OPEN_READ);
        ASSERT_TRUE(dst);
        check(dst, want, kept, where + " reopened");
        HandleClose(dst);
    }
}

TEST_F(FileApi, StandaloneFiles) {
    std::u16string path = Path("plain.txt");
    uint32_t error = 0;
    HFile file = FileOpen(path.c_str(), FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    std::vector<uint8_t> text = Text(10000, 4);
    FileWrite(file, text.data(), uint32_t(text.size()));
    FileWrite(file, text.data(), 100);   // shorter: cut when the file closes
    HandleClose(file);
    // The writes land, and the file is cut, once the last of them is done.
    std::string onDisk;
    for (int i = 0; i < 5000 && onDisk.size() != 100; ++i) {
        IoSleep(1);
        std::ifstream in(Linux("plain.txt"), std::ios::binary);
        onDisk.assign((std::istreambuf_iterator<char>(in)), {});
    }
    EXPECT_EQ(onDisk.size(), 100u);

    file = FileOpen(path.c_str(), FILE_OPEN_READ, &error);
    HFile again = FileOpen(path.c_str(), FILE_OPEN_READ, &error);
    EXPECT_EQ(FileGetExeObject(file), FileGetExeObject(again));
    EXPECT_EQ(ReadAll(file), std::vector<uint8_t>(text.begin(), text.begin() + 100));
    EXPECT_FALSE(FileDelete(path.c_str(), &error));
    EXPECT_EQ(error, FILE_ERROR_IN_USE);
    uint32_t bytes = 0;
    const char16_t* wide = FileLockText(file, &bytes);
    EXPECT_EQ(bytes, 202u);
    EXPECT_EQ(wide[0], 0xFEFF);
    EXPECT_EQ(wide[1], char16_t(text[0]));
    FileUnlock(file, wide);
    HandleClose(again);
    HandleClose(file);
    bool deleted = false;
    for (int i = 0; i < 5000 && !deleted; ++i) {
        deleted = FileDelete(path.c_str(), &error);
        if (!deleted)
            IoSleep(1);
    }
    EXPECT_TRUE(deleted);

    // Byte-order marks, and odd lengths still terminated.
    struct Case {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"\xFF\xFE" "a\0b\0", u"\xFEFF" u"ab"},
        {"\xFE\xFF" "\0a\0b", u"\xFEFF" u"ab"},
        {"\xFF\xFE" "a\0b", u"\xFEFF" u"a"},
    };
    for (const Case& c : cases) {
        std::ofstream(Linux("t.txt"), std::ios::binary) << c.bytes;
        file = FileOpen(Path("t.txt").c_str(), FILE_OPEN_READ, nullptr);
        wide = FileLockText(file, &bytes);
        EXPECT_EQ(std::u16string(wide, bytes / 2), c.text.substr(0, bytes / 2));
        EXPECT_EQ(wide[bytes / 2 + (bytes & 1)], 0);
        FileUnlock(file, wide);
        HandleClose(file);
    }
}

TEST_F(FileApi, ReadErrorIsNotDamage) {
    HArchive archive = Open("r.dat");
    Put(archive, 1, Noise(8192, 1));
    EXPECT_TRUE(ExeArchiveWaitCommitted(Exe(archive)));
    HandleClose(archive);
    {
        SysFsFaultShim shim;
        archive = Open("r.dat");
        ASSERT_TRUE(archive);
        shim.FailCall(SysFsCall::READ, 1, EIO);
        HFile file = ArchiveFileOpen(archive, 1, 0, FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(file);
        EXPECT_TRUE(ReadAll(file).empty());   // the caller sees the failure
        HandleClose(file);
        EXPECT_TRUE(shim.Fired());
        EXPECT_TRUE(ExeArchiveWaitCommitted(Exe(archive)));
        HandleClose(archive);
        EXPECT_TRUE(shim.WaitUntilClosed());
    }
    archive = Open("r.dat");
    ArchiveMgrStatus status;
    ExeArchiveGetStatus(Exe(archive), &status);
    EXPECT_FALSE(status.fileChecked);
    EXPECT_EQ(Get(archive, 1), Noise(8192, 1));
    HandleClose(archive);
}

void ReturnOnDiskFull() {}

TEST_F(FileApi, FailedWritesAndFlushesLoseNothingCommitted) {
    IoDiskFullProc old = IoSetDiskFullProc(ReturnOnDiskFull);
    struct Fault {
        SysFsCall call;
        int err;
    } faults[] = {{SysFsCall::WRITE, ENOSPC}, {SysFsCall::WRITE, EIO}, {SysFsCall::FLUSH, EIO}};
    for (const Fault& fault : faults) {
        for (uint32_t nth = 1;; ++nth) {
            std::remove(Linux("f.dat").c_str());
            bool fired;
            bool committed;
            {
                // Installed before the archive opens, so that the shim knows
                // its descriptor and can tell when it is closed.
                SysFsFaultShim shim;
                HArchive archive = Open("f.dat");
                ASSERT_TRUE(archive);
                Put(archive, 1, Text(20000, 1));
                Put(archive, 2, Noise(5000, 2));
                ASSERT_TRUE(ExeArchiveWaitCommitted(Exe(archive)));
                shim.FailCall(fault.call, nth, fault.err, true);
                Put(archive, 1, Noise(30000, 3));
                Put(archive, 3, Text(700, 4));
                committed = ExeArchiveWaitCommitted(Exe(archive));
                fired = shim.Fired();
                // A failed commit has a fault behind it. (A fault may also hit
                // a call the archive makes after its commit, which on a slow
                // machine can come before this look: the contents checks
                // below hold either way.)
                if (!committed) {
                    EXPECT_TRUE(fired) << nth;
                }
                HandleClose(archive);
                // A worker closes the descriptor once the last queued request
                // is done, through the shim's calls: the shim outlives that.
                ASSERT_TRUE(shim.WaitUntilClosed()) << nth;
            }
            uint32_t error = 0;
            HArchive archive = Open("f.dat", FILE_OPEN_READ, &error);
            ASSERT_TRUE(archive) << nth << " error " << error;
            bool found = false;
            std::vector<uint8_t> one = Get(archive, 1, 0, &found);
            EXPECT_TRUE(one == Text(20000, 1) || one == Noise(30000, 3)) << nth;
            if (committed) {
                EXPECT_EQ(one, Noise(30000, 3));
            }
            EXPECT_EQ(Get(archive, 2), Noise(5000, 2)) << nth;
            std::vector<uint8_t> three = Get(archive, 3, 0, &found);
            EXPECT_TRUE(!found || three == Text(700, 4)) << nth << " call " << int(fault.call) << " size " << three.size();
            HandleClose(archive);
            if (!fired)
                break;
        }
    }
    IoSetDiskFullProc(old);
}

#ifdef ZV_ARCTOOL
int RunTool(const std::string& command) { return WEXITSTATUS(std::system(command.c_str())); }

TEST_F(FileApi, SecondWriterIsRefused) {
    HArchive archive = Open("shared.dat");
    ASSERT_TRUE(archive);
    Put(archive, 1, Text(100, 1));
    std::string tool = ZV_ARCTOOL;
    std::ofstream(Linux("in.txt")) << "hello";
    EXPECT_EQ(RunTool(tool + " put " + Linux("shared.dat") + " 2 " + Linux("in.txt") + " 2>/dev/null"), 3);
    EXPECT_TRUE(ExeArchiveWaitCommitted(Exe(archive)));
    HandleClose(archive);
    EXPECT_EQ(RunTool(tool + " put " + Linux("shared.dat") + " 2 " + Linux("in.txt")), 0);
    EXPECT_EQ(RunTool(tool + " verify " + Linux("shared.dat") + " >/dev/null"), 0);
    EXPECT_EQ(RunTool(tool + " get " + Linux("shared.dat") + " 9 2>/dev/null"), 1);
    EXPECT_EQ(RunTool(tool + " get " + Linux("shared.dat") + " 0 2>/dev/null"), 2);
    EXPECT_EQ(RunTool(tool + " frobnicate 2>/dev/null"), 2);
    std::ofstream(Linux("junk.dat")) << "not an archive at all";
    EXPECT_EQ(RunTool(tool + " ls " + Linux("junk.dat") + " 2>/dev/null"), 3);
}
#endif

}  // namespace
