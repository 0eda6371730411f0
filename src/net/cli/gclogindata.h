// The login data file: a file the login server sends in pieces of login
// message 23 ({u32 unpacked size, u32 CRC-32, packed bytes} once the pieces
// are joined) and the client keeps as archive file 10, reporting its CRC at
// every connection.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

constexpr uint32_t GC_LOGIN_DATA_FILE_ID = 10;
constexpr uint32_t GC_LOGIN_DATA_MAX_UNPACKED = 32768;
// The joined file's header, little-endian; the packed bytes follow.
struct GcLoginDataHeader {
    uint32_t unpackedBytes;
    uint32_t crc;   // CRC-32 of the unpacked bytes
};
constexpr uint32_t GC_LOGIN_DATA_HEADER_BYTES = sizeof(GcLoginDataHeader);
// The packed form is never larger than the unpacked one, so no valid file
// needs more than this; a server that sends more is refused.
constexpr uint32_t GC_LOGIN_DATA_MAX_BYTES = GC_LOGIN_DATA_HEADER_BYTES + GC_LOGIN_DATA_MAX_UNPACKED;

// The pieces of one file, per login connection.
struct GcLoginDataBuffer {
    TArray<uint8_t> bytes{256};
    bool overflow = false;   // more came than a valid file holds
};

// A piece with a non-zero count. Pieces beyond GC_LOGIN_DATA_MAX_BYTES are
// not kept; the file is then dropped at its end. False once that happened.
bool GcLoginDataAppend(GcLoginDataBuffer* buffer, const void* data, uint32_t bytes);

// A joined file: the unpacked bytes and their CRC when the header, the
// packed bytes and the CRC all hold; false for anything damaged or too large.
bool GcLoginDataUnpack(const uint8_t* data, uint32_t bytes, TArray<uint8_t>* unpacked, uint32_t* crc);

// The piece with count 0: writes archive file 10 of the default archive (or
// deletes it for an empty file) when the file unpacks, and sets *crc to its
// CRC then. The buffer is emptied either way. True when stored.
bool GcLoginDataEnd(GcLoginDataBuffer* buffer, uint32_t* crc);
