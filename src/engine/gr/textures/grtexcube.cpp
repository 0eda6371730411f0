// Cube textures: six square faces of one format and one chain of levels,
// made from faces in memory or from a cube image file that loads in the
// background. They answer the texture data interface as 2-D data does, but
// cannot be modified, never drop their pixels and cannot be saved.
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/context/prop.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/textures/grtexfile.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"

#include <algorithm>
#include <vector>

namespace {

// Counts live cube data objects. The constructor raises it, the destructor lowers it, and
// IGrTextureCubeGetDataCount reports it.
uint32_t s_textureCubeCount;

class CIGrTextureCubeData final : public CIGrTextureData {
public:
    explicit CIGrTextureCubeData(uint32_t flags) : CIGrTextureData(flags) {
        // The frame end polls the pending cube files once there may be some.
        if (!s_textureCubeCount)
            IGrDeviceSetHook(GR_HOOK_POLL_CUBE_FILES, [](uint32_t) { GrTextureCubePollFiles(); });
        // Raised only after the test above, so the hook is set on each rise from 0 to 1, again too
        // after the last cube has gone.
        ++s_textureCubeCount;
    }
    ~CIGrTextureCubeData() override {
        // One MemFree releases the whole block, whether SetBits allocated it or adopted it, so a
        // transferred block must come from ImgMemAllocCube or an allocation just like it.
        MemFree(m_bits);
        // The data owns its request. Destroying it takes it out of the cache and the pending list,
        // so neither a lookup nor a poll can reach this object afterwards.
        if (m_file)
            IGrTextureFileDestroy(m_file);
        ASSERT_MSG(s_textureCubeCount, "s_textureCubeCount");
        --s_textureCubeCount;
    }

    uint32_t ReleaseBits() override { return 0; }
    CIGrTextureData* Clone(uint32_t) override {
        ErrorAssert("Cube textures cannot be cloned", __FILE__, __LINE__);
        return nullptr;
    }
    void FinishPending() override {}
    void GetDesc(Coord2u* dims, uint32_t* levels, uint32_t* flags) override;
    // While a file is pending there are no pixels, and DXT1 agrees with the 4x4 single level that
    // GetDesc answers in the same state.
    uint32_t GetFormat() override { return m_bits || IsRenderTarget() ? m_format : GR_FORMAT_DXT1; }
    uint32_t GetType() const override { return DDI_TEXTURE_CUBE; }
    bool IsReady() const override { return m_ready; }
    bool DetachFile() override { return false; }
    bool SaveToFile(const char16_t*) override { return false; }

    void SetBits(void** const* faces, uint32_t format, Coord2u dims, uint32_t given, uint32_t wanted, bool transfer,
                 bool* rejected);
    // Sends one invalidation per description read: GetDesc clears m_invalidated, so several
    // changes between two reads notify only once.
    void InvalidateOnce() {
        if (m_invalidated)
            return;
        m_invalidated = true;
        GrIdInvalidate(DDI_ID_TEXTURE, m_id);
    }

    // Indexed as m_bits[face][level]. Null for a render target and while the file has not been
    // decoded.
    void*** m_bits = nullptr;
    // Stays null until FirstLoadStep has succeeded, and for good when the disk file is missing.
    CIGrTextureFile* m_file = nullptr;
};

// Fills the cube once, since m_bits must still be null. The chain length comes from the flags, the
// size and wanted; given says how many levels faces really holds. An 8x8 cube with 1 level given
// gets count 4: one level is copied per face, then 4x4, 2x2 and 1x1 are built.
void CIGrTextureCubeData::SetBits(void** const* faces, uint32_t format, Coord2u dims, uint32_t given,
                                  uint32_t wanted, bool transfer, bool* rejected) {
    ASSERT_MSG(!m_bits, "!m_bits");
    const uint32_t count = IGrTextureCalcLevels(m_flags, dims, wanted);
    // A transferred block is kept as it is only if its layout fits the full count of levels;
    // otherwise its pixels are copied into a block that does.
    const bool adopt = faces && transfer && !IsRenderTarget() &&
                       ImgMemIsValidCube(reinterpret_cast<void* const* const*>(faces), format, dims, count);
    if (rejected)
        *rejected = faces && transfer && !adopt;
    m_format = format;
    m_dims = dims;
    m_levels = count;
    if (adopt) {
        m_bits = const_cast<void***>(faces);
    } else if (faces && !IsRenderTarget()) {
        m_bits = ImgMemAllocCube(format, dims, count);
        // The smaller of count and given keeps the copy from reading levels the caller lacks or
        // writing past the new chain.
        for (uint32_t face = 0; face < IMG_CUBE_FACES; ++face)
            ImgBltLevels(m_bits[face], nullptr, format, nullptr, faces[face], nullptr, format, nullptr, dims,
                         std::min(count, given), 0, nullptr);
        // Freed only now because the copies above read from it.
        if (transfer)
            MemFree(const_cast<void***>(faces));
    }
    if (faces && given && m_bits)
        for (uint32_t face = 0; face < IMG_CUBE_FACES; ++face)
            IGrTextureBuildMips(m_bits[face], format, dims, given, count);
    // Ready is set before the invalidation, so whoever reacts to it finds finished data.
    m_ready = true;
    InvalidateOnce();
}

// Declared ahead because GetDesc needs the set, while the set is built from callbacks that need
// the class.
CIGrTexFileSet& CubeSet();

// Forces a pending file to finish, so that the caller gets the real size. The load comes before
// m_invalidated is cleared: it invalidates by itself, and clearing the mark afterwards lets the
// next change notify again.
void CIGrTextureCubeData::GetDesc(Coord2u* dims, uint32_t* levels, uint32_t* flags) {
    if (!m_ready && m_file && !IGrTextureFileIsDone(m_file))
        CubeSet().LoadStep(m_file, true, nullptr);
    m_invalidated = false;
    if (m_bits || IsRenderTarget()) {
        *dims = m_dims;
        *levels = m_levels;
    } else {
        *dims = {4, 4};
        *levels = 1;
    }
    *flags = m_flags;
}

// Called by Report when a file is missing or unusable. A 4x4 chain has 3 levels (4, 2, 1), or 1
// without mips. Marking the data ready keeps GetDesc from forcing the load again.
void CubePlaceholder(CIGrTextureData* data) {
    auto* cube = static_cast<CIGrTextureCubeData*>(data);
    ASSERT_MSG(!cube->m_bits, "!m_bits");
    cube->m_dims = {4, 4};
    cube->m_format = GR_FORMAT_DXT1;
    cube->m_levels = cube->m_flags & GR_TEXTURE_NO_MIPS ? 1 : ImgCalcLevelCount({4, 4});
    if (!cube->IsRenderTarget()) {
        cube->m_bits = ImgMemAllocCube(GR_FORMAT_DXT1, {4, 4}, cube->m_levels);
        for (uint32_t face = 0; face < IMG_CUBE_FACES; ++face)
            IGrTextureFillPlaceholder(cube->m_bits[face], cube->m_levels);
    }
    cube->m_ready = true;
    cube->InvalidateOnce();
}

// Runs inside LoadStep while the file bytes are locked. The reader allocates faces, so a block
// with unusable dimensions has to be freed here before the report.
void CubeDecode(CIGrTextureFile* file, const void* bytes, uint32_t count) {
    void*** faces = nullptr;
    uint32_t format = GR_FORMAT_NONE, levels = 0;
    Coord2u dims{0, 0};
    const uint32_t result = GrImageReadCube(count, bytes, &faces, &format, &dims, &levels);
    ASSERT_MSG(result == (faces != nullptr), "result == (bits != NULL)");
    CIGrTexFileSet* set = file->m_set;
    const char* problem = faces ? IGrTextureFileDimsFault(set->Ops(), dims) : "Cube texture '%s' format unrecognized";
    if (problem) {
        MemFree(faces);
        set->Report(file, problem);
        return;
    }
    // The block is handed over, so faces must not be used after this. SetBits adopts it when its
    // layout matches the level count worked out from the flags.
    static_cast<CIGrTextureCubeData*>(file->m_data)->SetBits(faces, format, dims, levels, levels, true, nullptr);
}

// Filled by position, so the order must follow CIGrTexFileOps. Report puts the file name in place
// of %s.
const CIGrTexFileOps s_cubeOps = {"Cube texture '%s' file not found", CubeDecode, CubePlaceholder,
                                  "Cube texture '%s' dimensions too small",
                                  "Cube texture '%s' dimensions not a power of two"};

CIGrTexFileSet& CubeSet() {
    static CIGrTexFileSet s_set(&s_cubeOps);
    return s_set;
}

CIGrTextureCubeData* CubeById(uint32_t textureId) {
    auto* data = static_cast<CIGrTextureData*>(GrIdGet(DDI_ID_TEXTURE, textureId));
    // The id yields only the common base type; this check is what backs the downcast.
    ASSERT_MSG(data->GetType() == DDI_TEXTURE_CUBE, "data.GetType() == DDI_TEXTURE_CUBE");
    return static_cast<CIGrTextureCubeData*>(data);
}

HGrTextureCube MakeHandle(CIGrTexture* texture) {
    return HandleCreate(texture, "HGrTextureCube", GR_TEXTURE_TAG, nullptr, nullptr);
}

}  // namespace

uint32_t IGrTextureCubeGetDataCount() { return s_textureCubeCount; }

HGrTextureCube GrTextureCubeCreate(void* const* const* faces, uint32_t format, const GrDims* dims, uint32_t levels,
                                   uint32_t flags) {
    ASSERT_MSG(faces, "bits");
    ASSERT_MSG(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERT_MSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERT_MSG(dims && IGrTextureCheckDims({dims->x, dims->y}), "!CIGrTextureCubeData::CheckDimsError(dims)");
    ASSERT_MSG(levels, "levels");
    ASSERT_MSG(!(flags & GR_TEXTURE_ENABLE_MODIFICATION), "!(flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    auto* data = new CIGrTextureCubeData(flags);
    // levels serves as both the given and the wanted count. With the ownership flag the caller
    // must not touch faces again, and the null last argument means it is not told whether the
    // block was adopted.
    data->SetBits(const_cast<void** const*>(reinterpret_cast<void* const* const*>(faces)), format,
                  {dims->x, dims->y}, levels, levels, flags & GR_TEXTURE_TRANSFER_OWNERSHIP, nullptr);
    return MakeHandle(IGrTextureObjectCreate(data, true));
}

HGrTextureCube GrTextureCubeCreateFromFile(const char* fileName, uint32_t flags) {
    ASSERT_MSG(fileName, "filename");
    ASSERT_MSG(!(flags & GR_TEXTURE_CURSOR), "!(flags & GR_TEXTURE_CURSOR)");
    ASSERT_MSG(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP), "!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP)");
    ASSERT_MSG(!(flags & GR_TEXTURE_ENABLE_MODIFICATION), "!(flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    // One unit per UTF-8 byte plus the terminator is enough: a two-byte character becomes one
    // UTF-16 unit, a four-byte one becomes two.
    std::vector<char16_t> name(StrLen(fileName) + 1);
    StrFromUtf8(name.data(), fileName, unsigned(name.size()));
    CIGrTexFileSet& set = CubeSet();
    // Part of the cache key, so one file used with and without mips makes two separate data
    // objects.
    const uint32_t mipKey = flags & GR_TEXTURE_NO_MIPS ? 0 : 1;
    CIGrTextureFile* file = set.Find(name.data(), mipKey);
    CIGrTextureCubeData* data;
    const bool created = !file;
    if (file) {
        data = static_cast<CIGrTextureCubeData*>(file->m_data);
        data->m_flags |= IGrTextureNormalizeFlags(flags);
    } else {
        data = new CIGrTextureCubeData(flags);
        file = set.Add(name.data(), mipKey, data);
    }
    CIGrTexture* texture = data->m_readOnlyTexture ? data->m_readOnlyTexture : IGrTextureObjectCreate(data, true);
    // The handle is made before the first load step, so the texture is held while LoadStep takes
    // and drops its own hold on the data.
    HGrTextureCube handle = MakeHandle(texture);
    if (created)
        set.FirstLoadStep(file, &data->m_file);
    return handle;
}

void GrTextureCubePollFiles() { CubeSet().Poll(); }

void DdiTextureCubeBlt(uint32_t textureId, uint32_t face, void* dest, uint32_t destFormat, uint32_t destPitch,
                       uint32_t level) {
    CIGrTextureCubeData* data = CubeById(textureId);
    ASSERT_MSG(!data->IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    ASSERT_MSG(face < IMG_CUBE_FACES, "face < 6");
    const void* source = nullptr;
    uint32_t format = data->m_format;
    // Without pixels the sizes follow a 4x4 chain: level 1 is 2x2, level 2 is 1x1.
    Coord2u dims = ImgLevelDims({4, 4}, level);
    if (data->m_bits) {
        ASSERT_MSG(level < data->m_levels, "level < m_levels");
        source = data->m_bits[face][level];
        dims = ImgLevelDims(data->m_dims, level);
    }
    const void* const* levels = &source;
    // Also reached when the level's own pointer is null. The size is then cut to 4x4 at most,
    // which is all the placeholder has: 256x256 becomes 4x4, while 2x2 stays.
    if (!source) {
        levels = IGrTexturePlaceholder();
        format = GR_FORMAT_DXT1;
        dims = {std::min(dims.x, 4u), std::min(dims.y, 4u)};
    }
    // ImgBltLevels works on tables of levels, so the single destination and its pitch go in as
    // tables of one.
    void* destLevels[1] = {dest};
    ImgBltLevels(destLevels, nullptr, destFormat, &destPitch, levels, nullptr, format, nullptr, dims, 1, 0, nullptr);
}
