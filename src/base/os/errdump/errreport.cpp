// Building the report text: every line through one formatter into a buffer
// of fixed size, memory read only where it can be read.
#include "base/os/errdump/errdump_internal.h"

#include "base/os/ossysinfo.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/program/program.h"
#include "base/rtl/str/str.h"
#include "sys/debug/debug.h"

#include <arpa/inet.h>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <netdb.h>
#include <sys/mman.h>
#include <unistd.h>

// Builds a crash report as one text in a fixed buffer. ErrorCacheSystemFacts and ErrorReportAppend
// gather host details and notes ahead of time. ErrorReportCreate then maps a report, and each
// ErrorWrite function appends its section at report->used, so the order of calls is the order of
// the text. Formatted output goes through PrintV; once the buffer is full, further output is
// dropped. The memory dumps copy through SysDebugSafeCopy, so a bad pointer costs lines of a dump
// and not the report.
ErrorDataDirProc g_errorDataDir;
ErrorAppValueProc g_errorAppValue;

namespace {

// Read while the process is sound; a fatal path cannot safely ask the
// resolver or walk /proc.
struct SystemFacts {
    // Set last. While it is false only the name needs a substitute, since the other fields are
    // still zero from static initialisation.
    bool valid;
    char name[128];
    char ipAddr[256];
    OsSystemInfo info;
    // Seconds east of UTC when cached; a later change to or from summer time does not reach it.
    long utcOffset;
};
SystemFacts s_facts;

TArray<char>& Notes() {
    // Never destroyed: a report may be written while static destructors run.
    static TArray<char>* notes = new TArray<char>();
    return *notes;
}

// Moves report->used forward by the return value of StrPrintfV, which is taken as the number of
// characters stored. The size passed counts the terminator, so text needs room for
// ERROR_REPORT_CHARS + 1 characters.
void PrintV(ErrorReport* report, const char* format, va_list args) {
    uint32_t used = report->used;
    if (used >= ERROR_REPORT_CHARS)
        return;
    char* start = report->text + used;
    int written = StrPrintfV(start, ERROR_REPORT_CHARS - used + 1, format, args);
    if (written <= 0)
        return;
    // Only a line feed right after a carriage return survives, so "a\nb\r\n" ends as "a b\r\n" and
    // a bare one inside an argument cannot break a line. The look-back reaches into earlier
    // output, so a pair split over two calls is kept.
    for (int i = 0; i < written; ++i) {
        if (start[i] == '\n' && (used + i == 0 || report->text[used + i - 1] != '\r'))
            start[i] = ' ';
    }
    report->used = used + uint32_t(written);
}

// 16 bytes as 16 characters, unprintable ones as "."; skipped whole when it
// would not fit.
void PrintPrintable(ErrorReport* report, const uint8_t bytes[16]) {
    if (report->used + 16 > ERROR_REPORT_CHARS - 1)
        return;
    for (int i = 0; i < 16; ++i)
        report->text[report->used + i] = (bytes[i] < 32 || bytes[i] > 126) ? '.' : char(bytes[i]);
    report->used += 16;
    report->text[report->used] = 0;
}

bool ReadLine(uintptr_t address, uint8_t bytes[16]) {
    return SysDebugSafeCopy(bytes, reinterpret_cast<const void*>(address), 16) == 16;
}

// Copied because the bytes carry no alignment guarantee. They are taken in machine order: 78 56 34
// 12 prints as 12345678 on x86-64.
uint32_t Word(const uint8_t* bytes) {
    uint32_t w;
    memcpy(&w, bytes, 4);
    return w;
}

}  // namespace

void ErrorCacheSystemFacts() {
    SystemFacts& f = s_facts;
    if (gethostname(f.name, sizeof(f.name) - 1) != 0 || !f.name[0])
        strcpy(f.name, "*unknown*");
    f.name[sizeof(f.name) - 1] = 0;
    f.ipAddr[0] = 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type the resolver may list the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (strcmp(f.name, "*unknown*") != 0 && getaddrinfo(f.name, nullptr, &hints, &list) == 0) {
        size_t len = 0;
        for (addrinfo* a = list; a; a = a->ai_next) {
            char one[INET_ADDRSTRLEN];
            const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            if (!inet_ntop(AF_INET, &in->sin_addr, one, sizeof(one)))
                continue;
            // Each address after the first brings its own leading space. Sixteen of the longest
            // form, 15 characters, fill the 256 bytes exactly: 15 + 15 * 16 + the terminator.
            int n = StrPrintf(f.ipAddr + len, unsigned(sizeof(f.ipAddr) - len), len ? " %s" : "%s", one);
            len += size_t(n);
        }
        freeaddrinfo(list);
    }
    OsGetSystemInfo(&f.info);
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    f.utcOffset = local.tm_gmtoff;
    f.valid = true;
}

// Takes the memory straight from the kernel and not from the heap, which may be damaged by now.
// The zero fill makes used 0, where the writers start. Returns null when the mapping fails.
ErrorReport* ErrorReportCreate() {
    void* block = mmap(nullptr, sizeof(ErrorReport), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    ErrorReport* report = static_cast<ErrorReport*>(block);   // zero-filled by the kernel
    char16_t dir[260] = {};
    if (g_errorDataDir)
        g_errorDataDir(260, dir);
    // No separator is put in between, so the directory has to end with one.
    StrPrintf(report->logPath, 260, u"%sMorwick.log", dir);
    return report;
}

void ErrorReportRelease(ErrorReport* report) {
    if (report)
        munmap(report, sizeof(ErrorReport));
}

void ErrorPrint(ErrorReport* report, const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintV(report, format, args);
    va_end(args);
}

void ErrorWriteTitleAndCause(ErrorReport* report, const ErrorCauseInfo& cause) {
    ErrorPrint(report, "*--> %s <--*\r\n", "Crash");
    switch (cause.kind) {
    case ERROR_CAUSE_ASSERT:
        ErrorPrint(report, "%s: %s\r\n%s(%d)\r\n", "Assertion", cause.expression, cause.file, cause.line);
        break;
    case ERROR_CAUSE_EXCEPTION: {
        const SysExceptionRecord* r = cause.record;
        ErrorPrint(report, "%s: %08x %s\r\n", "Exception", r->code, "");
        if (r->code == SYS_EXCEPTION_ACCESS_VIOLATION && r->infoCount >= 2)
            ErrorPrint(report, "Memory at address %08lx could not be %s\r\n", (unsigned long)r->info[1],
                       r->info[0] ? "written" : "read");
        break;
    }
    case ERROR_CAUSE_DEADLOCK:
        ErrorPrint(report, "%s\r\n", "Check Deadlock");
        break;
    }
}

void ErrorWriteAppBlock(ErrorReport* report) {
    // Adding the cached offset and splitting with gmtime_r gives local time without consulting
    // time zone data here: 12:00 UTC with an offset of 3600 prints 13:00:00. With nothing cached
    // the time is UTC.
    time_t now = time(nullptr) + s_facts.utcOffset;
    tm t{};
    gmtime_r(&now, &t);
    uint32_t value = g_errorAppValue ? g_errorAppValue() : 0;
    ErrorPrint(report,
               "App: %s\r\nBaseAddr: %p\r\nProgramId: %u\r\nBuild: %u\r\nWhen: %d/%d/%d %02d:%02d:%02d\r\nFlags: %#x\r\n\r\n",
               "Zv.exe", reinterpret_cast<void*>(SysDebugGetImage().loadAddress), ProgramGetId(), ProgramGetBuild(),
               t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, value ? 1u : 0u);
}

void ErrorWriteSystemBlock(ErrorReport* report) {
    const SystemFacts& f = s_facts;
    const OsSystemInfo& i = f.info;
    ErrorPrint(report, "*--> %s <--*\r\n", "System");
    // The vendor is capped at 12 characters, so it needs no terminator. The signature prints bits
    // 8-11, 4-7 and 0-3, so 0x306A9 gives 6:10:9 and the higher bits are dropped.
    ErrorPrint(report, "Name: %s\r\nIpAddr: %s\r\nProcessors: %u [%.*s:%d:%d:%d]\r\nOSVersion: %d.%d (%s bit)\r\n\r\n",
               f.valid ? f.name : "*unknown*", f.ipAddr, unsigned(i.processorCount), 12, i.cpuVendor,
               (i.cpuSignature >> 8) & 15, (i.cpuSignature >> 4) & 15, i.cpuSignature & 15, int(i.osMajor),
               int(i.osMinor), "64");
}

void ErrorWriteThreadBlock(ErrorReport* report, const char16_t* name, uintptr_t handle, const SysContext* c,
                           bool registerMemory) {
    ErrorPrint(report, "*--> %SThread %#lx <--*\r\n", name ? name : u"", (unsigned long)handle);
    ErrorPrint(report, "rax=%016lx rbx=%016lx rcx=%016lx rdx=%016lx\r\nrsi=%016lx rdi=%016lx r8=%016lx r9=%016lx\r\n",
               c->rax, c->rbx, c->rcx, c->rdx, c->rsi, c->rdi, c->r8, c->r9);
    ErrorPrint(report, "r10=%016lx r11=%016lx r12=%016lx r13=%016lx\r\nr14=%016lx r15=%016lx\r\n", c->r10, c->r11,
               c->r12, c->r13, c->r14, c->r15);
    ErrorPrint(report, "rip=%016lx rsp=%016lx rbp=%016lx\r\n", c->rip, c->rsp, c->rbp);
    ErrorPrint(report, "cs=%04x ss=%04x ds=%04x es=%04x fs=%04x gs=%04x efl=%08lx\r\n\r\n", c->cs, c->ss, c->ds,
               c->es, c->fs, c->gs, c->flags);

    uint8_t line[16];
    if (registerMemory) {
        const struct {
            const char* name;
            uint64_t value;
        } regs[] = {{"rax", c->rax}, {"rbx", c->rbx}, {"rcx", c->rcx},
                    {"rdx", c->rdx}, {"rsi", c->rsi}, {"rdi", c->rdi}};
        for (const auto& r : regs) {
            // Rounded down to a multiple of 4, then six lines from 32 bytes below: 0x1007 gives
            // base 0x1004 and lines at 0xfe4 to 0x1034. An unreadable line is skipped and not the
            // end, as the next may lie on a mapped page.
            uintptr_t base = uintptr_t(r.value) & ~uintptr_t(3);
            for (int offset = -32; offset <= 48; offset += 16) {
                uintptr_t at = base + uintptr_t(intptr_t(offset));
                if (!ReadLine(at, line))
                    continue;
                ErrorPrint(report, "%s%+ 3d %p  %08x %08x %08x %08x ", r.name, offset, reinterpret_cast<void*>(at),
                           Word(line), Word(line + 4), Word(line + 8), Word(line + 12));
                ErrorPrint(report, "\r\n");
            }
        }
    }
    ErrorPrint(report, "\r\n");

    ErrorPrint(report, "*--> %s <--*\r\n", "Code");
    for (int i = 0; i < 6; ++i) {
        // Not aligned, so the byte at rip opens the third line; the dump stops 64 bytes after rip.
        uintptr_t at = uintptr_t(c->rip) - 32 + uintptr_t(16 * i);
        if (!ReadLine(at, line))
            continue;
        const uint8_t* b = line;
        ErrorPrint(report, "%p  %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x ",
                   reinterpret_cast<void*>(at), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10],
                   b[11], b[12], b[13], b[14], b[15]);
        PrintPrintable(report, line);
        ErrorPrint(report, "\r\n");
    }
    ErrorPrint(report, "\r\n");

    // With the load address above, "addr2line -e <program> <Pc - BaseAddr>"
    // names each frame offline.
    ErrorPrint(report, "*--> %s <--*\r\n", "Trace");
    SysStackFrame frames[SYS_DEBUG_MAX_FRAMES];
    uint32_t count = SysDebugWalkStack(c, frames, SYS_DEBUG_MAX_FRAMES);
    for (uint32_t i = 0; i < count; ++i) {
        const SysStackFrame& f = frames[i];
        ErrorPrint(report, "Pc:%016lx Fr:%016lx Rt:%016lx Arg:%08x %08x %08x %08x \r\n", (unsigned long)f.pc,
                   (unsigned long)f.frame, (unsigned long)f.ret, uint32_t(f.args[0]), uint32_t(f.args[1]),
                   uint32_t(f.args[2]), uint32_t(f.args[3]));
    }
    ErrorPrint(report, "\r\n");

    ErrorPrint(report, "*--> %s <--*\r\n", "Stack");
    for (int i = 0; i < 64; ++i) {
        uintptr_t at = uintptr_t(c->rsp) + uintptr_t(16 * i);
        // Unlike the dumps above, the first unreadable line ends this one: addresses only climb
        // from rsp, so what follows is probably past the stack. At most 1024 bytes are shown.
        if (!ReadLine(at, line))
            break;
        ErrorPrint(report, "%p  %08x %08x %08x %08x ", reinterpret_cast<void*>(at), Word(line), Word(line + 4),
                   Word(line + 8), Word(line + 12));
        PrintPrintable(report, line);
        ErrorPrint(report, "\r\n");
    }
    ErrorPrint(report, "\r\n");
}

// Prints a line unless its text equals one still held in the ring of recently printed lines, so A,
// A, B comes out as A, B. Severity is not compared. If the queue cannot be opened, the section is
// just its heading.
void ErrorWriteLogBlock(ErrorReport* report) {
    ErrorPrint(report, "*--> %s <--*\r\n", "Error Logs");
    for (auto& r : report->ring)
        r[0] = 0;
    unsigned next = 0;
    if (LogQueue* queue = LogQueueOpen(LOG_QUEUE_ALL)) {
        int severity = 0;
        while (const char16_t* text = LogQueueRead(queue, &severity)) {
            bool repeat = false;
            for (const auto& r : report->ring) {
                if (StrCmp(r, text) == 0)
                    repeat = true;
            }
            if (repeat)
                continue;
            ErrorPrint(report, "(%u) %S\r\n", unsigned(severity), text);
            StrCopy(report->ring[next], text, LOG_LINE_CHARS);
            next = (next + 1) % ERROR_LOG_RING;
        }
        LogQueueClose(queue);
    }
    ErrorPrint(report, "\r\n");
}

// Copied and not formatted, so percent signs and bare line feeds in the notes survive. Relies on
// used never passing ERROR_REPORT_CHARS, or room would wrap; notes that do not fit are cut at the
// end.
void ErrorWriteNotes(ErrorReport* report) {
    TArray<char>& notes = Notes();
    uint32_t room = ERROR_REPORT_CHARS - report->used;
    uint32_t n = notes.Count() < room ? notes.Count() : room;
    if (n) {
        memcpy(report->text + report->used, notes.Ptr(), n);
        report->used += n;
        report->text[report->used] = 0;
    }
}

// Returns the full length whatever was copied, so a caller can ask with size 0, which leaves dest
// untouched, and then provide one character more than that. With 10 characters of notes and size 4
// it stores 3 and a terminator and returns 10.
uint32_t ErrorReportGetNotes(char* dest, uint32_t size) {
    const TArray<char>& notes = Notes();
    if (size) {
        const uint32_t n = notes.Count() < size - 1 ? notes.Count() : size - 1;
        if (n)
            memcpy(dest, notes.Ptr(), n);
        dest[n] = 0;
    }
    return notes.Count();
}

// Stores a headed section without a terminator; readers go by the count. A null title or text
// counts as empty. The notes array grows as needed, so this belongs to normal running, before a
// report is due.
void ErrorReportAppend(const char* title, const char* text) {
    TArray<char>& notes = Notes();
    char head[300];
    int n = StrPrintf(head, sizeof(head), "*--> %s <--*\r\n", title ? title : "");
    for (int i = 0; i < n; ++i)
        notes.Add(head[i]);
    for (const char* p = text ? text : ""; *p; ++p)
        notes.Add(*p);
    notes.Add('\r');
    notes.Add('\n');
}
