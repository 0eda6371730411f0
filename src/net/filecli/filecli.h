// The file client: the one place where the client asks the file servers for
// content. Callers name content by base id; each call becomes a task that
// the dependency list expands into the current file id of every file it
// needs, each file id becomes one request shared by every task that needs
// it, and a task ends once every file it needs is in the archive. Callers
// poll a task's state by its sequence number.
//
// Downloaded content is checked by CRC-32 only: the file servers are not
// authenticated. Nothing downloaded is run unless the self-patching check of
// its signature passes.
#pragma once

#include "base/rtl/archive/arcmgr.h"
#include "base/rtl/mem/array.h"

#include <cstdint>

class CExeArchive;

constexpr uint32_t FILECLI_NUM_PRIORITY = 3;
constexpr uint32_t FILECLI_PRIORITY_LOW = 0;
constexpr uint32_t FILECLI_PRIORITY_NORMAL = 1;
constexpr uint32_t FILECLI_PRIORITY_HIGH = 2;

// FileCliRequestFiles flags beside the priority in bits 0-1.
constexpr uint32_t FILECLI_REQ_NO_DEPENDS = 0x20;   // the base ids without their dependencies
constexpr uint32_t FILECLI_REQ_ALL_FILES = 0x40;    // every file of the dependency list

enum EFileCliState : int32_t {
    FILECLI_STATE_LOOKUP = 0,            // no server known, lookups pending
    FILECLI_STATE_CONNECTING = 1,        // servers known, none selected
    FILECLI_STATE_CONNECTED = 2,         // a server serves the requests
    FILECLI_STATE_COMPLETE = 3,          // finished, or no such thing
    FILECLI_STATE_CONNECT_FAILURE = 4,   // every lookup failed
};

struct FileCliProgress {
    uint32_t bytesReceived;    // of the file now arriving
    uint32_t bytesExpected;    // its compressed size
    uint32_t downloadIndex;    // files arrived, or needing no transfer
    uint32_t skippedCount;     // files counted without a transfer
    uint32_t bloatIndex;       // requests finished
    uint32_t totalFileCount;   // requests created since start
    uint32_t totalBytes;       // file-data bytes received since start
    uint32_t pending;          // 1 while expansions wait or the program file id is unknown
};

// The archive interface: the operations of the open archive the file client
// and its archive writer use, as a table so that the download front end
// hands over its local archive (FileCliArchiveInitExe fills it for an open
// archive of the file layer). Streams: 0 the content, 255 a saved download.
constexpr uint32_t FILECLI_COMPRESSED_TRAILER_BYTES = 8;
struct FileCliArchive {
    void* user;
    bool (*fileExists)(void* user, uint32_t fileId, uint32_t stream);
    // flags FILE_OPEN_READ (the read completes asynchronously) or
    // FILE_OPEN_WRITE; *opened must be 0 and is set by an open for reading.
    bool (*open)(void* user, uint32_t fileId, uint32_t stream, uint32_t flags, uint32_t* opened);
    bool (*isReady)(void* user, uint32_t fileId, uint32_t stream);
    // The data of an opened, ready stream (0 bytes when it is damaged).
    const void* (*lock)(void* user, uint32_t fileId, uint32_t stream, uint32_t* bytes);
    void (*unlock)(void* user, const void* data);
    void (*close)(void* user, uint32_t fileId, uint32_t stream, uint32_t* opened);
    // The whole stream; stored as given (a saved download) or compressed by
    // the archive when that saves space (content).
    void (*write)(void* user, uint32_t fileId, uint32_t stream, const void* data, uint32_t bytes, bool stored,
                  uint32_t* opened);
    // The whole stream from a payload the system's codec compressed without
    // an old source (checked to expand to uncompressedBytes), kept as the
    // archive's compressed form instead of being compressed again; the
    // payload must save at least FILECLI_COMPRESSED_TRAILER_BYTES. May be
    // null: the writer then writes the expanded data.
    void (*writeCompressed)(void* user, uint32_t fileId, uint32_t stream, const void* compressed,
                            uint32_t compressedBytes, uint32_t uncompressedBytes, uint32_t* opened);
    // Removes the id with all its streams; false when it was absent.
    bool (*remove)(void* user, uint32_t fileId);
    // linkId names the content of existingId from then on.
    bool (*link)(void* user, uint32_t linkId, uint32_t existingId);
    // The lowest and highest id naming the content of fileId.
    bool (*getLinkRange)(void* user, uint32_t fileId, uint32_t* lowest, uint32_t* highest);
    // One record per stored stream with the lowest and highest linked id.
    void (*listFiles)(void* user, TArray<ArchiveMgrEnumRecord>* records);
    void (*setAutoCommit)(void* user, bool on);
    // The "ClientPort" of section "File" of the settings profile kept as file
    // id 1, or 0 when there is none; and writing a new profile holding only it.
    // Either may be null.
    uint32_t (*getClientPort)(void* user);
    void (*saveClientPort)(void* user, uint32_t port);
};

// Fills every slot but the client port's with the operations of an open
// archive of the file layer.
void FileCliArchiveInitExe(FileCliArchive* ops, CExeArchive* archive);
// Stream 0 of fileId, whole; false when the archive does not hold it.
bool FileCliArchiveRead(const FileCliArchive* archive, uint32_t fileId, TArray<uint8_t>* data);

// Turns a downloaded file into its archive form (the download front end's
// expansion service). kind: bit 0 the expansion must run on the client
// context, bit 1 it may be deferred. expand: *stepState non-null on return
// while an expansion that runs in steps is under way (stepState itself is
// null for one that must finish in one call); newData receives the archive
// form when it differs from the download.
struct FileCliExpansion {
    uint32_t (*getKind)(uint32_t bytes, const void* data);
    void (*expand)(uint32_t fileId, uint32_t outputBytes, const uint8_t* data, bool* failed,
                   TArray<uint8_t>* newData, void** stepState);
};
// Null: downloads are stored as they come.
void FileCliSetExpansion(const FileCliExpansion* expansion);

// On the client event context. hostNameFlags: DNS_FLAG_* of the file-server
// host names.
void FileCliStart(const FileCliArchive* archive, uint32_t hostNameFlags);
void FileCliStop();

uint32_t FileCliRequestFiles(const uint32_t* baseIds, uint32_t count, uint32_t flags);
uint32_t FileCliRequestProgram();
void FileCliCancel(uint32_t sequence);
// Sequence 0 asks about the first task.
EFileCliState FileCliGetTaskState(uint32_t sequence);
EFileCliState FileCliGetProgramFileId(uint32_t* fileId);
EFileCliState FileCliGetProgress(FileCliProgress* progress);
uint32_t FileCliGetServerPort();
// A numeric "a.b.c.d[:port]" (port 6112 when left out) names the one file
// server to use instead of the servers' host names, for a deployment or a
// test without them; anything else goes back to the host names. Before
// FileCliStart. True when an address was taken.
bool FileCliSetFixedServer(const char16_t* text);
// Bits 0-1 the archive writer's priority threshold, bit 30 its defer flag,
// bit 31 the server speed class.
void FileCliSetMode(uint32_t modeBits);

// The archive writer's foreground step, on the client context once per
// frame: true when a file was finished.
bool FcArchiveUpdate();

// The archive writer's calls, made outside its lock.
void FileCliRerequest(uint32_t fileId, uint32_t baseId);
uint32_t FileCliParseDepList(uint32_t baseId, uint32_t bytes, const void* data);
void FileCliCheckCorrupt(uint32_t fileId, uint32_t baseId, uint32_t error);
void FileCliSendUpdate(bool updateTasks);
