// arctool: the archive file from the command line, through the file API.
//
//   arctool put [--create] <archive> <id>[:<stream>] <file>
//                                                  store a file's bytes; --create lets a
//                                                  file that is not an archive become one
//   arctool get <archive> <id>[:<stream>] [<file>] write them out (stdout without a file)
//   arctool ls <archive>                           list ids, streams and sizes
//   arctool rm <archive> <id>                      delete an id
//   arctool link <archive> <new id> <existing id>  make a second id name the same file
//   arctool verify <archive>                       check tables and every stream
//   arctool copy [--create] <source> <destination> copy every file the destination lacks
//   arctool workload <archive> <seed>              write a seeded workload for ever, telling
//                                                  stdout "W id crc size", "R id" before each
//                                                  change and "C id" once it is durable
//
// Exit codes: 0 done, 1 the id or stream is not there, a write did not
// become durable or the output could not be written, 2 bad arguments, 3 the
// archive cannot be opened (missing, in use by another process, or not an
// archive), 4 verify or get found damage.
//
// A command that writes never turns a non-empty file that is not an archive
// into one (that would throw its contents away) unless given --create.
#include "base/os/exe/exeapi.h"
#include "base/rtl/archive/arcformat.h"
#include "base/rtl/math/crc.h"
#include "base/file/file.h"
#include "base/os/exe/exeio.h"
#include "base/rtl/log/log.h"
#include "toolargs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdarg>
#include <string>
#include <vector>

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_MISSING = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_NO_ARCHIVE = 3;
constexpr int EXIT_DAMAGED = 4;

void PrintUsage(FILE* out) {
    std::fprintf(out,
                 "usage: arctool put [--create] <archive> <id>[:<stream>] <file>\n"
                 "       arctool get <archive> <id>[:<stream>] [<file>]\n"
                 "       arctool ls|verify <archive>\n"
                 "       arctool rm <archive> <id>\n"
                 "       arctool link <archive> <new id> <existing id>\n"
                 "       arctool copy [--create] <source> <destination>\n");
}

int Usage(const char* why) {
    std::fprintf(stderr, "arctool: %s\n", why);
    PrintUsage(stderr);
    return EXIT_USAGE;
}

// A write found the disk full: said once; the write then fails as any
// failed write does, and the archive keeps its last committed state.
void DiskFull() {
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        std::fprintf(stderr, "arctool: the disk is full\n");
}

int BadId() {
    return Usage("bad id: an id is 1 to 2147483647 (to 4294967295 for get and rm), in decimal or as 0x and "
                 "hexadecimal digits, with an optional :stream of 0 to 255");
}

// The program's form of a path: "\" between the parts.
std::u16string ProgramPath(const char* path) {
    std::u16string result;
    for (const char* p = path; *p; ++p)
        result += *p == '/' ? u'\\' : char16_t(uint8_t(*p));
    return result;
}

// The archive's copy keeps ids with the top bit for its own temporary use,
// so none is written here; the program's old-version ids have it too, and
// every id ls prints is one get and rm take.
constexpr uint32_t MAX_FILE_ID = 0x7FFFFFFFu;
constexpr uint32_t MAX_LISTED_ID = 0xFFFFFFFFu;

bool ParseId(const char* text, uint32_t* fileId, uint32_t* stream, uint32_t maxId = MAX_FILE_ID) {
    std::string s = text;
    *stream = 0;
    size_t colon = s.find(':');
    if (colon != std::string::npos) {
        if (!ToolParseNumber(s.c_str() + colon + 1, 255, stream))
            return false;
        s.resize(colon);
    }
    return ToolParseNumber(s.c_str(), maxId, fileId) && *fileId;
}

const char* OpenErrorText(uint32_t error) {
    switch (error) {
    case FILE_ERROR_NOT_FOUND: return "not found";
    case FILE_ERROR_BAD_PATH: return "bad path";
    case FILE_ERROR_DELETE: return "access denied";
    case FILE_ERROR_IN_USE: return "in use by another process";
    case FILE_ERROR_NO_ARCHIVE: return "not an archive (damaged beyond repair or unreadable)";
    default: return "cannot be opened";
    }
}

// Output to stdout: every write is checked, so that output lost (a full
// disk, a closed pipe) is not reported as success.
bool s_outputFailed = false;

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (std::vprintf(format, args) < 0)
        s_outputFailed = true;
    va_end(args);
}

// The exit code once the output is flushed.
int FinishOutput(int code) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        s_outputFailed = true;
    if (s_outputFailed) {
        std::fprintf(stderr, "arctool: cannot write the output\n");
        if (code == EXIT_OK)
            code = EXIT_MISSING;
    }
    return code;
}

enum class Create { NEVER, ALLOWED };

// Why the file at path must not be opened for writing as an archive, or
// null. An empty or missing file becomes a new archive; a non-empty one
// must at least start with an archive header (a damaged archive behind a
// good header is the archive's own business: it repairs what it can).
const char* NotAnArchive(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return nullptr;   // missing, or the open below says why
    uint8_t header[ARC_HEADER_BYTES];
    size_t got = std::fread(header, 1, sizeof(header), f);
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError)
        return "cannot be read";
    if (got == 0)
        return nullptr;
    if (got < sizeof(header) || !ArcHeaderIsValid(header))
        return "not an archive; left as it is (--create makes a new archive in its place)";
    return nullptr;
}

HArchive OpenArchive(const char* path, bool write, Create create = Create::NEVER) {
    // Said as it is: the file API would block on a pipe, and calls a folder
    // or a device "not found" or "access denied".
    if (const char* why = ToolNotRegularFile(path)) {
        std::fprintf(stderr, "arctool: %s: %s\n", path, why);
        return nullptr;
    }
    if (write && create == Create::NEVER) {
        if (const char* why = NotAnArchive(path)) {
            std::fprintf(stderr, "arctool: %s: %s\n", path, why);
            return nullptr;
        }
    }
    uint32_t error = 0;
    HArchive archive = ArchiveOpen(ProgramPath(path).c_str(), write ? FILE_OPEN_READ | FILE_OPEN_WRITE
                                                                    : FILE_OPEN_READ | FILE_OPEN_READ_SHARED,
                                   &error, nullptr);
    if (!archive)
        std::fprintf(stderr, "arctool: %s: %s (error %u)\n", path, OpenErrorText(error), error);
    return archive;
}

CExeArchive* Exe(HArchive archive) { return static_cast<CExeArchive*>(FileGetExeObject(archive)); }

// Every change made durable before the handle goes.
int Finish(HArchive archive, int code) {
    if (!ExeArchiveWaitCommitted(Exe(archive))) {
        std::fprintf(stderr, "arctool: the archive could not be written; it keeps its last committed state\n");
        code = EXIT_MISSING;
    }
    HandleClose(archive);
    return code;
}

// The largest stream the archive takes.
constexpr uint64_t MAX_STREAM_BYTES = 0x7FFFFFF0u;

// Errors the file API logs while a stream is read: it logs every stream it
// finds damaged or cannot read, and then hands out no bytes.
std::atomic<uint32_t> s_errorsLogged{0};

void CountErrors(int severity, const char16_t*) {
    if (severity >= LOG_SEVERITY_ERROR)
        ++s_errorsLogged;
}

// The stream's bytes; *damaged when the file API refused them. An empty
// stream reads as nothing too, so only the file API can tell the two apart.
const void* LockChecked(HFile file, uint32_t* bytes, bool* damaged) {
    uint32_t before = s_errorsLogged;
    const void* data = FileLock(file, bytes);
    *damaged = s_errorsLogged != before;
    return data;
}

// Takes "--create" out of the arguments after the command.
Create TakeCreateFlag(int* argc, char** argv) {
    if (*argc > 2 && std::strcmp(argv[2], "--create") == 0) {
        for (int i = 2; i + 1 < *argc; ++i)
            argv[i] = argv[i + 1];
        --*argc;
        return Create::ALLOWED;
    }
    return Create::NEVER;
}

int Put(int argc, char** argv) {
    uint32_t fileId, stream;
    Create create = TakeCreateFlag(&argc, argv);
    if (argc != 5)
        return Usage("put takes an archive, an id and a file");
    if (!ParseId(argv[3], &fileId, &stream))
        return BadId();
    std::vector<uint8_t> data;
    if (const char* why = ToolReadRegularFile(argv[4], MAX_STREAM_BYTES, &data)) {
        std::fprintf(stderr, "arctool: %s: %s\n", argv[4], why);
        return EXIT_MISSING;
    }
    HArchive archive = OpenArchive(argv[2], true, create);
    if (!archive)
        return EXIT_NO_ARCHIVE;
    HFile file = ArchiveFileOpen(archive, fileId, stream, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, data.data(), uint32_t(data.size()));
    HandleClose(file);
    return Finish(archive, EXIT_OK);
}

std::vector<ArchiveMgrEnumRecord> Records(HArchive archive) {
    TArray<ArchiveMgrEnumRecord> list;
    ExeArchiveEnumFiles(Exe(archive), &list);
    return std::vector<ArchiveMgrEnumRecord>(list.Ptr(), list.Ptr() + list.Count());
}

int Get(int argc, char** argv) {
    uint32_t fileId, stream;
    if (argc != 4 && argc != 5)
        return Usage("get takes an archive, an id and maybe a file");
    if (!ParseId(argv[3], &fileId, &stream, MAX_LISTED_ID))
        return BadId();
    // Writing the output over the archive would lose the archive.
    if (argc == 5 && ToolSameFile(argv[2], argv[4])) {
        std::fprintf(stderr, "arctool: %s: is the archive itself; the output goes elsewhere\n", argv[4]);
        return EXIT_USAGE;
    }
    HArchive archive = OpenArchive(argv[2], false);
    if (!archive)
        return EXIT_NO_ARCHIVE;
    HFile file = ArchiveFileOpen(archive, fileId, stream, FILE_OPEN_READ, nullptr);
    if (!file) {
        std::fprintf(stderr, "arctool: id %s is not in the archive\n", argv[3]);
        HandleClose(archive);
        return EXIT_MISSING;
    }
    uint32_t bytes = 0;
    bool damaged = false;
    const void* data = LockChecked(file, &bytes, &damaged);
    int code = EXIT_OK;
    if (damaged) {
        // Nothing is written: an empty output would pass for the content.
        std::fprintf(stderr, "arctool: id %u stream %u is damaged\n", fileId, stream);
        code = EXIT_DAMAGED;
    } else if (argc == 5) {
        FILE* out = std::fopen(argv[4], "wb");
        bool written = out && std::fwrite(data, 1, bytes, out) == bytes;
        if (out && std::fclose(out) != 0)
            written = false;
        if (!written) {
            std::fprintf(stderr, "arctool: %s: cannot write the output\n", argv[4]);
            code = EXIT_MISSING;
        }
    } else {
        if (std::fwrite(data, 1, bytes, stdout) != bytes)
            s_outputFailed = true;
        code = FinishOutput(code);
    }
    FileUnlock(file, data);
    HandleClose(file);
    HandleClose(archive);
    return code;
}

int List(int argc, char** argv) {
    if (argc != 3)
        return Usage("ls takes an archive");
    HArchive archive = OpenArchive(argv[2], false);
    if (!archive)
        return EXIT_NO_ARCHIVE;
    for (const ArchiveMgrEnumRecord& r : Records(archive)) {
        if (r.lowestId == r.highestId)
            Print("%u:%u %u\n", r.lowestId, r.stream, r.size);
        else
            Print("%u-%u:%u %u\n", r.lowestId, r.highestId, r.stream, r.size);
    }
    HandleClose(archive);
    return FinishOutput(EXIT_OK);
}

int Remove(int argc, char** argv) {
    uint32_t fileId, stream;
    if (argc != 4)
        return Usage("rm takes an archive and an id");
    if (!ParseId(argv[3], &fileId, &stream, MAX_LISTED_ID) || stream)
        return BadId();
    HArchive archive = OpenArchive(argv[2], true);
    if (!archive)
        return EXIT_NO_ARCHIVE;
    bool existed = ArchiveFileDelete(archive, fileId);
    if (!existed)
        std::fprintf(stderr, "arctool: id %u is not in the archive\n", fileId);
    return Finish(archive, existed ? EXIT_OK : EXIT_MISSING);
}

int Link(int argc, char** argv) {
    uint32_t linkId, existingId, stream;
    if (argc != 5)
        return Usage("link takes an archive, a new id and an existing id");
    if (!ParseId(argv[3], &linkId, &stream) || stream || !ParseId(argv[4], &existingId, &stream) || stream)
        return BadId();
    HArchive archive = OpenArchive(argv[2], true);
    if (!archive)
        return EXIT_NO_ARCHIVE;
    bool linked = ExeArchiveFileLink(Exe(archive), linkId, existingId);
    if (!linked)
        std::fprintf(stderr, "arctool: id %u is not in the archive\n", existingId);
    return Finish(archive, linked ? EXIT_OK : EXIT_MISSING);
}

int Verify(int argc, char** argv) {
    if (argc != 3)
        return Usage("verify takes an archive");
    HArchive archive = OpenArchive(argv[2], false);
    if (!archive)
        return EXIT_NO_ARCHIVE;
    int code = EXIT_OK;
    ArchiveMgrStatus status;
    ExeArchiveGetStatus(Exe(archive), &status);
    if (status.scanned || status.filesDeleted || status.corrections) {
        std::fprintf(stderr, "arctool: the archive needed repair (%u damaged files dropped, %u corrections)\n",
                     status.filesDeleted, status.corrections);
        code = EXIT_DAMAGED;
    }
    const char* reason = nullptr;
    if (!ExeArchiveVerify(Exe(archive), &reason)) {
        std::fprintf(stderr, "arctool: tables inconsistent: %s\n", reason ? reason : "?");
        code = EXIT_DAMAGED;
    }
    uint32_t streams = 0;
    for (const ArchiveMgrEnumRecord& r : Records(archive)) {
        HFile file = ArchiveFileOpen(archive, r.lowestId, r.stream, FILE_OPEN_READ, nullptr);
        if (!file) {
            code = EXIT_DAMAGED;
            continue;
        }
        uint32_t bytes = 0;
        bool damaged = false;
        const void* data = LockChecked(file, &bytes, &damaged);
        if (damaged) {
            std::fprintf(stderr, "arctool: id %u stream %u is damaged\n", r.lowestId, r.stream);
            code = EXIT_DAMAGED;
        }
        FileUnlock(file, data);
        HandleClose(file);
        ++streams;
    }
    Print("%u streams, generation %u%s\n", streams, status.committedGeneration,
          code == EXIT_OK ? ", intact" : ", damaged");
    HandleClose(archive);
    return FinishOutput(code);
}

// Every file the destination lacks, by id and stream, in the archive's own
// copy: what the destination holds stays as it is, and the stored bytes go
// across unchanged.
int Copy(int argc, char** argv) {
    Create create = TakeCreateFlag(&argc, argv);
    if (argc != 4)
        return Usage("copy takes a source and a destination archive");
    HArchive src = OpenArchive(argv[2], false);
    if (!src)
        return EXIT_NO_ARCHIVE;
    HArchive dst = OpenArchive(argv[3], true, create);
    if (!dst) {
        HandleClose(src);
        return EXIT_NO_ARCHIVE;
    }
    int code = EXIT_OK;
    TArray<ArchiveMgrEnumRecord> records;
    ExeArchiveEnumFiles(Exe(src), &records);
    if (records.Count()) {
        // The copy logs each stream it finds damaged and leaves it out.
        uint32_t before = s_errorsLogged;
        bool canceled = false;
        ExeArchiveCopy(Exe(src), Exe(dst), &records, [](void*, uint64_t, uint64_t) { return true; }, nullptr,
                       &canceled);
        if (uint32_t damaged = s_errorsLogged - before) {
            std::fprintf(stderr, "arctool: %u damaged or unreadable streams of the source were not copied\n", damaged);
            code = EXIT_DAMAGED;
        }
    }
    HandleClose(src);
    return Finish(dst, code);
}

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
    char line[128];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // One write per line: a line is in the pipe whole or not at all.
    if (write(1, line, size_t(n)) != n)
        std::_Exit(EXIT_MISSING);
}

int Workload(int argc, char** argv) {
    uint32_t seed;
    if (argc != 4 || !ToolParseNumber(argv[3], 0xFFFFFFFFu, &seed))
        return Usage("workload takes an archive and a seed");
    HArchive archive = OpenArchive(argv[2], true);
    if (!archive)
        return EXIT_NO_ARCHIVE;
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 11);
    };
    std::vector<uint8_t> data;
    for (;;) {
        uint32_t fileId = 1 + next() % 48;
        if (next() % 10 == 0) {
            Say("R %u\n", fileId);
            ArchiveFileDelete(archive, fileId);
        } else {
            uint32_t size = next() % 4 == 0 ? next() % 200000 : next() % 3000;
            data.resize(size);
            bool text = next() & 1;
            for (uint32_t i = 0; i < size; ++i)
                data[i] = text ? uint8_t("zavrenne archive "[(i + fileId) % 17]) : uint8_t(next());
            Say("W %u %u %u\n", fileId, CrcCompute(0, data.data(), size), size);
            HFile file = ArchiveFileOpen(archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
            FileWrite(file, data.data(), size);
            HandleClose(file);
        }
        if (!ExeArchiveWaitCommitted(Exe(archive)))
            return Finish(archive, EXIT_MISSING);
        Say("C %u\n", fileId);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage("no command");
    if (ToolWantsHelp(argv[1])) {
        PrintUsage(stdout);
        return FinishOutput(EXIT_OK);
    }
    // --create (put, copy) is the one switch; another is no archive or file
    // name ("./-x" names such a file).
    for (int i = 1; i < argc; ++i)
        if (ToolIsSwitch(argv[i]) && !(i == 2 && !std::strcmp(argv[i], "--create")))
            return Usage(ToolUnknown("command", argv[i]).c_str());
    IoApiInit();
    LogAddSink(CountErrors);
    // The default tells the user in a message box, which no terminal shows.
    IoSetDiskFullProc(DiskFull);
    std::string command = argv[1];
    if (command == "put")
        return Put(argc, argv);
    if (command == "get")
        return Get(argc, argv);
    if (command == "ls")
        return List(argc, argv);
    if (command == "rm")
        return Remove(argc, argv);
    if (command == "link")
        return Link(argc, argv);
    if (command == "verify")
        return Verify(argc, argv);
    if (command == "copy")
        return Copy(argc, argv);
    if (command == "workload")
        return Workload(argc, argv);
    return Usage(ToolUnknown("command", argv[1]).c_str());
}
