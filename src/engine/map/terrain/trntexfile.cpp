// Tile texture files: the bloat that appends the transition set and the
// colour, the loader with its white fallback, and the cache of records.
#include "engine/map/terrain/trntexfile.h"

#include "engine/map/terrain/trntexmgr.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgreg.h"
#include "base/rtl/log/log.h"
#include "base/services/riff.h"
#include "core/error/error.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

namespace {

constexpr float BLOAT_SHARPNESS = 1.0f;
constexpr uint32_t QUAD_TEXELS = 32;   // a quadrant of the 64 x 64 level
constexpr uint32_t SOURCE_LEVEL = 2;   // the 64 x 64 level of a tile texture
constexpr uint32_t SET_LEVELS = LTILE_LEVELS;
constexpr uint32_t SET_BLOCKS = LTILE_TEXEL_CX / 4;   // blocks a side at level 0

// Reads byte by byte, low byte first, so the address needs no alignment; the trailer follows data
// of arbitrary length.
uint32_t Load32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void Store32(TArray<uint8_t>* out, uint32_t v) {
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    out->Append(bytes, 4);
}

// Reads an image; null unless it is DXT3 of the dims with at least
// minLevels levels. Missing levels below are filled when fill is set.
void** ReadDxt3(const void* data, uint32_t bytes, Coord2u want, uint32_t minLevels, bool fill) {
    // Done on each call so that the image formats are registered before GrImageRead needs them,
    // whichever entry point came first.
    ImgRegisterAll();
    void** bits = nullptr;
    uint32_t format = GR_FORMAT_NONE, levels = 0;
    Coord2u dims = {0, 0};
    if (!GrImageRead(bytes, data, &bits, nullptr, &format, &dims, &levels))
        return nullptr;
    // On a mismatch the image just read is freed here. On success it passes to the caller, who
    // frees it with GrImageFree.
    if (format != GR_FORMAT_DXT3 || dims.x != want.x || dims.y != want.y || levels < minLevels) {
        GrImageFree(bits);
        return nullptr;
    }
    const uint32_t full = ImgCalcLevelCount(dims);
    if (fill && levels < full)
        GrImageBuildMips(bits, nullptr, GR_FORMAT_DXT3, dims, levels, full, BLOAT_SHARPNESS);
    return bits;
}

// size is the side of level 0 in texels. Levels smaller than a block still get one.
void FillBlocks(void* const* bits, uint32_t size, uint32_t levels, const uint8_t block[TRN_DXT3_BYTES]) {
    for (uint32_t l = 0; l < levels; ++l, size >>= 1) {
        const uint32_t blocks = std::max(size / 4, 1u);
        uint8_t* p = static_cast<uint8_t*>(bits[l]);
        for (uint32_t i = 0; i < blocks * blocks; ++i)
            std::memcpy(p + size_t(i) * TRN_DXT3_BYTES, block, TRN_DXT3_BYTES);
    }
}

const uint8_t WHITE_BLOCK[TRN_DXT3_BYTES] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0,    0,    0,    0,    0,    0};

// The files bloated on load in this run, by their reference: a write that
// did not take is not tried again.
std::mutex s_bloatedLock;
// The set is built on first use. s_bloatedLock must be held while it is used.
std::set<std::u16string>& BloatedFiles() {
    static std::set<std::u16string> files;
    return files;
}

}  // namespace

// Turning reverses the 16 texels, which means reversing the 4-bit alphas and the 2-bit colour
// indices; the two endpoint colours stay as they are. in and out must not overlap, since out is
// filled from the front while in is read from the back.
void TrnTurnBlock(const uint8_t in[TRN_DXT3_BYTES], uint8_t out[TRN_DXT3_BYTES]) {
    for (uint32_t i = 0; i < 8; ++i) {
        const uint8_t b = in[7 - i];
        // The byte order is reversed by the index, the two alphas within a byte by the swap: 0x12
        // becomes 0x21.
        out[i] = uint8_t((b >> 4) | (b << 4));
    }
    std::memcpy(out + 8, in + 8, 4);
    for (uint32_t row = 0; row < 4; ++row) {
        const uint8_t b = in[12 + 3 - row];
        // Reverses the four indices of a row: 0x1B (0, 1, 2, 3 from the top bits) becomes 0xE4 (3,
        // 2, 1, 0).
        out[12 + row] = uint8_t(((b >> 6) & 3) | ((b >> 2) & 0xC) | ((b << 2) & 0x30) | ((b << 6) & 0xC0));
    }
}

// Gathers the blocks of each of the 4 x 4 sub-tiles into one run, which lets TrnBlendTile find a
// sub-tile by a single multiplication. At level 0 sub-tile 5 begins at image block 8 x 32 + 8 =
// 264 and moves to block 5 x 64 = 320. Running it twice on the same image would scramble the set.
void TrnTextureToSubtileOrder(void* const* bits) {
    TArray<uint8_t> copy;
    for (uint32_t l = 0; l < SET_LEVELS; ++l) {
        // Four levels are the limit: at level 3 a sub-tile is a single block, and one level
        // further sub would be 0.
        const uint32_t blocks = SET_BLOCKS >> l, sub = blocks / 4;
        const size_t bytes = size_t(blocks) * blocks * TRN_DXT3_BYTES;
        uint8_t* level = static_cast<uint8_t*>(bits[l]);
        // The level is overwritten from its start while blocks are still to be read from further
        // on, hence the copy.
        copy.SetCount(0);
        copy.Append(level, bytes);
        uint8_t* out = level;
        for (uint32_t m = 0; m < TRN_SUBTILES; ++m) {
            const uint32_t bx0 = (m % 4) * sub, by0 = (m / 4) * sub;
            for (uint32_t by = 0; by < sub; ++by) {
                for (uint32_t bx = 0; bx < sub; ++bx) {
                    std::memcpy(out, copy.Ptr() + (size_t(by0 + by) * blocks + bx0 + bx) * TRN_DXT3_BYTES,
                                TRN_DXT3_BYTES);
                    out += TRN_DXT3_BYTES;
                }
            }
        }
    }
}

// Decodes just the first texel, which is all that a 1 x 1 level holds.
uint16_t TrnTextureColor(const uint8_t block[TRN_DXT3_BYTES]) {
    const uint32_t c0 = block[8] | block[9] << 8, c1 = block[10] | block[11] << 8;
    const uint32_t index = block[12] & 3;
    uint32_t out[3];
    const uint32_t shifts[3] = {11, 5, 0}, bitsOf[3] = {5, 6, 5};
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const uint32_t mask = (1u << bitsOf[ch]) - 1;
        uint32_t a = (c0 >> shifts[ch]) & mask, b = (c1 >> shifts[ch]) & mask;
        if (bitsOf[ch] == 5) {
            // Repeating the top bits below stretches the range fully: 31 becomes 255 and 16
            // becomes 132.
            a = (a << 3) | (a >> 2);
            b = (b << 3) | (b >> 2);
        } else {
            a = (a << 2) | (a >> 4);
            b = (b << 2) | (b >> 4);
        }
        // DXT3 colour has four palette entries whichever endpoint is larger; the three-colour mode
        // of DXT1 does not apply.
        const uint32_t palette[4] = {a, b, (2 * a + b + 1) / 3, (a + 2 * b + 1) / 3};
        out[ch] = palette[index];
    }
    // Rounds back to 5 or 6 bits. The subtraction keeps the top value in range: 255 - 7 + 4 = 252
    // gives 31, whereas 255 + 4 would give 32 and spill into the next field. 132 returns to 16.
    const uint32_t r = (out[0] - (out[0] >> 5) + 4) >> 3;
    const uint32_t g = (out[1] - (out[1] >> 6) + 2) >> 2;
    const uint32_t b = (out[2] - (out[2] >> 5) + 4) >> 3;
    return uint16_t(r << 11 | g << 5 | b);
}

// Builds the output in file order: image, chunk file, trailer. Failures after the image has been
// written clear the output again, so false leaves it empty.
bool TrnTextureBloat(const void* data, uint32_t bytes, TArray<uint8_t>* output) {
    output->SetCount(0);
    if (!data || !bytes)
        return false;
    ImgRegisterAll();
    void** bits = ReadDxt3(data, bytes, {HTILE_TEXEL_CX, HTILE_TEXEL_CY}, 1, false);
    if (!bits)
        return false;
    const Coord2u dims = {HTILE_TEXEL_CX, HTILE_TEXEL_CY};
    // Only level 0 of the input counts; the levels below are made anew from it, even if the file
    // had its own.
    GrImageBuildMips(bits, nullptr, GR_FORMAT_DXT3, dims, 1, HTILE_LEVELS, BLOAT_SHARPNESS);
    if (!GrImageWrite(output, u"mttx", bits, nullptr, GR_FORMAT_DXT3, dims, 0)) {
        GrImageFree(bits);
        output->SetCount(0);
        return false;
    }
    // Must be taken before the chunk file is appended: it is both the length of the image and the
    // start of the chunk file, and it goes into the trailer.
    const uint32_t offset = output->Count();

    // The turned copy of the 64 x 64 level: every quadrant turned in place.
    const Coord2u quarter = {64, 64};
    void** turned = static_cast<void**>(ImgMemAlloc(GR_FORMAT_DXT3, quarter, 0, nullptr));
    {
        const uint8_t* src = static_cast<const uint8_t*>(bits[SOURCE_LEVEL]);
        uint8_t* dst = static_cast<uint8_t*>(turned[0]);
        constexpr uint32_t blocks = 16, quad = 8;
        for (uint32_t by = 0; by < blocks; ++by) {
            for (uint32_t bx = 0; bx < blocks; ++bx) {
                // A quadrant is 8 x 8 blocks. Each block moves to the opposite place within its
                // own quadrant and is turned itself, so the quadrant stays where it is: block (9,
                // 2) goes to (14, 5).
                const uint32_t qx = bx / quad * quad, qy = by / quad * quad;
                const uint32_t tx = qx + (quad - 1 - (bx - qx)), ty = qy + (quad - 1 - (by - qy));
                TrnTurnBlock(src + (size_t(by) * blocks + bx) * TRN_DXT3_BYTES,
                             dst + (size_t(ty) * blocks + tx) * TRN_DXT3_BYTES);
            }
        }
    }
    // The smaller levels are filtered from the turned level 0, so they need no block turning of
    // their own.
    GrImageBuildMips(turned, nullptr, GR_FORMAT_DXT3, quarter, 1, 0, BLOAT_SHARPNESS);

    // The transition set: per mask its first quadrant, the second laid over.
    const Coord2u setDims = {LTILE_TEXEL_CX, LTILE_TEXEL_CY};
    void** set = static_cast<void**>(ImgMemAlloc(GR_FORMAT_DXT3, setDims, SET_LEVELS, nullptr));
    // The image library blends only uncompressed images: a sub-tile of two
    // quadrants is laid together in "ARGB 8888" and encoded back.
    const Coord2u quadDims = {QUAD_TEXELS, QUAD_TEXELS};
    void** under = ImgMemAlloc(GR_FORMAT_ARGB8888, quadDims, SET_LEVELS, nullptr);
    void** over = ImgMemAlloc(GR_FORMAT_ARGB8888, quadDims, SET_LEVELS, nullptr);
    // Turns a quadrant code into a source image and a rectangle in it. Both sources begin with a
    // 64 x 64 level: turned by itself, bits by skipping its first two level pointers. Quadrant 3
    // is the rectangle from (32, 32) to (64, 64).
    const auto quadrant = [&](uint32_t code, const void* const** source, ImgRect* rect) {
        const uint32_t q = code & 3;
        *rect = {(q % 2) * QUAD_TEXELS, (q / 2) * QUAD_TEXELS, (q % 2 + 1) * QUAD_TEXELS, (q / 2 + 1) * QUAD_TEXELS};
        *source = (code & TRN_QUADRANT_TURNED) ? turned : bits + SOURCE_LEVEL;
    };
    for (uint32_t m = 0; m < TRN_SUBTILES; ++m) {
        // Sub-tiles are placed in image order for now: mask 6 goes to texel (64, 32).
        const Coord2u at = {(m % 4) * QUAD_TEXELS, (m / 4) * QUAD_TEXELS};
        const void* const* source;
        ImgRect rect;
        quadrant(g_trnMaskQuadrants[m][0], &source, &rect);
        // A mask with one quadrant is copied as DXT3, without the round trip through uncompressed
        // texels.
        if (g_trnMaskQuadrants[m][1] == TRN_LAYER_NONE) {
            GrImageBlt(set, nullptr, GR_FORMAT_DXT3, at, setDims, source, nullptr, GR_FORMAT_DXT3, rect, quarter,
                       SET_LEVELS, 0);
            continue;
        }
        GrImageBlt(under, nullptr, GR_FORMAT_ARGB8888, {0, 0}, quadDims, source, nullptr, GR_FORMAT_DXT3, rect,
                   quarter, SET_LEVELS, 0);
        // source and rect are reused for the second quadrant, so the first one must already be in
        // under.
        quadrant(g_trnMaskQuadrants[m][1], &source, &rect);
        GrImageBlt(over, nullptr, GR_FORMAT_ARGB8888, {0, 0}, quadDims, source, nullptr, GR_FORMAT_DXT3, rect,
                   quarter, SET_LEVELS, 0);
        // The second quadrant covers the first according to its alpha, so the order of the two in
        // g_trnMaskQuadrants matters.
        GrImageBlt(under, nullptr, GR_FORMAT_ARGB8888, over, nullptr, GR_FORMAT_ARGB8888, quadDims, SET_LEVELS,
                   GR_BLT_BLEND);
        GrImageBlt(set, nullptr, GR_FORMAT_DXT3, at, setDims, under, nullptr, GR_FORMAT_ARGB8888,
                   {0, 0, QUAD_TEXELS, QUAD_TEXELS}, quadDims, SET_LEVELS, 0);
    }
    GrImageFree(under);
    GrImageFree(over);
    // Has to follow the last blit, which addresses the set as an image, and precede the write,
    // because the loader takes the set from the file as it is.
    TrnTextureToSubtileOrder(set);

    const uint16_t color = TrnTextureColor(static_cast<const uint8_t*>(bits[HTILE_LEVELS - 1]));
    TArray<uint8_t> dds;
    const bool written = GrImageWrite(&dds, u"dds", set, nullptr, GR_FORMAT_DXT3, setDims, SET_LEVELS) != 0;
    GrImageFree(set);
    GrImageFree(turned);
    GrImageFree(bits);
    // The image part is already in the output, so it is dropped to keep the promise of an empty
    // output on failure.
    if (!written) {
        output->SetCount(0);
        return false;
    }
    HRiff riff = RiffCreate(uint8_t(TRN_TEXFILE_CHUNK_TYPE));
    TArray<uint8_t>* chunk = RiffChunkLockWrite(riff, TRN_TEXFILE_CHUNK_SET);
    chunk->Append(dds.Ptr(), dds.Count());
    RiffChunkUnlockWrite(riff, TRN_TEXFILE_CHUNK_SET);
    chunk = RiffChunkLockWrite(riff, TRN_TEXFILE_CHUNK_COLOR);
    // Low byte first, as LoadBloated puts it together again.
    const uint8_t colorBytes[2] = {uint8_t(color), uint8_t(color >> 8)};
    chunk->Append(colorBytes, 2);
    RiffChunkUnlockWrite(riff, TRN_TEXFILE_CHUNK_COLOR);
    RiffWrite(riff, output);
    HandleClose(riff);
    // The three words make up the 12-byte trailer, in the order in which TrnTextureHasTrailer
    // reads them, and must be the last bytes of the file.
    Store32(output, offset);
    Store32(output, 0);
    Store32(output, TRN_TEXFILE_TRAILER_TAG);
    return true;
}

// The length is tested before the trailer's address is formed. *offset is written only when the
// result is true; LoadBloated compares it with the file's size before using it.
bool TrnTextureHasTrailer(const void* data, uint32_t bytes, uint32_t* offset) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p || bytes < TRN_TEXFILE_TRAILER_BYTES)
        return false;
    const uint8_t* trailer = p + bytes - TRN_TEXFILE_TRAILER_BYTES;
    if (Load32(trailer + 8) != TRN_TEXFILE_TRAILER_TAG || Load32(trailer + 4) != 0)
        return false;
    *offset = Load32(trailer);
    return true;
}

namespace {

// The appendix and the image of a bloated file into the record; false
// leaves the record alone.
bool LoadBloated(ITerrain::TileTexture* record, const uint8_t* data, uint32_t bytes, uint32_t offset) {
    // An offset beyond the trailer's start is a damaged file, not a
    // negative length.
    if (offset > bytes - TRN_TEXFILE_TRAILER_BYTES)
        return false;
    // What lies between the image and the trailer: a file of 1000 bytes with offset 700 has a
    // chunk file of 288.
    const uint32_t length = bytes - offset - TRN_TEXFILE_TRAILER_BYTES;
    if (RiffGetType(length, data + offset) != TRN_TEXFILE_CHUNK_TYPE)
        return false;
    HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY, length, data + offset);
    if (!riff)
        return false;
    bool ok = false;
    void** set = nullptr;
    void** image = nullptr;
    unsigned setBytes = 0, colorBytes = 0;
    const uint8_t* setData = RiffChunkLock(riff, TRN_TEXFILE_CHUNK_SET, &setBytes);
    if (setData)
        set = ReadDxt3(setData, setBytes, {LTILE_TEXEL_CX, LTILE_TEXEL_CY}, SET_LEVELS, false);
    const uint8_t* color = RiffChunkLock(riff, TRN_TEXFILE_CHUNK_COLOR, &colorBytes);
    // The bytes before the offset are the image. It is read last, once the set and the colour have
    // turned out usable, and missing levels are filled in.
    if (set && color && colorBytes == 2)
        image = ReadDxt3(data, offset, {HTILE_TEXEL_CX, HTILE_TEXEL_CY}, 1, true);
    // The record changes only here, when all three parts are at hand. Its old images are freed
    // first, so a record can be loaded again.
    if (image) {
        GrImageFree(record->transitionSet);
        GrImageFree(record->image);
        record->transitionSet = set;
        record->image = image;
        record->color = uint32_t(color[0] | color[1] << 8);
        // The record owns the set now; without this the call below would free it. On the failing
        // paths that same call releases a set that was read but not used.
        set = nullptr;
        ok = true;
    }
    GrImageFree(set);
    HandleClose(riff);
    return ok;
}

}  // namespace

// A file with a trailer is never bloated again, even if its appendix turns out damaged; the result
// is then false. With bloated null, a file without a trailer is refused.
bool TrnTextureLoadBytes(ITerrain::TileTexture* record, const void* data, uint32_t bytes, TArray<uint8_t>* bloated) {
    uint32_t offset = 0;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (TrnTextureHasTrailer(p, bytes, &offset))
        return LoadBloated(record, p, bytes, offset);
    if (!bloated || !TrnTextureBloat(data, bytes, bloated))
        return false;
    // The new bytes go through the same reader as a file from disk.
    return TrnTextureHasTrailer(bloated->Ptr(), bloated->Count(), &offset) &&
           LoadBloated(record, bloated->Ptr(), bloated->Count(), offset);
}

// Returns false only for a null file. Other failures are logged here and end with the white
// fallback and true, so true does not mean that the texture itself was read.
bool TrnTextureLoad(ITerrain::TileTexture* record, HFile file, bool writable) {
    if (!file) {
        TrnTextureSetWhite(record);
        return false;
    }
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    uint32_t offset = 0;
    bool ok;
    if (data && TrnTextureHasTrailer(data, bytes, &offset)) {
        ok = LoadBloated(record, static_cast<const uint8_t*>(data), bytes, offset);
        // The lock is held until LoadBloated is done, as that reads straight from the file's
        // bytes.
        FileUnlock(file, data);
    } else {
        const std::u16string ref = FileRefFromPath(record->name.c_str());
        LogMsg(LOG_SEVERITY_WARNING, u"Bloating terrain texture: '%s'", ref.c_str());
        TArray<uint8_t> bloated;
        // Bloating reads the locked bytes, so the unlock comes after it, and before the file is
        // written.
        const bool made = data && TrnTextureBloat(data, bytes, &bloated);
        if (data)
            FileUnlock(file, data);
        bool first;
        {
            std::lock_guard<std::mutex> lock(s_bloatedLock);
            // The insert reports whether the name was new. The name is entered even if bloating
            // failed or the file cannot be written. The lock covers only the set, not the write.
            first = BloatedFiles().insert(ref).second;
        }
        ok = false;
        if (made) {
            // Written back once per file and run; the record takes the
            // bloated bytes whether the write took or not.
            if (first && writable)
                FileWrite(file, bloated.Ptr(), bloated.Count());
            ok = TrnTextureHasTrailer(bloated.Ptr(), bloated.Count(), &offset) &&
                 LoadBloated(record, bloated.Ptr(), bloated.Count(), offset);
        }
    }
    if (!ok) {
        const std::u16string ref = FileRefFromPath(record->name.c_str());
        LogMsg(LOG_SEVERITY_ERROR, u"Terrain texture '%s' failed to load.Solid texture substituted.", ref.c_str());
        TrnTextureSetWhite(record);
    }
    return true;
}

// The caller owns the result. All its blocks are alike, so image order and sub-tile order are the
// same and no reordering is needed.
void* TrnTextureWhiteSet() {
    const GrDims dims = {LTILE_TEXEL_CX, LTILE_TEXEL_CY};
    void* bits = GrImageAlloc(GR_FORMAT_DXT3, &dims, SET_LEVELS, nullptr);
    FillBlocks(static_cast<void* const*>(bits), LTILE_TEXEL_CX, SET_LEVELS, WHITE_BLOCK);
    return bits;
}

void* TrnTextureWhiteImage() {
    const GrDims dims = {HTILE_TEXEL_CX, HTILE_TEXEL_CY};
    void* bits = GrImageAlloc(GR_FORMAT_DXT3, &dims, HTILE_LEVELS, nullptr);
    FillBlocks(static_cast<void* const*>(bits), HTILE_TEXEL_CX, HTILE_LEVELS, WHITE_BLOCK);
    return bits;
}

// Replaces whatever the record held. Both images are allocated anew for each record, so each can
// free its own.
void TrnTextureSetWhite(ITerrain::TileTexture* record) {
    GrImageFree(record->transitionSet);
    GrImageFree(record->image);
    record->transitionSet = TrnTextureWhiteSet();
    record->image = TrnTextureWhiteImage();
    record->color = 0xFFFF;
}

// The record is returned unlinked: entering it in the hash and the table is left to the caller,
// who owns it until then.
ITerrain::TileTexture* TrnTextureRecordCreate(const char16_t* name, HFile file, bool writable) {
    auto* record = new ITerrain::TileTexture;
    record->name = name ? name : u"";
    // The key is set from the record's own string, which lives as long as the record, and not from
    // the argument.
    record->SetString(record->name.c_str());
    // False means there was no file, a case TrnTextureLoad does not log; it reports other failures
    // itself, so each gets one message.
    if (!TrnTextureLoad(record, file, writable)) {
        const std::u16string ref = FileRefFromPath(record->name.c_str());
        LogMsg(LOG_SEVERITY_ERROR, u"Terrain texture '%s' failed to load.Solid texture substituted.", ref.c_str());
    }
    return record;
}

ITerrain::TileTexture* TrnTextureRecordCreateWhite() {
    auto* record = new ITerrain::TileTexture;
    record->name = u"SolidWhite";
    record->SetString(record->name.c_str());
    TrnTextureSetWhite(record);
    return record;
}

void TrnTextureRecordDestroy(ITerrain::TileTexture* record) {
    if (!record)
        return;
    // Taken out of the hash before the delete, so that no lookup can reach a freed record. The
    // loop in TrnTextureCacheDestroy also depends on this.
    record->hashLink.Unlink();
    GrImageFree(record->transitionSet);
    GrImageFree(record->image);
    delete record;
}

// Must run before TrnTextureForId is asked for an id without a record, as that returns this one.
void TrnTextureCacheInit(ITerrain::TileTextureCache* cache) {
    cache->white = TrnTextureRecordCreateWhite();
}

void TrnTextureCacheDestroy(ITerrain::TileTextureCache* cache) {
    // Destroying a record unlinks it, which brings the next one to the head until the hash is
    // empty.
    while (ITerrain::TileTexture* record = cache->hash.Head())
        TrnTextureRecordDestroy(record);
    // The table holds plain pointers to records, so freeing it destroys none of them.
    cache->table.Free();
    TrnTextureRecordDestroy(cache->white);
    cache->white = nullptr;
    if (cache->atlas.texture)
        HandleClose(cache->atlas.texture);
    // Resets the layout and the cursor along with the handle, so nothing of the closed atlas
    // remains.
    cache->atlas = ITerrain::TileAtlas{};
}

ITerrain::TileTexture* TrnTextureFind(const ITerrain::TileTextureCache* cache, const char16_t* name) {
    return cache->hash.Find(CHashKeyStrI(name));
}

// White is returned for an id past the end and also for a null entry within the table, so callers
// can use the result unchecked. With three entries, id 3 gives white.
const ITerrain::TileTexture* TrnTextureForId(const ITerrain::TileTextureCache* cache, uint32_t id) {
    if (id < cache->table.Count() && cache->table.Ptr()[id])
        return cache->table.Ptr()[id];
    ASSERT(cache->white);
    return cache->white;
}
