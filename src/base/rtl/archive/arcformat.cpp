/*
 * Converts the header, table entries, directory slots and stream trailers to and from
 * little-endian bytes, and checks headers and trailers. Each encoder and its decoder repeat the
 * same byte offsets, so a layout change has to be made in both. The decoders copy values without
 * judging them; ArcHeaderIsValid and ArcTrailerParse are where bad input is turned down.
 */
#include "base/rtl/archive/arcformat.h"

#include "base/rtl/math/crc.h"
#include "base/rtl/math/math.h"
#include "base/rtl/program/program.h"
#include "core/endian/endian.h"

#include <cstring>

void ArcGetMagic(uint8_t out[4]) {
    // The first byte depends on the program id, so a file made under a different id normally fails
    // the magic check.
    out[0] = uint8_t(0x32 + ProgramGetId());
    out[1] = 'M';
    out[2] = 'W';
    out[3] = 0x1A;
}

void ArcEncodeHeader(const ArcHeader& header, uint8_t out[ARC_HEADER_BYTES]) {
    std::memcpy(out, header.magic, 4);
    EndianStore32(out + 4, header.headerSize);
    EndianStore32(out + 8, header.blockSize);
    EndianStore32(out + 12, header.checksum);
    // The tail goes through the same coder that serves tail-only rewrites, so the two forms cannot
    // drift apart.
    ArcEncodeHeaderTail(header, out + ARC_HEADER_TAIL_OFFSET);
}

void ArcDecodeHeader(const uint8_t in[ARC_HEADER_BYTES], ArcHeader* header) {
    std::memcpy(header->magic, in, 4);
    header->headerSize = EndianLoad32(in + 4);
    header->blockSize = EndianLoad32(in + 8);
    header->checksum = EndianLoad32(in + 12);
    header->mftOffset = EndianLoad64(in + 16);
    header->mftSize = EndianLoad32(in + 24);
    header->flags = EndianLoad32(in + 28);
}

void ArcEncodeHeaderTail(const ArcHeader& header, uint8_t out[ARC_HEADER_TAIL_BYTES]) {
    EndianStore64(out, header.mftOffset);
    EndianStore32(out + 8, header.mftSize);
    EndianStore32(out + 12, header.flags);
}

void ArcHeaderInit(ArcHeader* header, uint32_t blockSize) {
    ArcGetMagic(header->magic);
    header->headerSize = ARC_HEADER_BYTES;
    header->blockSize = blockSize;
    uint8_t bytes[ARC_HEADER_BYTES];
    header->checksum = 0;
    // This encodes the tail as well, so the caller must have set the tail fields before the call.
    // The zero checksum does not affect the sum, which stops at byte 11, just before it.
    ArcEncodeHeader(*header, bytes);
    header->checksum = CrcCompute(0, bytes, 12);
}

bool ArcHeaderIsValid(const uint8_t in[ARC_HEADER_BYTES]) {
    ArcHeader header;
    ArcDecodeHeader(in, &header);
    uint8_t magic[4];
    ArcGetMagic(magic);
    // There is no upper limit on headerSize. The tail is neither checked nor covered by the
    // checksum, so a true result says nothing about mftOffset, mftSize or flags.
    return std::memcmp(header.magic, magic, 4) == 0 && header.headerSize >= ARC_HEADER_BYTES &&
           MathIsPow2(header.blockSize) && header.blockSize <= ARC_MAX_BLOCK_SIZE &&
           header.checksum == CrcCompute(0, in, 12);
}

void ArcEncodeEntry(const ArcEntry& entry, uint32_t index, uint8_t out[ARC_ENTRY_BYTES]) {
    // The index picks the union member; the bytes themselves carry no mark that tells the two
    // forms apart.
    if (index == ARC_INDEX_DESCRIPTOR) {
        const ArcDescriptor& d = entry.descriptor;
        EndianStore32(out, d.signature);
        EndianStore32(out + 4, d.generation);
        EndianStore32(out + 8, d.zero);
        EndianStore32(out + 12, d.count);
        EndianStore64(out + 16, d.zero2);
        return;
    }
    const ArcAlloc& a = entry.alloc;
    EndianStore64(out, a.offset);
    EndianStore32(out + 8, a.size);
    EndianStore16(out + 12, a.extraBytes);
    out[14] = a.flags;
    out[15] = a.stream;
    EndianStore32(out + 16, a.nextStream);
    EndianStore32(out + 20, a.crc);
}

void ArcDecodeEntry(const uint8_t in[ARC_ENTRY_BYTES], uint32_t index, ArcEntry* entry) {
    if (index == ARC_INDEX_DESCRIPTOR) {
        ArcDescriptor& d = entry->descriptor;
        d.signature = EndianLoad32(in);
        d.generation = EndianLoad32(in + 4);
        d.zero = EndianLoad32(in + 8);
        d.count = EndianLoad32(in + 12);
        d.zero2 = EndianLoad64(in + 16);
        return;
    }
    ArcAlloc& a = entry->alloc;
    a.offset = EndianLoad64(in);
    a.size = EndianLoad32(in + 8);
    a.extraBytes = EndianLoad16(in + 12);
    a.flags = in[14];
    a.stream = in[15];
    a.nextStream = EndianLoad32(in + 16);
    a.crc = EndianLoad32(in + 20);
}

void ArcEncodeSlot(const ArcSlot& slot, uint8_t out[ARC_SLOT_BYTES]) {
    EndianStore32(out, slot.fileId);
    EndianStore32(out + 4, slot.mftIndex);
}

void ArcDecodeSlot(const uint8_t in[ARC_SLOT_BYTES], ArcSlot* slot) {
    slot->fileId = EndianLoad32(in);
    slot->mftIndex = EndianLoad32(in + 4);
}

// An empty trailer is valid and gives 0. On failure the output may hold the value of an earlier
// record, so it is meaningful only when the result is true.
bool ArcTrailerParse(const uint8_t* trailer, uint32_t bytes, uint32_t* uncompressedSize) {
    *uncompressedSize = 0;
    uint32_t at = 0;
    while (at < bytes) {
        // at never exceeds bytes, so this unsigned subtraction cannot wrap.
        if (bytes - at < ARC_TRAILER_HEAD_BYTES)
            return false;
        uint16_t size = EndianLoad16(trailer + at);
        uint16_t type = EndianLoad16(trailer + at + 2);
        // The lower bound also guarantees progress: a record size of 0 would keep the loop in
        // place for good. The upper bound keeps at within the trailer.
        if (size < ARC_TRAILER_HEAD_BYTES || size > bytes - at)
            return false;
        if (type == ARC_TRAILER_TYPE_COMPRESSED) {
            // The exact size ensures that the four bytes read below lie inside the record.
            if (size != ARC_TRAILER_COMPRESSED_BYTES)
                return false;
            *uncompressedSize = EndianLoad32(trailer + at + 4);
        } else if (type & ARC_TRAILER_TYPE_REQUIRED) {
            return false;
        }
        // With a 6-byte optional record followed by an 8-byte compressed one, at goes from 0 to 6
        // to 14, which equals bytes and ends the walk.
        at += size;
    }
    return true;
}

void ArcTrailerEncodeCompressed(uint32_t uncompressedSize, uint8_t out[ARC_TRAILER_COMPRESSED_BYTES]) {
    // For 1000 the eight bytes are 08 00 01 80 E8 03 00 00.
    EndianStore16(out, ARC_TRAILER_COMPRESSED_BYTES);
    EndianStore16(out + 2, ARC_TRAILER_TYPE_COMPRESSED);
    EndianStore32(out + 4, uncompressedSize);
}
