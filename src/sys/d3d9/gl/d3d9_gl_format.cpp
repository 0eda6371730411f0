// Direct3D formats as OpenGL holds them: the memory layout uploads as it is
// where GL has the same packing, and swizzles give the channels a format
// lacks the values Direct3D reads for them.
#include "sys/d3d9/gl/d3d9_gl_internal.h"

namespace d3d9gl {

namespace {

// GL_RED to GL_ALPHA pick a stored channel, while GL_ZERO and GL_ONE give a constant. Call it
// after the brace assignment to *f, which replaces the whole struct and would wipe a swizzle set
// earlier.
void Swizzle(Format* f, GLint r, GLint g, GLint b, GLint a) {
    f->swizzle[0] = r;
    f->swizzle[1] = g;
    f->swizzle[2] = b;
    f->swizzle[3] = a;
}

}   // namespace

// Returns false for a format not listed, and for a compressed one asked for as a render target; in
// that second case *f is filled in all the same. The bytes field counts one texel, or one 4x4
// block when compressed is set.
bool FormatOf(uint32_t d3dFormat, bool renderTarget, Format* f) {
    *f = Format{};
    switch (d3dFormat) {
    case SYS_D3DFMT_A8R8G8B8:
        *f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
        f->bytes = 4;
        break;
    case SYS_D3DFMT_X8R8G8B8:
        // As a target the alpha it writes is never read back as alpha.
        *f = {renderTarget ? GLenum(GL_RGB8) : GLenum(GL_RGBA8), GL_BGRA, GL_UNSIGNED_BYTE};
        f->bytes = 4;
        Swizzle(f, GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
        break;
    case SYS_D3DFMT_R8G8B8:
        *f = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
        f->bytes = 3;
        break;
    case SYS_D3DFMT_R5G6B5:
        *f = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        f->bytes = 2;
        break;
    // Same packing as A1R5G5B5, with blue in the low five bits and the top bit in alpha. That bit
    // carries no meaning here, so the swizzle makes alpha read as one.
    case SYS_D3DFMT_X1R5G5B5:
        *f = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        f->bytes = 2;
        Swizzle(f, GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
        break;
    case SYS_D3DFMT_A1R5G5B5:
        *f = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        f->bytes = 2;
        break;
    case SYS_D3DFMT_A4R4G4B4:
        *f = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        f->bytes = 2;
        break;
    case SYS_D3DFMT_X4R4G4B4:
        *f = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        f->bytes = 2;
        Swizzle(f, GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
        break;
    // The single channel is stored as red and read back as alpha, with colour reading as black.
    case SYS_D3DFMT_A8:
        *f = {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        f->bytes = 1;
        Swizzle(f, GL_ZERO, GL_ZERO, GL_ZERO, GL_RED);
        break;
    case SYS_D3DFMT_L8:
        *f = {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        f->bytes = 1;
        Swizzle(f, GL_RED, GL_RED, GL_RED, GL_ONE);
        break;
    case SYS_D3DFMT_A8L8:   // luminance in the low byte, alpha in the high one
        *f = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
        f->bytes = 2;
        Swizzle(f, GL_RED, GL_RED, GL_RED, GL_GREEN);
        break;
    case SYS_D3DFMT_V8U8:   // signed: u in the low byte, v in the high one
        *f = {GL_RG8_SNORM, GL_RG, GL_BYTE};
        f->bytes = 2;
        Swizzle(f, GL_RED, GL_GREEN, GL_ONE, GL_ONE);
        break;
    case SYS_D3DFMT_R32F:
        *f = {GL_R32F, GL_RED, GL_FLOAT};
        f->bytes = 4;
        // Only a sampled texture gets ones in green and blue; a target keeps the swizzle a fresh
        // Format has.
        if (!renderTarget)
            Swizzle(f, GL_RED, GL_ONE, GL_ONE, GL_ONE);
        break;
    case SYS_D3DFMT_G16R16:
        *f = {GL_RG16, GL_RG, GL_UNSIGNED_SHORT};
        f->bytes = 4;
        Swizzle(f, GL_RED, GL_GREEN, GL_ONE, GL_ONE);
        break;
    case SYS_D3DFMT_V16U16:
        *f = {GL_RG16_SNORM, GL_RG, GL_SHORT};
        f->bytes = 4;
        Swizzle(f, GL_RED, GL_GREEN, GL_ONE, GL_ONE);
        break;
    // These go up as four bytes per texel after ExpandRow, so the GL type describes the expanded
    // row while bytes keeps the size of a source texel, 1 or 2.
    case SYS_D3DFMT_A4L4:
    case SYS_D3DFMT_R3G3B2:
    case SYS_D3DFMT_A8R3G3B2:
        *f = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        f->bytes = d3dFormat == SYS_D3DFMT_A8R3G3B2 ? 2 : 1;
        f->expand = true;
        break;
    // Compressed uploads take no pixel format or type, hence the zeros.
    case SYS_D3DFMT_DXT1:
        *f = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0};
        f->bytes = 8;
        f->compressed = true;
        break;
    case SYS_D3DFMT_DXT2:   // premultiplied colour, sampled as stored
    case SYS_D3DFMT_DXT3:
        *f = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0};
        f->bytes = 16;
        f->compressed = true;
        break;
    case SYS_D3DFMT_DXT4:
    case SYS_D3DFMT_DXT5:
        *f = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0};
        f->bytes = 16;
        f->compressed = true;
        break;
    default:
        return false;
    }
    return !renderTarget || !f->compressed;
}

// Reads width source texels and writes width * 4 bytes in R, G, B, A order. Any format other than
// the two named cases is read as two-byte A8R3G3B2, so pass only formats that FormatOf marks with
// expand.
void ExpandRow(uint32_t d3dFormat, const uint8_t* in, uint32_t width, uint8_t* out) {
    for (uint32_t x = 0; x < width; ++x, out += 4) {
        uint32_t r, g, b, a = 255;
        switch (d3dFormat) {
        case SYS_D3DFMT_A4L4:
            // Multiplying by 17 spreads 0..15 over 0..255 exactly: the byte 0xF8 gives luminance 8
            // * 17 = 136 and alpha 255.
            r = g = b = (in[x] & 15) * 17;
            a = (in[x] >> 4) * 17;
            break;
        case SYS_D3DFMT_R3G3B2:
            // The product comes before the division to keep the precision: 5 becomes 1275 / 7 =
            // 182, and 7 becomes 255.
            r = ((in[x] >> 5) & 7) * 255 / 7;
            g = ((in[x] >> 2) & 7) * 255 / 7;
            b = (in[x] & 3) * 85;
            break;
        default: {   // A8R3G3B2
            // The low byte comes first and holds the colour, the high one alpha: 0x80E0 gives red
            // 255, green and blue 0, alpha 128.
            const uint32_t v = uint32_t(in[2 * x]) | uint32_t(in[2 * x + 1]) << 8;
            r = ((v >> 5) & 7) * 255 / 7;
            g = ((v >> 2) & 7) * 255 / 7;
            b = (v & 3) * 85;
            a = v >> 8;
            break;
        }
        }
        out[0] = uint8_t(r);
        out[1] = uint8_t(g);
        out[2] = uint8_t(b);
        out[3] = uint8_t(a);
    }
}

}   // namespace d3d9gl
