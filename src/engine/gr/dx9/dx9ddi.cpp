/*
 * Runs the front end's command packets on the Direct3D 9 back end. Dx9DdiProcess walks a buffer of
 * packets for one device id, and Dx9DdiCommand checks each packet's size, answers some commands
 * itself when the device is missing or lost, and passes the rest to the handler in DX9_COMMANDS.
 * The handlers at the end create and destroy contexts, answer queries and release objects. They
 * share a table of contexts indexed by device id and a thread id that ties calls to one thread
 * while the table is in use.
 */
#include "engine/gr/dx9/dx9ddi.h"

#include "base/os/osservice.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/gr/dx9/dx9access.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/dx9/dx9compat.h"
#include "engine/gr/dx9/dx9context.h"
#include "engine/gr/dx9/dx9device.h"
#include "engine/gr/dx9/dx9enum.h"
#include "engine/gr/dx9/dx9fvf.h"
#include "engine/gr/dx9/dx9window.h"
#include "sys/kernel/thread.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t HEADER_BYTES = sizeof(DdiCommandPacket);
// Device ids are small numbers handed out from the bottom; one beyond this
// is no id the front end made.
constexpr uint32_t MAX_CONTEXTS = 0x10000;
// Vertex-shader constants the generated shaders keep for themselves before
// the bone matrices, three registers each.
constexpr uint32_t VS_CONSTANTS_BEFORE_BONES = 53;
// With 96 constants, (96 - 53) / 3 gives 14 bones and leaves one register over; with 256 it gives
// 67.
constexpr uint32_t VS_CONSTANTS_PER_BONE = 3;

// Indexed by device id, with null for an id that has no context. The table owns its contexts: the
// create command allocates them and the destroy command deletes them.
std::vector<Dx9Context*> s_contexts;
// 0 while no thread is bound. The first Dx9DdiProcess call sets it and TrimContexts clears it.
uint32_t s_threadId;

// Copies the record out, so the packet needs no particular alignment. The caller must already know
// that the packet holds sizeof(P) bytes.
template <class P>
P Read(const uint8_t* packet) {
    P record;
    std::memcpy(static_cast<void*>(&record), packet, sizeof record);
    return record;
}

uint32_t WordAt(const uint8_t* packet, uint32_t offset) {
    uint32_t word;
    std::memcpy(&word, packet + offset, sizeof word);
    return word;
}

// The table shrinks to its last context; with none left the back end may
// be driven from another thread.
void TrimContexts() {
    // Only empty slots at the end can go, because a context's index is its id. With contexts 0 and
    // 2, destroying 0 keeps three slots; destroying 2 afterwards empties the table.
    while (!s_contexts.empty() && !s_contexts.back())
        s_contexts.pop_back();
    if (s_contexts.empty())
        s_threadId = 0;
}

// Callers return this while *advance is still 0, which makes Dx9DdiProcess stop the walk and
// return the failure.
uint32_t Refuse(uint32_t type, uint32_t size, const char* why) {
    LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "Dx9: refused packet of type %u, %u bytes: %s", type, size,
                  why);
    return DDI_RESULT_FAILED;
}

// Asserts what the command's table entry says it needs. It reads applyNow from the packet, so it
// must run after the size checks.
void CheckNeeds(uint32_t type, uint32_t needs, const Dx9Context* context, const uint8_t* packet) {
    if (needs & DX9_NEEDS_CONTEXT)
        ASSERT(context);
    if (needs & DX9_NEEDS_DEVICE)
        ASSERT_MSG(context && context->device, "context->device");
    if (needs & DX9_NEEDS_DEVICE_TO_APPLY) {
        // Any command other than the clip planes is read as a viewport packet, so giving
        // DX9_NEEDS_DEVICE_TO_APPLY to a third command needs a case here.
        const uint32_t apply = type == DDI_CMD_CLIP_PLANES ? WordAt(packet, offsetof(DdiCmdClipPlanes, applyNow))
                                                           : WordAt(packet, offsetof(DdiCmdSetViewport, applyNow));
        if (apply)
            ASSERT_MSG(context && context->device, "context->device");
    }
    if (needs & DX9_NEEDS_D3D)
        ASSERT_MSG(Dx9D3dLoaded(), "d3d");
}

}  // namespace

// Runs one packet. *advance stays 0 when the sizes are wrong and no next packet can be found;
// otherwise it is set before the command runs, so a command that is skipped or fails is still
// stepped over.
uint32_t Dx9DdiCommand(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes,
                       uint32_t* advance) {
    *advance = 0;
    // A size below the header would keep the walk where it is for ever.
    if (NEVER(bytes < HEADER_BYTES))
        return Refuse(DDI_CMDS, bytes, "shorter than a header");
    const DdiCommandPacket header = Read<DdiCommandPacket>(packet);
    if (NEVER(header.size < HEADER_BYTES || header.size > bytes))
        return Refuse(header.type, header.size, "size outside the bytes given");

    // An unknown type has no entry but does have a usable size: it is stepped over and reported
    // below as having no handler.
    const Dx9CommandEntry* entry = header.type < DDI_CMDS ? &DX9_COMMANDS[header.type] : nullptr;
    // Lets the handlers read their whole record without checking its length again.
    if (entry && NEVER(header.size < entry->minBytes))
        return Refuse(header.type, header.size, "shorter than its record");

    // A draw batch steps over its sub-packets at once.
    uint32_t size = header.size;
    // The packet's own size covers just the batch record, while batchBytes covers the sub-packets
    // too. The handler gets that larger size and the walk continues after the last sub-packet.
    if (header.type == DDI_CMD_DRAW_BATCH) {
        size = Read<DdiCmdDrawBatch>(packet).batchBytes;
        if (NEVER(size < sizeof(DdiCmdDrawBatch) || size > bytes))
            return Refuse(header.type, size, "batch size outside the bytes given");
    }
    *advance = size;

    switch (header.type) {
    case DDI_CMD_SELECT_COLLAGE:
    case DDI_CMD_DRAW_DYNAMIC:
    case DDI_CMD_DRAW_STATIC:
        ErrorAssert("Encountered draw command outside of draw batch", __FILE__, __LINE__);
    // The two answers differ for the front end: NO_DEVICE reaches it, while LOST is turned into OK
    // by Dx9DdiProcess.
    case DDI_CMD_VALIDATE_MATERIAL:
        if (!context || !context->device)
            return DDI_RESULT_NO_DEVICE;
        if (context->devLost)
            return DDI_RESULT_LOST;
        break;
    case DDI_CMD_PRELOAD_TEXTURES:
        if (!context || !context->device || context->devLost)
            return DDI_RESULT_OK;
        break;
    case DDI_CMD_DRAW_BATCH:
        // A lost device cannot end the scene it is in: the batch waits for
        // the reset.
        if (context && context->inScene && (context->devLost || context->driverError))
            return DDI_RESULT_OK;
        break;
    default:
        break;
    }

    // *advance is already set, so packets after this one still run and their results replace this
    // failure.
    if (!entry || !entry->handler) {
        LogMsgLimited(LOG_SEVERITY_WARNING, __FILE__, __LINE__, "Dx9: no handler for command %u (%s)", header.type,
                      DdiCommandName(header.type));
        return DDI_RESULT_FAILED;
    }
    // Comes after the switch, so the commands answered there for want of a device do not trip the
    // assertions.
    CheckNeeds(header.type, entry->needs, context, packet);
    return entry->handler(contextId, context, packet, size);
}

namespace {

// A program that links the back end can run its devices on it (ddi.h).
const bool s_registered = (DdiRegisterBackEnd("dx9", Dx9DdiProcess), true);

}  // namespace

// Returns the result of the last packet run; an earlier failure shows only if it stopped the walk.
uint32_t Dx9DdiProcess(uint32_t contextId, uint32_t bytes, const void* packets) {
    const uint32_t threadId = SysGetCurrentThreadId();
    if (!s_threadId)
        s_threadId = threadId;
    else
        ASSERT_MSG(s_threadId == threadId, "s_threadId == threadId");

    // Bounds the growth of the table below. Without it, id 0xFFFFFFFF plus 1 would wrap to 0 and
    // the lookup would read outside the table.
    if (NEVER(contextId >= MAX_CONTEXTS))
        return DDI_RESULT_FAILED;
    // The slot must exist before the create command stores into it. Any call grows the table, even
    // one that creates nothing.
    if (s_contexts.size() <= contextId)
        s_contexts.resize(contextId + 1, nullptr);
    // Read once: a context made or destroyed by this call's packets is not
    // seen by the packets after it (the front end sends none).
    Dx9Context* context = s_contexts[contextId];

    // Covers the whole walk, handlers included; the destructor restores the old precision on
    // return.
    CDx9FpuSingle precision;
    const uint8_t* cursor = static_cast<const uint8_t*>(packets);
    uint32_t result = DDI_RESULT_OK;
    while (bytes) {
        uint32_t advance = 0;
        // Too few bytes for a header leave no type to read; DDI_CMDS then stands for no command.
        const uint32_t type = bytes >= HEADER_BYTES ? WordAt(cursor, 4) : DDI_CMDS;
        result = Dx9DdiCommand(contextId, context, cursor, bytes, &advance);
        // The front end notices a lost device by its own polling.
        if (result == DDI_RESULT_LOST || result == DDI_RESULT_REFUSED)
            result = DDI_RESULT_OK;
        if (!advance)
            break;
        // The handler has deleted the context, so the local pointer must not reach a later packet.
        if (type == DDI_CMD_DESTROY_CONTEXT)
            context = nullptr;
        // Cannot pass the end: the size checks keep advance within bytes.
        cursor += advance;
        bytes -= advance;
    }
    return result;
}

uint32_t Dx9DdiThreadId() { return s_threadId; }

CDx9FpuSingle::CDx9FpuSingle() : m_previous(OsSetFpuPrecision(OS_FPU_PRECISION_SINGLE)) {}

CDx9FpuSingle::~CDx9FpuSingle() { OsSetFpuPrecision(m_previous); }

// The bounds check matters because the table shrinks, so an id that was once valid may lie beyond
// its end.
Dx9Context* Dx9ContextGet(uint32_t id) { return id < s_contexts.size() ? s_contexts[id] : nullptr; }

uint32_t Dx9ContextCount() {
    uint32_t count = 0;
    for (const Dx9Context* context : s_contexts)
        count += context != nullptr;
    return count;
}

// ---------------------------------------------------------------------------
// Handlers

uint32_t Dx9CmdCreateContext(uint32_t contextId, Dx9Context*, const uint8_t* packet, uint32_t) {
    const auto cmd = Read<DdiCmdCreateContext>(packet);
    Dx9AccessSet(cmd.accessors.Get());

    ASSERT(!s_contexts[contextId]);
    auto* context = new Dx9Context{};
    context->vertexDecls.Initialize(&Dx9VertexDecl::m_hashLink);
    s_contexts[contextId] = context;
    context->id = contextId;

    // A create that fails leaves the context for the destroy command, which
    // gives the reference back.
    context->devMode = DX9_MODE_HIDDEN;
    // Set before the acquire, so the destroy command calls Dx9D3dRelease whichever return below
    // ends the create.
    context->holdsD3d = true;
    if (!Dx9D3dAcquire())
        return DDI_RESULT_NO_D3D;
    if (!Dx9EnumCopyDesc(cmd.adapter, &context->desc))
        return DDI_RESULT_NO_DEVICE;
    if (DX9_CREATE_WINDOW && !DX9_CREATE_WINDOW(context))
        return DDI_RESULT_NO_DEVICE;

    Dx9WindowCountVisible(1);
    context->viewport[0] = context->viewport[1] = 0;
    context->viewport[2] = context->viewport[3] = 1;
    context->frameCounter = 1;
    // The zero fill would leave id 0, which a test against DDI_INVALID_ID, as in
    // Dx9DeviceBuildCursor, takes for a real texture.
    context->frustumId = DDI_INVALID_ID;
    context->cursorTextureId = DDI_INVALID_ID;
    context->devRenderTarget = DDI_INVALID_ID;
    context->devMode = DX9_MODE_WINDOWED;
    context->shaderLevel = DX9_DEFAULT_SHADER_LEVEL;
    // The subtraction is unsigned and needs at least 53 constants; vertex shader 1.1 guarantees
    // 96. Without that capability the limit stays 0.
    if (context->desc.caps & DX9_CAPS_VS_1_1)
        context->skinningLimit = (context->desc.vsConstants - VS_CONSTANTS_BEFORE_BONES) / VS_CONSTANTS_PER_BONE;
    return DDI_RESULT_OK;
}

uint32_t Dx9CmdDestroyContext(uint32_t contextId, Dx9Context* context, const uint8_t*, uint32_t) {
    if (DX9_TEARDOWN) {
        DX9_TEARDOWN(context);
    } else if (context->device) {
        // Until the device code tears down what it made, the device at least
        // goes with its context.
        context->device->Release();
        context->device = nullptr;
    }
    Dx9FvfReleaseDecls(context);
    if (context->holdsD3d)
        Dx9D3dRelease();
    // Cleared before the delete so the table never holds a freed pointer, and before TrimContexts,
    // which drops only null slots.
    s_contexts[contextId] = nullptr;
    delete context;
    TrimContexts();
    return DDI_RESULT_OK;
}

uint32_t Dx9CmdGetVendor(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t) {
    const auto cmd = Read<DdiCmdGetVendor>(packet);
    // Either output pointer may be null and is then skipped. The flag is 1 unless the driver is
    // marked old.
    if (uint32_t* flags = cmd.flags.Get())
        *flags = (context->desc.compatFlags & COMPAT_OLD_DRIVER) ? 0 : 1;
    if (char16_t* name = cmd.name.Get(); name && cmd.nameChars)
        StrCopy(name, context->desc.vendorName, cmd.nameChars);
    return DDI_RESULT_OK;
}

uint32_t Dx9CmdGetWindow(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t) {
    if (SysHwnd* window = Read<DdiCmdGetWindow>(packet).window.Get())
        *window = context->devWindow;
    return DDI_RESULT_OK;
}

uint32_t Dx9CmdEnumAdapter(uint32_t, Dx9Context*, const uint8_t* packet, uint32_t) {
    const uint32_t result = Dx9EnumDescribeAdapter(Read<DdiCmdEnumAdapter>(packet));
    // Enumeration runs before any context exists.
    TrimContexts();
    return result;
}

uint32_t Dx9CmdEnumMode(uint32_t, Dx9Context*, const uint8_t* packet, uint32_t) {
    return Dx9EnumDescribeMode(Read<DdiCmdEnumMode>(packet));
}

uint32_t Dx9CmdRelease(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t) {
    const auto cmd = Read<DdiCmdRelease>(packet);
    switch (cmd.idType) {
    case DDI_ID_GEOSET:
    case DDI_ID_PERF_GRAPH:
    case DDI_ID_SHADER:
    case DDI_ID_TEXTURE:
        // Each id type has its own release function in this table, and an empty entry fails with a
        // warning instead of being called.
        if (!DX9_RELEASE[cmd.idType]) {
            LogMsgLimited(LOG_SEVERITY_WARNING, __FILE__, __LINE__, "Dx9: no release for id type %u", cmd.idType);
            return DDI_RESULT_FAILED;
        }
        DX9_RELEASE[cmd.idType](context, cmd.id);
        return DDI_RESULT_OK;
    default:
        ErrorAssert("No valid case for switch variable 'cmd.type'", __FILE__, __LINE__);
    }
}
