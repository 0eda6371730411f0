// The graphics front end's image entry points: read an image from file
// bytes whatever its file format (recognised by content, the formats tried
// in a fixed order), read a cube map, write an image in the file format its
// file name's extension names, and convert or copy pixels between images.
//
// Images are level blocks (imgmem.h): bits, a palette for "P 8", a format,
// the dims of level 0 and a level count. The file formats plug into two
// tables here as their readers and writers are written; a format whose
// reader or writer is not there yet is passed over (reading) or refused
// (writing). Every call runs on the caller's thread and keeps no state.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>

// A file format's reader. The probe answers whether the bytes are a file it
// can read and what it holds; read fills the first levels levels of bits
// (allocated for the full chain of format and dims) and, for "P 8", the
// palette. Both are bounded by the bytes given; read answers false when the
// bytes turn out not to hold what the probe found.
struct ImgFileReader {
    const char* name;
    bool (*probe)(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels);
    bool (*read)(const void* data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                 void* const* bits, uint32_t* palette);
};
// The cube-map reader: a probe that accepts cube maps only, and a read that
// fills the six faces of a cube block.
struct ImgCubeReader {
    bool (*probe)(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels);
    bool (*read)(const void* data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                 void* const* const* faces);
};
// A file format's writer, chosen by extension: appends the whole file to out;
// 1 when written, 0 when it refuses the image.
using ImgFileWriteFn = uint32_t (*)(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                                    uint32_t levels, TArray<uint8_t>* out);
struct ImgFileWriter {
    const char16_t* extension;
    ImgFileWriteFn write;
};

uint32_t GrImageGetLevelCount(Coord2u dims);

// 1 when a file format recognises the bytes. Every out may be null; all are
// cleared first (format GR_FORMAT_NONE). A "P 8" image whose palette is not
// asked for comes back as "ARGB 8888" when any palette entry has alpha,
// else "RGB 888". The bits hold the full chain of levels, of which *levels
// are filled; free them with MemFree.
uint32_t GrImageRead(uint32_t bytes, const void* data, void*** bits, uint32_t** palette, uint32_t* format,
                     Coord2u* dims, uint32_t* levels);
// A file that cannot be opened reads as no bytes.
uint32_t GrImageReadFile(const char16_t* fileName, void*** bits, uint32_t** palette, uint32_t* format,
                         Coord2u* dims, uint32_t* levels);
// 1 for a cube map; faces is a cube block (ImgMemAllocCube) with full chains.
uint32_t GrImageReadCube(uint32_t bytes, const void* data, void**** faces, uint32_t* format, Coord2u* dims,
                         uint32_t* levels);

// Encodes into fileData (emptied first, its storage kept) with the writer
// of the file name's extension (case-insensitive; a name without one is
// taken whole as the extension). maxLevels 0 writes every level. 0 for an
// extension outside the table or a writer that refuses the image.
uint32_t GrImageWrite(TArray<uint8_t>* fileData, const char16_t* fileName, void* const* bits,
                      const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t maxLevels);
// Encodes and writes the file: 1 only when every byte reached the disk. A
// file that could not be written whole is removed again.
uint32_t GrImageWriteFile(const char16_t* fileName, void* const* bits, const uint32_t* palette, uint32_t format,
                          Coord2u dims, uint32_t maxLevels);

// Whole images of the same dims, up to maxLevels levels (0: all).
void GrImageBlt(void* const* destBits, const uint32_t* destPalette, uint32_t destFormat, const void* const* sourceBits,
                const uint32_t* sourcePalette, uint32_t sourceFormat, Coord2u dims, uint32_t maxLevels,
                uint32_t bltFlags);
// A rectangle of the source to a position of the destination; positions,
// rectangles and dims aligned to the destination's blocks, dims powers of
// two.
void GrImageBlt(void* const* destBits, const uint32_t* destPalette, uint32_t destFormat, Coord2u destPos,
                Coord2u destDims, const void* const* sourceBits, const uint32_t* sourcePalette, uint32_t sourceFormat,
                ImgRect sourceRect, Coord2u sourceDims, uint32_t maxLevels, uint32_t bltFlags);

// Tests put tables of their own in place; each returns the table it
// replaced, which a later call puts back.
const ImgFileReader* GrImageSetReaders(const ImgFileReader* readers, uint32_t count, uint32_t* oldCount);
const ImgFileWriter* GrImageSetWriters(const ImgFileWriter* writers, uint32_t count, uint32_t* oldCount);
ImgCubeReader GrImageSetCubeReader(ImgCubeReader reader);

// Fills levels levelsProvided to levelsRequested - 1 (0, or more than the
// chain holds: the full chain), each scaled down from the level above it
// with the sharpness. Formats other than "ARGB 8888" go through an
// "ARGB 8888" copy, and only the new levels are converted back.
void GrImageBuildMips(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                      uint32_t levelsProvided, uint32_t levelsRequested, float sharpness);
// Rescales one level to new dims through "ARGB 8888".
void GrImageScale(void* destBits, const uint32_t* destPalette, uint32_t destFormat, Coord2u destDims,
                  const void* sourceBits, const uint32_t* sourcePalette, uint32_t sourceFormat, Coord2u sourceDims,
                  float sharpness);

// Completes the mip chain of a downloaded MTEX file (not MTTX) and encodes
// it again into fileData, one step per call with a state, all at once
// without (ImgMtexBloat in imgmtex.h). 0 for bytes that are not an MTEX
// file.
struct ImgMtexBloatState;
uint32_t GrImageBloat(uint32_t bytes, const void* data, TArray<uint8_t>* fileData, ImgMtexBloatState** state);
