// The texture layer inside the front end: texture data (2-D and cube), the
// texture objects that HGrTexture handles point at, and the calls the
// other texture files and the back-end accessors share.
//
// A texture object owns (is an owner of) one texture data object. Several
// objects may own one data object: all read-only users of a file share one
// object, and modifiable textures share data until one of them changes it
// (copy-on-write, IGrTextureMakeWritable). The data holds the pixels of
// every level in the front end's own memory (an image-library level block),
// and tells the back end when its copy is stale: the whole copy through
// GrIdInvalidate, a region through the dirty list that the flush sends as
// command 34.
//
// Everything here runs on the game context's thread; only the reference
// counts are interlocked.
#pragma once

#include "base/rtl/container/list.h"
#include "engine/gr/gr.h"
#include "engine/gr/device/grid.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>

// Texture flags.
constexpr uint32_t GR_TEXTURE_TRANSFER_OWNERSHIP = 0x1;   // creation only: adopt the caller's block
constexpr uint32_t GR_TEXTURE_BLIT_SOURCE = 0x2;          // keep the pixels: other textures blit from them
constexpr uint32_t GR_TEXTURE_CURSOR = 0x4;               // exactly 32 x 32, one level
constexpr uint32_t GR_TEXTURE_FULL_DETAIL = 0x10;         // the back end never lowers the detail
constexpr uint32_t GR_TEXTURE_NO_MIPS = 0x20;
constexpr uint32_t GR_TEXTURE_ENABLE_MODIFICATION = 0x40;
constexpr uint32_t GR_TEXTURE_FORCE_MIP_LEVELS = 0x100;
constexpr uint32_t DDI_TEXTURE_RENDER_TARGET = 0x10000;
constexpr uint32_t DDI_TEXTURE_TRANSFER_DEVICE = 0x20000;   // pixels may go once the device has its copy

// What GetType answers.
constexpr uint32_t DDI_TEXTURE_2D = 0;
constexpr uint32_t DDI_TEXTURE_CUBE = 2;

constexpr uint32_t GR_CURSOR_DIM = 32;

// The tag of every texture handle, 2-D or cube.
constexpr uint32_t GR_TEXTURE_TAG = HandleTag("grtx");

struct GrDdiAccessors;
class CIGrTexture;
struct CIGrTextureFile;
struct CIGrTextureMod;

// The flags as a data object keeps them (the transfer bit gone, the bits
// that others imply added).
uint32_t IGrTextureNormalizeFlags(uint32_t flags);
// Both sides at least 4 and powers of two.
bool IGrTextureCheckDims(Coord2u dims);
// The level count a creation gets: wanted when it is not 0 and the flags
// force it, else 1 without mips, else the full chain.
uint32_t IGrTextureCalcLevels(uint32_t flags, Coord2u dims, uint32_t wanted);

// The interface of texture data, 2-D and cube alike.
class CIGrTextureData : public CGrIdObject {
public:
    explicit CIGrTextureData(uint32_t flags);

    virtual void AddOwner(CIGrTexture* texture, bool readOnly);
    virtual void RemoveOwner(CIGrTexture* texture);
    virtual uint32_t ReleaseBits() = 0;
    virtual CIGrTextureData* Clone(uint32_t flags) = 0;
    virtual void FinishPending() = 0;
    virtual void GetDesc(Coord2u* dims, uint32_t* levels, uint32_t* flags) = 0;
    uint32_t GetFlags() const { return m_flags; }
    virtual uint32_t GetFormat() = 0;
    virtual uint32_t GetType() const = 0;
    virtual bool IsReady() const = 0;
    virtual bool DetachFile() = 0;
    virtual bool SaveToFile(const char16_t* fileName) = 0;

    bool IsRenderTarget() const { return m_flags & DDI_TEXTURE_RENDER_TARGET; }

    Coord2u m_dims{0, 0};
    uint32_t m_flags;
    uint32_t m_format = GR_FORMAT_NONE;
    uint32_t m_levels = 0;
    uint32_t m_ownerCount = 0;
    CIGrTexture* m_readOnlyTexture = nullptr;
    bool m_ready = false;
    bool m_invalidated = false;
    // A solid colour's texture keeps the colour it was asked for: its block
    // holds only the nearest the format can show.
    bool m_solid = false;
    uint32_t m_solidArgb = 0;
};

// 2-D texture data.
class CIGrTexture2dData final : public CIGrTextureData {
public:
    CIGrTexture2dData(uint32_t flags, bool valid = true);
    ~CIGrTexture2dData() override;

    void RemoveOwner(CIGrTexture* texture) override;
    uint32_t ReleaseBits() override;
    CIGrTextureData* Clone(uint32_t flags) override;
    void FinishPending() override;
    void GetDesc(Coord2u* dims, uint32_t* levels, uint32_t* flags) override;
    uint32_t GetFormat() override;
    uint32_t GetType() const override { return DDI_TEXTURE_2D; }
    bool IsReady() const override { return m_ready && !m_modHead; }
    bool DetachFile() override;
    bool SaveToFile(const char16_t* fileName) override;

    // Takes (adopts or copies) bits; see the creation calls. A cursor of
    // another size than 32 x 32 is logged and left not ready.
    void SetBits(void** bits, uint32_t format, Coord2u dims, uint32_t given, uint32_t wanted, bool transfer,
                 bool* rejected);
    // The back end must drop its whole copy (sent once until it re-reads).
    void Invalidate();
    // The back end must re-read a region (x0, y0, x1, y1).
    void AddDirtyRect(const uint32_t* rect);
    // A level's pixels (null without pixels: then format none and the
    // placeholder's dims), format and dims.
    void GetLevel(uint32_t level, void** pixels, uint32_t* format, Coord2u* dims);
    void CopyFrom(CIGrTexture2dData* source);
    // Pixels dropped after an upload come back from the file when the
    // flags and the file allow; true when there are pixels now.
    bool ReloadIfReleased();
    // The pixels and the file's name, for tests and the modification queue.
    void** Bits() const { return m_bits; }
    void SetBitsPointer(void** bits) { m_bits = bits; }

    void** m_bits = nullptr;
    uint32_t m_dirtyRect[4] = {};
    CIGrTextureFile* m_file = nullptr;
    bool m_valid;
    CIGrTextureMod* m_modHead = nullptr;
    CIGrTextureMod* m_modTail = nullptr;
    TLink m_modLink;
    TLink m_dirtyLink;
};

// What an HGrTexture (and an HGrTextureCube) handle points at.
using GrTextureDestroyProc = void (*)(CIGrTexture* texture, void* user);
class CIGrTexture final : public CRefObject {
public:
    ~CIGrTexture() override;

    CIGrTextureData* m_data = nullptr;
    GrTextureDestroyProc m_destroyProc = nullptr;
    void* m_destroyUser = nullptr;
};

// A new texture object (no reference yet) that owns data.
CIGrTexture* IGrTextureObjectCreate(CIGrTextureData* data, bool readOnly);
// The handle over a texture object (asserts "PropIsInteractive()").
HGrTexture IGrTextureMakeHandle(CIGrTexture* texture);
// The texture object of a handle; asserts "texturePtr" (or what) for none.
CIGrTexture* IGrTextureFromHandle(HGrTexture texture, const char* what = "texturePtr");
// Gives the object data of its own before it is changed.
void IGrTextureMakeWritable(CIGrTexture* texture);
void IGrTextureSetDestroyCallback(CIGrTexture* texture, GrTextureDestroyProc proc, void* user);
void IGrTextureFinishPending(CIGrTexture* texture);
uint32_t IGrTextureGetId(CIGrTexture* texture);
uint32_t IGrTextureGetType(CIGrTexture* texture);
bool IGrTextureIsReady(CIGrTexture* texture);
// Copy-on-write clones made so far.
uint32_t IGrTextureGetCloneCount();
// The 2-D data of a 2-D texture object (asserts the type).
CIGrTexture2dData* IGrTexture2dGetData(CIGrTexture* texture);

// IGrTextureCreate: GrTextureCreate without a handle; the object comes with
// one reference for the caller.
CIGrTexture* IGrTextureCreate(const void* bits, uint32_t format, Coord2u dims, uint32_t levels, uint32_t flags);
CIGrTexture* IGrTextureCreateEmpty(uint32_t format, Coord2u dims, uint32_t levels, uint32_t flags);
// A texture object (one reference for the caller) for a file.
CIGrTexture* IGrTextureCreateFromFile(const char16_t* fileName, uint32_t flags);

// Live 2-D and cube data objects.
uint32_t IGrTextureGetDataCount();
uint32_t IGrTextureCubeGetDataCount();

// Levels given..count - 1 built from the level above with the format's mip
// filter; a format without one (the block formats until their filters are
// registered) gets zeroed levels instead of whatever the heap held.
void IGrTextureBuildMips(void* const* bits, uint32_t format, Coord2u dims, uint32_t given, uint32_t count);
// Every level of a DXT1 image filled with the placeholder's block.
void IGrTextureFillPlaceholder(void* const* bits, uint32_t levels);

// The placeholder of a texture without pixels: one DXT1 block of 0xFF
// bytes (transparent black), 4 x 4.
const void* const* IGrTexturePlaceholder();

// ---------------------------------------------------------------------------
// Files (grtexfile.cpp) and the modification queue (grtexmod.cpp)

// Finishes the data's file load now, waiting for the read; nothing when the
// request has completed.
void IGrTextureFileFinish(CIGrTextureFile* file);
// Destroys a request (with its data, or when the data detaches it).
void IGrTextureFileDestroy(CIGrTextureFile* file);
// Whether the request has completed (is off the pending list).
bool IGrTextureFileIsDone(const CIGrTextureFile* file);
// Takes a request out of the cache while its load goes on.
void IGrTextureFileUncache(CIGrTextureFile* file);
// Makes released pixels come back through the poll (forced: now when the
// file is open).
void IGrTextureFileReload(CIGrTexture2dData* data, bool force);
// The name a request loads, for diagnostics and tests.
const char16_t* IGrTextureFileName(const CIGrTextureFile* file);

// Runs the data's modifications: all of them when forced, else within the
// frame's work budget.
void IGrTextureProcessMods(CIGrTexture2dData* data, bool forced);
// Queues a copy of source into target (a clone of data not ready yet).
void IGrTextureQueueCopy(CIGrTexture2dData* target, CIGrTexture2dData* source);
// The last owner left: modifications nobody can observe go.
void IGrTextureDropUnobservableMods(CIGrTexture2dData* data);
// The data dies: every modification left in its list goes.
void IGrTextureFreeMods(CIGrTexture2dData* data);
// A blit of rect (x0, y0, x1, y1; 0xFFFFFFFF ends cut to the source level)
// of source's level levelOffset to (x, y) of dest: now, or queued.
void IGrTextureQueueBlt(CIGrTexture* dest, uint32_t x, uint32_t y, CIGrTexture* source, const uint32_t* rect,
                        uint32_t levelOffset, uint32_t bltFlags);
// The end of frame's second half: queued modifications within the budget.
void IGrTexturePollMods();
// The per-frame work counter back to 0 (the device's end of frame, before
// the polls).
void IGrTextureResetModCounter();
uint32_t IGrTextureGetModCounter();

// The region notices of the dirty list, which the device flush sends.
void IGrTextureFlushDirtyRects();

// ---------------------------------------------------------------------------
// Back-end accessor slots (ddiaccess.h), by DDI id of type 10.

uint32_t IGrTextureReleaseBits(uint32_t textureId);                                     // 30
void DdiTextureBlt(uint32_t textureId, void* dest, uint32_t destFormat, uint32_t destPitch, uint32_t level);   // 31
void IGrTextureBltRect(uint32_t textureId, void* const* dest, uint32_t destFormat, const int32_t* destPos,
                       const uint32_t* destDims, const uint32_t* destPitches, const int32_t* sourceRect,
                       uint32_t levels);                                                 // 32
void DdiTextureCubeBlt(uint32_t textureId, uint32_t face, void* dest, uint32_t destFormat, uint32_t destPitch,
                       uint32_t level);                                                  // 33
void IGrTextureGetDesc(uint32_t textureId, uint32_t* width, uint32_t* height, uint32_t* levels,
                       uint32_t* flags);                                                 // 34
uint32_t IGrTextureGetFormat(uint32_t textureId, uint32_t candidate, uint32_t* format,
                             uint32_t* bitsPerPixel);                                    // 35
uint32_t IGrTextureGetTypeById(uint32_t textureId);                                      // 36
uint32_t IGrTextureIsValid(uint32_t textureId);                                          // 37
// Candidate k of a format's fallback list, or GR_FORMAT_NONE past its end.
uint32_t IGrTextureFormatCandidate(uint32_t format, uint32_t candidate);
// Puts the texture slots (30 to 37) into an accessor table.
void IGrTextureFillAccessors(GrDdiAccessors* table);
