/*
 * Turns the bytes of a crash dump back into a SysDump and prints that as text. SysDumpReadFile
 * vets and loads the file, then hands its bytes to SysDumpRead, which checks the header and walks
 * the sections up to the end section, the one place that reports success. SysDumpFormat takes the
 * filled SysDump and lets SysDebugWalk trace the frames, with ReadDumpWord supplying stack words
 * from the kept memory. They share no state beyond the SysDump passed in. A failed read may leave
 * it partly filled, so its contents count only after a read returned true.
 */
#include "sys/debug/dump.h"

#include "core/endian/endian.h"
#include "sys/debug/debug_internal.h"
#include "sys/debug/dump_format.h"
#include "sys/fs/fs.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace {

// Returns false so that a check can report and leave in one statement. A null error is allowed and
// drops the message.
bool Fail(std::string* error, const char* what, size_t offset) {
    if (error) {
        char text[160];
        std::snprintf(text, sizeof(text), "%s at byte %zu", what, offset);
        *error = text;
    }
    return false;
}

}  // namespace

bool SysDumpRead(const uint8_t* data, size_t size, SysDump* dump, std::string* error) {
    *dump = SysDump{};
    // The size limits come first: past them, the fixed header offsets up to byte 36 can be loaded
    // without further checks.
    if (size > SYS_DUMP_MOST_BYTES)
        return Fail(error, "not a crash dump: larger than any dump", SYS_DUMP_MOST_BYTES);
    if (size < SYS_DUMP_HEADER_BYTES)
        return Fail(error, "truncated dump: the header is cut short", size);
    for (int i = 0; i < 4; ++i)
        if (data[i] != SYS_DUMP_MAGIC[i])
            return Fail(error, "not a crash dump: wrong magic", 0);
    // The version is judged before the checksum, so a dump of another version is named as such
    // even if its header is laid out differently.
    dump->version = EndianLoad32(data + 4);
    if (dump->version != SYS_DUMP_VERSION) {
        if (error)
            *error = "unsupported dump version " + std::to_string(dump->version);
        return false;
    }
    // The checksum at byte 32 covers bytes 0 to 31, so the thread id, flags and image addresses
    // are taken only after it matches.
    if (SysDumpCrc32(data, 32) != EndianLoad32(data + 32))
        return Fail(error, "damaged dump: the header's checksum does not match", 0);
    dump->threadId = EndianLoad32(data + 8);
    uint32_t flags = EndianLoad32(data + 12);
    // An unknown flag could change the meaning of what follows, so it is refused rather than
    // ignored. Flags of 6, for instance, leave 6 after the known bit 1 is masked off.
    if (flags & ~SYS_DUMP_HAS_EXCEPTION)
        return Fail(error, "damaged dump: unknown header flags", 12);
    dump->image.loadAddress = uintptr_t(EndianLoad64(data + 16));
    dump->image.bias = uintptr_t(EndianLoad64(data + 24));

    bool sawException = false;
    bool sawContext = false;
    size_t at = SYS_DUMP_HEADER_BYTES;
    // Left only by a return. Each pass moves at forward by 12 bytes or more, so a file without an
    // end section runs into the truncation check below.
    for (;;) {
        // at never passes size, so the subtraction cannot wrap: the header check starts it at 36
        // or less than size, and the payload check below keeps it there.
        if (size - at < SYS_DUMP_SECTION_HEADER_BYTES)
            return Fail(error, "truncated dump: a section header is cut short", at);
        uint32_t tag = EndianLoad32(data + at);
        uint32_t bytes = EndianLoad32(data + at + 4);
        uint32_t crc = EndianLoad32(data + at + 8);
        size_t start = at;
        at += SYS_DUMP_SECTION_HEADER_BYTES;
        // Compared with the bytes left rather than by adding to at, so a huge length in the file
        // cannot overflow the sum.
        if (bytes > size - at)
            return Fail(error, "truncated dump: a section runs past the end of the file", start);
        const uint8_t* payload = data + at;
        // The checksum runs over the 8 bytes of tag and size, skips the stored checksum, and goes
        // on over the payload. The payload length must be checked before this, as the sum reads
        // all of it.
        if (SysDumpCrc32(payload, bytes, SysDumpCrc32(data + start, 8)) != crc)
            return Fail(error, "damaged dump: a section's checksum does not match", start);
        at += bytes;

        switch (tag) {
        case SYS_DUMP_EXCEPTION: {
            // A second exception record is refused here too, with the same message.
            if (sawException || !(flags & SYS_DUMP_HAS_EXCEPTION))
                return Fail(error, "damaged dump: an exception record that the header does not announce", start);
            if (bytes != SYS_DUMP_EXCEPTION_BYTES)
                return Fail(error, "damaged dump: the exception record has the wrong size", start);
            sawException = true;
            SysExceptionRecord& r = dump->exception;
            r.code = EndianLoad32(payload);
            r.signal = EndianLoad32(payload + 4);
            r.address = uintptr_t(EndianLoad64(payload + 8));
            r.infoCount = EndianLoad32(payload + 16);
            // Readers of the record may use infoCount as a bound on info, so it must not exceed
            // the limit. The words themselves are loaded whatever the count, since the payload
            // size is fixed: the last one ends at 20 + 4 * 8 = 52.
            if (r.infoCount > SYS_EXCEPTION_MAXIMUM_PARAMETERS)
                return Fail(error, "damaged dump: too many exception information words", start);
            for (int i = 0; i < 4; ++i)
                r.info[i] = uintptr_t(EndianLoad64(payload + 20 + 8 * i));
            break;
        }
        case SYS_DUMP_CONTEXT: {
            if (sawContext)
                return Fail(error, "damaged dump: a second context", start);
            if (bytes != SYS_DUMP_CONTEXT_BYTES)
                return Fail(error, "damaged dump: the context has the wrong size", start);
            sawContext = true;
            SysContext& c = dump->context;
            // The order is that of the file, not of SysContext; changing it would put values into
            // the wrong registers without any check noticing.
            uint64_t* registers[18] = {&c.rax, &c.rbx, &c.rcx, &c.rdx, &c.rsi, &c.rdi,
                                       &c.rbp, &c.rsp, &c.r8,  &c.r9,  &c.r10, &c.r11,
                                       &c.r12, &c.r13, &c.r14, &c.r15, &c.rip, &c.flags};
            for (int i = 0; i < 18; ++i)
                *registers[i] = EndianLoad64(payload + 8 * i);
            uint16_t* segments[6] = {&c.cs, &c.ss, &c.ds, &c.es, &c.fs, &c.gs};
            // The segments follow the 18 registers, from byte 144, two bytes each, and end at 156,
            // the size checked above.
            for (int i = 0; i < 6; ++i)
                *segments[i] = EndianLoad16(payload + 18 * 8 + 2 * i);
            break;
        }
        case SYS_DUMP_MEMORY: {
            // The test for fewer than 8 bytes must come first, as bytes - 8 is unsigned and would
            // wrap. The largest payload accepted is 8 + 4096 = 4104 bytes.
            if (bytes < 8 || bytes - 8 > SYS_DUMP_PIECE_BYTES)
                return Fail(error, "damaged dump: a memory piece has an impossible size", start);
            uint64_t address = EndianLoad64(payload);
            size_t count = bytes - 8;
            // Address 0xFFFFFFFFFFFFFFFF with 16 bytes sums to 15, which is less than the address.
            // With wrapping pieces refused, the end of a range can be computed plainly in the join
            // below.
            if (address + count < address)
                return Fail(error, "damaged dump: a memory piece wraps the address space", start);
            if (!dump->memory.empty()) {
                SysDumpRange& last = dump->memory.back();
                // Only the range read last can grow, so pieces join only if they follow each other
                // in the file. 4096 bytes at 0x1000 end at 0x2000, and a piece at 0x2000 extends
                // them; a piece at 0x9000 starts a new range.
                if (last.address + last.bytes.size() == address) {
                    last.bytes.insert(last.bytes.end(), payload + 8, payload + bytes);
                    break;
                }
            }
            dump->memory.push_back({address, std::vector<uint8_t>(payload + 8, payload + bytes)});
            break;
        }
        case SYS_DUMP_MAPS:
            if (bytes > SYS_DUMP_PIECE_BYTES)
                return Fail(error, "damaged dump: a map piece has an impossible size", start);
            dump->maps.append(reinterpret_cast<const char*>(payload), bytes);
            break;
        // What can be judged only once the sections are complete is checked here: the context is
        // required, the exception only if the header announced it.
        case SYS_DUMP_END:
            if (bytes != 0)
                return Fail(error, "damaged dump: the end section is not empty", start);
            if (!sawContext)
                return Fail(error, "damaged dump: no context", start);
            if ((flags & SYS_DUMP_HAS_EXCEPTION) && !sawException)
                return Fail(error, "damaged dump: the announced exception record is missing", start);
            if (at != size)
                return Fail(error, "damaged dump: bytes after the end section", at);
            // Set last, so a dump whose reading failed does not claim an exception even if its
            // record had been parsed.
            dump->hasException = sawException;
            return true;
        default:
            return Fail(error, "damaged dump: unknown section", start);
        }
    }
}

bool SysDumpReadFile(const char* path, SysDump* dump, std::string* error) {
    *dump = SysDump{};
    // These messages carry no byte offset, as they concern the file and not a place in its
    // contents.
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    uint32_t attributes = SysGetFileAttributes(path);
    if (attributes == SYS_INVALID_FILE_ATTRIBUTES)
        return fail("cannot open: no such file");
    if (attributes & SYS_FILE_ATTRIBUTE_DIRECTORY)
        return fail("not a crash dump: a folder");
    // A device, pipe or socket may never end (and a pipe's open waits for a
    // writer): only a file on disk is opened. The type is checked again once
    // open, for a name that changed meanwhile.
    if (attributes & SYS_FILE_ATTRIBUTE_SYSTEM)
        return fail("not a crash dump: not a regular file");
    SysFile* file = SysCreateFile(path, SYS_FILE_ACCESS_READ, SYS_FILE_SHARE_READ_WRITE, SYS_OPEN_EXISTING, 0);
    if (!file)
        return fail("cannot open the file");
    uint64_t size = 0;
    // Stays null while all goes well. Failures after the open set it instead of returning, so that
    // the one SysCloseFile below is reached on each path.
    const char* why = nullptr;
    if (SysGetFileType(file) != SYS_FILE_TYPE_DISK)
        why = "not a crash dump: not a regular file";
    else if (!SysGetFileSize(file, &size))
        why = "cannot read the file's size";
    else if (size > SYS_DUMP_MOST_BYTES)
        why = "not a crash dump: larger than any dump";
    std::vector<uint8_t> bytes;
    if (!why) {
        // The limit checked above, under five megabytes, keeps this allocation modest and lets the
        // size fit the 32-bit count of the read.
        bytes.resize(size_t(size));
        uint32_t got = 0;
        // An empty file skips the read and leaves got at 0; SysDumpRead then reports the header as
        // cut short.
        if (size && !SysReadFile(file, 0, bytes.data(), uint32_t(size), &got))
            why = "cannot read the file";
        bytes.resize(got);   // a file cut shorter meanwhile reads as a truncated dump
    }
    SysCloseFile(file);
    if (why)
        return fail(why);
    return SysDumpRead(bytes.data(), bytes.size(), dump, error);
}

// Returns string literals, never null, so the result can go straight into a format and needs no
// freeing.
const char* SysDumpExceptionName(uint32_t code) {
    switch (code) {
    case SYS_EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case SYS_EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case SYS_EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case SYS_EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer divide by zero";
    case SYS_EXCEPTION_INT_OVERFLOW: return "integer overflow";
    case SYS_EXCEPTION_FLT_DIVIDE_BY_ZERO: return "float divide by zero";
    case SYS_EXCEPTION_FLT_INEXACT_RESULT: return "float inexact result";
    case SYS_EXCEPTION_FLT_INVALID_OPERATION: return "float invalid operation";
    case SYS_EXCEPTION_FLT_OVERFLOW: return "float overflow";
    case SYS_EXCEPTION_FLT_UNDERFLOW: return "float underflow";
    case SYS_EXCEPTION_BREAKPOINT: return "breakpoint";
    case SYS_EXCEPTION_ABORT: return "abort";
    default: return "unknown exception";
    }
}

namespace {

// The attribute has the compiler check the arguments against the format. It sits on a declaration
// of its own because GCC does not accept it there on a definition.
void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void Append(std::string* out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the whole text would have had, so the append below is capped at
    // the 255 characters that fit. A negative result, an encoding error, adds nothing.
    int n = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (n > 0)
        out->append(line, size_t(n) < sizeof(line) ? size_t(n) : sizeof(line) - 1);
}

// Words of the kept memory, for walking the frames offline.
bool ReadDumpWord(void* argument, uintptr_t address, uintptr_t* word) {
    const SysDump* dump = static_cast<const SysDump*>(argument);
    for (const SysDumpRange& range : dump->memory) {
        // Subtractions keep the bounds check from overflowing near the top of the address space.
        // In a range of 16 bytes at 0x1000, address 0x1008 has 8 bytes left and is read, while
        // 0x1009 has 7 and is not. A word must lie within one range.
        if (address >= range.address && address - range.address <= range.bytes.size() &&
            range.bytes.size() - (address - range.address) >= 8) {
            *word = uintptr_t(EndianLoad64(range.bytes.data() + (address - range.address)));
            return true;
        }
    }
    return false;
}

// Writes rows of 16 bytes: address, hex, then the printable copy. A count of zero writes nothing.
void AppendHex(std::string* out, uint64_t address, const uint8_t* bytes, size_t count) {
    for (size_t line = 0; line < count; line += 16) {
        Append(out, "%016" PRIx64 " ", address + line);
        size_t n = count - line < 16 ? count - line : 16;
        for (size_t i = 0; i < 16; ++i) {
            // Missing bytes of a short last row become three spaces each, the width of " %02x", so
            // the printable column stays aligned.
            if (i < n)
                Append(out, " %02x", bytes[line + i]);
            else
                out->append("   ");
        }
        out->append("  ");
        for (size_t i = 0; i < n; ++i) {
            uint8_t c = bytes[line + i];
            out->push_back(c < 32 || c > 126 ? '.' : char(c));
        }
        out->push_back('\n');
    }
}

}  // namespace

std::string SysDumpFormat(const SysDump& dump) {
    std::string out;
    Append(&out, "Crash dump version %u, thread %u\n", dump.version, dump.threadId);
    Append(&out, "Image: loaded at %#" PRIx64 ", bias %#" PRIx64 " (addr2line takes pc - bias)\n\n",
           uint64_t(dump.image.loadAddress), uint64_t(dump.image.bias));

    if (dump.hasException) {
        const SysExceptionRecord& r = dump.exception;
        Append(&out, "Exception: %08x (%s), signal %u, at %#" PRIx64 "\n", r.code,
               SysDumpExceptionName(r.code), r.signal, uint64_t(r.address));
        // Only for these codes are the words read as kind of access and address, and both must be
        // present. With info[0] a write and info[1] 0x20, the line says that 0000000000000020
        // could not be written. A kind other than write or execute shows as read.
        if ((r.code == SYS_EXCEPTION_ACCESS_VIOLATION || r.code == SYS_EXCEPTION_STACK_OVERFLOW) &&
            r.infoCount >= 2) {
            const char* access = r.info[0] == SYS_ACCESS_WRITE     ? "written"
                                 : r.info[0] == SYS_ACCESS_EXECUTE ? "executed"
                                                                   : "read";
            Append(&out, "Memory at address %016" PRIx64 " could not be %s\n", uint64_t(r.info[1]), access);
        }
    } else {
        out.append("No exception record (assertion or report)\n");
    }

    const SysContext& c = dump.context;
    out.append("\nRegisters\n");
    Append(&out, "rax=%016" PRIx64 " rbx=%016" PRIx64 " rcx=%016" PRIx64 " rdx=%016" PRIx64 "\n", c.rax, c.rbx,
           c.rcx, c.rdx);
    Append(&out, "rsi=%016" PRIx64 " rdi=%016" PRIx64 " rbp=%016" PRIx64 " rsp=%016" PRIx64 "\n", c.rsi, c.rdi,
           c.rbp, c.rsp);
    Append(&out, "r8 =%016" PRIx64 " r9 =%016" PRIx64 " r10=%016" PRIx64 " r11=%016" PRIx64 "\n", c.r8, c.r9,
           c.r10, c.r11);
    Append(&out, "r12=%016" PRIx64 " r13=%016" PRIx64 " r14=%016" PRIx64 " r15=%016" PRIx64 "\n", c.r12, c.r13,
           c.r14, c.r15);
    Append(&out, "rip=%016" PRIx64 " efl=%08" PRIx64 "\n", c.rip, c.flags);
    Append(&out, "cs=%04x ss=%04x ds=%04x es=%04x fs=%04x gs=%04x\n", c.cs, c.ss, c.ds, c.es, c.fs, c.gs);

    out.append("\nTrace\n");
    SysStackFrame frames[SYS_DEBUG_MAX_FRAMES];
    // The walk starts at the recorded rip and rbp and sees only memory the dump kept. The cast
    // drops const just to fit the void* argument; ReadDumpWord restores it and changes nothing.
    uint32_t count = SysDebugWalk(c.rip, c.rbp, ReadDumpWord, const_cast<SysDump*>(&dump), frames,
                                  SYS_DEBUG_MAX_FRAMES);
    for (uint32_t i = 0; i < count; ++i) {
        const SysStackFrame& f = frames[i];
        Append(&out, "Pc:%016" PRIx64 " Fr:%016" PRIx64 " Rt:%016" PRIx64 " Arg:%016" PRIx64 " %016" PRIx64
                     " %016" PRIx64 " %016" PRIx64 "\n",
               uint64_t(f.pc), uint64_t(f.frame), uint64_t(f.ret), uint64_t(f.args[0]), uint64_t(f.args[1]),
               uint64_t(f.args[2]), uint64_t(f.args[3]));
    }

    Append(&out, "\nMemory: %zu ranges\n", dump.memory.size());
    for (const SysDumpRange& range : dump.memory) {
        Append(&out, "\nRange %016" PRIx64 ", %zu bytes\n", range.address, range.bytes.size());
        AppendHex(&out, range.address, range.bytes.data(), range.bytes.size());
    }

    out.append("\nMemory map\n");
    for (char ch : dump.maps) {
        unsigned char u = static_cast<unsigned char>(ch);
        // Bytes from 128 up pass unchanged, so UTF-8 file names in the map survive, unlike in the
        // hex view's printable column. The comparison needs the unsigned copy, as a plain char may
        // be negative for them.
        out.push_back(ch == '\n' || (u >= 32 && u != 127) ? ch : '.');
    }
    if (!dump.maps.empty() && dump.maps.back() != '\n')
        out.push_back('\n');
    return out;
}
