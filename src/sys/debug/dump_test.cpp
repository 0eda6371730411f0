// The dump file: written, read back, shown by the viewer, and refused with a
// clear message when it is damaged or cut short.
#include "sys/debug/debug.h"
#include "sys/debug/dump.h"
#include "sys/debug/dump_format.h"

#include "testing/zv_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

// The sink given to the dump writer: argument is the vector to append to, and true asks for more.
// The calls' bytes are joined in order, so the vector ends up as the file would.
bool Collect(void* argument, const void* bytes, size_t count) {
    auto* out = static_cast<std::vector<uint8_t>*>(argument);
    const uint8_t* at = static_cast<const uint8_t*>(bytes);
    out->insert(out->end(), at, at + count);
    return true;
}

// A write to address 0x20 reported as signal 11. The tests compare the dump and the viewer's text
// with these values, so a change here must be made there too.
SysExceptionRecord SampleRecord() {
    SysExceptionRecord record = {};
    record.code = SYS_EXCEPTION_ACCESS_VIOLATION;
    record.signal = 11;
    record.address = 0x401234;
    record.infoCount = 2;
    record.info[0] = SYS_ACCESS_WRITE;
    record.info[1] = 0x20;
    return record;
}

// A context whose registers point nowhere, so the dump holds no memory: small
// enough to damage at every byte.
std::vector<uint8_t> SmallDump() {
    SysContext context = {};
    context.rax = 1;
    context.rip = 0x1234;
    context.flags = 0x246;
    context.cs = 0x33;
    SysExceptionRecord record = SampleRecord();
    std::vector<uint8_t> bytes;
    // EXPECT and not ASSERT, since the fatal form returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(SysDebugWriteDump(Collect, &bytes, &record, &context));
    // Without the memory map, whose size is the process's business.
    std::vector<uint8_t> small(bytes.begin(), bytes.begin() + SYS_DUMP_HEADER_BYTES);
    // Copies the sections one by one, except the map's. Leaving some out keeps the dump valid:
    // each section has its own checksum, and the header holds no total length or section count.
    for (size_t at = SYS_DUMP_HEADER_BYTES; at + SYS_DUMP_SECTION_HEADER_BYTES <= bytes.size();) {
        // The top byte is widened to uint32_t before the shift, as a byte promotes to int and a
        // value of 128 or more shifted by 24 would not fit.
        uint32_t tag = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
        uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | uint32_t(bytes[at + 7]) << 24;
        size_t next = at + SYS_DUMP_SECTION_HEADER_BYTES + size;
        if (tag != SYS_DUMP_MAPS)
            small.insert(small.end(), bytes.begin() + at, bytes.begin() + next);
        at = next;
    }
    return small;
}

void ExpectSameContext(const SysContext& a, const SysContext& b) {
    // The registers of different widths are widened to 64 bits so that one loop compares them. In
    // a failure message, indexes 0 to 17 are rax to flags and 18 to 23 are the segments. Both
    // lists must keep the same order.
    const uint64_t x[] = {a.rax, a.rbx, a.rcx, a.rdx, a.rsi, a.rdi, a.rbp, a.rsp, a.r8, a.r9,
                          a.r10, a.r11, a.r12, a.r13, a.r14, a.r15, a.rip, a.flags,
                          a.cs, a.ss, a.ds, a.es, a.fs, a.gs};
    const uint64_t y[] = {b.rax, b.rbx, b.rcx, b.rdx, b.rsi, b.rdi, b.rbp, b.rsp, b.r8, b.r9,
                          b.r10, b.r11, b.r12, b.r13, b.r14, b.r15, b.rip, b.flags,
                          b.cs, b.ss, b.ds, b.es, b.fs, b.gs};
    for (size_t i = 0; i < sizeof(x) / sizeof(x[0]); ++i)
        EXPECT_EQ(x[i], y[i]) << "register " << i;
}

bool Contains(const std::vector<uint8_t>& hay, const void* needle, size_t size) {
    const uint8_t* n = static_cast<const uint8_t*>(needle);
    return std::search(hay.begin(), hay.end(), n, n + size) != hay.end();
}

// Whether the memory kept in a dump holds these bytes. The file splits
// memory into pieces with a header before each, so bytes that cross a
// piece's end are whole only in the ranges read back, not in the file.
bool KeptContains(const SysDump& dump, const void* needle, size_t size) {
    // Each range is searched alone, so bytes spread over two ranges that were not joined do not
    // count as found.
    for (const SysDumpRange& range : dump.memory)
        if (Contains(range.bytes, needle, size))
            return true;
    return false;
}

TEST(SysDebugDump, RoundTripKeepsRecordContextStackAndMap) {
    // A password on this thread's stack, registered as a secret, and a
    // marker beside it that is not.
    char secret[32] = "hunter2-session-key-0123456789";
    char marker[32] = "plain-marker-text-abcdefghijklm";
    // Registered before the dump is written, since blanking works from the registered address and
    // size, not from the look of the bytes.
    ASSERT_TRUE(SysDebugRegisterSecret(secret, sizeof(secret)));
    SysContext context;
    SysDebugCaptureContext(&context);
    // Pointing a register at the marker asks the writer to keep the memory around it, in addition
    // to the stack.
    context.rbx = reinterpret_cast<uintptr_t>(marker);
    SysExceptionRecord record = SampleRecord();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(SysDebugWriteDump(Collect, &bytes, &record, &context));
    // The secret is a local array, so its registration must end before the function does;
    // otherwise it would cover whatever the stack holds there later.
    SysDebugUnregisterSecret(secret);

    // A search of the raw file could miss a secret split by a piece header, so the ranges read
    // back are searched as well.
    EXPECT_FALSE(Contains(bytes, secret, sizeof(secret) - 1));

    SysDump dump;
    std::string error;
    ASSERT_TRUE(SysDumpRead(bytes.data(), bytes.size(), &dump, &error)) << error;
    EXPECT_FALSE(KeptContains(dump, secret, sizeof(secret) - 1));
    // Shows that the memory beside the secret was kept; without it, the secret's absence could
    // just mean that nothing was saved.
    EXPECT_TRUE(KeptContains(dump, marker, sizeof(marker) - 1));
    EXPECT_EQ(dump.version, SYS_DUMP_VERSION);
    EXPECT_NE(dump.threadId, 0u);
    EXPECT_EQ(dump.image.loadAddress, SysDebugGetImage().loadAddress);
    ASSERT_TRUE(dump.hasException);
    EXPECT_EQ(dump.exception.code, record.code);
    EXPECT_EQ(dump.exception.signal, record.signal);
    EXPECT_EQ(dump.exception.address, record.address);
    EXPECT_EQ(dump.exception.infoCount, 2u);
    EXPECT_EQ(dump.exception.info[1], record.info[1]);
    ExpectSameContext(dump.context, context);

    // The secret's place in the kept stack is zeros; the marker is there.
    bool secretSeen = false;
    // The dump was written by this same process, so the address of the live array also finds its
    // copy in the ranges. The array must lie whole within one range for the byte checks to run.
    for (const SysDumpRange& range : dump.memory) {
        uintptr_t at = reinterpret_cast<uintptr_t>(secret);
        if (at >= range.address && at + sizeof(secret) <= range.address + range.bytes.size()) {
            secretSeen = true;
            for (size_t i = 0; i < sizeof(secret); ++i)
                EXPECT_EQ(range.bytes[at - range.address + i], 0) << i;
        }
    }
    // Without this the test would pass if no range held the secret's place, as the loop would then
    // check nothing.
    EXPECT_TRUE(secretSeen);
    EXPECT_NE(dump.maps.find("[stack]"), std::string::npos);

    // The viewer's text walks the kept stack from the captured frame.
    std::string text = SysDumpFormat(dump);
    EXPECT_NE(text.find("Exception: c0000005 (access violation)"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("Memory at address 0000000000000020 could not be written"), std::string::npos);
    char pc[40];
    // The trace starts from the captured rip, so its line must appear in the text with the same 16
    // hex digits.
    std::snprintf(pc, sizeof(pc), "Pc:%016llx", (unsigned long long)context.rip);
    EXPECT_NE(text.find(pc), std::string::npos);
    EXPECT_NE(text.find("[stack]"), std::string::npos);
}

// Where the stack lies in its page depends on the environment's size: a
// value on it may cross the end of a piece of the file.
TEST(SysDebugDump, MemoryAcrossAPieceEndReadsBackWhole) {
    // Page alignment fixes where the boundary falls. The array is static and the context's stack
    // pointer is zero, so it is kept for the sake of rbx alone.
    alignas(SYS_DUMP_PIECE_BYTES) static char page[2 * SYS_DUMP_PIECE_BYTES];
    const char text[] = "marker-across-a-piece-end";
    // Ten characters of the 25-character text lie in the first page and fifteen in the second, all
    // within the 256 bytes kept on each side of rbx.
    char* at = page + SYS_DUMP_PIECE_BYTES - 10;
    std::memcpy(at, text, sizeof(text));
    SysContext context = {};
    context.rbx = reinterpret_cast<uintptr_t>(at);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(SysDebugWriteDump(Collect, &bytes, nullptr, &context));
    // Confirms that the text really was split in the file. If it were found whole here, the check
    // on the joined ranges below would prove nothing about joining.
    EXPECT_FALSE(Contains(bytes, text, sizeof(text) - 1));   // split by a piece header
    SysDump dump;
    std::string error;
    ASSERT_TRUE(SysDumpRead(bytes.data(), bytes.size(), &dump, &error)) << error;
    EXPECT_TRUE(KeptContains(dump, text, sizeof(text) - 1));
}

// A null record is how an assertion or a report is dumped: the context is still written, the
// header flag stays clear, and the viewer says so in place of an exception.
TEST(SysDebugDump, WithoutRecordAsForAnAssertion) {
    SysContext context;
    SysDebugCaptureContext(&context);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(SysDebugWriteDump(Collect, &bytes, nullptr, &context));
    SysDump dump;
    std::string error;
    ASSERT_TRUE(SysDumpRead(bytes.data(), bytes.size(), &dump, &error)) << error;
    EXPECT_FALSE(dump.hasException);
    EXPECT_NE(SysDumpFormat(dump).find("No exception record"), std::string::npos);
}

TEST(SysDebugDump, WriterStopsWhenTheSinkFails) {
    SysContext context = {};
    int calls = 0;
    // Captures nothing, so that it converts to the plain function pointer the writer takes; the
    // count travels through the argument instead.
    auto failing = [](void* argument, const void*, size_t) {
        ++*static_cast<int*>(argument);
        return false;
    };
    EXPECT_FALSE(SysDebugWriteDump(failing, &calls, nullptr, &context));
    // Exactly one call: after the first refusal the writer must not offer the sink anything more,
    // such as further sections or the end.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(SysDebugWriteDump(nullptr, nullptr, nullptr, &context));
    // The null context has to be refused before the sink is used, because Collect would treat the
    // int behind &calls as a vector.
    EXPECT_FALSE(SysDebugWriteDump(Collect, &calls, nullptr, nullptr));
}

TEST(SysDebugDump, EveryCutIsTruncation) {
    std::vector<uint8_t> bytes = SmallDump();
    SysDump dump;
    std::string error;
    ASSERT_TRUE(SysDumpRead(bytes.data(), bytes.size(), &dump, &error)) << error;
    // Covers each length from empty to one byte short. A cut between two sections counts as well:
    // at 36 bytes the header is whole, yet the next section header is missing, which reads as
    // truncation because no end section was seen.
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + size);
        ASSERT_FALSE(SysDumpRead(cut.data(), cut.size(), &dump, &error)) << size;
        ASSERT_NE(error.find("truncated"), std::string::npos) << size << ": " << error;
    }
}

TEST(SysDebugDump, EveryChangedByteIsCaught) {
    std::vector<uint8_t> bytes = SmallDump();
    SysDump dump;
    std::string error;
    // A changed byte in the magic or version fails its own check. Elsewhere the change meets a
    // checksum, which catches any single flipped bit, or makes a section length run past the end
    // of the file.
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The lowest and the highest bit, by turns.
        std::vector<uint8_t> damaged = bytes;
        // Odd offsets get the lowest bit flipped, even offsets the highest.
        damaged[i] ^= (i & 1) ? 0x01 : 0x80;
        ASSERT_FALSE(SysDumpRead(damaged.data(), damaged.size(), &dump, &error)) << i;
        ASSERT_FALSE(error.empty());
    }
    // An added byte alters nothing that a checksum covers, so only the check after the end section
    // can catch it.
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(SysDumpRead(longer.data(), longer.size(), &dump, &error));
    EXPECT_NE(error.find("after the end"), std::string::npos) << error;
}

// Sections whose checksums are right but whose contents are not: what a
// writer with a fault, or a crafted file, could hold.
std::vector<uint8_t> Section(uint32_t tag, const std::vector<uint8_t>& payload) {
    // Twelve bytes for tag, size and checksum, filled in below. The first 8 must be complete
    // before the checksum is taken, as it covers them too.
    std::vector<uint8_t> out(12);
    for (int i = 0; i < 4; ++i) {
        out[i] = uint8_t(tag >> (8 * i));
        out[4 + i] = uint8_t(payload.size() >> (8 * i));
    }
    // Seeds the payload's checksum with that of the tag and size, the same chain that SysDumpRead
    // follows. An empty payload leaves the seed as the result.
    uint32_t crc = SysDumpCrc32(payload.data(), payload.size(), SysDumpCrc32(out.data(), 8));
    for (int i = 0; i < 4; ++i)
        out[8 + i] = uint8_t(crc >> (8 * i));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Builds a header with a correct checksum for any version and flags, so that tests reach the
// checks behind it. The thread id is 7.
std::vector<uint8_t> Header(uint32_t version, uint32_t flags) {
    std::vector<uint8_t> h = {'Z', 'V', 'D', 'M'};
    for (uint32_t v : {version, 7u, flags})
        for (int i = 0; i < 4; ++i)
            h.push_back(uint8_t(v >> (8 * i)));
    // Magic and three numbers make 16 bytes; the zeros up to 32 stand for the image's load address
    // and bias. The checksum then brings the header to 36.
    h.resize(32, 0);
    uint32_t crc = SysDumpCrc32(h.data(), 32);
    for (int i = 0; i < 4; ++i)
        h.push_back(uint8_t(crc >> (8 * i)));
    return h;
}

TEST(SysDebugDump, WellSealedButWrongSectionsAreRefused) {
    const std::vector<uint8_t> context(SYS_DUMP_CONTEXT_BYTES, 0);
    std::vector<uint8_t> exception(SYS_DUMP_EXCEPTION_BYTES, 0);
    std::vector<uint8_t> tooManyWords = exception;
    // Byte 16 of the record is the low byte of infoCount, and 5 is one more than the four words
    // the section has room for.
    tooManyWords[16] = 5;
    // Eight address bytes of 0xFF followed by 16 bytes of memory, so that address plus length
    // passes the top of the address space and comes out as 15.
    std::vector<uint8_t> wraps(8 + 16, 0);
    for (int i = 0; i < 8; ++i)
        wraps[i] = 0xFF;
    const std::vector<uint8_t> end = Section(SYS_DUMP_END, {});
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> parts;
        const char* message;
    };
    // Apart from the point its name gives, a case is kept well formed, so that the expected
    // message can come only from the check meant. The wrong magic is padded to 44 bytes to get
    // past the header length check, and the huge piece holds 4097 bytes, one over the limit. An
    // empty message marks the case that must be read.
    const Case cases[] = {
        {"good", {Header(1, 0), Section(SYS_DUMP_CONTEXT, context), end}, ""},
        {"wrong magic", {{'Z', 'V', 'D', 'X'}, std::vector<uint8_t>(40, 0)}, "wrong magic"},
        {"newer version", {Header(2, 0), end}, "unsupported dump version 2"},
        {"unknown flags", {Header(1, 6), end}, "unknown header flags"},
        {"no context", {Header(1, 0), end}, "no context"},
        {"two contexts", {Header(1, 0), Section(SYS_DUMP_CONTEXT, context), Section(SYS_DUMP_CONTEXT, context), end},
         "second context"},
        {"short context", {Header(1, 0), Section(SYS_DUMP_CONTEXT, std::vector<uint8_t>(20)), end}, "wrong size"},
        {"unannounced exception",
         {Header(1, 0), Section(SYS_DUMP_EXCEPTION, exception), Section(SYS_DUMP_CONTEXT, context), end},
         "does not announce"},
        {"missing exception", {Header(1, 1), Section(SYS_DUMP_CONTEXT, context), end}, "is missing"},
        {"too many info words",
         {Header(1, 1), Section(SYS_DUMP_EXCEPTION, tooManyWords), Section(SYS_DUMP_CONTEXT, context), end},
         "too many"},
        {"memory without address", {Header(1, 0), Section(SYS_DUMP_CONTEXT, context), Section(SYS_DUMP_MEMORY, {1, 2}), end},
         "impossible size"},
        {"huge memory piece",
         {Header(1, 0), Section(SYS_DUMP_CONTEXT, context), Section(SYS_DUMP_MEMORY, std::vector<uint8_t>(8 + 4097)), end},
         "impossible size"},
        {"memory wrapping", {Header(1, 0), Section(SYS_DUMP_CONTEXT, context), Section(SYS_DUMP_MEMORY, wraps), end},
         "wraps"},
        {"unknown section", {Header(1, 0), Section(SYS_DUMP_CONTEXT, context), Section(99, {}), end}, "unknown section"},
        {"end with bytes", {Header(1, 0), Section(SYS_DUMP_CONTEXT, context), Section(SYS_DUMP_END, {0})}, "not empty"},
    };
    for (const Case& c : cases) {
        // Adds the case's name to failures inside the loop, which would otherwise all point at the
        // same lines.
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file;
        for (const auto& part : c.parts)
            file.insert(file.end(), part.begin(), part.end());
        SysDump dump;
        std::string error;
        bool ok = SysDumpRead(file.data(), file.size(), &dump, &error);
        if (*c.message == 0) {
            EXPECT_TRUE(ok) << error;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
}

TEST(SysDebugDump, AdjacentPiecesAreJoined) {
    std::vector<uint8_t> file = Header(1, 0);
    auto piece = [](uint64_t address, uint8_t fill, size_t size) {
        // The fill goes over the whole payload first, then the address replaces its first 8 bytes,
        // lowest byte first.
        std::vector<uint8_t> p(8 + size, fill);
        for (int i = 0; i < 8; ++i)
            p[i] = uint8_t(address >> (8 * i));
        return Section(SYS_DUMP_MEMORY, p);
    };
    // The first piece ends at 0x1000 + 4096 = 0x2000, where the second begins, so they join into
    // 4112 bytes. That range ends at 0x2010, so the piece at 0x9000 stays apart and two ranges
    // remain.
    for (const auto& part : {Section(SYS_DUMP_CONTEXT, std::vector<uint8_t>(SYS_DUMP_CONTEXT_BYTES)),
                             piece(0x1000, 1, 4096), piece(0x2000, 2, 16), piece(0x9000, 3, 8),
                             Section(SYS_DUMP_MAPS, {'a', '\n'}), Section(SYS_DUMP_MAPS, {'b', 1, '\n'}),
                             Section(SYS_DUMP_END, {})})
        file.insert(file.end(), part.begin(), part.end());
    SysDump dump;
    std::string error;
    ASSERT_TRUE(SysDumpRead(file.data(), file.size(), &dump, &error)) << error;
    ASSERT_EQ(dump.memory.size(), 2u);
    EXPECT_EQ(dump.memory[0].address, 0x1000u);
    EXPECT_EQ(dump.memory[0].bytes.size(), 4096u + 16u);
    // The last byte comes from the second piece, which shows that its contents, and not only its
    // length, were added at the end.
    EXPECT_EQ(dump.memory[0].bytes.back(), 2);
    EXPECT_EQ(dump.memory[1].address, 0x9000u);
    // The reader keeps the map text as it is, control character included; only the formatted text
    // replaces it.
    EXPECT_EQ(dump.maps, std::string("a\nb\x01\n"));
    // A control character of the map text shows as a dot.
    EXPECT_NE(SysDumpFormat(dump).find("a\nb.\n"), std::string::npos);
}

// Reads the file whole and in binary, so it serves for dumps as well as text. A file that cannot
// be opened gives an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the viewer through the shell with its output and its messages in separate files. The single
// quotes allow spaces in the paths, but a path must not itself contain a single quote.
int RunViewer(const std::string& dumpPath, const std::string& outPath, const std::string& errPath) {
    std::string command = std::string(ZV_DUMPVIEW) + " '" + dumpPath + "' >'" + outPath + "' 2>'" + errPath + "'";
    int status = std::system(command.c_str());
    // A viewer that was killed by a signal gives -1, so a crash cannot be taken for exit code 0 or
    // 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SysDebugDump, FileIsOwnerOnlyAndTheViewerReadsItOrSaysWhatIsWrong) {
    std::string dir = ZvTestTempDir();
    std::string path = dir + "/Crash.dmp";
    // An older dump readable by all is replaced, and closed to others.
    {
        std::ofstream old(path);
        old << "old";
    }
    // Set explicitly, because the mode of a newly created file depends on the umask of whoever
    // runs the test.
    chmod(path.c_str(), 0644);
    SysContext context;
    SysDebugCaptureContext(&context);
    SysExceptionRecord record = SampleRecord();
    ASSERT_TRUE(SysDebugWriteDumpFile(path.c_str(), &record, &context));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Only the permission bits are compared; st_mode also holds the file type.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(RunViewer(path, dir + "/out.txt", dir + "/err.txt"), 0) << ReadText(dir + "/err.txt");
    std::string text = ReadText(dir + "/out.txt");
    EXPECT_NE(text.find("Exception: c0000005 (access violation)"), std::string::npos);
    EXPECT_NE(text.find("Registers"), std::string::npos);
    EXPECT_NE(text.find("Trace"), std::string::npos);

    // The same file cut short.
    std::string whole = ReadText(path);
    std::string cutPath = dir + "/Cut.dmp";
    {
        std::ofstream cut(cutPath, std::ios::binary);
        // The end section is 12 bytes and comes last, so dropping 5 leaves 7 of them, too few for
        // a section header.
        cut.write(whole.data(), std::streamsize(whole.size() - 5));
    }
    EXPECT_EQ(RunViewer(cutPath, dir + "/out2.txt", dir + "/err2.txt"), 1);
    std::string message = ReadText(dir + "/err2.txt");
    EXPECT_NE(message.find("truncated dump"), std::string::npos) << message;
    // A damaged dump must leave the standard output empty, so nobody takes half a listing for the
    // whole.
    EXPECT_EQ(ReadText(dir + "/out2.txt"), "");

    EXPECT_EQ(RunViewer(dir + "/missing.dmp", dir + "/out3.txt", dir + "/err3.txt"), 1);
    EXPECT_NE(ReadText(dir + "/err3.txt").find("cannot open"), std::string::npos);
    // The writer does not create missing folders; it reports failure.
    EXPECT_FALSE(SysDebugWriteDumpFile((dir + "/no/such/folder/Crash.dmp").c_str(), &record, &context));
}

}  // namespace
