// The layout of "Crash.dmp", shared by its writer and its reader.
//
// A 36-byte header, then sections until the end section. Every number is
// little-endian.
//
// header:  "ZVDM", version (u32), thread id (u32), flags (u32),
//          image load address (u64), image bias (u64), CRC-32 of the 32
//          bytes before it (u32)
// section: tag (u32), payload bytes (u32), CRC-32 of the tag, the size and
//          the payload (u32), then the payload
//
// Memory and the map text come in pieces of at most a page, each its own
// section, so that the writer needs no buffer larger than a page and never
// has to know a length in advance; the reader joins adjacent pieces.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t SYS_DUMP_MAGIC[4] = {'Z', 'V', 'D', 'M'};
constexpr uint32_t SYS_DUMP_VERSION = 1;
constexpr size_t SYS_DUMP_HEADER_BYTES = 36;
constexpr size_t SYS_DUMP_SECTION_HEADER_BYTES = 12;

// Header flags.
constexpr uint32_t SYS_DUMP_HAS_EXCEPTION = 1;

// Section tags.
constexpr uint32_t SYS_DUMP_EXCEPTION = 1;  // code, signal (u32), address (u64), count (u32), 4 info words (u64)
constexpr uint32_t SYS_DUMP_CONTEXT = 2;    // 18 registers (u64: rax..r15, rip, flags), 6 segments (u16)
constexpr uint32_t SYS_DUMP_MEMORY = 3;     // address (u64), then the bytes
constexpr uint32_t SYS_DUMP_MAPS = 4;       // text of the process's memory map
constexpr uint32_t SYS_DUMP_END = 5;        // empty

constexpr size_t SYS_DUMP_EXCEPTION_BYTES = 4 + 4 + 8 + 4 + 4 * 8;
constexpr size_t SYS_DUMP_CONTEXT_BYTES = 18 * 8 + 6 * 2;
constexpr size_t SYS_DUMP_PIECE_BYTES = 4096;   // most bytes of memory or text in one section

// What one dump holds at most. The writer keeps to these, so that a reader
// can refuse a file larger than any dump before it reads it whole.
constexpr uint64_t SYS_DUMP_RED_ZONE = 128;              // kept below the stack pointer
constexpr uint64_t SYS_DUMP_MOST_STACK = 256 * 1024;     // kept from the stack pointer up
constexpr uint64_t SYS_DUMP_AROUND_REGISTER = 256;       // kept each side of a register's value
constexpr size_t SYS_DUMP_MOST_RANGES = 24;              // memory ranges, the stack's included
constexpr size_t SYS_DUMP_MOST_MAP_PIECES = 1024;        // sections of memory map text

// The bytes a range of memory takes: a piece for each page it touches,
// each with its section header and address.
constexpr uint64_t SysDumpRangeBytes(uint64_t length) {
    return length + (length / SYS_DUMP_PIECE_BYTES + 2) * (SYS_DUMP_SECTION_HEADER_BYTES + 8);
}

constexpr uint64_t SYS_DUMP_MOST_BYTES =
    SYS_DUMP_HEADER_BYTES + (SYS_DUMP_SECTION_HEADER_BYTES + SYS_DUMP_EXCEPTION_BYTES) +
    (SYS_DUMP_SECTION_HEADER_BYTES + SYS_DUMP_CONTEXT_BYTES) +
    SysDumpRangeBytes(SYS_DUMP_RED_ZONE + SYS_DUMP_MOST_STACK) +
    (SYS_DUMP_MOST_RANGES - 1) * SysDumpRangeBytes(2 * SYS_DUMP_AROUND_REGISTER) +
    SYS_DUMP_MOST_MAP_PIECES * (SYS_DUMP_SECTION_HEADER_BYTES + SYS_DUMP_PIECE_BYTES) +
    SYS_DUMP_SECTION_HEADER_BYTES;

// CRC-32 (the polynomial of zip and PNG), usable in a signal handler.
uint32_t SysDumpCrc32(const uint8_t* bytes, size_t count, uint32_t crc = 0);
