// Hand-built archive images for tests and fuzz targets: a table laid out
// exactly as the test wants it (extents, chains, slots), valid or not, and a
// fix-up that makes the checksums of an edited image match again.
#pragma once

#include "base/rtl/archive/arcformat.h"

#include <cstdint>
#include <vector>

struct ArcImageFile {
    uint32_t index;        // entry index, 16 or more
    uint64_t offset;
    uint32_t size;
    uint8_t stream = 0;
    uint8_t flags = ARC_FLAG_ENTRY_USED | ARC_FLAG_FIRST_STREAM;
    uint32_t nextStream = 0;
    uint16_t extraBytes = 0;
};

struct ArcImageLayout {
    uint32_t blockSize = ARC_BLOCK_SIZE;
    uint32_t generation = 1;
    uint32_t headerFlags = 0;
    uint64_t mftOffset = 512;
    uint64_t dirOffset = 1024;
    uint32_t entryCount = 0;              // 0: just enough for the files
    std::vector<ArcImageFile> files;      // other entries from 16 up stay unused
    std::vector<ArcSlot> slots;
};

// The stored bytes the builder writes for an entry.
std::vector<uint8_t> ArcImageStreamData(uint32_t index, uint32_t size);

// The image: header, file table, directory and every stream's data, all
// checksums right.
std::vector<uint8_t> ArcBuildImage(const ArcImageLayout& layout);

// Recomputes, for the table the header names: each stream's checksum from
// its bytes, the directory's and the table's, and the header's own. Parts
// that do not fit in the image are left alone.
void ArcFixChecksums(std::vector<uint8_t>* image);
// The same for a table at mftOffset of count entries (the header untouched).
void ArcFixTableChecksums(std::vector<uint8_t>* image, uint64_t mftOffset, uint32_t count);
