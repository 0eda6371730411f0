// arctool as a user runs it: a separate process, its exit code, what it
// prints and what it leaves on disk.
#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/archive/arcimage_testing.h"

#include "testing/zv_test.h"
#include "testing/zv_tool.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// Archives read and written in this process, between the tool's runs.
HArchive OpenInProcess(const std::string& path, bool write) {
    static std::once_flag s_once;
    std::call_once(s_once, [] { IoApiInit(); });
    std::u16string program;
    for (char c : path)
        program += c == '/' ? u'\\' : char16_t(uint8_t(c));
    return ArchiveOpen(program.c_str(), write ? FILE_OPEN_READ | FILE_OPEN_WRITE : FILE_OPEN_READ, nullptr, nullptr);
}

void CloseInProcess(HArchive archive) {
    EXPECT_TRUE(ExeArchiveWaitCommitted(static_cast<CExeArchive*>(FileGetExeObject(archive))));
    HandleClose(archive);
}

void WriteStream(HArchive archive, uint32_t fileId, uint32_t stream, const std::string& bytes) {
    HFile file = ArchiveFileOpen(archive, fileId, stream, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
}

// The stream's bytes, or "-" when the archive does not have it.
std::string ReadStream(HArchive archive, uint32_t fileId, uint32_t stream) {
    if (!ArchiveFileExists(archive, fileId, stream))
        return "-";
    HFile file = ArchiveFileOpen(archive, fileId, stream, FILE_OPEN_READ, nullptr);
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    std::string text(static_cast<const char*>(data), bytes);
    FileUnlock(file, data);
    HandleClose(file);
    return text;
}

std::string Noise(size_t bytes, uint32_t seed) {
    std::string data(bytes, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : data) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return data;
}

class ArcTool : public ::testing::Test {
protected:
    void SetUp() override { m_dir = ZvTestTempDir(); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // Runs "arctool <args>" with stdout to out (a path, "/dev/full", ...)
    // and stderr kept for Err(); the exit code, or -1 when it did not exit.
    int Run(const std::string& args, const std::string& out = "/dev/null") {
        std::string command = std::string(ZV_TOOL) + " " + args + " >'" + out + "' 2>'" + Path("err.txt") + "'";
        int status = std::system(command.c_str());
        m_err = ZvReadFile(Path("err.txt"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& Err() const { return m_err; }

    // An archive holding noise as id 1 and a short text as id 2.
    std::string MakeArchive(const std::string& name) {
        WriteFile(Path("one.bin"), Noise(6000, 1));
        WriteFile(Path("two.txt"), "second file");
        EXPECT_EQ(Run("put " + Path(name) + " 1 " + Path("one.bin")), 0) << Err();
        EXPECT_EQ(Run("put " + Path(name) + " 2 " + Path("two.txt")), 0) << Err();
        return Path(name);
    }

    std::string m_dir;
    std::string m_err;
};

TEST_F(ArcTool, GetOfADamagedStreamSaysWhichAndWritesNothing) {
    std::string archive = MakeArchive("a.dat");
    // Noise is stored as it is: flip a byte in the middle of id 1's bytes.
    std::string bytes = ZvReadFile(archive);
    std::string noise = Noise(6000, 1);
    size_t at = bytes.find(noise.substr(3000, 64));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 10] = char(bytes[at + 10] ^ 0x5A);
    WriteFile(archive, bytes);

    EXPECT_EQ(Run("verify " + archive), 4);
    EXPECT_EQ(Run("get " + archive + " 1 " + Path("out.bin")), 4);
    EXPECT_NE(Err().find("id 1 stream 0 is damaged"), std::string::npos) << Err();
    EXPECT_FALSE(Exists(Path("out.bin")));

    // A copy leaves the damaged stream out, says so and copies the rest.
    EXPECT_EQ(Run("copy " + archive + " " + Path("copy.dat")), 4);
    EXPECT_NE(Err().find("1 damaged or unreadable streams of the source were not copied"), std::string::npos) << Err();
    EXPECT_EQ(Run("get " + Path("copy.dat") + " 2", Path("out.txt")), 0) << Err();
    EXPECT_EQ(ZvReadFile(Path("out.txt")), "second file");
    EXPECT_EQ(Run("get " + Path("copy.dat") + " 1"), 1);
    EXPECT_EQ(Run("get " + archive + " 1", Path("stdout.bin")), 4);
    EXPECT_EQ(ZvReadFile(Path("stdout.bin")), "");
    // The other stream is whole, and nothing was changed by the reads.
    EXPECT_EQ(Run("get " + archive + " 2 " + Path("two.out")), 0) << Err();
    EXPECT_EQ(ZvReadFile(Path("two.out")), "second file");
    EXPECT_EQ(ZvReadFile(archive), bytes);
}

TEST_F(ArcTool, WritesRefuseAFileThatIsNotAnArchive) {
    MakeArchive("source.dat");
    WriteFile(Path("in.txt"), "hello");
    const struct {
        const char* name;
        std::string contents;
    } notArchives[] = {
        {"notes.txt", "my notes, not to be lost\n"},
        {"short.txt", "x"},
        {"zeros.bin", std::string(4096, '\0')},
    };
    for (const auto& c : notArchives) {
        std::string path = Path(c.name);
        WriteFile(path, c.contents);
        for (const std::string& args : {"put " + path + " 1 " + Path("in.txt"), "rm " + path + " 1",
                                        "link " + path + " 2 1", "copy " + Path("source.dat") + " " + path}) {
            EXPECT_EQ(Run(args), 3) << args;
            EXPECT_NE(Err().find("not an archive"), std::string::npos) << args << ": " << Err();
            EXPECT_EQ(ZvReadFile(path), c.contents) << args;
        }
        // Told to, put makes a new archive in its place.
        EXPECT_EQ(Run("put --create " + path + " 1 " + Path("in.txt")), 0) << c.name << ": " << Err();
        EXPECT_EQ(Run("get " + path + " 1 " + Path("back.txt")), 0) << c.name << ": " << Err();
        EXPECT_EQ(ZvReadFile(Path("back.txt")), "hello");
    }
    // A missing or empty file becomes an archive without being told, and an
    // archive takes more.
    WriteFile(Path("empty.dat"), "");
    for (const char* name : {"missing.dat", "empty.dat", "source.dat"}) {
        EXPECT_EQ(Run("put " + Path(name) + " 7 " + Path("in.txt")), 0) << name << ": " << Err();
        EXPECT_EQ(Run("verify " + Path(name)), 0) << name << ": " << Err();
    }
    WriteFile(Path("copy.txt"), "text");
    EXPECT_EQ(Run("copy --create " + Path("source.dat") + " " + Path("copy.txt")), 0) << Err();
    EXPECT_EQ(Run("get " + Path("copy.txt") + " 2 " + Path("two.out")), 0) << Err();
    EXPECT_EQ(ZvReadFile(Path("two.out")), "second file");
}

TEST_F(ArcTool, OutputThatCannotBeWrittenIsAFailure) {
    if (!Exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    std::string archive = MakeArchive("a.dat");
    for (const std::string& args : {"ls " + archive, "verify " + archive, "get " + archive + " 1"}) {
        EXPECT_EQ(Run(args, "/dev/full"), 1) << args;
        EXPECT_NE(Err().find("cannot write the output"), std::string::npos) << args << ": " << Err();
        EXPECT_EQ(Run(args), 0) << args << ": " << Err();
    }
    EXPECT_EQ(Run("get " + archive + " 1 " + Path("no/such/folder/out.bin")), 1);
    EXPECT_NE(Err().find("cannot write the output"), std::string::npos) << Err();
}

TEST_F(ArcTool, GetNeverWritesOverTheArchiveItReads) {
    std::string archive = MakeArchive("a.dat");
    std::string before = ZvReadFile(archive);
    ASSERT_EQ(std::system(("ln -s a.dat " + Path("link.dat")).c_str()), 0);
    for (const std::string& out : {archive, Path("link.dat"), Path("./a.dat")}) {
        EXPECT_EQ(Run("get " + archive + " 2 " + out), 2) << out;
        EXPECT_NE(Err().find("is the archive itself"), std::string::npos) << Err();
        EXPECT_EQ(ZvReadFile(archive), before) << out;
    }
    EXPECT_EQ(Run("verify " + archive), 0) << Err();
}

// get takes the ids ls prints, old-version ones with the top bit too; only
// ids that are written stay below the copy's temporary ids.
TEST_F(ArcTool, IdsAreDecimalOrHexAndBelowTheCopysTemporaryIds) {
    std::string archive = MakeArchive("a.dat");
    WriteFile(Path("ten.txt"), "ten");
    ASSERT_EQ(Run("put " + archive + " 10 " + Path("ten.txt")), 0) << Err();
    const struct {
        const char* id;
        int code;
    } cases[] = {
        {"10", 0},         {"010", 0},        {"0xa", 0},         {"0XA", 0},         {"10:0", 0},
        {"0x80000001", 1}, {"2147483658", 1}, {"2147483647", 1},  {"\" 10\"", 2},   {"+10", 2},
        {"-10", 2},        {"10:", 2},        {"10:256", 2},      {"0x", 2},          {"0", 2},
        {"4294967306", 2}, {"1e1", 2},        {"10:0x0", 0},      {"99999999999999999999", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run("get " + archive + " " + c.id + " " + Path("out.txt")), c.code) << c.id << ": " << Err();
        if (c.code == 0) {
            EXPECT_EQ(ZvReadFile(Path("out.txt")), "ten") << c.id;
        } else if (c.code == 2) {
            EXPECT_NE(Err().find("bad id"), std::string::npos) << c.id << ": " << Err();
        }
    }
    EXPECT_EQ(Run("link " + archive + " 0x80000002 2"), 2);
    // A switch the tool does not know is named, wherever it stands.
    for (const std::string& args : {std::string("--bogus"), "ls --long " + archive, "get " + archive + " 10 -o"}) {
        EXPECT_EQ(Run(args), 2) << args;
        EXPECT_NE(Err().find("unknown switch -"), std::string::npos) << args << ": " << Err();
    }
    EXPECT_EQ(Run("frobnicate"), 2);
    EXPECT_NE(Err().find("unknown command frobnicate"), std::string::npos) << Err();
}

// An empty stream reads as nothing and is whole; so is a stream of only a
// trailer that names no compression. Neither is damage, whichever id of the
// archive comes first in its tables.
TEST_F(ArcTool, EmptyStreamsAreWholeNotDamaged) {
    std::string archive = MakeArchive("a.dat");
    WriteFile(Path("empty"), "");
    ASSERT_EQ(Run("put " + archive + " 3 " + Path("empty")), 0) << Err();
    // Ids 1 and 5 name one file: the range 1-5 covers the empty id 3.
    ASSERT_EQ(Run("link " + archive + " 5 1"), 0) << Err();
    EXPECT_EQ(Run("verify " + archive), 0) << Err();
    for (const char* id : {"3", "1", "5"}) {
        WriteFile(Path("out"), "old");
        EXPECT_EQ(Run("get " + archive + " " + id + " " + Path("out")), 0) << id << ": " << Err();
        EXPECT_EQ(ZvReadFile(Path("out")), std::string(id) == "3" ? "" : Noise(6000, 1)) << id;
    }

    // A hand-built archive: id 7's stream is one trailer record of a type
    // readers step over, and no payload.
    ArcImageLayout layout;
    layout.files.push_back({16, 4096, 8, 0, ARC_FLAG_ENTRY_USED | ARC_FLAG_FIRST_STREAM, 0, 8});
    layout.slots.push_back({7, 16});
    std::vector<uint8_t> image = ArcBuildImage(layout);
    ASSERT_GE(image.size(), 4096u + 8);
    const uint8_t record[8] = {8, 0, 0x21, 0x00, 0, 0, 0, 0};
    std::copy(record, record + 8, image.begin() + 4096);
    ArcFixChecksums(&image);
    WriteFile(Path("trailer.dat"), std::string(image.begin(), image.end()));
    EXPECT_EQ(Run("ls " + Path("trailer.dat"), Path("ls.txt")), 0) << Err();
    EXPECT_EQ(ZvReadFile(Path("ls.txt")).substr(0, 4), "7:0 ");
    EXPECT_EQ(Run("verify " + Path("trailer.dat")), 0) << Err();
    WriteFile(Path("out"), "old");
    EXPECT_EQ(Run("get " + Path("trailer.dat") + " 7 " + Path("out")), 0) << Err();
    EXPECT_EQ(ZvReadFile(Path("out")), "");
}

TEST_F(ArcTool, PutRefusesWhatIsNoRegularFile) {
    std::string archive = MakeArchive("a.dat");
    std::string before = ZvReadFile(archive);
    for (const std::string& input : {std::string("/dev/zero"), m_dir, Path("missing")}) {
        EXPECT_EQ(Run("put " + archive + " 9 " + input), 1) << input;
        EXPECT_NE(Err().find(input + ": "), std::string::npos) << Err();
        EXPECT_EQ(ZvReadFile(archive), before);
    }
    EXPECT_NE(Err().find("No such file"), std::string::npos) << Err();
}

// A named pipe never blocks the tool, as input or as the archive, and what
// is no archive file is named for what it is.
TEST_F(ArcTool, NamedPipesAndDevicesAreSaidForWhatTheyAre) {
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    const std::string archive = MakeArchive("a.dat");
    struct Case {
        std::string args;
        int code;
        std::string said;
    };
    const Case cases[] = {
        {"put " + archive + " 9 " + Path("pipe"), 1, "a named pipe, not a file"},
        {"ls " + Path("pipe"), 3, "a named pipe, not a file"},
        {"put " + Path("pipe") + " 9 " + Path("one.bin"), 3, "a named pipe, not a file"},
        {"ls /dev/null", 3, "a device, not a file"},
        {"verify " + m_dir, 3, "a folder, not a file"},
        {"rm " + m_dir + " 1", 3, "a folder, not a file"},
    };
    for (const Case& c : cases) {
        std::string out, err;
        EXPECT_EQ(ZvRunTool(ZV_TOOL, c.args, m_dir, 20, &out, &err), c.code) << c.args << ": " << err;
        EXPECT_NE(err.find(c.said), std::string::npos) << c.args << ": " << err;
    }
}

// copy against a model of the two archives: afterwards the destination
// holds every (id, stream) it held, unchanged, every one of the source's it
// lacked, and nothing else (no temporary ids).
TEST_F(ArcTool, CopyAddsWhatTheDestinationLacksAndKeepsWhatItHas) {
    using Streams = std::map<uint32_t, std::string>;   // stream -> bytes
    struct Model {
        std::map<uint32_t, Streams> ids;
        std::map<uint32_t, uint32_t> linkedTo;   // id -> the id it links to
    };
    uint32_t x = 12345;
    auto next = [&x](uint32_t n) {
        x = x * 1664525u + 1013904223u;
        return (x >> 8) % n;
    };
    auto makeArchive = [&](const std::string& path, const std::string& tag) -> Model {
        Model m;
        HArchive archive = OpenInProcess(path, true);
        for (uint32_t id = 1; id <= 5; ++id) {
            uint32_t kind = next(4);
            if (kind == 0)
                continue;
            if (kind == 1 && !m.ids.empty()) {
                // Linked to an id that has a file of its own.
                std::vector<uint32_t> own;
                for (const auto& [other, streams] : m.ids)
                    if (!m.linkedTo.count(other))
                        own.push_back(other);
                uint32_t target = own[next(uint32_t(own.size()))];
                EXPECT_TRUE(ExeArchiveFileLink(static_cast<CExeArchive*>(FileGetExeObject(archive)), id, target));
                m.ids[id] = m.ids[target];
                m.linkedTo[id] = target;
                continue;
            }
            uint32_t mask = 1 + next(3);   // streams 0, 1 or both
            for (uint32_t stream = 0; stream < 2; ++stream) {
                if (!(mask >> stream & 1))
                    continue;
                std::string bytes = tag + std::to_string(id) + ":" + std::to_string(stream) + Noise(next(300), x);
                WriteStream(archive, id, stream, bytes);
                m.ids[id][stream] = bytes;
            }
        }
        CloseInProcess(archive);
        return m;
    };
    for (int round = 0; round < 40; ++round) {
        std::string src = Path("src" + std::to_string(round) + ".dat");
        std::string dst = Path("dst" + std::to_string(round) + ".dat");
        Model s = makeArchive(src, "s");
        Model d = makeArchive(dst, "d");
        if (s.ids.empty())
            continue;
        ASSERT_EQ(Run("copy " + src + " " + dst), 0) << round << ": " << Err();
        // The expected destination.
        Model want = d;
        for (const auto& [id, streams] : s.ids) {
            if (!d.ids.count(id)) {
                want.ids[id] = streams;
                continue;
            }
            bool linked = d.linkedTo.count(id);
            for (const auto& [other, target] : d.linkedTo)
                linked = linked || target == id;
            if (linked)
                continue;
            for (const auto& [stream, bytes] : streams)
                want.ids[id].insert({stream, bytes});
        }
        HArchive archive = OpenInProcess(dst, false);
        ASSERT_TRUE(archive) << round;
        for (uint32_t id = 1; id <= 5; ++id) {
            for (uint32_t stream = 0; stream < 2; ++stream) {
                std::string expected = "-";
                if (want.ids.count(id) && want.ids[id].count(stream))
                    expected = want.ids[id][stream];
                EXPECT_EQ(ReadStream(archive, id, stream).substr(0, 8), expected.substr(0, 8))
                    << "round " << round << " id " << id << " stream " << stream;
                EXPECT_EQ(ReadStream(archive, id, stream), expected);
            }
            uint32_t lowest, highest;
            EXPECT_FALSE(ArchiveFileGetLinkedRange(archive, id | 0x80000000u, &lowest, &highest)) << round;
        }
        TArray<ArchiveMgrEnumRecord> records;
        ExeArchiveEnumFiles(static_cast<CExeArchive*>(FileGetExeObject(archive)), &records);
        for (uint32_t k = 0; k < records.Count(); ++k)
            EXPECT_LE(records[k].highestId, 5u) << round;
        HandleClose(archive);
    }
}

// A full disk is said on standard error: the default tells the user in a
// message box, which no terminal shows. The full disk is a small file
// system of the test's own (a mount namespace, where the system allows one).
TEST_F(ArcTool, AFullDiskIsSaidOnStandardError) {
    std::string small = Path("small");
    ASSERT_EQ(std::system(("mkdir -p " + small).c_str()), 0);
    if (std::system(("unshare -rm sh -c 'mount -t tmpfs -o size=64k none " + small + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no mount namespace here";
    WriteFile(Path("big.bin"), Noise(300000, 7));
    std::string command = "unshare -rm sh -c 'mount -t tmpfs -o size=64k none " + small + " && " + ZV_TOOL + " put " +
                          small + "/a.dat 1 " + Path("big.bin") + "' 2>'" + Path("err.txt") + "'";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(ZvReadFile(Path("err.txt")).find("arctool: the disk is full"), std::string::npos)
        << ZvReadFile(Path("err.txt"));
}

// An old-version id (top bit set), as the program keeps them: ls prints
// it, and get and rm take it as printed.
TEST_F(ArcTool, OldVersionIdsAreTakenAsListed) {
    const std::string archive = MakeArchive("a.dat");
    HArchive a = OpenInProcess(archive, true);
    ASSERT_NE(a, nullptr);
    WriteStream(a, 0x80011105u, 0, "old version");
    CloseInProcess(a);
    ASSERT_EQ(Run("ls " + archive, Path("ls.txt")), 0) << Err();
    EXPECT_NE(ZvReadFile(Path("ls.txt")).find("2147553541:0 11\n"), std::string::npos) << ZvReadFile(Path("ls.txt"));
    ASSERT_EQ(Run("get " + archive + " 2147553541", Path("got.txt")), 0) << Err();
    EXPECT_EQ(ZvReadFile(Path("got.txt")), "old version");
    EXPECT_EQ(Run("rm " + archive + " 2147553541"), 0) << Err();
    EXPECT_EQ(Run("get " + archive + " 2147553541"), 1) << Err();
    // Such an id is still never written.
    EXPECT_EQ(Run("put " + archive + " 2147553541 " + Path("two.txt")), 2);

    // A copy into an archive that has one leaves it there: the source does
    // not name it.
    a = OpenInProcess(archive, true);
    ASSERT_NE(a, nullptr);
    WriteStream(a, 0x80011105u, 0, "old version");
    CloseInProcess(a);
    WriteFile(Path("three.txt"), "third file");
    ASSERT_EQ(Run("put " + Path("src.dat") + " 3 " + Path("three.txt")), 0) << Err();
    ASSERT_EQ(Run("copy " + Path("src.dat") + " " + archive), 0) << Err();
    ASSERT_EQ(Run("get " + archive + " 2147553541", Path("got.txt")), 0) << Err();
    EXPECT_EQ(ZvReadFile(Path("got.txt")), "old version");
    ASSERT_EQ(Run("get " + archive + " 3", Path("got.txt")), 0) << Err();
    EXPECT_EQ(ZvReadFile(Path("got.txt")), "third file");
}

// Space a removed file leaves at the end of the archive goes back to the
// disk once the change is committed and the archive closed.
TEST_F(ArcTool, RemovingTheLastFileGivesItsSpaceBack) {
    const std::string archive = Path("nb.dat");
    WriteFile(Path("r100"), Noise(100, 3));
    WriteFile(Path("r300k"), Noise(300 * 1024, 4));
    ASSERT_EQ(Run("put " + archive + " 1 " + Path("r100")), 0) << Err();
    struct stat st {};
    ASSERT_EQ(stat(archive.c_str(), &st), 0);
    const off_t small = st.st_size;
    ASSERT_EQ(Run("put " + archive + " 2 " + Path("r300k")), 0) << Err();
    ASSERT_EQ(stat(archive.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 300 * 1024);
    ASSERT_EQ(Run("rm " + archive + " 2"), 0) << Err();
    ASSERT_EQ(stat(archive.c_str(), &st), 0);
    EXPECT_LE(st.st_size, small + 4096);
    EXPECT_EQ(Run("verify " + archive), 0) << Err();
    ASSERT_EQ(Run("get " + archive + " 1", Path("got.bin")), 0) << Err();
    EXPECT_EQ(ZvReadFile(Path("got.bin")), Noise(100, 3));
}

}  // namespace
