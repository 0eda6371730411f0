// The front end's pictures: DXT1 art made by the program from a few rules
// (gradients, a ring, a folder, a shade), decoded once on first use.
#include "download/dndlg.h"

#include "base/os/oslocale.h"
#include "core/error/error.h"
#include "engine/gr/img/imgdxt.h"

#include <memory>

namespace {

// Channels are 0 to 255 and lose their low bits: (240, 200, 90) becomes 30, 50 and 11, packed as
// 0xF64B. A green above 255 would spill into red.
uint16_t Rgb565(uint32_t r, uint32_t g, uint32_t b) { return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

// One block: end colours and a 2-bit index for every texel.
using BlockRule = void (*)(uint32_t bx, uint32_t by, uint32_t blocksX, uint32_t blocksY, uint16_t* c0, uint16_t* c1,
                           uint32_t* indices);

// Asks the rule for one 4x4 block at a time, row by row, then decodes the result. Width and height
// must be multiples of 4, since the division drops a remainder.
std::unique_ptr<DnPicture> Build(uint32_t width, uint32_t height, BlockRule rule) {
    const uint32_t blocksX = width / 4, blocksY = height / 4;
    std::vector<uint8_t> data(ImgDxt1Bytes(width, height));
    for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            uint16_t c0 = 0, c1 = 0;
            uint32_t indices = 0;
            rule(bx, by, blocksX, blocksY, &c0, &c1, &indices);
            uint8_t* b = data.data() + (size_t(by) * blocksX + bx) * IMG_DXT1_BLOCK_BYTES;
            // The block's bytes are little-endian: first end, second end, then one index byte for
            // each texel row, with the leftmost texel in the low bits.
            b[0] = uint8_t(c0);
            b[1] = uint8_t(c0 >> 8);
            b[2] = uint8_t(c1);
            b[3] = uint8_t(c1 >> 8);
            for (int i = 0; i < 4; ++i)
                b[4 + i] = uint8_t(indices >> (8 * i));
        }
    }
    auto picture = std::make_unique<DnPicture>();
    picture->width = width;
    picture->height = height;
    picture->texels.resize(size_t(width) * height);
    VERIFY(ImgDxt1Decode(data.data(), data.size(), width, height, picture->texels.data()));
    return picture;
}

// Repeats one 2-bit index for all 16 texels: Fill(1) is 0x55555555 and Fill(3) is 0xFFFFFFFF.
uint32_t Fill(uint32_t index) {
    uint32_t all = 0;
    for (int i = 0; i < 16; ++i)
        all |= index << (2 * i);
    return all;
}

// Slate gradients with a transparent rim, dithered between two ends.
void Backdrop(uint32_t bx, uint32_t by, uint32_t blocksX, uint32_t blocksY, uint16_t* c0, uint16_t* c1,
              uint32_t* indices) {
    if (bx == 0 || by == 0 || bx + 1 == blocksX || by + 1 == blocksY) {
        *c0 = 0;
        *c1 = 0xFFFF;   // three-colour block: index 3 is transparent
        *indices = Fill(3);
        return;
    }
    // Both run from 0 to just under 255. The first end's red stays at least 10 above the second's,
    // so c0 > c1 and the block has four colours, with index 3 a mix instead of transparent.
    const uint32_t t = by * 255 / blocksY, u = bx * 255 / blocksX;
    *c0 = Rgb565(40 + t / 3, 52 + u / 5, 70 + t / 4);
    *c1 = Rgb565(30 + t / 4, 38 + u / 6, 56 + t / 5);
    *indices = 0x44EE44EEu;   // the two ends and their mixes in diagonal steps
}

void Small(uint32_t bx, uint32_t by, uint32_t blocksX, uint32_t blocksY, uint16_t* c0, uint16_t* c1,
           uint32_t* indices) {
    // Distances are doubled so that the centre can lie between blocks without fractions. For 20 by
    // 16 blocks, block (10, 8) gives dx = dy = 1 and d = 2.
    const int32_t dx = int32_t(bx * 2 + 1) - int32_t(blocksX), dy = int32_t(by * 2 + 1) - int32_t(blocksY);
    const int32_t d = dx * dx + dy * dy;
    // With 16 block rows the disc ends at d = 256 and its darker ring starts above 128: block (2,
    // 8) has d = 226 and is ring, block (1, 8) has d = 290 and is transparent.
    if (d > int32_t(blocksY * blocksY)) {
        *c0 = 0;
        *c1 = 0xFFFF;
        *indices = Fill(3);
        return;
    }
    *c0 = Rgb565(106, 106, 106);   // within the sweep's range
    *c1 = Rgb565(64, 64, 64);
    *indices = d > int32_t(blocksY * blocksY / 2) ? Fill(1) : Fill(0);
}

// In the top block row, 0x55550000 gives texel rows 2 and 3 the darker end, a line under the
// folder's top edge.
void Folder(uint32_t, uint32_t by, uint32_t, uint32_t, uint16_t* c0, uint16_t* c1, uint32_t* indices) {
    *c0 = Rgb565(240, 200, 90);
    *c1 = Rgb565(180, 140, 40);
    *indices = by == 0 ? 0x55550000u : Fill(0);
}

// Light in the middle rows, darker towards the edges: multiplied in.
void Shade(uint32_t, uint32_t by, uint32_t, uint32_t blocksY, uint16_t* c0, uint16_t* c1, uint32_t* indices) {
    const int32_t d = int32_t(by * 2 + 1) - int32_t(blocksY);
    // With 21 block rows, the middle one has d = 0 and level 255; the first and last have 20 * 120
    // / 21 = 114 taken off, leaving 141.
    const uint32_t level = 255 - uint32_t(d < 0 ? -d : d) * 120 / blocksY;
    *c0 = Rgb565(level, level, level);
    *c1 = *c0;
    *indices = 0;
}

void Wide(uint32_t bx, uint32_t by, uint32_t blocksX, uint32_t blocksY, uint16_t* c0, uint16_t* c1,
          uint32_t* indices) {
    const uint32_t t = by * 255 / blocksY, u = bx * 255 / blocksX;
    *c0 = Rgb565(90 + t / 4, 60 + u / 6, 50);
    *c1 = Rgb565(70 + t / 5, 40 + u / 8, 40);
    *indices = 0x44EE44EEu;
}

// The slot keeps ownership, so the pointer stays good for later calls. Size and rule count only on
// the call that fills the slot.
const DnPicture* Once(std::unique_ptr<DnPicture>* slot, uint32_t width, uint32_t height, BlockRule rule) {
    if (!*slot)
        *slot = Build(width, height, rule);
    return slot->get();
}

std::unique_ptr<DnPicture> s_backdrop, s_wide, s_small, s_folder, s_shade;

}  // namespace

const DnPicture* DnPictureBackdrop() { return Once(&s_backdrop, 460, 136, Backdrop); }
const DnPicture* DnPictureBackdropWide() { return Once(&s_wide, 512, 360, Wide); }
const DnPicture* DnPictureSmall() { return Once(&s_small, 80, 64, Small); }
const DnPicture* DnPictureFolder() { return Once(&s_folder, 16, 16, Folder); }
const DnPicture* DnPictureShade() { return Once(&s_shade, 512, 84, Shade); }

// Both the code page and the user language must match; one alone still gets the ordinary backdrop.
const DnPicture* DnPictureSelect() {
    if (OsGetCodePage() == OS_CODEPAGE_CHINESE_TRADITIONAL && OsGetUserLanguage() == OS_LANGUAGE_CHINESE_TRADITIONAL)
        return DnPictureBackdropWide();
    return DnPictureBackdrop();
}
