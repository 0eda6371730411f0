// Texture files: one request per (name, mip choice), shared by every
// texture made from that file, read through the file layer's asynchronous
// reads and polled at the end of each frame. The 2-D textures and the cube
// textures each keep a set of their own (cache, pending list, frame
// counter), built from this one machinery; what a finished file becomes
// (decoding, the placeholder) is the set's own.
#pragma once

#include "base/file/file.h"
#include "base/rtl/container/hash.h"
#include "base/rtl/container/list.h"
#include "engine/gr/textures/grtexture.h"

#include <cstdint>

// Each request is looked at no more than once in this many frames.
constexpr uint32_t GR_TEXTURE_POLL_FRAMES = 10;
// A poll stops once more file bytes than this were taken in the frame.
constexpr uint32_t GR_TEXTURE_POLL_BYTES = 0xFFFF;

struct CIGrTexFileKey {
    const char16_t* m_name = nullptr;
    uint32_t m_mipKey = 1;

    uint32_t GetHash() const;
    bool operator==(const CIGrTexFileKey& other) const;
};

class CIGrTexFileSet;

struct CIGrTextureFile : CIGrTexFileKey {
    CIGrTextureFile(const char16_t* name, uint32_t mipKey, CIGrTextureData* data, CIGrTexFileSet* set);
    virtual ~CIGrTextureFile();

    uint32_t m_lastPoll = 0;
    CIGrTextureData* m_data;   // not a counted reference: the data owns the request
    HFile m_file = nullptr;
    CIGrTexFileSet* m_set;
    CHashLink m_cacheLink;
    TLink m_pendingLink;
};

// What a set does with a finished file and with a failed one.
struct CIGrTexFileOps {
    const char* missing;        // "Texture '%s' file not found"
    // Decodes the bytes into the data (reporting what it cannot use).
    void (*decode)(CIGrTextureFile* file, const void* bytes, uint32_t count);
    // The placeholder goes in after a report.
    void (*placeholder)(CIGrTextureData* data);
    const char* tooSmall;       // "Texture '%s' dimensions too small"
    const char* notPowerOfTwo;  // "Texture '%s' dimensions not a power of two"
};

// The report for a decoded picture whose sides cannot make a texture (each
// side a power of two of at least 4), or null when they can.
const char* IGrTextureFileDimsFault(const CIGrTexFileOps* ops, Coord2u dims);

class CIGrTexFileSet {
public:
    explicit CIGrTexFileSet(const CIGrTexFileOps* ops);
    ~CIGrTexFileSet();

    CIGrTextureFile* Find(const char16_t* name, uint32_t mipKey) const;
    // A new request, cached and appended to the pending list.
    CIGrTextureFile* Add(const char16_t* name, uint32_t mipKey, CIGrTextureData* data);
    void AppendPending(CIGrTextureFile* file);
    // 1 while the request can go on (done, waiting or decoded), 0 when its
    // disk file does not exist: then it was reported and is off the list.
    uint32_t LoadStep(CIGrTextureFile* file, bool forced, uint32_t* bytes);
    // A new request's first step: the data keeps the request (in *dataFile)
    // while it can go on; one whose disk file does not exist is dropped.
    void FirstLoadStep(CIGrTextureFile* file, CIGrTextureFile** dataFile);
    // The end of frame: the frame counter, then the pending requests.
    void Poll();
    // Logs message with the file's name (an archive id as %#08x) and puts
    // the placeholder in.
    void Report(CIGrTextureFile* file, const char* message);
    uint32_t Frame() const { return m_frame; }
    uint32_t PendingCount() const;
    const CIGrTexFileOps* Ops() const { return m_ops; }

private:
    const CIGrTexFileOps* m_ops;
    THash<CIGrTextureFile, CIGrTexFileKey> m_cache;
    TList<CIGrTextureFile> m_pending;
    uint32_t m_frame = 0;
};

// Tests: requests waiting in the 2-D set, and its frame counter.
uint32_t IGrTextureFilePendingCount();
uint32_t IGrTextureFileFrame();
