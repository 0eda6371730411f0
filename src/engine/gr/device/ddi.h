// The command protocol between the graphics front end and its back ends.
//
// Everything the front end asks of a back end travels as a command packet:
// a u32 size in bytes (this header included, always a multiple of 4), a u32
// type, then the payload. The front end appends packets to the three queues
// of a device and a flush hands each queue whole to the back end's one entry
// point; a few commands are sent directly, without a queue. Both sides build
// and read packets through the records below, so this header is the whole
// contract: the front end (engine/gr) writes them, the Direct3D 9 back end
// (engine/gr/dx9) and the recording back end read them.
//
// Packets never leave the process and live only until the flush that sends
// them, so a payload may carry machine pointers. Where it does, the field is
// pointer-sized (DdiPointer) and the packet's size is its sizeof on this
// machine; the packets made only of 32-bit words keep the sizes a 32-bit
// build gives them, which the static_asserts below hold. Packets follow one
// another at 4-byte steps, so a pointer field may sit on any 4-byte
// boundary: it is stored as bytes and read and written with memcpy.
#pragma once

#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------
// Queues and back ends

constexpr uint32_t GR_QUEUES = 3;
// Queue roles: releases run first, so that a flush destroys back-end objects
// before anything uses their ids again; then resource work that drawing
// needs; then everything else.
constexpr uint32_t GR_QUEUE_RELEASE = 0;
constexpr uint32_t GR_QUEUE_RESOURCE = 1;
constexpr uint32_t GR_QUEUE_DRAW = 2;
// Not a queue: the packet is handed to the entry point at once (13, 26, 27),
// or only ever travels inside a draw batch (22 to 25). GR_QUEUES itself
// marks the back end's own commands (2, 7), which the front end never sends.
constexpr uint32_t GR_QUEUE_DIRECT = 3;
constexpr uint32_t GR_QUEUE_IN_BATCH = 4;

// Interface ids of the back ends.
constexpr uint32_t GR_INTERFACE_DX9 = 1;
constexpr uint32_t GR_INTERFACE_STUB = 2;

// A back end's entry point: (context index, byte count, packets) -> result.
// The context index is the device's DDI id, 0 for calls made without one.
using DdiProcessProc = uint32_t (*)(uint32_t context, uint32_t bytes, const void* packets);

// Back ends register their entry under a name and are chosen by name at run
// time: the recording back end registers as "record" (engine_gr_record), the
// Direct3D 9 back end as "dx9" (engine_gr_dx9), each from its library's static
// initialiser; "stub" is always there. Interface 1 runs the back end a
// program selected, or, where it selected none, "record" when the program
// links it (the tests of the front end and of its users) and "dx9" otherwise.
constexpr uint32_t DDI_BACK_ENDS_MAX = 8;
// Registers (or, under a name already registered, replaces) an entry.
void DdiRegisterBackEnd(const char* name, DdiProcessProc proc);
// The entry registered under a name; null for none.
DdiProcessProc DdiFindBackEnd(const char* name);
// Selects the back end of interface 1; false (and the choice unchanged) when
// no back end has the name. Null returns to the default choice.
bool DdiSelectBackEnd(const char* name);
// The stub back end: 7 for any call, reads and writes nothing.
uint32_t DdiStubProcess(uint32_t context, uint32_t bytes, const void* packets);
// The entry of an interface id (1 or 2; any other asserts, as does interface 1
// in a program with no back end for it).
uint32_t GrDdiProcess(uint32_t interfaceId, uint32_t context, uint32_t bytes, const void* packets);

// ---------------------------------------------------------------------------
// Shader flags: the word of command 25 and of the shader accessor's passes.
// The creation bits (DDI_SHADER_CREATION_MASK) come from the material flags
// (GrMaterialShaderFlags, GrMaterialBinaryFlags); the others are derived from
// the shader's definition when it is registered.

constexpr uint32_t DDI_SHADER_CULL_MASK = 0x1C;
constexpr uint32_t DDI_SHADER_CULL_NORMAL = 0x4;
constexpr uint32_t DDI_SHADER_CULL_REVERSED = 0x8;
constexpr uint32_t DDI_SHADER_CULL_NONE = 0x10;
constexpr uint32_t DDI_SHADER_NO_DEPTH_TEST = 0x80;
constexpr uint32_t DDI_SHADER_NO_DEPTH_WRITE = 0x100;
constexpr uint32_t DDI_SHADER_SORT_ONE = 0x2000;            // the material was given sort order 1
// A stage bumps (operation 23); graphics models give its materials texture
// projections.
constexpr uint32_t DDI_SHADER_BUMP = 0x4000;
// A constant argument is used: the back end sets the item's colour as the
// texture factor.
constexpr uint32_t DDI_SHADER_CONSTANT_ARG = 0x20000;
constexpr uint32_t DDI_SHADER_DXTL = 0x40000;               // the texture factor is zero
// A vertex colour or alpha argument is used: the device lights the
// submodels, and the back end adds normals to vertices without colours.
constexpr uint32_t DDI_SHADER_LIT = 0x80000;
// Generated texture coordinates: the vertices need normals.
constexpr uint32_t DDI_SHADER_GENERATED_COORDS = 0x100000;
constexpr uint32_t DDI_SHADER_TANGENT_FRAME = 0x200000;
// Translucent with mixed frame-buffer operations: writes depth when the item
// is not sorted.
constexpr uint32_t DDI_SHADER_TRANSLUCENT_MIXED = 0x400000;
// The stencil operation of the passes (material flags 0x100000, 0x200000,
// 0x400000); a stencil pass never writes depth.
constexpr uint32_t DDI_SHADER_STENCIL_INCREMENT = 0x800000;
constexpr uint32_t DDI_SHADER_STENCIL_DECREMENT = 0x1000000;
constexpr uint32_t DDI_SHADER_STENCIL_LESS = 0x2000000;
constexpr uint32_t DDI_SHADER_STENCIL_MASK = 0x3800000;
// Translucent: depth writes only as DDI_SHADER_TRANSLUCENT_MIXED allows.
constexpr uint32_t DDI_SHADER_TRANSLUCENT = 0x4000000;
constexpr uint32_t DDI_SHADER_NO_LOAD = 0x8000000;         // the first operation does not load
constexpr uint32_t DDI_SHADER_PROGRAM = 0x10000000;
// Wireframe: later passes are biased towards the viewer.
constexpr uint32_t DDI_SHADER_WIREFRAME = 0x40000000;
constexpr uint32_t DDI_SHADER_CREATION_MASK = 0x3381B9FE;

// ---------------------------------------------------------------------------
// Result codes

constexpr uint32_t DDI_RESULT_OK = 0;
constexpr uint32_t DDI_RESULT_APPLY_FAILED = 1;     // command 17 only
constexpr uint32_t DDI_RESULT_LOST = 2;             // the entry reports it as 0
constexpr uint32_t DDI_RESULT_REFUSED = 3;          // the entry reports it as 0
constexpr uint32_t DDI_RESULT_NO_DEVICE = 4;        // or the adapter index is out of range
constexpr uint32_t DDI_RESULT_NO_D3D = 5;
constexpr uint32_t DDI_RESULT_BAD_MODE = 6;
constexpr uint32_t DDI_RESULT_UNSUPPORTED = 7;
constexpr uint32_t DDI_RESULT_OUT_OF_VIDMEM = 8;
constexpr uint32_t DDI_RESULT_FAILED = 9;           // unknown command, or a capture read-back failed

// ---------------------------------------------------------------------------
// DDI ids: objects the back end names are (type, id) pairs.

constexpr uint32_t DDI_ID_COLLAGE = 0;       // the texture list of a material
constexpr uint32_t DDI_ID_DEVICE = 1;
constexpr uint32_t DDI_ID_DYNASET = 2;       // dynamic geometry
constexpr uint32_t DDI_ID_VIEW = 3;          // a camera state
constexpr uint32_t DDI_ID_GEOSET = 4;
constexpr uint32_t DDI_ID_MODEL = 5;
constexpr uint32_t DDI_ID_PERF_GRAPH = 6;
constexpr uint32_t DDI_ID_SHADER = 7;
constexpr uint32_t DDI_ID_PROGRAM_A = 8;     // the two kinds of material program
constexpr uint32_t DDI_ID_PROGRAM_B = 9;
constexpr uint32_t DDI_ID_TEXTURE = 10;      // texture data, 2-D or cube
constexpr uint32_t DDI_IDS = 11;
constexpr uint32_t DDI_INVALID_ID = 0xFFFFFFFFu;

// ---------------------------------------------------------------------------
// Command types

constexpr uint32_t DDI_CMD_CLEAR = 0;
constexpr uint32_t DDI_CMD_CLIP_PLANES = 1;
constexpr uint32_t DDI_CMD_DESTROY_WINDOW = 2;      // the back end's own; the front end never sends it
constexpr uint32_t DDI_CMD_COPY_TO_TEXTURE = 3;
constexpr uint32_t DDI_CMD_SET_CURSOR = 4;
constexpr uint32_t DDI_CMD_DESTROY_CONTEXT = 5;
constexpr uint32_t DDI_CMD_DISABLE_CAPS = 6;
constexpr uint32_t DDI_CMD_GET_VENDOR = 7;          // the back end's own; the front end never sends it
constexpr uint32_t DDI_CMD_GET_WINDOW = 8;
constexpr uint32_t DDI_CMD_SET_HAZE = 9;
constexpr uint32_t DDI_CMD_SET_HAZE_HEIGHT = 10;
constexpr uint32_t DDI_CMD_IME = 11;
constexpr uint32_t DDI_CMD_CREATE_CONTEXT = 12;
constexpr uint32_t DDI_CMD_RESET_DEVICE = 13;
constexpr uint32_t DDI_CMD_PERF_OVERLAY = 14;
constexpr uint32_t DDI_CMD_PRESENT = 15;
constexpr uint32_t DDI_CMD_CAPTURE = 16;
constexpr uint32_t DDI_CMD_APPLY_SETTINGS = 17;
constexpr uint32_t DDI_CMD_SET_RENDER_TARGET = 18;
constexpr uint32_t DDI_CMD_RESET_STATE = 19;
constexpr uint32_t DDI_CMD_SET_VIEWPORT = 20;
constexpr uint32_t DDI_CMD_DRAW_BATCH = 21;
constexpr uint32_t DDI_CMD_SELECT_COLLAGE = 22;
constexpr uint32_t DDI_CMD_DRAW_DYNAMIC = 23;
constexpr uint32_t DDI_CMD_DRAW_STATIC = 24;
constexpr uint32_t DDI_CMD_SELECT_SHADER = 25;
constexpr uint32_t DDI_CMD_ENUM_ADAPTER = 26;
constexpr uint32_t DDI_CMD_ENUM_MODE = 27;
constexpr uint32_t DDI_CMD_RELEASE = 28;
constexpr uint32_t DDI_CMD_SET_LIGHT = 29;
constexpr uint32_t DDI_CMD_PERF_SAMPLE = 30;
constexpr uint32_t DDI_CMD_VALIDATE_MATERIAL = 32;
constexpr uint32_t DDI_CMD_PRELOAD_TEXTURES = 33;
constexpr uint32_t DDI_CMD_TEXTURE_REGION = 34;
constexpr uint32_t DDI_CMDS = 35;   // types are below this

// Clear flags (command 0).
constexpr uint32_t DDI_CLEAR_COLOR = 0x1;
constexpr uint32_t DDI_CLEAR_DEPTH = 0x2;
constexpr uint32_t DDI_CLEAR_STENCIL = 0x4;

// Light slots a draw item's 32-bit light mask can name (command 29).
constexpr uint32_t DDI_LIGHT_SLOTS = 32;
constexpr uint32_t DDI_LIGHT_WORDS = 12;

// ---------------------------------------------------------------------------
// Pointer fields

// A machine pointer inside a packet: pointer-sized, but only 4-byte aligned
// where the packet puts it, so it is kept as bytes.
template <class T>
struct DdiPointer {
    unsigned char bytes[sizeof(T*)];

    T* Get() const {
        T* value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    void Set(T* value) { std::memcpy(bytes, &value, sizeof value); }
};

struct SysHwndTag;
using SysHwnd = SysHwndTag*;
struct GrDdiAccessors;   // ddiaccess.h

// The capture callback (command 16), called by the back end while it runs
// the command: the destination bits, format and dimensions the front end
// sent, and the source pixels it read (null when it could read nothing),
// with their format, dimensions and pitch in bytes.
using DdiCaptureProc = void(void* destBits, uint32_t destFormat, uint32_t destWidth, uint32_t destHeight,
                            const void* sourceBits, uint32_t sourceFormat, uint32_t sourceWidth,
                            uint32_t sourceHeight, uint32_t sourcePitch);

// ---------------------------------------------------------------------------
// Packets. Each record says its type and the queue the front end puts it in.

struct DdiCommandPacket {
    uint32_t size;   // bytes of the packet, header included
    uint32_t type;
};

struct DdiCmdClear {
    static constexpr uint32_t TYPE = DDI_CMD_CLEAR, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
    uint32_t flags;   // DDI_CLEAR_*
    uint32_t argb;
};

// Followed by count planes of four floats (a, b, c, d).
struct DdiCmdClipPlanes {
    static constexpr uint32_t TYPE = DDI_CMD_CLIP_PLANES, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
    uint32_t applyNow;
    uint32_t count;
};
struct DdiPlane {
    float a, b, c, d;
};

struct DdiCmdDestroyWindow {
    static constexpr uint32_t TYPE = DDI_CMD_DESTROY_WINDOW, QUEUE = GR_QUEUES;
    DdiCommandPacket header;
};

struct DdiCmdCopyToTexture {
    static constexpr uint32_t TYPE = DDI_CMD_COPY_TO_TEXTURE, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
    uint32_t textureId;
};

struct DdiCmdSetCursor {
    static constexpr uint32_t TYPE = DDI_CMD_SET_CURSOR, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
    uint32_t textureId;   // DDI_INVALID_ID hides the cursor
    int32_t hotSpotX;
    int32_t hotSpotY;
};

struct DdiCmdDestroyContext {
    static constexpr uint32_t TYPE = DDI_CMD_DESTROY_CONTEXT, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
};

struct DdiCmdDisableCaps {
    static constexpr uint32_t TYPE = DDI_CMD_DISABLE_CAPS, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
    uint32_t mask;
};

struct DdiCmdGetVendor {
    static constexpr uint32_t TYPE = DDI_CMD_GET_VENDOR, QUEUE = GR_QUEUES;
    DdiCommandPacket header;
    DdiPointer<uint32_t> flags;
    uint32_t nameChars;
    DdiPointer<char16_t> name;
};

struct DdiCmdGetWindow {
    static constexpr uint32_t TYPE = DDI_CMD_GET_WINDOW, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
    DdiPointer<SysHwnd> window;
};

struct DdiCmdSetHaze {
    static constexpr uint32_t TYPE = DDI_CMD_SET_HAZE, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
    uint32_t argb;
    float nearDistance;
    float farDistance;
    uint32_t applyNow;
};

struct DdiCmdSetHazeHeight {
    static constexpr uint32_t TYPE = DDI_CMD_SET_HAZE_HEIGHT, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
    float bottom;
    float top;
    uint32_t applyNow;
};

struct DdiCmdIme {
    static constexpr uint32_t TYPE = DDI_CMD_IME, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
    uint32_t command;   // 0 to 6
    uint32_t arg1;
    uint32_t arg2;
};

struct DdiCmdCreateContext {
    static constexpr uint32_t TYPE = DDI_CMD_CREATE_CONTEXT, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
    uint32_t adapter;
    DdiPointer<const GrDdiAccessors> accessors;
};

struct DdiCmdResetDevice {
    static constexpr uint32_t TYPE = DDI_CMD_RESET_DEVICE, QUEUE = GR_QUEUE_DIRECT;
    DdiCommandPacket header;
};

struct DdiCmdPerfOverlay {
    static constexpr uint32_t TYPE = DDI_CMD_PERF_OVERLAY, QUEUE = GR_QUEUE_RESOURCE;
    DdiCommandPacket header;
    uint32_t on;
};

struct DdiCmdPresent {
    static constexpr uint32_t TYPE = DDI_CMD_PRESENT, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
    uint32_t skip;
};

struct DdiCmdCapture {
    static constexpr uint32_t TYPE = DDI_CMD_CAPTURE, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
    DdiPointer<DdiCaptureProc> callback;
    uint32_t format;
    uint32_t width;
    uint32_t height;
    DdiPointer<void> bits;
};

struct DdiCmdApplySettings {
    static constexpr uint32_t TYPE = DDI_CMD_APPLY_SETTINGS, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
    uint32_t changeMask;
};

struct DdiCmdSetRenderTarget {
    static constexpr uint32_t TYPE = DDI_CMD_SET_RENDER_TARGET, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
    uint32_t textureId;   // DDI_INVALID_ID: the back buffer
    uint32_t useDepth;
};

// Ends any open scene and puts the device's drawing state back to its
// defaults, so that nothing set before (by another program part drawing
// with the same device) carries into what follows.
struct DdiCmdResetState {
    static constexpr uint32_t TYPE = DDI_CMD_RESET_STATE, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
};

// Fractions of the target, y from the bottom.
struct DdiCmdSetViewport {
    static constexpr uint32_t TYPE = DDI_CMD_SET_VIEWPORT, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
    float x0, y0, x1, y1;
    uint32_t applyNow;
};

// Followed by sub-packets (select shader, select collage, draw items) up to
// batchBytes from the start of this header: the entry walk steps over the
// whole batch at once.
struct DdiCmdDrawBatch {
    static constexpr uint32_t TYPE = DDI_CMD_DRAW_BATCH, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
    uint32_t ambient;      // ARGB
    uint32_t batchBytes;   // this header and every sub-packet
};

struct DdiCmdSelectCollage {
    static constexpr uint32_t TYPE = DDI_CMD_SELECT_COLLAGE, QUEUE = GR_QUEUE_IN_BATCH;
    DdiCommandPacket header;
    uint32_t collageId;
    float nearest;   // the nearest distance of any item drawn with it
};

// Draw items (23 dynamic geometry, 24 static geometry). All but the order
// number come from the submodel's draw record.
struct DdiDrawItem {
    DdiCommandPacket header;
    uint32_t modelId;
    uint32_t submodel;
    uint32_t geometryId;      // dynaset id (23) or geoset id (24)
    uint32_t viewId;
    uint32_t materialFlags;
    uint32_t argb;            // each channel halved when material flag 0x2000 is set
    uint32_t order;           // draw-order number
    uint32_t lightMask;       // bit n: light slot n lights the item
    // Passed through from the draw record unchanged: the address of the
    // item's material-constant overrides and their count.
    DdiPointer<const void> constants;
    uint32_t constantCount;
};
struct DdiCmdDrawDynamic : DdiDrawItem {
    static constexpr uint32_t TYPE = DDI_CMD_DRAW_DYNAMIC, QUEUE = GR_QUEUE_IN_BATCH;
};
struct DdiCmdDrawStatic : DdiDrawItem {
    static constexpr uint32_t TYPE = DDI_CMD_DRAW_STATIC, QUEUE = GR_QUEUE_IN_BATCH;
};

struct DdiCmdSelectShader {
    static constexpr uint32_t TYPE = DDI_CMD_SELECT_SHADER, QUEUE = GR_QUEUE_IN_BATCH;
    DdiCommandPacket header;
    uint32_t shaderId;
    uint32_t shaderFlags;
};

struct DdiCmdEnumAdapter {
    static constexpr uint32_t TYPE = DDI_CMD_ENUM_ADAPTER, QUEUE = GR_QUEUE_DIRECT;
    DdiCommandPacket header;
    uint32_t adapter;
    uint32_t nameChars;
    DdiPointer<char16_t> name;          // each output may be null
    DdiPointer<uint32_t> capsFlags;
    DdiPointer<uint32_t> videoMemory;
};

struct DdiCmdEnumMode {
    static constexpr uint32_t TYPE = DDI_CMD_ENUM_MODE, QUEUE = GR_QUEUE_DIRECT;
    DdiCommandPacket header;
    uint32_t adapter;
    uint32_t mode;
    DdiPointer<uint32_t> width;
    DdiPointer<uint32_t> height;
    DdiPointer<uint32_t> colorBits;
    DdiPointer<uint32_t> refreshRate;
};

struct DdiCmdRelease {
    static constexpr uint32_t TYPE = DDI_CMD_RELEASE, QUEUE = GR_QUEUE_RELEASE;
    DdiCommandPacket header;
    uint32_t idType;
    uint32_t id;
};

struct DdiCmdSetLight {
    static constexpr uint32_t TYPE = DDI_CMD_SET_LIGHT, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
    uint32_t slot;                      // below DDI_LIGHT_SLOTS
    uint32_t light[DDI_LIGHT_WORDS];    // the light layer's record
};

struct DdiCmdPerfSample {
    static constexpr uint32_t TYPE = DDI_CMD_PERF_SAMPLE, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
    uint32_t graphId;
    // The graph's own sample array, read while the back end runs the
    // command: a later sample overwrites it.
    DdiPointer<const float> values;
};

struct DdiCmdValidateMaterial {
    static constexpr uint32_t TYPE = DDI_CMD_VALIDATE_MATERIAL, QUEUE = GR_QUEUE_DRAW;
    DdiCommandPacket header;
    uint32_t shaderId;
};

// Followed by wordCount words of a bit set of texture ids.
struct DdiCmdPreloadTextures {
    static constexpr uint32_t TYPE = DDI_CMD_PRELOAD_TEXTURES, QUEUE = GR_QUEUE_RESOURCE;
    DdiCommandPacket header;
    uint32_t wordCount;
};

struct DdiCmdTextureRegion {
    static constexpr uint32_t TYPE = DDI_CMD_TEXTURE_REGION, QUEUE = GR_QUEUE_RESOURCE;
    DdiCommandPacket header;
    uint32_t textureId;
    uint32_t x0, y0, x1, y1;
};

// The packets of 32-bit words keep their protocol sizes on every machine.
static_assert(sizeof(DdiCommandPacket) == 8);
static_assert(sizeof(DdiCmdClear) == 16);
static_assert(sizeof(DdiCmdClipPlanes) == 16 && sizeof(DdiPlane) == 16);
static_assert(sizeof(DdiCmdDestroyWindow) == 8);
static_assert(sizeof(DdiCmdCopyToTexture) == 12);
static_assert(sizeof(DdiCmdSetCursor) == 20);
static_assert(sizeof(DdiCmdDestroyContext) == 8);
static_assert(sizeof(DdiCmdDisableCaps) == 12);
static_assert(sizeof(DdiCmdSetHaze) == 24);
static_assert(sizeof(DdiCmdSetHazeHeight) == 20);
static_assert(sizeof(DdiCmdIme) == 20);
static_assert(sizeof(DdiCmdResetDevice) == 8);
static_assert(sizeof(DdiCmdPerfOverlay) == 12);
static_assert(sizeof(DdiCmdPresent) == 12);
static_assert(sizeof(DdiCmdApplySettings) == 12);
static_assert(sizeof(DdiCmdSetRenderTarget) == 16);
static_assert(sizeof(DdiCmdResetState) == 8);
static_assert(sizeof(DdiCmdSetViewport) == 28);
static_assert(sizeof(DdiCmdDrawBatch) == 16);
static_assert(sizeof(DdiCmdSelectCollage) == 16);
static_assert(sizeof(DdiCmdSelectShader) == 16);
static_assert(sizeof(DdiCmdRelease) == 16);
static_assert(sizeof(DdiCmdSetLight) == 60);
static_assert(sizeof(DdiCmdValidateMaterial) == 12);
static_assert(sizeof(DdiCmdPreloadTextures) == 12);
static_assert(sizeof(DdiCmdTextureRegion) == 28);
// The packets that carry pointers grow with them, and stay whole words.
constexpr uint32_t DDI_POINTER_BYTES = sizeof(void*);
static_assert(sizeof(DdiCmdGetVendor) == 12 + 2 * DDI_POINTER_BYTES);
static_assert(sizeof(DdiCmdGetWindow) == 8 + DDI_POINTER_BYTES);
static_assert(sizeof(DdiCmdCreateContext) == 12 + DDI_POINTER_BYTES);
static_assert(sizeof(DdiCmdCapture) == 20 + 2 * DDI_POINTER_BYTES);
static_assert(sizeof(DdiCmdEnumAdapter) == 16 + 3 * DDI_POINTER_BYTES);
static_assert(sizeof(DdiCmdEnumMode) == 16 + 4 * DDI_POINTER_BYTES);
static_assert(sizeof(DdiCmdPerfSample) == 12 + DDI_POINTER_BYTES);
static_assert(sizeof(DdiDrawItem) == 44 + DDI_POINTER_BYTES);
static_assert(sizeof(DdiCmdDrawDynamic) == sizeof(DdiDrawItem) && sizeof(DdiCmdDrawStatic) == sizeof(DdiDrawItem));
static_assert(alignof(DdiCmdCapture) == 4 && alignof(DdiDrawItem) == 4, "packets follow one another at 4-byte steps");

// Every command of the protocol, once: its record (which holds its number,
// TYPE, and its queue, QUEUE) and its name in logs. The front end's queue
// and name table (DdiCommandQueue, DdiCommandName), the recorder and the
// Direct3D 9 back end's handler table are built from this list, each entry
// placed by its record's number and checked at compile time.
#define DDI_COMMANDS(X) \
    X(DdiCmdClear, "clear") \
    X(DdiCmdClipPlanes, "clip-planes") \
    X(DdiCmdDestroyWindow, "destroy-window") \
    X(DdiCmdCopyToTexture, "copy-to-texture") \
    X(DdiCmdSetCursor, "set-cursor") \
    X(DdiCmdDestroyContext, "destroy-context") \
    X(DdiCmdDisableCaps, "disable-caps") \
    X(DdiCmdGetVendor, "get-vendor") \
    X(DdiCmdGetWindow, "get-window") \
    X(DdiCmdSetHaze, "set-haze") \
    X(DdiCmdSetHazeHeight, "set-haze-height") \
    X(DdiCmdIme, "ime") \
    X(DdiCmdCreateContext, "create-context") \
    X(DdiCmdResetDevice, "reset-device") \
    X(DdiCmdPerfOverlay, "perf-overlay") \
    X(DdiCmdPresent, "present") \
    X(DdiCmdCapture, "capture") \
    X(DdiCmdApplySettings, "apply-settings") \
    X(DdiCmdSetRenderTarget, "set-render-target") \
    X(DdiCmdResetState, "reset-state") \
    X(DdiCmdSetViewport, "set-viewport") \
    X(DdiCmdDrawBatch, "draw-batch") \
    X(DdiCmdSelectCollage, "select-collage") \
    X(DdiCmdDrawDynamic, "draw-dynamic") \
    X(DdiCmdDrawStatic, "draw-static") \
    X(DdiCmdSelectShader, "select-shader") \
    X(DdiCmdEnumAdapter, "enum-adapter") \
    X(DdiCmdEnumMode, "enum-mode") \
    X(DdiCmdRelease, "release") \
    X(DdiCmdSetLight, "set-light") \
    X(DdiCmdPerfSample, "perf-sample") \
    X(DdiCmdValidateMaterial, "validate-material") \
    X(DdiCmdPreloadTextures, "preload-textures") \
    X(DdiCmdTextureRegion, "texture-region")

// The queue the front end uses for a command type (GR_QUEUE_DIRECT,
// GR_QUEUE_IN_BATCH), or GR_QUEUES for a type outside the protocol.
uint32_t DdiCommandQueue(uint32_t type);
// The command's name for logs ("clear", "release"...), "?" when unknown.
const char* DdiCommandName(uint32_t type);
