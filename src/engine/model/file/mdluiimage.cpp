// A model's prepared picture of itself for the user interface: an image and
// a mask in streams 1 and 12 of its file id (unpacked from the compact form
// when missing), or the image in chunk 4003 of a loose model file.
#include "engine/model/compact/mdldecomp.h"

#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"
#include "base/services/riff.h"
#include "core/endian/endian.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/file/mdluidecode.h"

namespace {

// The smallest head, and so the lowest offset at which the image may start.
constexpr uint32_t UI_IMAGE_HEAD_BYTES = 16;
constexpr uint32_t UI_TEXTURE_FROM_BITS = 0x1;
constexpr uint32_t PLACEHOLDER_TEXTURE_FLAGS = 0x40;

HGrTexture StreamTexture(uint32_t fileId, uint32_t stream, uint32_t flags) {
    char16_t path[4];
    FormatArchiveFileIdStream(fileId, stream, path);
    // Four UTF-16 units need at most 12 bytes of UTF-8, so the buffer holds them and the
    // terminator.
    char name[16];
    StrToUtf8(name, path, sizeof(name));
    return GrTextureCreateFromFile(name, flags);
}

// The 4×4 white texture a model shows for a picture it cannot read.
HGrTexture PlaceholderTexture() {
    uint32_t white[16];
    for (uint32_t& pixel : white)
        pixel = 0xFFFFFFFF;
    const GrDims dims{4, 4};
    const void* levels[1] = {white};
    // The placeholder has flags of its own; those the caller asked for are not applied.
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, &dims, 1, PLACEHOLDER_TEXTURE_FLAGS);
}

// Null means that there is no file, no model or no picture in it. A picture that is there but
// cannot be decoded gives the placeholder instead.
HGrTexture LooseImage(const char16_t* path, uint32_t flags) {
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!file)
        return nullptr;
    uint32_t bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(FileLock(file, &bytes));
    HGrTexture texture = nullptr;
    const uint8_t type = data ? RiffGetType(bytes, data) : RIFF_TYPE_INVALID;
    if (type == MDL_RIFF_TYPE || type == MDL_RIFF_TYPE_IMPOSTOR) {
        // Opened without a copy over the locked file, so the riff is closed before the file is
        // unlocked.
        HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY, bytes, data);
        unsigned chunkBytes = 0;
        const uint8_t* chunk = RiffChunkLock(riff, MDL_CHUNK_UI_IMAGE, &chunkBytes);
        const uint8_t* image = nullptr;
        uint32_t imageBytes = 0;
        // The image points into the chunk, which therefore stays locked until the decoding is
        // done.
        if (chunk && MdlUiImageFromLoose(chunk, chunkBytes, &image, &imageBytes)) {
            void** bits = nullptr;
            uint32_t format = 0, levels = 0;
            uint32_t width = 0, height = 0;
            if (MdlUiDecodeImage(imageBytes, image, &bits, &format, &width, &height, &levels)) {
                const GrDims size{width, height};
                texture = GrTextureCreate(bits, format, &size, levels, flags | UI_TEXTURE_FROM_BITS);
                MemFree(bits);
            } else {
                texture = PlaceholderTexture();
            }
        }
        if (chunk)
            RiffChunkUnlock(riff, MDL_CHUNK_UI_IMAGE);
        HandleClose(riff);
    }
    if (data)
        FileUnlock(file, data);
    HandleClose(file);
    return texture;
}

}  // namespace

// Nothing is copied: the image is a view into the chunk and lives only as long as it. The offset
// counts from the chunk's start, so 20 in a chunk of 30 bytes leaves 10; an offset equal to the
// size passes with an empty image. On failure the outputs are not touched.
bool MdlUiImageFromLoose(const uint8_t* chunk, uint32_t bytes, const uint8_t** image, uint32_t* imageBytes) {
    if (!chunk || bytes < UI_IMAGE_HEAD_BYTES || EndianLoad32(chunk) != 1 || EndianLoad32(chunk + 8) != 1)
        return false;
    const uint32_t offset = EndianLoad32(chunk + 12);
    if (offset < UI_IMAGE_HEAD_BYTES || offset > bytes)
        return false;
    *image = chunk + offset;
    *imageBytes = bytes - offset;
    return true;
}

// Either output may be null. Those given are cleared first, so every early return leaves null
// handles; the caller closes the textures it gets.
void ModelLoadUiImpostor(const char16_t* name, HGrTexture* image, uint32_t imageFlags, HGrTexture* mask,
                         uint32_t maskFlags) {
    if (image)
        *image = nullptr;
    if (mask)
        *mask = nullptr;
    uint32_t stream = 0;
    const uint32_t fileId = ExtractArchiveFileId(name, &stream);
    if (!fileId) {
        if (image)
            *image = LooseImage(name, imageFlags);
        return;
    }
    // Only the image stream decides whether to unpack, so a missing mask alone does not start it.
    if (!ArchiveFileExists(nullptr, fileId, MDL_STREAM_UI_IMAGE) && !IMdlDecompUnpackUiImpostor(fileId))
        return;
    // Each stream is looked up on its own, so a model with just one of them still loads that one.
    if (image && ArchiveFileExists(nullptr, fileId, MDL_STREAM_UI_IMAGE))
        *image = StreamTexture(fileId, MDL_STREAM_UI_IMAGE, imageFlags);
    if (mask && ArchiveFileExists(nullptr, fileId, MDL_STREAM_UI_MASK))
        *mask = StreamTexture(fileId, MDL_STREAM_UI_MASK, maskFlags);
}
