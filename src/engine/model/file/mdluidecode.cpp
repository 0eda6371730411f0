/*
 * Decodes an image through the image library and hands its size back as two plain integers, set
 * only on success.
 */
#include "engine/model/file/mdluidecode.h"

#include "engine/gr/img/grimage.h"

bool MdlUiDecodeImage(uint32_t bytes, const void* data, void*** bits, uint32_t* format, uint32_t* width,
                      uint32_t* height, uint32_t* levels) {
    Coord2u dims{};
    if (!GrImageRead(bytes, data, bits, nullptr, format, &dims, levels))
        return false;
    *width = dims.x;
    *height = dims.y;
    return true;
}
