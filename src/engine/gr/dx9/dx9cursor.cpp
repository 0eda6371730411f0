// The hardware cursor (command 4): a 32 x 32 texture of the front end's
// made into the window's cursor, drawn by the system wherever the mouse is.
#include "engine/gr/dx9/dx9device.h"

#include "engine/gr/device/ddi.h"
#include "engine/gr/dx9/dx9access.h"
#include "engine/gr/dx9/dx9context.h"
#include "engine/gr/dx9/dx9enum.h"
#include "engine/gr/img/imgfmt.h"

#include <cstring>

namespace {

constexpr int32_t SIDE = 32;
// Pixels at least this opaque show; the rest are the mask's.
constexpr uint8_t OPAQUE = 128;

uint32_t Expand565(uint16_t v) {
    const uint32_t r = (v >> 11) * 255 / 31, g = ((v >> 5) & 63) * 255 / 63, b = (v & 31) * 255 / 31;
    return r << 16 | g << 8 | b;
}

}  // namespace

void Dx9DeviceReleaseCursor(Dx9Context* context) {
    if (!context->cursor)
        return;
    if (context->devWindow)
        SysSetClassLongPtr(context->devWindow, SYS_GCLP_HCURSOR, 0);
    SysSetCursor(0);
    SysDestroyCursor(context->cursor);
    context->cursor = 0;
}

void Dx9DeviceBuildCursor(Dx9Context* context) {
    Dx9DeviceReleaseCursor(context);
    const auto blt = Dx9Access().DdiTextureBlt;
    if (context->cursorTextureId == DDI_INVALID_ID || !blt)
        return;
    // Alpha and colour of level 0, the colour as the display keeps it.
    uint8_t alpha[SIDE * SIDE] = {};
    blt(context->cursorTextureId, alpha, GR_FORMAT_A8, SIDE, 0);
    uint32_t pixels[SIDE * SIDE] = {};
    if (Dx9DeviceIs32BitFormat(context->adapterMode.Format)) {
        blt(context->cursorTextureId, pixels, GR_FORMAT_ARGB8888, SIDE * 4, 0);
    } else {
        uint16_t narrow[SIDE * SIDE] = {};
        blt(context->cursorTextureId, narrow, GR_FORMAT_RGB565, SIDE * 2, 0);
        for (int32_t i = 0; i < SIDE * SIDE; ++i)
            pixels[i] = Expand565(narrow[i]);
    }
    // What is not opaque enough is the mask's: no colour there.
    for (int32_t i = 0; i < SIDE * SIDE; ++i)
        pixels[i] = alpha[i] < OPAQUE ? 0 : 0xFF000000u | (pixels[i] & 0xFFFFFF);
    context->cursor = SysCreateColorCursor(context->cursorHotSpot[0], context->cursorHotSpot[1], SIDE, SIDE, pixels,
                                           SIDE * 4);
    if (!context->cursor)
        return;
    SysSetCursor(context->cursor);
    if (context->devWindow)
        SysSetClassLongPtr(context->devWindow, SYS_GCLP_HCURSOR, context->cursor);
}

uint32_t Dx9CmdSetCursor(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t) {
    DdiCmdSetCursor cmd;
    std::memcpy(static_cast<void*>(&cmd), packet, sizeof cmd);
    if (!(context->desc.caps & DX9_CAPS_HARDWARE_DEVICE))
        return DDI_RESULT_UNSUPPORTED;
    context->cursorTextureId = cmd.textureId;
    context->cursorHotSpot[0] = cmd.hotSpotX;
    context->cursorHotSpot[1] = cmd.hotSpotY;
    Dx9DeviceBuildCursor(context);
    return DDI_RESULT_OK;
}
