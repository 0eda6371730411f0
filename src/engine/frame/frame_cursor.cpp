// Cursors: the six system cursors, each frame's own cursor with its
// overlays, the show counter, the device's hardware cursor or a software
// cursor drawn over the UI, and the drag frame that follows the mouse.
//
// Every cursor image is a 32 x 32 texture the art record owns. Records copy
// their source (a copy-on-write share first, a blit later), so drawing an
// overlay into a frame's cursor never touches the system cursor or the art
// file it came from. The shared state lives from the first frame (the
// root) to the last one.
#include "core/error/error.h"
#include "base/rtl/container/hash.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"
#include "engine/event/event.h"
#include "engine/frame/frame_artkey.h"
#include "engine/frame/frame_record.h"

#include <cmath>
#include <cstring>

struct FrameCursorArt {
    int32_t hotX = 0;
    int32_t hotY = 0;
    HGrMaterial material = nullptr;   // made when the software cursor first shows it
    HGrTexture texture = nullptr;
    bool dirty = false;
    // The image before the first overlay, to take the overlays off again;
    // fromOverlay: the record was made by an overlay call (taking the
    // overlays off then frees it).
    HGrTexture clean = nullptr;
    bool fromOverlay = false;
};

namespace {

constexpr uint32_t CURSOR_SIDE = 32;
constexpr uint32_t CURSOR_TEXTURE_FLAGS = 0x4 | 0x40;   // a cursor, modifiable
constexpr uint32_t ARROW_TEXTURE_FLAGS = 68;
constexpr uint32_t CURSOR_BLT_OVER = 1;
constexpr uint32_t CURSOR_TEXOP = 13;
constexpr uint32_t CURSOR_LAYER_FLAGS = 0x12;
constexpr uint32_t CURSOR_SORT = 12;
constexpr int32_t DRAG_FRAME_CODE = -2;

// The built-in arrow, rows from the top: B black, W white, the rest clear.
constexpr const char* ARROW_ROWS[] = {
    "B",          "BB",         "BWB",          "BWWB",        "BWWWB",       "BWWWWB",     "BWWWWWB",
    "BWWWWWWB",   "BWWWWWWWB",  "BWWWWWWWWB",   "BWWWWWWWWWB", "BWWWWWWBBBBB", "BWWWBWWB",  "BWWBBWWB",
    "BWB..BWWB",  "BB...BWWB",  "B.....BWWB",   "......BWWB",  ".......BWWB", ".......BWWB", "........BB",
};

struct FileEntry : FrameArtKey {
    HGrTexture texture = nullptr;
    CHashLink m_link;
};

struct CursorState {
    FrameCursorArt sysArt[FRAME_CURSORS];
    uint32_t sysIndex = 0;
    FrameCursorArt* activeArt = nullptr;
    FrameId cursorFrame = 0;
    uint32_t cursorCount = 0;
    int32_t showCounter = 0;
    HGrModel swModel = nullptr;
    float swOffset[2] = {};
    float pos[2] = {};   // fractions of the window, y up
    FramePoint dragOffset{};
    THash<FileEntry, FrameArtKey> files{&FileEntry::m_link};
};

CursorState& S() {
    static CursorState s_state;
    return s_state;
}

void Drop(HHandle& handle) {
    if (handle)
        HandleClose(handle);
    handle = nullptr;
}

FramePoint PosUi() {
    float w, h;
    FrameGetUiSize(&w, &h);
    return {S().pos[0] * w, S().pos[1] * h};
}

// The arrow as DXT1 blocks: {colour 0 black, colour 1 white, 2-bit
// indices}; with colour 0 not above colour 1 index 3 is transparent.
void BuildArrowBlocks(uint8_t (*blocks)[8]) {
    const uint32_t perRow = CURSOR_SIDE / 4;
    for (uint32_t b = 0; b < perRow * perRow; ++b) {
        uint32_t bx = b % perRow * 4;
        uint32_t by = b / perRow * 4;
        uint32_t bits = 0;
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                uint32_t row = by + y;
                uint32_t col = bx + x;
                uint32_t index = 3;
                if (row < sizeof(ARROW_ROWS) / sizeof(ARROW_ROWS[0]) && col < std::strlen(ARROW_ROWS[row])) {
                    char c = ARROW_ROWS[row][col];
                    index = c == 'B' ? 0 : c == 'W' ? 1 : 3;
                }
                bits |= index << (2 * (y * 4 + x));
            }
        uint8_t* block = blocks[b];
        block[0] = 0x00;
        block[1] = 0x00;
        block[2] = 0xFF;
        block[3] = 0xFF;
        for (uint32_t i = 0; i < 4; ++i)
            block[4 + i] = uint8_t(bits >> (8 * i));
    }
}

HGrTexture CreateArrow() {
    uint8_t blocks[CURSOR_SIDE / 4 * CURSOR_SIDE / 4][8];
    BuildArrowBlocks(blocks);
    GrDims dims{CURSOR_SIDE, CURSOR_SIDE};
    const void* levels[1] = {blocks};
    return GrTextureCreate(levels, GR_FORMAT_DXT1, &dims, 1, ARROW_TEXTURE_FLAGS);
}

void DropMaterial(FrameCursorArt* art) {
    // A software cursor showing it keeps its own reference until the next
    // activation.
    Drop(art->material);
}

void DropClean(FrameCursorArt* art) {
    Drop(art->clean);
    art->fromOverlay = false;
}

// The record's image becomes a copy of source (a texture of its own).
void CopyImage(FrameCursorArt* art, HGrTexture source) {
    if (!art->texture) {
        art->texture = GrTextureCreateShared(source);
    } else {
        GrPoint origin{0, 0};
        GrTextureBltWhole(art->texture, &origin, source, 0);
    }
    art->dirty = true;
}

void CopyArt(FrameCursorArt* art, const FrameCursorArt& source) {
    CopyImage(art, source.texture);
    art->hotX = source.hotX;
    art->hotY = source.hotY;
}

void FreeArtImages(FrameCursorArt* art) {
    if (S().activeArt == art)
        S().activeArt = nullptr;
    DropMaterial(art);
    DropClean(art);
    Drop(art->texture);
}

HGrMaterial MaterialOf(FrameCursorArt* art) {
    if (!art->material) {
        uint32_t texOp = CURSOR_TEXOP;
        uint32_t layerFlags = CURSOR_LAYER_FLAGS;
        art->material = GrMaterialCreateLayered(1, &art->texture, &texOp, &layerFlags, 0, 0, FRAME_MATERIAL_FLAGS,
                                                CURSOR_SORT);
    }
    return art->material;
}

// The texture of an art file, loaded once (the cache keeps the reference);
// null when the file cannot be had.
HGrTexture FileTexture(const char* fileName) {
    FrameArtKey key;
    key.m_name = fileName;
    FileEntry* entry = S().files.Find(key);
    if (!entry) {
        HGrTexture texture = GrTextureCreateFromFile(fileName, CURSOR_TEXTURE_FLAGS);
        if (!texture) {
            LogMsg(LOG_SEVERITY_WARNING, "Frame: cursor art \"%s\" cannot be loaded", fileName);
            return nullptr;
        }
        entry = new FileEntry;
        entry->m_name = StrDup(fileName);
        entry->texture = texture;
        S().files.Add(entry, key.GetHash());
    }
    return entry->texture;
}

// The view that puts the model's origin at the cursor, shifted by the hot
// spot, over the whole screen as the root frame's layers see it.
void PlaceSoftwareCursor() {
    CursorState& s = S();
    if (!s.swModel)
        return;
    float w, h;
    FrameGetUiSize(&w, &h);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    if (w > 0 && h > 0) {
        GrVector3 near;
        GrTransformScreenToWorld(&near, 0, 0, 0);
        float k = near.z;
        GrVector3 scale{2 * k / w, 2 * k / h, k};
        GrVector3 offset{-k, -k, 0};
        GrTransformScaleTranslate(GR_TRANSFORM_PROJECTION, &scale, &offset);
    }
    FramePoint p = PosUi();
    GrVector3 corner{p.x + s.swOffset[0], p.y + s.swOffset[1], 1};
    GrTransformTranslate(GR_TRANSFORM_VIEW, &corner);
    GrModelSetView(s.swModel);
}

void SetSoftwareArt(FrameCursorArt* art) {
    CursorState& s = S();
    float size = float(CURSOR_SIDE) * FrameGetPixelScale();
    s.swOffset[0] = -(float(art->hotX) / 32.0f + 1.0f / 64.0f) * size;
    s.swOffset[1] = -(1.0f - float(art->hotY) / 32.0f - 1.0f / 64.0f) * size;
    GrModelSetSubmodelMaterial(s.swModel, 0, MaterialOf(art));
    PlaceSoftwareCursor();
}

void BuildSoftwareModel() {
    CursorState& s = S();
    Drop(s.swModel);
    float size = float(CURSOR_SIDE) * FrameGetPixelScale();
    FrameRect rect{0, 0, size, size};
    FrameCursorArt* art = s.activeArt ? s.activeArt : &s.sysArt[0];
    s.swModel = FrameModelQuad(&rect, {0, 0}, {1, 1}, MaterialOf(art));
    SetSoftwareArt(art);
}

void Activate(Frame* frame) {
    CursorState& s = S();
    FrameCursorArt* art;
    if (!frame)
        art = &s.sysArt[s.sysIndex];
    else if (!frame->cursor.m_art)
        art = &s.sysArt[0];
    else
        art = frame->cursor.m_art;
    if (art != s.activeArt) {
        s.activeArt = art;
        if (s.swModel)
            SetSoftwareArt(art);
        else
            art->dirty = true;
    }
    s.cursorFrame = frame ? frame->msg.m_id : 0;
}

Frame* CursorFrame() { return S().cursorFrame ? FrameIdLookup(S().cursorFrame) : nullptr; }

void Start() {
    CursorState& s = S();
    HGrTexture arrow = CreateArrow();
    for (FrameCursorArt& art : s.sysArt) {
        CopyImage(&art, arrow);
        art.hotX = 0;
        art.hotY = 0;
    }
    HandleClose(arrow);
    s.showCounter = 0;
    s.sysIndex = 0;
    s.activeArt = nullptr;
    s.cursorFrame = 0;
    uint32_t caps = 0;
    if (!GrDeviceEnumAdapter(0, 0, 0, nullptr, &caps, nullptr))
        caps = 0;
    if (!(caps & GR_CAPS_HW_CURSOR)) {
        s.activeArt = &s.sysArt[0];
        BuildSoftwareModel();
    }
    Activate(nullptr);
}

void Stop() {
    CursorState& s = S();
    // The device lets go of the image it shows.
    if (!s.swModel)
        GrDeviceSetCursor(nullptr, nullptr, nullptr);
    Drop(s.swModel);
    for (FrameCursorArt& art : s.sysArt) {
        FreeArtImages(&art);
        art = FrameCursorArt{};
    }
    while (FileEntry* entry = s.files.Head()) {
        entry->m_link.Unlink();
        Drop(entry->texture);
        MemFree(const_cast<char*>(entry->m_name));
        delete entry;
    }
    s.activeArt = nullptr;
    s.cursorFrame = 0;
    g_frameDragFrame = 0;
}

void FreeFrameArt(Frame* frame) {
    FrameCursorArt* art = frame->cursor.m_art;
    if (!art)
        return;
    frame->cursor.m_art = nullptr;
    FreeArtImages(art);
    delete art;
}

// After the frame's own art changed: it shows when the frame is the cursor
// frame and had no art before (a changed record that was shown already
// is marked dirty and goes to the device at the next tick).
void ReactivateIfNew(Frame* frame, bool hadArt) {
    if (!hadArt && S().cursorFrame == frame->msg.m_id)
        Activate(frame);
}

void Overlay(FrameId frameId, HGrTexture texture) {
    Frame* frame = FrameResolve(frameId);
    CursorState& s = S();
    bool hadArt = frame->cursor.m_art != nullptr;
    if (!hadArt) {
        frame->cursor.m_art = new FrameCursorArt;
        CopyArt(frame->cursor.m_art, s.sysArt[0]);
        frame->cursor.m_art->fromOverlay = true;
    }
    FrameCursorArt* art = frame->cursor.m_art;
    if (!art->clean && !art->fromOverlay)
        art->clean = GrTextureCreateShared(art->texture);
    if (texture) {
        GrPoint origin{0, 0};
        GrTextureBltWhole(art->texture, &origin, texture, CURSOR_BLT_OVER);
    }
    art->dirty = true;
    ReactivateIfNew(frame, hadArt);
}

void OnMouseCapture(const EventInfo* info, const void* payload) {
    uint32_t value = 0;
    std::memcpy(&value, payload, info->bytes < sizeof(value) ? info->bytes : sizeof(value));
    FrameShowCursor(value);
}

}  // namespace

void FrameCursorInit(Frame* frame) {
    frame->cursor.m_art = nullptr;
    if (!S().cursorCount++)
        Start();
}

void FrameCursorDestroy(Frame* frame) {
    CursorState& s = S();
    ASSERT_MSG(s.cursorCount, "s_cursorCount");
    if (s.cursorFrame && s.cursorFrame == frame->msg.m_id) {
        s.cursorFrame = 0;
        if (frame->cursor.m_art == s.activeArt)
            s.activeArt = nullptr;
        Activate(nullptr);
    }
    if (g_frameDragFrame == frame->msg.m_id)
        g_frameDragFrame = 0;
    FreeFrameArt(frame);
    if (!--s.cursorCount)
        Stop();
}

void FrameCursorActivate(Frame* frame) { Activate(frame); }

void FrameCursorOnMouseMove(float x, float y) {
    if (std::isinf(x) || std::isinf(y))
        return;
    CursorState& s = S();
    s.pos[0] = x;
    s.pos[1] = y;
    PlaceSoftwareCursor();
    if (g_frameDragFrame && FrameIdLookup(g_frameDragFrame)) {
        FramePoint p = PosUi();
        FrameSetPos(g_frameDragFrame, {p.x - s.dragOffset.x, p.y - s.dragOffset.y});
    }
}

void FrameCursorClearOverlay() {
    Frame* frame = CursorFrame();
    if (!frame || !frame->cursor.m_art)
        return;
    FrameCursorArt* art = frame->cursor.m_art;
    if (art->fromOverlay) {
        FreeFrameArt(frame);
        Activate(frame);
    } else if (art->clean) {
        CopyImage(art, art->clean);
        DropClean(art);
    }
}

void FrameCursorRenderTick() {
    CursorState& s = S();
    if (s.swModel || s.showCounter < 0 || !s.activeArt || !s.activeArt->dirty)
        return;
    ASSERT_MSG(s.activeArt->texture, "m_texture");
    GrPoint hot{s.activeArt->hotX, s.activeArt->hotY};
    GrDeviceSetCursor(nullptr, s.activeArt->texture, &hot);
    s.activeArt->dirty = false;
}

void FrameCursorDraw(float) {
    CursorState& s = S();
    if (!s.swModel || s.showCounter < 0)
        return;
    GrViewport whole{0, 0, 1, 1};
    GrDeviceSetViewport(nullptr, &whole);
    GrDeviceRenderModels(nullptr, 1, &s.swModel, 1);
}

void FrameCursorOnScreenSize() {
    if (S().swModel)
        BuildSoftwareModel();
}

void FrameCursorRegisterHandlers(bool add) {
    if (add)
        EventAddHandler(EVENT_MOUSE_CAPTURE, OnMouseCapture, 0);
    else
        EventRemoveHandler(EVENT_MOUSE_CAPTURE, OnMouseCapture);
}

void FrameSetCursor(FrameId frameId, uint32_t cursor) {
    ASSERT_MSG(cursor < FRAME_CURSORS, "cursor < arrsize(s_sysArt)");
    Frame* frame = FrameResolve(frameId);
    bool hadArt = frame->cursor.m_art != nullptr;
    if (!hadArt)
        frame->cursor.m_art = new FrameCursorArt;
    DropClean(frame->cursor.m_art);
    CopyArt(frame->cursor.m_art, S().sysArt[cursor]);
    ReactivateIfNew(frame, hadArt);
}

void FrameSetCursorFile(FrameId frameId, const char* fileName, int32_t hotX, int32_t hotY) {
    ASSERT_MSG(fileName, "filename");
    Frame* frame = FrameResolve(frameId);
    HGrTexture texture = FileTexture(fileName);
    if (!frame->cursor.m_art)
        frame->cursor.m_art = new FrameCursorArt;
    FrameCursorArt* art = frame->cursor.m_art;
    DropClean(art);
    if (texture)
        CopyImage(art, texture);
    else if (!art->texture)
        CopyImage(art, S().sysArt[0].texture);
    art->hotX = hotX;
    art->hotY = hotY;
    art->dirty = true;
    // Shown at once, wherever the mouse is: a changed record is shown
    // anew even when it was the active one already.
    if (S().activeArt == art)
        S().activeArt = nullptr;
    Activate(frame);
}

void FrameClearCursor(FrameId frameId) {
    Frame* frame = FrameResolve(frameId);
    FreeFrameArt(frame);
    if (S().cursorFrame == frameId)
        Activate(frame);
}

void FrameSetCursorOverlay(FrameId frameId, HGrTexture texture) {
    ASSERT_MSG(texture, "texture");
    Overlay(frameId, texture);
}

void FrameSetCursorOverlayFile(FrameId frameId, const char* fileName) {
    ASSERT_MSG(fileName, "filename");
    Overlay(frameId, FileTexture(fileName));
}

void FrameSetSysCursorFile(uint32_t cursor, const char* fileName, int32_t hotX, int32_t hotY) {
    ASSERT_MSG(cursor < FRAME_CURSORS, "cursor < FRAME_CURSORS");
    ASSERT_MSG(fileName, "filename");
    FrameCursorArt& art = S().sysArt[cursor];
    if (HGrTexture texture = FileTexture(fileName))
        CopyImage(&art, texture);
    art.hotX = hotX;
    art.hotY = hotY;
    art.dirty = true;
    if (S().swModel && S().activeArt == &art)
        SetSoftwareArt(&art);
}

void FrameSetSysCursor(uint32_t cursor) {
    ASSERT_MSG(cursor < FRAME_CURSORS, "cursor < FRAME_CURSORS");
    CursorState& s = S();
    s.sysIndex = cursor;
    if (!s.cursorFrame || !CursorFrame())
        Activate(nullptr);
}

void FrameShowCursor(uint32_t show) {
    CursorState& s = S();
    int32_t before = s.showCounter;
    s.showCounter += show ? 1 : -1;
    if (s.swModel || !s.activeArt)
        return;
    if (before < 0 && s.showCounter >= 0)
        s.activeArt->dirty = true;
    else if (before >= 0 && s.showCounter < 0)
        GrDeviceSetCursor(nullptr, nullptr, nullptr);
}

FrameId FrameDragFrameCreate(uint32_t styles, FrameProc frameProc, uintptr_t createParam, FrameSize size,
                             FramePoint offset) {
    ASSERT_MSG(frameProc && !(g_frameDragFrame && FrameIdLookup(g_frameDragFrame)), "frameProc && !s_dragFrame");
    FrameId id = FrameCreate(0, styles | FRAME_STYLE_POPUP, DRAG_FRAME_CODE, frameProc, createParam, nullptr);
    if (!FrameIdLookup(id))
        return 0;
    g_frameDragFrame = id;
    FrameSetMouseFlags(id, 0, ~0u);
    S().dragOffset = offset;
    FramePoint p = PosUi();
    FrameSetRectAnchored(id, {p.x - offset.x, p.y - offset.y}, size, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
    return id;
}

uint32_t FrameDragFrameEnd() {
    FrameId id = g_frameDragFrame;
    if (!id || !FrameIdLookup(id)) {
        g_frameDragFrame = 0;
        return 0;
    }
    g_frameDragFrame = 0;
    return FrameCloseQuery(id);
}
