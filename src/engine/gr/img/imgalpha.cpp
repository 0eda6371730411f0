/*
 * Checks at run time that the blend and expand tables hold what their formulas give: alpha rows 0
 * to 7 are compared with the formula itself, rows 8 to 15 as the remainder of their mirror row.
 */
#include "engine/gr/img/imgalpha.h"

#include "core/error/error.h"

void ImgAlphaCheck() {
    for (uint32_t alpha = 0; alpha < 8; ++alpha) {
        for (uint32_t value = 0; value < 256; ++value) {
            ASSERT_MSG(g_alphaBlendTable[alpha][value] == (value * alpha + 0x8) / 0xf,
                       "g_alphaBlendTable[alpha][value] == (value * alpha + 0x8) / 0xf");
            ASSERT_MSG(g_alphaBlendTable[0xf - alpha][value] == value - g_alphaBlendTable[alpha][value],
                       "g_alphaBlendTable[0xf - alpha][value] == value - g_alphaBlendTable[alpha][value]");
        }
    }
    for (uint32_t alpha = 0; alpha < 16; ++alpha)
        ASSERT_MSG(g_alphaExpandTable[alpha] == 0x11000000 * alpha, "g_alphaExpandTable[alpha] == 0x11000000 * alpha");
}
