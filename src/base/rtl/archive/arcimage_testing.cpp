/*
 * Builds an archive in a byte vector by placing stream data, then the directory, the file table
 * and last the header, each at the offset the layout gives it. Overlaps are not rejected: a later
 * piece overwrites an earlier one. Checksums go from the inside out, since the table's checksum
 * covers the entries that hold the others. The builder and the fix-up of an edited image share
 * that step and work on the bytes in the image.
 */
#include "base/rtl/archive/arcimage_testing.h"

#include "base/rtl/math/crc.h"

#include <algorithm>

namespace {

// Grows the image with zeros when the piece ends past it. An empty piece still extends the image
// to offset.
void Place(std::vector<uint8_t>* image, uint64_t offset, const uint8_t* data, size_t bytes) {
    if (image->size() < offset + bytes)
        image->resize(offset + bytes, 0);
    std::copy(data, data + bytes, image->begin() + ptrdiff_t(offset));
}

// Subtracts instead of adding offset and bytes, so a huge offset from a damaged entry cannot wrap
// around and pass.
bool Fits(const std::vector<uint8_t>& image, uint64_t offset, uint64_t bytes) {
    return offset <= image.size() && bytes <= image.size() - offset;
}

}  // namespace

// The bytes depend on index and position alone, so a test can regenerate them for comparison, and
// a shorter stream is a prefix of a longer one.
std::vector<uint8_t> ArcImageStreamData(uint32_t index, uint32_t size) {
    std::vector<uint8_t> data(size);
    uint32_t x = index * 2246822519u + 7;
    for (uint32_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        data[i] = uint8_t(x >> 24);
    }
    return data;
}

std::vector<uint8_t> ArcBuildImage(const ArcImageLayout& layout) {
    uint32_t count = layout.entryCount;
    // An entryCount too small for the files is raised: with files at 16 and 20 and entryCount 0,
    // count becomes 21.
    for (const ArcImageFile& f : layout.files)
        count = std::max(count, f.index + 1);
    count = std::max(count, ARC_MIN_ENTRIES);

    std::vector<ArcEntry> entries(count);
    for (ArcEntry& e : entries)
        e = ArcEntry{};
    std::vector<uint8_t> image(ARC_HEADER_BYTES, 0);
    for (const ArcImageFile& f : layout.files) {
        ArcAlloc& a = entries[f.index].alloc;
        a.offset = f.offset;
        a.size = f.size;
        a.extraBytes = f.extraBytes;
        a.flags = f.flags;
        a.stream = f.stream;
        a.nextStream = f.nextStream;
        std::vector<uint8_t> data = ArcImageStreamData(f.index, f.size);
        a.crc = CrcCompute(0, data.data(), data.size());
        Place(&image, f.offset, data.data(), data.size());
    }

    std::vector<uint8_t> dir(layout.slots.size() * ARC_SLOT_BYTES);
    for (size_t i = 0; i < layout.slots.size(); ++i)
        ArcEncodeSlot(layout.slots[i], dir.data() + i * ARC_SLOT_BYTES);
    Place(&image, layout.dirOffset, dir.data(), dir.size());

    ArcDescriptor& d = entries[ARC_INDEX_DESCRIPTOR].descriptor;
    d.signature = ARC_SIGNATURE;
    d.generation = layout.generation;
    d.count = count;
    // LoadMft rejects a table unless these fixed entries carry exactly these flags, with stream,
    // nextStream and extraBytes zero.
    for (uint32_t i = ARC_INDEX_HEADER; i <= ARC_INDEX_MFT; ++i)
        entries[i].alloc.flags = ARC_FLAG_ENTRY_USED | ARC_FLAG_FIRST_STREAM;
    entries[ARC_INDEX_HEADER].alloc.size = ARC_HEADER_BYTES;
    entries[ARC_INDEX_DIRECTORY].alloc.offset = dir.empty() ? 0 : layout.dirOffset;
    entries[ARC_INDEX_DIRECTORY].alloc.size = uint32_t(dir.size());
    entries[ARC_INDEX_DIRECTORY].alloc.crc = CrcCompute(0, dir.data(), dir.size());
    entries[ARC_INDEX_MFT].alloc.offset = layout.mftOffset;
    entries[ARC_INDEX_MFT].alloc.size = count * ARC_ENTRY_BYTES;
    std::vector<uint8_t> mft(size_t(count) * ARC_ENTRY_BYTES);
    for (uint32_t i = 0; i < count; ++i)
        ArcEncodeEntry(entries[i], i, mft.data() + size_t(i) * ARC_ENTRY_BYTES);
    Place(&image, layout.mftOffset, mft.data(), mft.size());
    // Needs the encoded table already in the image, because it reads the entries back from there.
    ArcFixTableChecksums(&image, layout.mftOffset, count);

    ArcHeader header{};
    header.mftOffset = layout.mftOffset;
    header.mftSize = count * ARC_ENTRY_BYTES;
    header.flags = layout.headerFlags;
    ArcHeaderInit(&header, layout.blockSize);
    uint8_t bytes[ARC_HEADER_BYTES];
    ArcEncodeHeader(header, bytes);
    Place(&image, 0, bytes, sizeof(bytes));
    return image;
}

void ArcFixTableChecksums(std::vector<uint8_t>* image, uint64_t mftOffset, uint32_t count) {
    uint64_t mftBytes = uint64_t(count) * ARC_ENTRY_BYTES;
    if (count < ARC_MIN_ENTRIES || !Fits(*image, mftOffset, mftBytes))
        return;
    uint8_t* mft = image->data() + mftOffset;
    for (uint32_t i = ARC_INDEX_HEADER; i < count; ++i) {
        if (i == ARC_INDEX_MFT)
            continue;
        ArcEntry e;
        ArcDecodeEntry(mft + size_t(i) * ARC_ENTRY_BYTES, i, &e);
        // Empty or out-of-bounds extents keep the checksum they have, so a deliberately bad entry
        // survives.
        if (i == ARC_INDEX_HEADER || !e.alloc.size || !Fits(*image, e.alloc.offset, e.alloc.size))
            continue;
        e.alloc.crc = CrcCompute(0, image->data() + e.alloc.offset, e.alloc.size);
        ArcEncodeEntry(e, i, mft + size_t(i) * ARC_ENTRY_BYTES);
    }
    // The table's own entry is left out because it stores this result; LoadMft sums the same two
    // ranges, entries 0 to 2 and 4 to the last.
    uint32_t crc = CrcCompute(0, mft, ARC_INDEX_MFT * ARC_ENTRY_BYTES);
    crc = CrcCompute(crc, mft + (ARC_INDEX_MFT + 1) * ARC_ENTRY_BYTES, size_t(mftBytes) - (ARC_INDEX_MFT + 1) * ARC_ENTRY_BYTES);
    ArcEntry self;
    ArcDecodeEntry(mft + ARC_INDEX_MFT * ARC_ENTRY_BYTES, ARC_INDEX_MFT, &self);
    self.alloc.crc = crc;
    ArcEncodeEntry(self, ARC_INDEX_MFT, mft + ARC_INDEX_MFT * ARC_ENTRY_BYTES);
}

void ArcFixChecksums(std::vector<uint8_t>* image) {
    if (image->size() < ARC_HEADER_BYTES)
        return;
    ArcHeader header;
    ArcDecodeHeader(image->data(), &header);
    // Only the first 12 bytes are covered; the result follows them, low byte first, so 0x11223344
    // is stored as 44 33 22 11.
    uint32_t crc = CrcCompute(0, image->data(), 12);
    for (int i = 0; i < 4; ++i)
        (*image)[12 + i] = uint8_t(crc >> (8 * i));
    // A size that is not a whole number of entries leaves the table untouched, though the header
    // checksum is already renewed.
    if (header.mftSize % ARC_ENTRY_BYTES == 0)
        ArcFixTableChecksums(image, header.mftOffset, header.mftSize / ARC_ENTRY_BYTES);
}
