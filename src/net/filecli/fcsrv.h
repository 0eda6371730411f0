// The file-server layer: finds the file servers, connects to several,
// keeps the fastest answering one as the current server and speaks the
// file-server protocol with it. Used by the file client only.
#pragma once

#include "net/filecli/filecli.h"

#include <cstdint>

constexpr uint32_t FILESRV_DEFAULT_PORT = 6112;
constexpr uint32_t FILESRV_ALTERNATE_PORT = 80;
constexpr uint32_t FILESRV_HOST_NAMES = 12;
// The largest file, compressed or not, a server may announce.
constexpr uint32_t FILESRV_MAX_FILE_BYTES = 66060288;

void FileSrvStart(const FileCliArchive* archive, uint32_t hostNameFlags);
void FileSrvStop();
EFileCliState FileSrvGetState();
// bytesReceived, bytesExpected and totalBytes.
void FileSrvGetProgress(FileCliProgress* progress);
// count pairs of (file id, delta-base file id), 1 to 16.
void FileSrvSendRequest(uint32_t count, const uint32_t* entries);
void FileSrvSendCancel();
void FileSrvSetBusy(bool busy);
void FileSrvSetClass(uint32_t speedClass);
void FileSrvDropServer();
uint32_t FileSrvGetClientPort();

// The file client's side, called without the server lock.
void FileCliSetServer(uint32_t programFileId, uint32_t depListFileId);
// Ownership of data (MemAlloc'd) passes to the file client.
bool FileCliReceived(uint32_t fileId, uint32_t crc, uint32_t outputBytes, uint32_t compressedBytes, uint8_t* data);
void FileCliServerCanceled(uint32_t fileId);
