// The archive writer as the file client uses it: it answers whether a file
// is present, takes downloaded data, checks them and writes them into the
// archive, and calls the file client back (outside its own lock) to fetch
// again what it could not use and to update the tasks.
#pragma once

#include "net/filecli/fcdep.h"
#include "net/filecli/filecli.h"

#include <cstdint>

void FcArchiveSetClientContext();
void FcArchiveStart(const FileCliArchive* archive);
void FcArchiveStop();
// Whether the archive holds the file; else its work record is created or
// raised to priority, *deltaBaseId names the older version the request may
// carry and *held tells whether the writer already has the file's data.
bool FcArchiveCheck(FcDepState** state, uint32_t priority, uint32_t fileId, uint32_t baseId,
                    uint32_t* deltaBaseId, bool* held);
// Ownership of data passes to the writer.
void FcArchiveReceived(uint32_t fileId, uint32_t deltaBaseId, uint32_t checkValue, uint32_t outputBytes,
                       uint32_t compressedBytes, uint8_t* data);
void FcArchiveDropPriorities();
void FcArchiveSetMode(uint32_t threshold, bool defer);
void FcArchivePrune();

// A saved download (stream 255): the data, zero bytes up to a multiple of
// 4, then the check value, outputBytes and compressedBytes (0 when the data
// are already decompressed), little-endian.
constexpr uint32_t FCARCHIVE_TRAILER_BYTES = 12;
// The largest file the writer takes from a saved copy: what a server may send.
constexpr uint32_t FCARCHIVE_MAX_FILE_BYTES = 66060288;
struct FcArchiveSaved {
    uint32_t checkValue;
    uint32_t outputBytes;
    uint32_t compressedBytes;
    uint32_t dataBytes;   // at the start of the copy
};
// False when the copy is not valid.
bool FcArchiveParseSaved(uint32_t bytes, const void* data, FcArchiveSaved* saved);
