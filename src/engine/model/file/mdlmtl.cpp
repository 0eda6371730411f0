/*
 * Translates packed file values into engine values through constant tables and bit tests. The
 * functions keep no state and don't call one another, so they can run in whatever order a reader
 * needs. An unknown sort mode or operation becomes 0 and an unknown blit slot becomes
 * MDL_MODE_NO_BLIT; the texture array index alone can be refused.
 */
#include "engine/model/file/mdlmtl.h"

#include <initializer_list>

namespace {

constexpr uint32_t s_sortModes[] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15};
constexpr uint32_t s_texOps[] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6};
constexpr int32_t s_convert[] = {-1, -2, -3};   // texture array index -1 - i
constexpr uint8_t s_modes[] = {6, 0, 1, 2, 3, 4, 5};

// File texture flag bit → layer flag bit; bits 0 and 1 stay as they are.
struct FlagMap {
    uint32_t file, layer;
};
constexpr FlagMap s_texFlags[] = {
    {0x1, 0x1},         {0x2, 0x2},         {0x4, 0x8},       {0x8, 0x20},     {0x10, 0x200000},
    {0x20, 0x40000},    {0x40, 0x800},      {0x80, 0x80},     {0x100, 0x100},  {0x200, 0x200},
    {0x400, 0x400},     {0x800, 0x10},      {0x1000, 0x40},   {0x2000, 0x4000}, {0x4000, 0x8000},
    {0x8000, 0x20000},  {0x10000, 0x80000},
};

}  // namespace

uint32_t MdlMtlConvertRenderFlags(uint8_t fileFlags, uint32_t* flags2) {
    uint32_t flags = 0;
    if (fileFlags & 0x1)
        flags |= 0x80;
    if (fileFlags & 0x2)
        flags |= 0x20000;
    if (fileFlags & 0x4)
        flags |= 0x80000;
    // Added on top of the two single-bit results, so 0x6 gives 0xE0000.
    if ((fileFlags & 0x6) == 0x6)
        flags |= 0x40000;
    if (fileFlags & 0x8)
        flags |= 0x40;
    if (fileFlags & 0x2)
        *flags2 |= 0x2;
    *flags2 |= (fileFlags & 0x30) >> 2;   // bits 4-5 → 0x4-0x8
    return flags;
}

uint32_t MdlMtlConvertSortMode(uint8_t fileByte) {
    uint32_t mode = fileByte & 0x7F;
    return mode < sizeof(s_sortModes) / sizeof(s_sortModes[0]) ? s_sortModes[mode] : 0;
}

uint32_t MdlMtlConvertTexFlags(uint32_t fileFlags) {
    uint32_t flags = 0;
    for (const FlagMap& map : s_texFlags)
        if (fileFlags & map.file)
            flags |= map.layer;
    // Must run before the partner test below, since it can strip a partner: file 0xD maps to 0x29,
    // loses 0x28 here, and the 0x1 left alone is then dropped too.
    for (uint32_t pair : {0x3u, 0x28u, 0x50u})
        if ((flags & pair) == pair)
            flags &= ~pair;
    if (!(flags & 0x3))
        flags &= ~0x7Bu;                     // 0x1, 0x2, 0x8, 0x10, 0x20, 0x40
    else if (!(flags & 0x78))
        flags &= ~0x3u;
    return flags;
}

bool MdlMtlConvertTexArray(int32_t fileIndex, int32_t* index) {
    if (fileIndex >= 0) {
        *index = fileIndex;
        return true;
    }
    // Checked before negating, which keeps the table lookup within its three entries; on false,
    // *index is left untouched.
    if (fileIndex < -3)
        return false;
    *index = s_convert[-fileIndex - 1];
    return true;
}

uint32_t MdlMtlConvertTexOp(uint32_t fileOp) {
    return fileOp < sizeof(s_texOps) / sizeof(s_texOps[0]) ? s_texOps[fileOp] : 0;
}

uint8_t MdlMtlConvertMode(uint8_t fileMode, uint8_t pathIndex) {
    const uint8_t slot = fileMode & 0x1F;
    uint8_t mode = slot < sizeof(s_modes) ? s_modes[slot] : MDL_MODE_NO_BLIT;
    // Slot 5 without the cube bit still keeps 0x20: 0x25 with path 0x03 gives 0x26.
    if (slot == 5 && !(pathIndex & 0x80))
        mode = MDL_MODE_NO_BLIT;
    return uint8_t(mode | (fileMode & MDL_MODE_SECOND_TEXTURE));
}
