/*
 * Joins the pieces of one login data file, checks the result and keeps it in the default archive.
 * GcLoginDataAppend gathers pieces into the connection's buffer, and GcLoginDataEnd passes the
 * joined bytes to GcLoginDataUnpack, then writes or deletes the archive file. Nothing in the
 * archive is touched until the size, the unpacking and the CRC have all been checked.
 */
#include "net/cli/gclogindata.h"

#include "base/compress/compress.h"
#include "base/file/file.h"
#include "base/rtl/math/crc.h"
#include "base/rtl/shared/handle.h"
#include "core/endian/endian.h"

#include <cstddef>

bool GcLoginDataAppend(GcLoginDataBuffer* buffer, const void* data, uint32_t bytes) {
    // The count never passes the limit, so the subtraction cannot wrap. With 32770 of 32776 bytes
    // held, a piece of 6 fits and one of 7 is refused. The flag also refuses later pieces that
    // would fit, since the file already has a gap.
    if (buffer->overflow || bytes > GC_LOGIN_DATA_MAX_BYTES - buffer->bytes.Count()) {
        buffer->overflow = true;
        return false;
    }
    buffer->bytes.Append(static_cast<const uint8_t*>(data), bytes);
    return true;
}

bool GcLoginDataUnpack(const uint8_t* data, uint32_t bytes, TArray<uint8_t>* unpacked, uint32_t* crc) {
    // At least one byte must follow the header, even for an empty file.
    if (bytes <= GC_LOGIN_DATA_HEADER_BYTES || bytes > GC_LOGIN_DATA_MAX_BYTES)
        return false;
    const uint32_t size = EndianLoad32(data + offsetof(GcLoginDataHeader, unpackedBytes));
    const uint32_t expected = EndianLoad32(data + offsetof(GcLoginDataHeader, crc));
    const uint32_t packed = bytes - GC_LOGIN_DATA_HEADER_BYTES;
    // A packed form longer than the file is no file of the codec's (and the
    // codec takes it for its caller's mistake).
    if (size > GC_LOGIN_DATA_MAX_UNPACKED || (size && packed > size))
        return false;
    unpacked->SetCountAlloc(size, size);
    if (size && !CmpDecompress(unpacked->Ptr(), size, data + GC_LOGIN_DATA_HEADER_BYTES, packed, nullptr, 0))
        return false;
    // For size 0 nothing is unpacked, but the CRC in the header must still match that of no bytes.
    if (CrcCompute(0, unpacked->Ptr(), size) != expected)
        return false;
    *crc = expected;
    return true;
}

bool GcLoginDataEnd(GcLoginDataBuffer* buffer, uint32_t* crc) {
    TArray<uint8_t> unpacked;
    uint32_t unpackedCrc = 0;
    const bool ok = !buffer->overflow &&
                    GcLoginDataUnpack(buffer->bytes.Ptr(), buffer->bytes.Count(), &unpacked, &unpackedCrc);
    // Emptied only after unpacking, which reads from this buffer.
    buffer->bytes.SetCount(0);
    buffer->overflow = false;
    if (!ok)
        return false;
    if (!unpacked.Count()) {
        ArchiveFileDelete(nullptr, GC_LOGIN_DATA_FILE_ID);
    } else {
        HFile file = ArchiveFileOpen(nullptr, GC_LOGIN_DATA_FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
        if (!file)
            return false;
        FileWrite(file, unpacked.Ptr(), unpacked.Count());
        HandleClose(file);
    }
    *crc = unpackedCrc;
    return true;
}
