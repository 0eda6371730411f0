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

struct Row {
    uint32_t type;
    Dx9CommandEntry entry;
};

template <class Record>
constexpr Row On(uint32_t needs, Dx9CommandHandler handler) {
    return {Record::TYPE, {uint32_t(sizeof(Record)), needs, handler}};
}

constexpr Row ROWS[] = {
    On<DdiCmdClear>(DEVICE, Dx9CmdClear),
    On<DdiCmdClipPlanes>(DEVICE_TO_APPLY, Dx9CmdClipPlanes),
    On<DdiCmdDestroyWindow>(CONTEXT, Dx9CmdDestroyWindow),
    On<DdiCmdCopyToTexture>(CONTEXT, Dx9CmdCopyToTexture),
    On<DdiCmdSetCursor>(CONTEXT, Dx9CmdSetCursor),
    On<DdiCmdDestroyContext>(CONTEXT, Dx9CmdDestroyContext),
    On<DdiCmdDisableCaps>(CONTEXT, Dx9CmdDisableCaps),
    On<DdiCmdGetVendor>(CONTEXT, Dx9CmdGetVendor),
    On<DdiCmdGetWindow>(D3D, Dx9CmdGetWindow),
    On<DdiCmdSetHaze>(CONTEXT, Dx9CmdSetHaze),
    On<DdiCmdSetHazeHeight>(CONTEXT, Dx9CmdSetHazeHeight),
    On<DdiCmdIme>(CONTEXT, Dx9CmdIme),
    On<DdiCmdCreateContext>(0, Dx9CmdCreateContext),
    On<DdiCmdResetDevice>(DEVICE, Dx9CmdResetDevice),
    On<DdiCmdPerfOverlay>(DEVICE, Dx9CmdPerfOverlay),
    On<DdiCmdPresent>(DEVICE, Dx9CmdPresent),
    On<DdiCmdCapture>(DEVICE, Dx9CmdCapture),
    On<DdiCmdApplySettings>(D3D, Dx9CmdApplySettings),
    On<DdiCmdSetRenderTarget>(DEVICE, Dx9CmdSetRenderTarget),
    On<DdiCmdResetState>(DEVICE, Dx9CmdResetState),
    On<DdiCmdSetViewport>(DEVICE_TO_APPLY, Dx9CmdSetViewport),
    On<DdiCmdDrawBatch>(DEVICE, Dx9CmdDrawBatch),
    On<DdiCmdEnumAdapter>(0, Dx9CmdEnumAdapter),
    On<DdiCmdEnumMode>(0, Dx9CmdEnumMode),
    On<DdiCmdRelease>(CONTEXT, Dx9CmdRelease),
    On<DdiCmdSetLight>(CONTEXT, Dx9CmdSetLight),
    On<DdiCmdPerfSample>(CONTEXT, Dx9CmdPerfSample),
    On<DdiCmdValidateMaterial>(CONTEXT, Dx9CmdValidateMaterial),
    On<DdiCmdPreloadTextures>(DEVICE, Dx9CmdPreloadTextures),
    On<DdiCmdTextureRegion>(CONTEXT, Dx9CmdTextureRegion),
};

// Placed by each record's number. A row out of range or given twice, or a
// command sent outside a draw batch without a handler, stops the compilation.
constexpr std::array<Dx9CommandEntry, DDI_CMDS> MakeCommands() {
    std::array<Dx9CommandEntry, DDI_CMDS> table{};
    // Whether a handler fills the type (a function's address is not compared
    // with null while compiling).
    std::array<bool, DDI_CMDS> handled{};
    for (const Row& row : ROWS) {
        if (row.type >= DDI_CMDS || handled[row.type])
            throw "command handled twice";
        table[row.type] = row.entry;
        handled[row.type] = true;
    }
#define DX9_HANDLED(Record, label)                                          \
    if (Record::QUEUE != GR_QUEUE_IN_BATCH && !handled[Record::TYPE]) \
        throw "command without a handler: " label;
    DDI_COMMANDS(DX9_HANDLED)
#undef DX9_HANDLED
    return table;
}

}  // namespace

constinit const std::array<Dx9CommandEntry, DDI_CMDS> DX9_COMMANDS = MakeCommands();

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
