/*
 * Writes a crash dump as one forward stream: a checksummed header, then tagged sections for the
 * exception, the registers, memory, the process's map text and an empty end mark.
 * SysDebugWriteDump gathers these and passes them through Writer to a caller's callback;
 * SysDebugWriteDumpFile supplies one that writes to a file. The first failed write clears Writer's
 * flag, which silences the later ones and becomes the result. It must run on the failing thread,
 * since the thread id and the stack bounds are those of the caller.
 */
#include "core/endian/endian.h"
#include "sys/debug/debug_internal.h"
#include "sys/debug/dump_format.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        // Eight shifts, one per bit of the index, low bit first. Index 128 shifts down to 1 in
        // seven steps without a XOR, and the eighth makes the entry 0xEDB88320.
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// The stack kept: from a little below rsp (the red zone a leaf function may
// use) up to the top of the thread's stack, at most this much.
constexpr uint64_t kRedZone = SYS_DUMP_RED_ZONE;
constexpr uint64_t kMostStack = SYS_DUMP_MOST_STACK;
// Around each register value: the bytes a pointer in it most likely reaches.
constexpr uint64_t kAroundRegister = SYS_DUMP_AROUND_REGISTER;
// Values this small are counts and flags, not addresses.
constexpr uint64_t kLowestAddress = 0x10000;
// Ranges past this count are dropped, so what is added first has the better claim to be kept.
constexpr int kMostRanges = int(SYS_DUMP_MOST_RANGES);

struct Writer {
    SysDumpWriteProc write;
    void* argument;
    // Once false it stays false: Emit then skips the callback, so nothing is written after a gap.
    bool ok;
};

void Emit(Writer* w, const void* bytes, size_t count) {
    if (w->ok && count > 0)
        w->ok = w->write(w->argument, bytes, count);
}

// A section from up to two pieces: a small prefix and a body.
void EmitSection(Writer* w, uint32_t tag, const uint8_t* prefix, size_t prefixBytes,
                 const uint8_t* body, size_t bodyBytes) {
    uint8_t head[SYS_DUMP_SECTION_HEADER_BYTES];
    EndianStore32(head, tag);
    // The length counts prefix and body but not the header: 100 bytes of memory behind their
    // 8-byte address give 108.
    EndianStore32(head + 4, uint32_t(prefixBytes + bodyBytes));
    // The checksum starts with the tag and length, so damage to those shows too, and runs on
    // through prefix and body as if they were one block.
    uint32_t crc = SysDumpCrc32(head, 8);
    crc = SysDumpCrc32(prefix, prefixBytes, crc);
    EndianStore32(head + 8, SysDumpCrc32(body, bodyBytes, crc));
    Emit(w, head, sizeof(head));
    Emit(w, prefix, prefixBytes);
    Emit(w, body, bodyBytes);
}

void EmitMemory(Writer* w, uint64_t start, uint64_t end) {
    uint8_t piece[SYS_DUMP_PIECE_BYTES];
    uint64_t at = start;
    while (at < end && w->ok) {
        // Pieces end on multiples of the piece size, so one unreadable page costs no other. With
        // 4096-byte pieces, 0x1F80 to 0x3010 is read as 0x1F80-0x2000, 0x2000-0x3000 and
        // 0x3000-0x3010.
        uint64_t pageEnd = (at | (SYS_DUMP_PIECE_BYTES - 1)) + 1;
        // In the last page of the address space the sum wraps to 0, which would otherwise stop the
        // loop from advancing.
        if (pageEnd == 0 || pageEnd > end)
            pageEnd = end;
        size_t want = size_t(pageEnd - at);
        size_t got = SysDebugSafeCopy(piece, reinterpret_cast<const void*>(at), want);
        if (got > 0) {
            uint8_t address[8];
            EndianStore64(address, at);
            EmitSection(w, SYS_DUMP_MEMORY, address, sizeof(address), piece, got);
        }
        // What could not be read is left out up to the next page.
        at = pageEnd;
    }
}

void EmitMaps(Writer* w) {
    int fd = int(syscall(SYS_open, "/proc/self/maps", O_RDONLY | O_CLOEXEC));
    if (fd < 0)
        return;
    uint8_t piece[SYS_DUMP_PIECE_BYTES];
    // A process with more map text than this is cut short: the dump keeps
    // within the size readers accept.
    size_t pieces = 0;
    while (pieces < SYS_DUMP_MOST_MAP_PIECES) {
        ssize_t n = syscall(SYS_read, fd, piece, sizeof(piece));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Each read becomes its own section, and a line of text may be split between two of them,
        // so they must be joined in order.
        EmitSection(w, SYS_DUMP_MAPS, nullptr, 0, piece, size_t(n));
        ++pieces;
    }
    syscall(SYS_close, fd);
}

// Half-open: end is the first address not included.
struct Range {
    uint64_t start;
    uint64_t end;
};

// Adds a range unless one already kept covers it.
void AddRange(Range* ranges, int* count, uint64_t start, uint64_t end) {
    // Also drops a range whose end wrapped past the top of the address space.
    if (start >= end || *count >= kMostRanges)
        return;
    // Full cover alone counts. Ranges that partly overlap are both kept, so the same bytes can
    // appear twice in the dump.
    for (int i = 0; i < *count; ++i)
        if (ranges[i].start <= start && end <= ranges[i].end)
            return;
    ranges[(*count)++] = {start, end};
}

bool WriteFd(void* argument, const void* bytes, size_t count) {
    int fd = *static_cast<int*>(argument);
    const uint8_t* at = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        ssize_t n = syscall(SYS_write, fd, at, count);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure, as retrying it could loop forever.
        if (n <= 0)
            return false;
        at += n;
        count -= size_t(n);
    }
    return true;
}

}  // namespace

uint32_t SysDumpCrc32(const uint8_t* bytes, size_t count, uint32_t crc) {
    // Undoes the inversion at the end of the previous call, so a result passed back in continues
    // the same checksum. With a count of 0 the value comes back unchanged and bytes is not
    // touched, so it may be null.
    crc = ~crc;
    for (size_t i = 0; i < count; ++i)
        crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool SysDebugWriteDump(SysDumpWriteProc write, void* argument, const SysExceptionRecord* record,
                       const SysContext* context) {
    if (!write || !context)
        return false;
    Writer w = {write, argument, true};

    SysImageInfo image = SysDebugGetImage();
    uint8_t header[SYS_DUMP_HEADER_BYTES];
    for (int i = 0; i < 4; ++i)
        header[i] = SYS_DUMP_MAGIC[i];
    EndianStore32(header + 4, SYS_DUMP_VERSION);
    EndianStore32(header + 8, uint32_t(syscall(SYS_gettid)));
    EndianStore32(header + 12, record ? SYS_DUMP_HAS_EXCEPTION : 0);
    EndianStore64(header + 16, image.loadAddress);
    EndianStore64(header + 24, image.bias);
    EndianStore32(header + 32, SysDumpCrc32(header, 32));
    Emit(&w, header, sizeof(header));

    if (record) {
        uint8_t bytes[SYS_DUMP_EXCEPTION_BYTES];
        EndianStore32(bytes, record->code);
        EndianStore32(bytes + 4, record->signal);
        EndianStore64(bytes + 8, record->address);
        EndianStore32(bytes + 16, record->infoCount);
        for (int i = 0; i < 4; ++i)
            EndianStore64(bytes + 20 + 8 * i, record->info[i]);
        EmitSection(&w, SYS_DUMP_EXCEPTION, nullptr, 0, bytes, sizeof(bytes));
    }

    // This order is the order in the file, 8 bytes each; the segment registers follow from offset
    // 144. The same array later picks the memory to keep.
    const uint64_t registers[18] = {
        context->rax, context->rbx, context->rcx, context->rdx, context->rsi, context->rdi,
        context->rbp, context->rsp, context->r8,  context->r9,  context->r10, context->r11,
        context->r12, context->r13, context->r14, context->r15, context->rip, context->flags};
    {
        const uint16_t segments[6] = {context->cs, context->ss, context->ds,
                                      context->es, context->fs, context->gs};
        uint8_t bytes[SYS_DUMP_CONTEXT_BYTES];
        for (int i = 0; i < 18; ++i)
            EndianStore64(bytes + 8 * i, registers[i]);
        for (int i = 0; i < 6; ++i)
            EndianStore16(bytes + 18 * 8 + 2 * i, segments[i]);
        EmitSection(&w, SYS_DUMP_CONTEXT, nullptr, 0, bytes, sizeof(bytes));
    }

    Range ranges[kMostRanges];
    int rangeCount = 0;
    uint64_t sp = context->rsp;
    if (sp >= kLowestAddress) {
        SysDebugStackBounds stack = SysDebugCurrentStack();
        uint64_t top = sp + kMostStack;
        // With unknown bounds high is 0 and the full size is asked for; EmitMemory leaves out what
        // cannot be read.
        if (stack.high > sp && stack.high - sp < kMostStack)
            top = stack.high;
        AddRange(ranges, &rangeCount, sp - kRedZone, top);
    }
    for (uint64_t value : registers) {
        // The upper limit keeps base + kAroundRegister from wrapping.
        if (value < kLowestAddress || value > ~uint64_t(0) - kAroundRegister)
            continue;
        uint64_t base = value & ~uint64_t(15);
        AddRange(ranges, &rangeCount, base - kAroundRegister, base + kAroundRegister);
    }
    for (int i = 0; i < rangeCount; ++i)
        EmitMemory(&w, ranges[i].start, ranges[i].end);

    EmitMaps(&w);
    EmitSection(&w, SYS_DUMP_END, nullptr, 0, nullptr, 0);
    return w.ok;
}

bool SysDebugWriteDumpFile(const char* path, const SysExceptionRecord* record,
                           const SysContext* context) {
    if (!path)
        return false;
    // Owner only: the dump holds the program's memory.
    int fd = int(syscall(SYS_open, path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd < 0)
        return false;
    // An older dump that was readable by others stays so after O_TRUNC.
    bool ok = syscall(SYS_fchmod, fd, 0600) == 0;
    ok = SysDebugWriteDump(WriteFd, &fd, record, context) && ok;
    // Some file systems report a failed write as late as close.
    if (syscall(SYS_close, fd) != 0)
        ok = false;
    return ok;
}
