#include "engine/gr/device/ddi.h"

#include "core/error/error.h"

namespace {

struct CommandInfo {
    const char* name;
    uint32_t queue;
};

// Indexed by type; null names the types outside the protocol.
constexpr CommandInfo COMMANDS[DDI_CMDS] = {
    {"clear", DdiCmdClear::QUEUE},
    {"clip-planes", DdiCmdClipPlanes::QUEUE},
    {"destroy-window", DdiCmdDestroyWindow::QUEUE},
    {"copy-to-texture", DdiCmdCopyToTexture::QUEUE},
    {"set-cursor", DdiCmdSetCursor::QUEUE},
    {"destroy-context", DdiCmdDestroyContext::QUEUE},
    {"disable-caps", DdiCmdDisableCaps::QUEUE},
    {"get-vendor", DdiCmdGetVendor::QUEUE},
    {"get-window", DdiCmdGetWindow::QUEUE},
    {"set-haze", DdiCmdSetHaze::QUEUE},
    {"set-haze-height", DdiCmdSetHazeHeight::QUEUE},
    {"ime", DdiCmdIme::QUEUE},
    {"create-context", DdiCmdCreateContext::QUEUE},
    {"reset-device", DdiCmdResetDevice::QUEUE},
    {"perf-overlay", DdiCmdPerfOverlay::QUEUE},
    {"present", DdiCmdPresent::QUEUE},
    {"capture", DdiCmdCapture::QUEUE},
    {"apply-settings", DdiCmdApplySettings::QUEUE},
    {"set-render-target", DdiCmdSetRenderTarget::QUEUE},
    {nullptr, GR_QUEUES},
    {"set-viewport", DdiCmdSetViewport::QUEUE},
    {"draw-batch", DdiCmdDrawBatch::QUEUE},
    {"select-collage", DdiCmdSelectCollage::QUEUE},
    {"draw-dynamic", DdiCmdDrawDynamic::QUEUE},
    {"draw-static", DdiCmdDrawStatic::QUEUE},
    {"select-shader", DdiCmdSelectShader::QUEUE},
    {"enum-adapter", DdiCmdEnumAdapter::QUEUE},
    {"enum-mode", DdiCmdEnumMode::QUEUE},
    {"release", DdiCmdRelease::QUEUE},
    {"set-light", DdiCmdSetLight::QUEUE},
    {"perf-sample", DdiCmdPerfSample::QUEUE},
    {nullptr, GR_QUEUES},
    {"validate-material", DdiCmdValidateMaterial::QUEUE},
    {"preload-textures", DdiCmdPreloadTextures::QUEUE},
    {"texture-region", DdiCmdTextureRegion::QUEUE},
};

}  // namespace

uint32_t DdiCommandQueue(uint32_t type) { return type < DDI_CMDS ? COMMANDS[type].queue : GR_QUEUES; }

const char* DdiCommandName(uint32_t type) {
    return type < DDI_CMDS && COMMANDS[type].name ? COMMANDS[type].name : "?";
}

uint32_t DdiStubProcess(uint32_t, uint32_t, const void*) { return DDI_RESULT_UNSUPPORTED; }

uint32_t GrDdiProcess(uint32_t interfaceId, uint32_t context, uint32_t bytes, const void* packets) {
    switch (interfaceId) {
    case GR_INTERFACE_DX9:
        return Dx9DdiProcess(context, bytes, packets);
    case GR_INTERFACE_STUB:
        return DdiStubProcess(context, bytes, packets);
    default:
        ASSERT_NO_DEFAULT(interfaceId);
    }
}
