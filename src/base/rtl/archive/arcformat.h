// The archive file's byte layout: the header, the file table (MFT) entries,
// the directory slots and the stream trailer.
//
// Every record that reaches the disk is written and read field by field,
// little-endian, by the coders below; the in-memory records are plain structs
// and never cast over file bytes.
//
// Layout in short: a 32-byte header in block 0 names the current file table;
// the table's entry 0 is a descriptor, 1 the header's own extent, 2 the
// directory, 3 the table itself, 16 and up the streams of content files. A
// content file is a chain of stream entries linked through nextStream from
// its first entry; the directory maps file ids to first entries. Free space
// is every block no entry covers. Only the header tail (bytes 16 to 31) is
// ever rewritten; everything else goes to free blocks (copy on write).
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Header

constexpr uint32_t ARC_HEADER_BYTES = 32;
constexpr uint32_t ARC_HEADER_TAIL_OFFSET = 16;
constexpr uint32_t ARC_HEADER_TAIL_BYTES = 16;
// The magic: 0x32 plus the program id (so "3"), "MW", 0x1A.
void ArcGetMagic(uint8_t out[4]);
constexpr uint32_t ARC_BLOCK_SIZE = 512;         // of every file this program creates
constexpr uint32_t ARC_MAX_BLOCK_SIZE = 65536;   // the largest a reader accepts

// Header flags.
constexpr uint32_t ARC_HEADER_FLAG_MODIFYING = 1;   // a modification is in progress
constexpr uint32_t ARC_HEADER_FLAG_REPAIR = 2;      // the next open repairs

struct ArcHeader {
    uint8_t magic[4];
    uint32_t headerSize;
    uint32_t blockSize;
    uint32_t checksum;     // CRC-32 of bytes 0 to 11
    uint64_t mftOffset;    // the tail: where the current file table is,
    uint32_t mftSize;      // its size in bytes,
    uint32_t flags;        // and ARC_HEADER_FLAG_*

    bool IsModificationInProgress() const { return flags & ARC_HEADER_FLAG_MODIFYING; }
};

void ArcEncodeHeader(const ArcHeader& header, uint8_t out[ARC_HEADER_BYTES]);
void ArcDecodeHeader(const uint8_t in[ARC_HEADER_BYTES], ArcHeader* header);
// Bytes 16 to 31 alone, as the header tail is rewritten.
void ArcEncodeHeaderTail(const ArcHeader& header, uint8_t out[ARC_HEADER_TAIL_BYTES]);
// A new file's header: magic, size 32, the block size, the checksum of bytes
// 0 to 11; the tail is left as given.
void ArcHeaderInit(ArcHeader* header, uint32_t blockSize);
// The checks every reader applies to bytes 0 to 15: magic, a header size of
// at least 32, a block size that is a power of two from 1 to 65536, and the
// checksum. In is the first 32 bytes of the file.
bool ArcHeaderIsValid(const uint8_t in[ARC_HEADER_BYTES]);

// ---------------------------------------------------------------------------
// File table

constexpr uint32_t ARC_ENTRY_BYTES = 24;
constexpr uint32_t ARC_MIN_ENTRIES = 16;
constexpr uint32_t ARC_SIGNATURE = 0x1A74664D;   // "Mft" and 0x1A, the descriptor's first word

// Reserved entries.
constexpr uint32_t ARC_INDEX_DESCRIPTOR = 0;
constexpr uint32_t ARC_INDEX_HEADER = 1;
constexpr uint32_t ARC_INDEX_DIRECTORY = 2;
constexpr uint32_t ARC_INDEX_MFT = 3;
constexpr uint32_t ARC_INDEX_FIRST_FILE = 16;

// Entry flags.
constexpr uint8_t ARC_FLAG_ENTRY_USED = 1;
constexpr uint8_t ARC_FLAG_FIRST_STREAM = 2;
constexpr uint8_t ARC_ENTRY_FLAGS_ALL = ARC_FLAG_ENTRY_USED | ARC_FLAG_FIRST_STREAM;

// An extent of stored bytes (entries 1 and up).
struct ArcAlloc {
    uint64_t offset;       // a block multiple; 0 when size is 0
    uint32_t size;         // stored bytes, trailer included
    uint16_t extraBytes;   // trailer length, at most size
    uint8_t flags;         // ARC_FLAG_ENTRY_USED, ARC_FLAG_FIRST_STREAM
    uint8_t stream;        // stream number
    uint32_t nextStream;   // next entry of the same file, 0 at the end
    uint32_t crc;          // CRC-32 of the size stored bytes; 0 for size 0
};

// Entry 0.
struct ArcDescriptor {
    uint32_t signature;    // ARC_SIGNATURE
    uint32_t generation;   // commits so far; never 0 once committed
    uint32_t zero;
    uint32_t count;        // entries in the table
    uint64_t zero2;
};

union ArcEntry {
    ArcAlloc alloc;
    ArcDescriptor descriptor;
};
static_assert(sizeof(ArcAlloc) == ARC_ENTRY_BYTES);
static_assert(sizeof(ArcDescriptor) == ARC_ENTRY_BYTES);
static_assert(sizeof(ArcEntry) == ARC_ENTRY_BYTES);

// Entry index decides the form: entry 0 is the descriptor.
void ArcEncodeEntry(const ArcEntry& entry, uint32_t index, uint8_t out[ARC_ENTRY_BYTES]);
void ArcDecodeEntry(const uint8_t in[ARC_ENTRY_BYTES], uint32_t index, ArcEntry* entry);

// The one entry whose extent never moves: the header's, at offset 0.
inline bool ArcIsFixedLocation(uint32_t index) { return index == ARC_INDEX_HEADER; }

// The generation after generation: a value that wraps to 0 becomes 1.
inline uint32_t ArcNextGeneration(uint32_t generation) {
    return generation + 1 ? generation + 1 : 1;
}

// Whether generation a is newer than b: their signed 32-bit difference is
// positive, so that counting past 0xFFFFFFFF keeps the order.
inline bool ArcGenerationIsNewer(uint32_t a, uint32_t b) { return int32_t(a - b) > 0; }

// ---------------------------------------------------------------------------
// Directory

constexpr uint32_t ARC_SLOT_BYTES = 8;
constexpr uint32_t ARC_FILE_ID_UNUSED = 0;

struct ArcSlot {
    uint32_t fileId;     // ARC_FILE_ID_UNUSED in a free slot
    uint32_t mftIndex;   // the file's first stream entry; 0 in a free slot
};

void ArcEncodeSlot(const ArcSlot& slot, uint8_t out[ARC_SLOT_BYTES]);
void ArcDecodeSlot(const uint8_t in[ARC_SLOT_BYTES], ArcSlot* slot);

// ---------------------------------------------------------------------------
// Stream trailer

constexpr uint32_t ARC_TRAILER_HEAD_BYTES = 4;                  // u16 record size, u16 type
constexpr uint16_t ARC_TRAILER_TYPE_COMPRESSED = 0x8001;       // body: u32 uncompressed size
constexpr uint16_t ARC_TRAILER_COMPRESSED_BYTES = 8;
constexpr uint16_t ARC_TRAILER_TYPE_REQUIRED = 0x8000;          // a reader must know such a type

// Walks a stream's trailer (the last extraBytes of its stored bytes).
// Records of unknown types with the top bit clear are stepped over by their
// size; the walk must end exactly at the trailer's end. A record head that
// does not fit, a record size below its head, an unknown type with the top
// bit set, or a 0x8001 record whose size is not 8 make the stream corrupt
// (false). *uncompressedSize receives the last 0x8001 record's value, or 0
// when there is none (the payload is stored as is).
bool ArcTrailerParse(const uint8_t* trailer, uint32_t bytes, uint32_t* uncompressedSize);
// The one trailer the writers produce: a 0x8001 record for a compressed
// payload.
void ArcTrailerEncodeCompressed(uint32_t uncompressedSize, uint8_t out[ARC_TRAILER_COMPRESSED_BYTES]);
