// arctool as a user runs it: a separate process, its exit code, what it
// prints and what it leaves on disk.
#include "testing/zv_test.h"

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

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
        m_err = ReadFile(Path("err.txt"));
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
    std::string bytes = ReadFile(archive);
    std::string noise = Noise(6000, 1);
    size_t at = bytes.find(noise.substr(3000, 64));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 10] = char(bytes[at + 10] ^ 0x5A);
    WriteFile(archive, bytes);

    EXPECT_EQ(Run("verify " + archive), 4);
    EXPECT_EQ(Run("get " + archive + " 1 " + Path("out.bin")), 4);
    EXPECT_NE(Err().find("id 1 stream 0 is damaged"), std::string::npos) << Err();
    EXPECT_FALSE(Exists(Path("out.bin")));
    EXPECT_EQ(Run("get " + archive + " 1", Path("stdout.bin")), 4);
    EXPECT_EQ(ReadFile(Path("stdout.bin")), "");
    // The other stream is whole, and nothing was changed by the reads.
    EXPECT_EQ(Run("get " + archive + " 2 " + Path("two.out")), 0) << Err();
    EXPECT_EQ(ReadFile(Path("two.out")), "second file");
    EXPECT_EQ(ReadFile(archive), bytes);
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
            EXPECT_EQ(ReadFile(path), c.contents) << args;
        }
        // Told to, put makes a new archive in its place.
        EXPECT_EQ(Run("put --create " + path + " 1 " + Path("in.txt")), 0) << c.name << ": " << Err();
        EXPECT_EQ(Run("get " + path + " 1 " + Path("back.txt")), 0) << c.name << ": " << Err();
        EXPECT_EQ(ReadFile(Path("back.txt")), "hello");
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
    EXPECT_EQ(ReadFile(Path("two.out")), "second file");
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

}  // namespace
