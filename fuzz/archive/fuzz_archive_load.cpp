// The archive file comes from the disk, where anything can happen to it:
// whatever its bytes, opening it read-only either fails cleanly or gives a
// store whose tables hold together; opening it writable always gives such
// a store (repaired or new), which survives changes, and whose file the
// next open takes without repairing anything. No assertion, no hang, no
// allocation beyond the file's size.
//
// The custom mutator (fuzz build only) mends the checksums of the header,
// of the file table the header names and of every other table it finds,
// so that mutations reach the checks behind the checksums.
#include "core/error/error.h"
#include "base/rtl/archive/arcdisk_testing.h"
#include "base/rtl/archive/arcformat.h"
#include "base/rtl/archive/arcimage_testing.h"
#include "base/rtl/archive/arcmgr.h"
#include "core/endian/endian.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Abort(const char*, const char*, int) { std::abort(); }

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void CheckStore(CArchiveMgr* archive) {
    const char* reason = nullptr;
    Check(ArchiveMgrVerify(archive, &reason));
}

// The enumeration makes room for 65536 more records every time: one array
// kept for the whole run saves a 2 MB allocation per call.
TArray<ArchiveMgrEnumRecord>& Records() {
    static TArray<ArchiveMgrEnumRecord> s_records;
    s_records.SetCount(0);
    return s_records;
}

// Reads every stream back and walks its trailer.
void ReadAll(CArchiveMgr* archive) {
    TArray<ArchiveMgrEnumRecord>& records = Records();
    ArchiveMgrEnumFiles(archive, &records);
    std::vector<uint8_t> buffer;
    for (const ArchiveMgrEnumRecord& r : records) {
        for (uint32_t id : {r.lowestId, r.highestId}) {
            uint32_t index = 0;
            uint32_t size = 0;
            uint32_t trailer = 0;
            Check(ArchiveMgrOpenStream(archive, id, r.stream, &index, &size, &trailer));
            Check(trailer <= size);
            if (!size)
                continue;
            buffer.assign(size, 0);
            uint32_t crc = 0;
            Check(ArchiveMgrReadStream(archive, index, buffer.data(), &crc));
            uint32_t uncompressed = 0;
            (void)ArcTrailerParse(buffer.data() + size - trailer, trailer, &uncompressed);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorSetAssertHandler(Abort);
    ErrorSetUnexpectedHandler(Abort);
    std::vector<uint8_t> image(data, data + size);

    {
        CArcMemDisk disk(image);
        uint32_t result = disk.Open(false);
        Check(result == ARCHIVE_OPEN_OK || result == ARCHIVE_OPEN_FAILED);
        if (result == ARCHIVE_OPEN_OK) {
            CheckStore(disk.Archive());
            ReadAll(disk.Archive());
            Check(disk.Image() == image);
        }
    }

    std::vector<uint8_t> written;
    {
        CArcMemDisk disk(image);
        Check(disk.Open(true) == ARCHIVE_OPEN_OK);
        disk.DeliverAll();
        CheckStore(disk.Archive());
        ReadAll(disk.Archive());
        // Changes on top of whatever was loaded.
        CArchiveMgr* archive = disk.Archive();
        uint8_t bytes[700];
        for (size_t i = 0; i < sizeof(bytes); ++i)
            bytes[i] = uint8_t(i * 7 + size);
        TArray<ArchiveMgrEnumRecord>& records = Records();
        ArchiveMgrEnumFiles(archive, &records);
        if (records.Count()) {
            uint32_t victim = records[0].lowestId;
            Check(ArchiveMgrLink(archive, 0x777, victim));
            Check(ArchiveMgrDelete(archive, victim));
        }
        uint32_t index = 0;
        ArchiveMgrWriteStream(archive, 0x12345, 1, &index, bytes, sizeof(bytes), 8);
        disk.DeliverAll();
        CheckStore(archive);
        ReadAll(archive);
        disk.Close();
        written = disk.Image();
    }

    {
        CArcMemDisk disk(written);
        Check(disk.Open(false) == ARCHIVE_OPEN_OK);
        ArchiveMgrStatus status;
        ArchiveMgrGetStatus(disk.Archive(), &status);
        Check(!status.scanned && !status.fileChecked && !status.corrections);
        CheckStore(disk.Archive());
        uint32_t index = 0;
        Check(ArchiveMgrFind(disk.Archive(), 0x12345, 1, &index));
    }
    return 0;
}

#if ZV_FUZZ_MUTATOR
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    // Now and then the checksums stay as the mutation left them.
    if (seed % 8 == 0 || size < ARC_HEADER_BYTES)
        return size;
    std::vector<uint8_t> image(data, data + size);
    ArcFixChecksums(&image);
    // Other tables, for the search that repairs a file.
    for (size_t at = 512; at + ARC_MIN_ENTRIES * ARC_ENTRY_BYTES <= image.size(); at += 512) {
        uint32_t signature = EndianLoad32(image.data() + at);
        uint32_t count = EndianLoad32(image.data() + at + 12);
        if (signature == ARC_SIGNATURE && count >= ARC_MIN_ENTRIES && uint64_t(count) * ARC_ENTRY_BYTES <= image.size() - at)
            ArcFixTableChecksums(&image, at, count);
    }
    std::memcpy(data, image.data(), size);
    return size;
}
#endif
