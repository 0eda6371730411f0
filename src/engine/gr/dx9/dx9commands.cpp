// The back end's command table. Each part of the back end fills the entries
// of the commands it handles; an entry without a handler answers
// DDI_RESULT_FAILED.
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/dx9/dx9batch.h"
#include "engine/gr/dx9/dx9buffer.h"
#include "engine/gr/dx9/dx9clip.h"
#include "engine/gr/dx9/dx9device.h"
#include "engine/gr/dx9/dx9perfhud.h"
#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/dx9/dx9texture.h"
#include "engine/gr/dx9/dx9window.h"

namespace {

constexpr uint32_t CONTEXT = DX9_NEEDS_CONTEXT;
constexpr uint32_t DEVICE = DX9_NEEDS_CONTEXT | DX9_NEEDS_DEVICE;
constexpr uint32_t DEVICE_TO_APPLY = DX9_NEEDS_CONTEXT | DX9_NEEDS_DEVICE_TO_APPLY;
constexpr uint32_t D3D = DX9_NEEDS_CONTEXT | DX9_NEEDS_D3D;

}  // namespace

const Dx9CommandEntry DX9_COMMANDS[DDI_CMDS] = {
    {sizeof(DdiCmdClear), DEVICE, Dx9CmdClear},
    {sizeof(DdiCmdClipPlanes), DEVICE_TO_APPLY, Dx9CmdClipPlanes},
    {sizeof(DdiCmdDestroyWindow), CONTEXT, Dx9CmdDestroyWindow},
    {sizeof(DdiCmdCopyToTexture), CONTEXT, Dx9CmdCopyToTexture},
    {sizeof(DdiCmdSetCursor), CONTEXT, Dx9CmdSetCursor},
    {sizeof(DdiCmdDestroyContext), CONTEXT, Dx9CmdDestroyContext},
    {sizeof(DdiCmdDisableCaps), CONTEXT, Dx9CmdDisableCaps},
    {sizeof(DdiCmdGetVendor), CONTEXT, Dx9CmdGetVendor},
    {sizeof(DdiCmdGetWindow), D3D, Dx9CmdGetWindow},
    {sizeof(DdiCmdSetHaze), CONTEXT, Dx9CmdSetHaze},
    {sizeof(DdiCmdSetHazeHeight), CONTEXT, Dx9CmdSetHazeHeight},
    {sizeof(DdiCmdIme), CONTEXT, Dx9CmdIme},
    {sizeof(DdiCmdCreateContext), 0, Dx9CmdCreateContext},
    {sizeof(DdiCmdResetDevice), DEVICE, Dx9CmdResetDevice},
    {sizeof(DdiCmdPerfOverlay), DEVICE, Dx9CmdPerfOverlay},
    {sizeof(DdiCmdPresent), DEVICE, Dx9CmdPresent},
    {sizeof(DdiCmdCapture), DEVICE, Dx9CmdCapture},
    {sizeof(DdiCmdApplySettings), D3D, Dx9CmdApplySettings},
    {sizeof(DdiCmdSetRenderTarget), DEVICE, Dx9CmdSetRenderTarget},
    {0, 0, nullptr},                                          // 19
    {sizeof(DdiCmdSetViewport), DEVICE_TO_APPLY, Dx9CmdSetViewport},
    {sizeof(DdiCmdDrawBatch), DEVICE, Dx9CmdDrawBatch},
    {0, 0, nullptr},                                          // 22 to 25: inside a batch only
    {0, 0, nullptr},
    {0, 0, nullptr},
    {0, 0, nullptr},
    {sizeof(DdiCmdEnumAdapter), 0, Dx9CmdEnumAdapter},
    {sizeof(DdiCmdEnumMode), 0, Dx9CmdEnumMode},
    {sizeof(DdiCmdRelease), CONTEXT, Dx9CmdRelease},
    {sizeof(DdiCmdSetLight), CONTEXT, Dx9CmdSetLight},
    {sizeof(DdiCmdPerfSample), CONTEXT, Dx9CmdPerfSample},
    {0, 0, nullptr},                                          // 31
    {sizeof(DdiCmdValidateMaterial), CONTEXT, Dx9CmdValidateMaterial},
    {sizeof(DdiCmdPreloadTextures), DEVICE, Dx9CmdPreloadTextures},
    {sizeof(DdiCmdTextureRegion), CONTEXT, Dx9CmdTextureRegion},
};

const Dx9ReleaseHandler DX9_RELEASE[DDI_IDS] = {
    nullptr,   // 0 collage
    nullptr,   // 1 device
    nullptr,   // 2 dynaset
    nullptr,   // 3 view
    Dx9BufferReleaseGeoset,   // 4 geoset: its buffer allocations
    nullptr,   // 5 model
    Dx9PerfHudDestroyGraph,
    Dx9ShaderDestroy,
    nullptr,   // 8
    nullptr,   // 9
    Dx9TextureRelease,        // 10 texture
};

const Dx9ContextStep DX9_CREATE_WINDOW = Dx9WindowCreate;
const Dx9ContextTeardown DX9_TEARDOWN = Dx9DeviceTeardown;
