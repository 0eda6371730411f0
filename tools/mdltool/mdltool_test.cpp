// mdltool as a user runs it: a separate process, its exit code, what it
// prints and the files it writes, which the model reader then reads.
#include "core/endian/endian.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/materials/mdleffects.h"
#include "testing/zv_test.h"
#include "testing/zv_tool.h"

#include <algorithm>
#include <sys/stat.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Runs the tool as its own process and judges it by exit code, captured output and the files it
// leaves. A typical test builds a model file, then hands it to "check", "dump" or "bloat"; some
// cut or patch the bytes in between to provoke a refusal. Run leaves the captured texts in m_out
// and m_err, and the next Run overwrites both, so a text needed later has to be copied first. The
// exit codes expected here are 0 for success, 1 for refused content or a failed write, 2 for a
// misused command line and 3 for an input that cannot be read.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file that cannot be opened gives an empty vector, because ReadText then returns an empty
// string; a missing file shows as size 0, not as an error.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string text = ReadText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Replaces what the file held. The stream is a temporary, so it is flushed and closed at the end
// of the statement, before a later Run starts the process that reads the file.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The offset of a chunk's data in a chunk file.
size_t ChunkData(const std::vector<uint8_t>& bytes, uint32_t id) {
    // Chunks start at offset 5, after four bytes and the type byte at index 4. Each has an 8-byte
    // head, id then data length, so a chunk at 5 with 40 bytes of data is followed by one at 53.
    for (size_t at = 5; at + 8 <= bytes.size(); at += 8 + EndianLoad32(bytes.data() + at + 4))
        if (EndianLoad32(bytes.data() + at) == id)
            return at + 8;
    // Zero can stand for "not found" because the earliest possible data offset is 5 + 8 = 13.
    return 0;
}

// Fixture for the tests below: m_dir is the folder for their files, and m_out and m_err hold what
// the latest Run captured.
class MdlTool : public ::testing::Test {
protected:
    void SetUp() override { m_dir = ZvTestTempDir(); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // Runs "mdltool <args>"; the exit code, or -1 when it did not exit.
    int Run(const std::string& args) {
        // The arguments go into the shell line unquoted, so they split at spaces; a path passed in
        // them must hold no spaces or shell characters. Only the two redirection targets are
        // quoted.
        const std::string command =
            std::string(ZV_TOOL) + " " + args + " >'" + Path("out.txt") + "' 2>'" + Path("err.txt") + "'";
        // system() returns after the process has ended, so both output files are complete when
        // they are read back.
        const int status = std::system(command.c_str());
        m_out = ReadText(Path("out.txt"));
        m_err = ReadText(Path("err.txt"));
        // The status is in wait form, not the exit code itself; a shell ended by a signal has no
        // exit code and gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string m_dir, m_out, m_err;
};

TEST_F(MdlTool, BuiltModelsCheckAndReadBack) {
    for (const char* kind : {"minimal", "full", "large", "loose", "character"}) {
        const std::string file = Path(std::string(kind) + ".mdl");
        // ASSERT, because the checks after it mean nothing without the file; the checks themselves
        // use EXPECT so that one bad kind does not hide the others.
        ASSERT_EQ(Run(std::string("build ") + kind + " " + file), 0) << m_err;
        EXPECT_EQ(Run("check " + file), 0) << kind << ": " << m_out;
        EXPECT_EQ(m_out, "ok\n");
        // The product's reader takes what the tool wrote.
        const std::vector<uint8_t> bytes = ReadBytes(file);
        CModelFile model;
        uint32_t chunk;
        // The reader returns 0 when it accepts the bytes; any other value is a fault.
        EXPECT_EQ(MdlFileRead(&model, bytes.data(), uint32_t(bytes.size()), u"", &chunk), 0u) << kind;
    }
    const std::vector<uint8_t> loose = ReadBytes(Path("loose.mdl"));
    // Guards the index 4 below, which is where the file's type byte sits.
    ASSERT_GT(loose.size(), 5u);
    EXPECT_EQ(loose[4], MDL_RIFF_TYPE_IMPOSTOR);
    EXPECT_NE(ChunkData(loose, MDL_CHUNK_UI_IMAGE), 0u);
    EXPECT_NE(ChunkData(loose, MDL_CHUNK_PLANES), 0u);
}

// The effects file scripts/run serves: the product's reader takes it.
TEST_F(MdlTool, TheEffectsFileParses) {
    ASSERT_EQ(Run("build effects " + Path("effects.mmet")), 0) << m_err;
    const std::vector<uint8_t> bytes = ReadBytes(Path("effects.mmet"));
    const char* why = "";
    const auto parsed = ModelEffectsParse(bytes.data(), uint32_t(bytes.size()), &why);
    ASSERT_NE(parsed, nullptr) << why;
    // Hovered characters take key 5: without it they draw with the error material.
    EXPECT_TRUE(std::binary_search(parsed->keys.begin(), parsed->keys.end(), 5u));
    // Only some kinds take a count after the file name; for the effects file an extra number is a
    // usage error, hence exit code 2.
    EXPECT_EQ(Run("build effects " + Path("e.mmet") + " 12"), 2) << "no count";
}

TEST_F(MdlTool, LargeModelHasTheVerticesAskedFor) {
    // One geoset holds at most 65535 vertices here, so 70000 must be split: 65535 in the first
    // geoset and 70000 - 65535 = 4465 in the second.
    ASSERT_EQ(Run("build large " + Path("big.mdl") + " 70000"), 0) << m_err;
    ASSERT_EQ(Run("dump " + Path("big.mdl")), 0) << m_out;
    EXPECT_NE(m_out.find("geoset 0: material 0, 65535 vertices"), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("geoset 1: material 0, 4465 vertices"), std::string::npos) << m_out;
}

TEST_F(MdlTool, DumpShowsChunksAndSections) {
    ASSERT_EQ(Run("build full " + Path("full.mdl")), 0) << m_err;
    ASSERT_EQ(Run("dump " + Path("full.mdl")), 0) << m_out;
    // Each text is looked for on its own, so their order is not tested. The chunk lines stop
    // before the byte count, which leaves the sizes free to change.
    for (const char* line : {"file: type 2", "chunk 4000: ", "chunk 4001: ", "chunk 4005: ",
                             "lights 2, light animations 1", "layered materials 2 (3 layers, texture modes on)",
                             "collision meshes 1, meshes 1", "clouds 2 (3 emitters, 2 obstacles)",
                             "texture path 0: tex\\body.dds", "geo anims 3, action points 2",
                             "sequence 1: animation 11, 2 times from 2", "lineage 0: models\\base.mdl", "ok"})
        EXPECT_NE(m_out.find(line), std::string::npos) << line << "\n" << m_out;
}

TEST_F(MdlTool, CollisionFileHoldsNoModel) {
    ASSERT_EQ(Run("build collision " + Path("c.mdl")), 0) << m_err;
    ASSERT_EQ(Run("dump " + Path("c.mdl")), 0) << m_out;
    // Here the byte counts are part of the match, so a change to the layout of any of these chunks
    // fails the test.
    for (const char* line : {"chunk 4004: 40 bytes", "chunk 4007: 24 bytes", "chunk 4012: 12 bytes"})
        EXPECT_NE(m_out.find(line), std::string::npos) << line << "\n" << m_out;
    EXPECT_EQ(m_out.find("geometry:"), std::string::npos);
}

TEST_F(MdlTool, CompactFileHoldsTheDownloadedForm) {
    ASSERT_EQ(Run("build compact " + Path("c.mdl")), 0) << m_err;
    ASSERT_EQ(Run("dump " + Path("c.mdl")), 0) << m_out;
    for (const char* line : {"file: type 5", "chunk 3000: ", "chunk 3001: ", "chunk 3002: 40 bytes", "chunk 3003: ",
                             "chunk 3005: ", "chunk 4003: 64 bytes", "chunk 4010: 64 bytes"})
        EXPECT_NE(m_out.find(line), std::string::npos) << line << "\n" << m_out;
    // Chunk 4000 is the geometry of the full form; the compact form must not carry it as well.
    EXPECT_EQ(m_out.find("chunk 4000"), std::string::npos);
}

TEST_F(MdlTool, FaultsAreReported) {
    ASSERT_EQ(Run("build full " + Path("full.mdl")), 0) << m_err;
    const std::vector<uint8_t> good = ReadBytes(Path("full.mdl"));

    // A geometry of the wrong version.
    std::vector<uint8_t> bytes = good;
    // Overwrites the first byte of the geometry data, where the version is stored, and leaves all
    // lengths intact, so the reader gets as far as the version test.
    bytes[ChunkData(bytes, MDL_CHUNK_GEOMETRY)] = 37;
    WriteBytes(Path("version.mdl"), bytes);
    EXPECT_EQ(Run("check " + Path("version.mdl")), 1);
    EXPECT_EQ(m_out, "load failed in chunk 4000 (6)\n");

    // One sound path fewer than the sound keys name: the validator's.
    bytes = good;
    // The chunk's data opens with a 32-bit count. Only that number changes, so the file still
    // loads and the refusal comes from the check of references between sections.
    EndianStore32(bytes.data() + ChunkData(bytes, MDL_CHUNK_SOUND_PATHS), 1);
    WriteBytes(Path("sound.mdl"), bytes);
    EXPECT_EQ(Run("check " + Path("sound.mdl")), 1);
    EXPECT_EQ(m_out, "refused: a sound key's sound path is not there\n");

    WriteBytes(Path("text.txt"), {'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(Run("check " + Path("text.txt")), 1);
    EXPECT_EQ(m_out, "not a model file\n");
    // A file that was read but is no model gives 1 with the verdict on standard output; one that
    // cannot be read gives 3 with the reason on standard error.
    EXPECT_EQ(Run("check " + Path("missing.mdl")), 3);
    EXPECT_NE(m_err.find("cannot read"), std::string::npos);
}

// A file cut anywhere is reported, though the reader loads what is left of
// it; so is a cloth section whose records do not fill it.
TEST_F(MdlTool, CutFilesAndBadClothsAreReported) {
    ASSERT_EQ(Run("build full " + Path("full.mdl")), 0) << m_err;
    ASSERT_EQ(Run("build compact " + Path("compact.mdl")), 0) << m_err;
    const std::vector<uint8_t> full = ReadBytes(Path("full.mdl")), compact = ReadBytes(Path("compact.mdl"));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"the first 100 bytes", std::vector<uint8_t>(full.begin(), full.begin() + 100)},
        {"half", std::vector<uint8_t>(full.begin(), full.begin() + long(full.size() / 2))},
        {"one byte short", std::vector<uint8_t>(full.begin(), full.end() - 1)},
        {"a compact model one byte short", std::vector<uint8_t>(compact.begin(), compact.end() - 1)},
        {"four bytes of a chunk head more", [&] {
             // Works on a copy, since full is used again below. Four zero bytes after the last
             // chunk are half of the 8 that a chunk head needs, so this file is too long rather
             // than too short, yet still counts as cut.
             std::vector<uint8_t> b = full;
             b.insert(b.end(), 4, 0);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        WriteBytes(Path("cut.mdl"), c.bytes);
        // The trailing space separates the command from the path appended to it.
        for (const char* command : {"check ", "dump "}) {
            EXPECT_EQ(Run(command + Path("cut.mdl")), 1) << c.name << ": " << m_out;
            EXPECT_NE(m_out.find("cut short: "), std::string::npos) << c.name << ": " << m_out;
            // A dump may print what it could read, but it must not end with the verdict of a sound
            // file.
            EXPECT_EQ(m_out.find("ok\n"), std::string::npos) << c.name << ": " << m_out;
        }
    }

    // The cloth's record with four bytes more than its head accounts for,
    // the section's byte count grown to match.
    std::vector<uint8_t> bytes = full;
    // The offset of the chunk's data; the chunk's own length is the 32-bit value 4 bytes before
    // it, which is patched further down.
    const size_t geometry = ChunkData(bytes, MDL_CHUNK_GEOMETRY);
    ASSERT_NE(geometry, 0u);
    CModelFile model;
    uint32_t chunk;
    // The untouched file is read only to learn how many bytes its cloth section holds, which is
    // what the search below looks for.
    ASSERT_EQ(MdlFileRead(&model, full.data(), uint32_t(full.size()), u"", &chunk), 0u);
    size_t section = 0;
    // Finds the section by its head: a 32-bit byte count equal to the cloth data's size, then a
    // 32-bit 1. The scan moves one byte at a time because the section need not be aligned, and
    // stops at the first match.
    for (size_t at = geometry + 84; at + 8 <= bytes.size() && !section; ++at)
        if (EndianLoad32(bytes.data() + at) == model.geom.cloths.size() && EndianLoad32(bytes.data() + at + 4) == 1)
            section = at;
    ASSERT_NE(section, 0u);
    // The section is its 8-byte head followed by the cloth bytes, so this is the offset just past
    // its last record.
    const size_t end = section + 8 + model.geom.cloths.size();
    // The insertion lies behind both length fields, so the offsets in section and geometry still
    // hold for the two stores that follow.
    bytes.insert(bytes.begin() + long(end), 4, 0);
    EndianStore32(bytes.data() + section, uint32_t(model.geom.cloths.size() + 4));
    // The chunk must grow by the same 4 bytes, or the walk to the next chunk would land 4 bytes
    // early and a different fault would be reported.
    EndianStore32(bytes.data() + geometry - 4, EndianLoad32(bytes.data() + geometry - 4) + 4);
    WriteBytes(Path("cloth.mdl"), bytes);
    EXPECT_EQ(Run("check " + Path("cloth.mdl")), 1);
    EXPECT_EQ(m_out, "load failed in chunk 4000 (16)\n");
}

TEST_F(MdlTool, BadArguments) {
    // Covers no command, an unknown one, too few and too many arguments, an unknown kind, and
    // counts that are too small, not wholly a number, negative, or given to a kind that takes
    // none.
    for (const char* args : {"", "frobnicate x", "check", "dump a b", "build", "build full", "build teapot x",
                             "build large x 2", "build large x 12abc", "build large x -5", "build minimal x 9"}) {
        EXPECT_EQ(Run(args), 2) << args;
        EXPECT_NE(m_err.find("usage:"), std::string::npos) << args;
    }
    // The command line is correct here and only the write fails, so the code is 1, not 2.
    EXPECT_EQ(Run("build minimal " + Path("no/such/folder/m.mdl")), 1);
}

}  // namespace

namespace {

TEST_F(MdlTool, BloatedCompactModelDumps) {
    const std::string compact = Path("compact.mdl"), model = Path("model.mdl"), collision = Path("model.col");
    ASSERT_EQ(Run("build compact " + compact), 0) << m_err;
    // Its lineage file is not there yet: nothing is expanded.
    EXPECT_EQ(Run("bloat " + compact + " " + model), 1);
    EXPECT_NE(m_err.find("a lineage file is missing"), std::string::npos) << m_err;
    // The folder has to exist first, because the tool does not create missing folders for its
    // output.
    ASSERT_EQ(std::system(("mkdir -p '" + Path("models") + "'").c_str()), 0);
    // The lineage name models\base.mdl is looked up as models/base.mdl, so any full model placed
    // there lets the expansion go on.
    ASSERT_EQ(Run("build full " + Path("models/base.mdl")), 0) << m_err;
    // The optional third path receives the collision file.
    ASSERT_EQ(Run("bloat " + compact + " " + model + " " + collision), 0) << m_err;
    ASSERT_EQ(Run("dump " + model), 0) << m_out;
    EXPECT_NE(m_out.find("chunk 4000:"), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("chunk 4001:"), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("geoset 0:"), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("sequence 0:"), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("lineage 0: models\\base.mdl"), std::string::npos) << m_out;
    // Compares the end of the text, so the verdict must be the last thing printed.
    EXPECT_EQ(m_out.substr(m_out.size() - 3), "ok\n");
    // The full model keeps the compact file's type; the collision file has
    // the class chunk and the shapes.
    const std::vector<uint8_t> bytes = ReadBytes(model);
    ASSERT_GT(bytes.size(), 5u);
    EXPECT_EQ(bytes[4], MDL_RIFF_TYPE_IMPOSTOR);
    const std::vector<uint8_t> col = ReadBytes(collision);
    EXPECT_NE(ChunkData(col, MDL_CHUNK_COLLISION_CLASS), 0u);
    EXPECT_NE(ChunkData(col, MDL_CHUNK_COLLISION_SHAPES), 0u);

    // A full model file is no compact one: nothing expands, and it says so.
    EXPECT_EQ(Run("bloat " + model + " " + Path("again.mdl")), 0) << "a full file holds no compact chunks";
    EXPECT_EQ(Run("bloat " + Path("missing.mdl") + " " + Path("x.mdl")), 3);
    WriteBytes(Path("text.mdl"), {'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(Run("bloat " + Path("text.mdl") + " " + Path("x.mdl")), 1);
    EXPECT_NE(m_err.find("does not expand"), std::string::npos) << m_err;
}

TEST_F(MdlTool, TheWorldsMonsterIsABeastWithEveryCharacterAnimation) {
    ASSERT_EQ(Run("build world-monsters " + m_dir), 0) << m_err;
    // One line for each file written: an id, with ":2" for the second stream, then the file's name
    // in the folder.
    EXPECT_EQ(m_out, "100 64\n100:2 64.2\n101 65\n");
    // The class model arrives compact, as a download holds it, and expands
    // on its own into a model with a skeleton; the full form beside it is
    // what the expansion leaves in stream 2.
    EXPECT_EQ(Run("check " + Path("64.2")), 0) << m_out;
    ASSERT_EQ(Run("bloat " + Path("64") + " " + Path("beast.mdl")), 0) << m_err;
    ASSERT_EQ(Run("dump " + Path("beast.mdl")), 0) << m_out;
    // Ten boxes of five faces of four corners: body, legs, head, snout,
    // horns and tail, not the one box of a stand-in.
    EXPECT_NE(m_out.find("geoset 0: material 0, 200 vertices"), std::string::npos) << m_out;
    // Copied, because the two runs below replace m_out.
    const std::string beast = m_out;
    ASSERT_EQ(Run("build character " + Path("character.mdl")), 0) << m_err;
    ASSERT_EQ(Run("dump " + Path("character.mdl")), 0) << m_out;
    const auto sequences = [](const std::string& dump) {
        // The searched text is 11 characters long, so at + 11 is the first digit of the count and
        // the next space ends it; " sequences 12 x" gives " sequences 12".
        const size_t at = dump.find(" sequences ");
        return at == std::string::npos ? std::string() : dump.substr(at, dump.find(' ', at + 11) - at);
    };
    // If the dump no longer printed the count, both sides of the next comparison would be empty
    // and equal; this check rules that out.
    EXPECT_FALSE(sequences(beast).empty()) << beast;
    EXPECT_EQ(sequences(beast), sequences(m_out)) << "the character views find every animation they ask for";
    // Its fur: an 8 × 8 texture of 32 bits, pale above and dark below.
    const std::vector<uint8_t> fur = ReadBytes(Path("65"));
    // 18 bytes of head and 8 × 8 pixels of 4 bytes make 274; the indexes below rely on that size.
    ASSERT_EQ(fur.size(), 18u + 8 * 8 * 4);
    EXPECT_EQ(fur[2], 2);
    EXPECT_EQ(fur[12], 8);
    EXPECT_EQ(fur[16], 32);
    // Compares the first pixel with the last, at offsets 18 and 270.
    EXPECT_NE(EndianLoad32(fur.data() + 18), EndianLoad32(fur.data() + fur.size() - 4));

    EXPECT_EQ(Run("build world-monsters " + Path("no/such/folder")), 1);
    EXPECT_NE(m_err.find("cannot write"), std::string::npos) << m_err;
}

}  // namespace

namespace {

// What a new user may hand the tool by mistake: a clear refusal, never an
// abort, a hang or an unbounded read; and output lost is no success.
TEST_F(MdlTool, OddInputsAreRefusedWithAReason) {
    // Nobody ever writes to this pipe, so a plain open for reading would block; the tool has to
    // look at the kind of file before opening it.
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    WriteBytes(Path("empty.mdl"), {});
    struct Case {
        std::string args;
        int code;
        const char* said;   // in the error output
    };
    // /dev/zero has no end, so reading it to the end would never finish. These refusals are about
    // the path, not the content, hence code 3.
    const Case cases[] = {
        {"check " + m_dir, 3, "a folder, not a file"},
        {"dump " + m_dir, 3, "a folder, not a file"},
        {"bloat " + m_dir + " " + Path("x.mdl"), 3, "a folder, not a file"},
        {"check /dev/zero", 3, "a device, not a file"},
        {"check " + Path("pipe"), 3, "a named pipe, not a file"},
        {"bloat " + Path("pipe") + " " + Path("x.mdl"), 3, "a named pipe, not a file"},
    };
    for (const Case& c : cases) {
        std::string out, err;
        EXPECT_EQ(ZvRunTool(ZV_TOOL, c.args, m_dir, 20, &out, &err), c.code) << c.args << ": " << err;
        EXPECT_NE(err.find(c.said), std::string::npos) << c.args << ": " << err;
    }
    for (const char* command : {"check ", "dump "}) {
        std::string out, err;
        // An empty file can be read, so it is judged by content: code 1, with the verdict on
        // standard output and nothing on standard error.
        EXPECT_EQ(ZvRunTool(ZV_TOOL, command + Path("empty.mdl"), m_dir, 20, &out, &err), 1) << err;
        EXPECT_EQ(out, "not a model file\n") << command;
        EXPECT_EQ(err, "") << command;
    }

    ASSERT_EQ(Run("build full " + Path("full.mdl")), 0) << m_err;
    std::string out, err;
    // On Linux every write to /dev/full fails for lack of space. The inner sh does the
    // redirection, so it is the tool's own standard output that fails, possibly not before the
    // buffer is flushed.
    const std::string toFull = "-c '" + std::string(ZV_TOOL) + " dump " + Path("full.mdl") + " >/dev/full'";
    EXPECT_EQ(ZvRunTool("sh", toFull, m_dir, 20, &out, &err), 1);
    EXPECT_NE(err.find("cannot write the output"), std::string::npos) << err;

    // Help that was asked for is success and goes to standard output; the usage text after a
    // mistake goes to standard error with code 2.
    EXPECT_EQ(Run("--help"), 0);
    EXPECT_NE(m_out.find("usage:"), std::string::npos) << m_out;
    EXPECT_EQ(m_err, "");
    for (const char* args : {"--bogus", "check --bogus", "dump x -v"}) {
        EXPECT_EQ(Run(args), 2) << args;
        EXPECT_NE(m_err.find("unknown switch -"), std::string::npos) << args << ": " << m_err;
    }
    EXPECT_EQ(Run("frobnicate"), 2);
    EXPECT_NE(m_err.find("unknown command frobnicate"), std::string::npos) << m_err;
}

// The output of an expansion never replaces its input, by any name.
TEST_F(MdlTool, BloatNeverWritesOverItsInput) {
    const std::string compact = Path("c.mdl");
    ASSERT_EQ(Run("build compact " + compact), 0) << m_err;
    // Both links lead to the same file under another name, so comparing path texts would not
    // reveal it. The soft link's target is relative and resolves in the test's folder.
    ASSERT_EQ(std::system(("ln '" + compact + "' '" + Path("hard.mdl") + "' && ln -s c.mdl '" + Path("soft.mdl") +
                           "'").c_str()),
              0);
    const std::vector<uint8_t> before = ReadBytes(compact);
    // The input is named as the model output directly and by hard link, then as the collision
    // output by soft link; both outputs have to be compared with it.
    for (const std::string& args : {compact + " " + compact, compact + " " + Path("hard.mdl"),
                                    compact + " " + Path("other.mdl") + " " + Path("soft.mdl")}) {
        EXPECT_EQ(Run("bloat " + args), 2) << args;
        EXPECT_NE(m_err.find("is the compact file itself"), std::string::npos) << m_err;
        // The exit code alone would not show that the file was emptied before the refusal.
        EXPECT_EQ(ReadBytes(compact), before) << args;
    }
}

}  // namespace
