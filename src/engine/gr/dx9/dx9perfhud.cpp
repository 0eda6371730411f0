// The performance overlay: graphs fed by samples, their layout for the back
// buffer, the keys that drive them and drawing them with pre-transformed
// vertices.
#include "engine/gr/dx9/dx9perfhud.h"

#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/gr/device/ddi.h"
#include "engine/gr/dx9/dx9access.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/dx9/dx9context.h"
#include "engine/gr/dx9/dx9shader.h"
#include "sys/gdi/gdi.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Width in pixels of each text texture and of the quads that show it, so text is drawn unscaled.
// Longer lines are cut at the texture's edge.
constexpr uint32_t TEXT_WIDTH = 128;
constexpr uint32_t LINE_HEIGHT = 16;
constexpr uint32_t GREY = 0xFF7F7F7F;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t LIGHT_GREY = 0xFFC0C0C0;
constexpr float LEFT = 4;
// Kept free to the right of the chart for the value labels. A back buffer 320 wide leaves 320 -
// 188 - 4 = 128 pixels for the chart.
constexpr uint32_t RIGHT_PANEL = 188;
// The flags must match the field order and the 20 bytes of Dx9PerfHudVertex, as the device reads
// the vertices straight from the vectors.
constexpr uint32_t FVF_LINES = SYS_D3DFVF_XYZRHW | SYS_D3DFVF_DIFFUSE;
// Adds one pair of texture coordinates, giving the 28 bytes of Dx9PerfHudTexVertex.
constexpr uint32_t FVF_TEXT = SYS_D3DFVF_XYZRHW | SYS_D3DFVF_DIFFUSE | 0x100;
// Grey antialiasing gives a pixel's three channels the same value, which lets the texture copy
// take a single byte as coverage.
constexpr uint8_t ANTIALIASED_QUALITY = 4;
// One label for each tenth above the minimum; the minimum itself gets none.
constexpr uint32_t LABELS = 10;

// Takes the pointer by reference and clears it, so a second call does nothing.
void Release(SysD3d9Texture*& texture) {
    if (texture)
        texture->Release();
    texture = nullptr;
}

// The graph owns its four text textures. The caller must clear the slot in the hud's list, which
// would otherwise point to freed memory.
void DeleteGraph(Dx9PerfHudGraph* graph) {
    for (Dx9PerfHudText* text : {&graph->headers, &graph->labels, &graph->names, &graph->toggles})
        Release(text->texture);
    delete graph;
}

// Rounds up to a power of two: 3 lines need 48 pixels and get 64, 10 lines need 160 and get 256.
// Texture creation and AddQuad both use it, so the coordinates fit the texture as long as both are
// given the same line count.
uint32_t TextureHeight(uint32_t lines) { return std::bit_ceil(std::max(lines, 1u) * LINE_HEIGHT); }

// A quad showing line `line` of a text texture at (x, y).
void AddQuad(Dx9PerfHudText* text, uint32_t lines, uint32_t line, float x, float y, uint32_t color) {
    const float height = float(TextureHeight(lines));
    const float v0 = float(line * LINE_HEIGHT) / height, v1 = float((line + 1) * LINE_HEIGHT) / height;
    const float x1 = x + TEXT_WIDTH, y1 = y + LINE_HEIGHT;
    const Dx9PerfHudTexVertex corners[4] = {
        {x, y, 0, 1, color, 0, v0}, {x1, y, 0, 1, color, 1, v0}, {x, y1, 0, 1, color, 0, v1}, {x1, y1, 0, 1, color, 1, v1}};
    // Corners run top left, top right, bottom left, bottom right. The two triangles share the edge
    // 1-2 and are both clockwise on screen, so culling treats them alike.
    for (int i : {0, 1, 2, 1, 3, 2})
        text->quads.push_back(corners[i]);
}

// Two vertices per line, as the line list is drawn with half its vertex count.
void AddLine(Dx9PerfHudGraph* graph, float x0, float y0, float x1, float y1, uint32_t color) {
    graph->lines.push_back({x0, y0, 0, 1, color});
    graph->lines.push_back({x1, y1, 0, 1, color});
}

// Rebuilds what depends on the back buffer's size and the toggles.
void Layout(Dx9PerfHud* hud, Dx9PerfHudGraph* graph, uint32_t width, uint32_t height) {
    // Dx9PerfHudDraw compares these with the back buffer and lays out again when they differ.
    graph->width = width;
    graph->height = height;
    graph->layoutDirty = false;
    // A window narrower than the right-hand panel leaves no room for the
    // chart: the rectangle closes up instead of wrapping round.
    const uint32_t chart = width > RIGHT_PANEL + uint32_t(LEFT) ? width - RIGHT_PANEL - uint32_t(LEFT) : 0;
    // The chart takes 60 percent of the height, centred: for 200 that is 120, from 40 down to 160.
    const uint32_t m = height * 60 / 100;
    graph->left = LEFT;
    graph->right = LEFT + float(chart);
    graph->top = float((height - m) / 2);
    graph->bottom = graph->top + float(m);

    // One sample for every two pixels, so a chart 128 wide holds 64. Each layout puts all points
    // back on the bottom line and restarts the cursor, so a resize or a flipped toggle also clears
    // the samples shown.
    const uint32_t samples = chart / 2;
    graph->cursor = 0;
    for (size_t s = 0; s < graph->rings.size(); ++s) {
        std::vector<Dx9PerfHudVertex>& ring = graph->rings[s];
        ring.resize(samples);
        // The x positions stay fixed from here on; a new sample only changes the y of its point.
        for (uint32_t j = 0; j < samples; ++j)
            ring[j] = {graph->left + 2 * float(j), graph->bottom, 0, 1, graph->colors[s]};
    }

    // Frame and grid go in first and the toggle boxes are appended further down, so one draw call
    // covers them all.
    graph->lines.clear();
    AddLine(graph, graph->left, graph->top, graph->right, graph->top, GREY);
    AddLine(graph, graph->right, graph->top, graph->right, graph->bottom, GREY);
    AddLine(graph, graph->right, graph->bottom, graph->left, graph->bottom, GREY);
    AddLine(graph, graph->left, graph->bottom, graph->left, graph->top, GREY);
    const float tenth = (graph->bottom - graph->top) / 10;
    // Nine inner lines; the frame already draws the top and bottom ones.
    for (uint32_t i = 1; i < 10; ++i)
        AddLine(graph, graph->left, graph->top + tenth * float(i), graph->right, graph->top + tenth * float(i), GREY);

    // Value labels beside their tenths, built once per graph.
    if (!graph->labels.texture) {
        // Sixteen characters and the terminator; longer numbers are cut by the copy loop below.
        char16_t texts[LABELS][17];
        const char16_t* lines[LABELS];
        const float range = graph->maximum - graph->minimum;
        // A range of 100 has tenths of 10 and is written without decimals. A range of 25 has
        // tenths of 2.5, leaves 5 here and gets two decimals.
        const bool whole = std::fmod(range, 10.0f) < 0.01f;
        for (uint32_t i = 0; i < LABELS; ++i) {
            char narrow[32];
            std::snprintf(narrow, sizeof narrow, whole ? "%0.0f" : "%0.2f",
                          double(graph->minimum + float(i + 1) * range / 10));
            uint32_t n = 0;
            for (; narrow[n] && n < 16; ++n)
                texts[i][n] = char16_t(narrow[n]);
            texts[i][n] = 0;
            lines[i] = texts[i];
        }
        // If this fails the texture stays null, DrawText skips the labels and the next layout
        // tries again.
        graph->labels.texture = Dx9PerfHudTextTexture(hud->context, LABELS, lines);
    }
    graph->labels.quads.clear();
    // Label i belongs to the line i + 1 tenths above the bottom. Taking off 8, half a line's
    // height, centres the text on it: with the bottom at 160 and tenths of 12, label 0 starts at y
    // = 140.
    for (uint32_t i = 0; i < LABELS; ++i)
        AddQuad(&graph->labels, LABELS, i, graph->right + 4, graph->bottom - tenth * float(i + 1) - 8, WHITE);

    // Title above the chart; legend and toggles below it.
    graph->headers.quads.clear();
    AddQuad(&graph->headers, 3, 0, graph->left, graph->top - LINE_HEIGHT - 4, WHITE);
    const float below = graph->bottom + 8;
    AddQuad(&graph->headers, 3, 1, graph->left, below, WHITE);
    graph->names.quads.clear();
    // The names start one line under the Legend heading, each in the colour of its strip.
    for (uint32_t s = 0; s < graph->colors.size(); ++s)
        AddQuad(&graph->names, uint32_t(graph->colors.size()), s, graph->left, below + float(LINE_HEIGHT * (s + 1)),
                graph->colors[s]);
    graph->toggles.quads.clear();
    // Without toggles neither the heading nor the boxes are added, though the headers texture
    // still contains the word.
    if (graph->toggleCount) {
        const float x = graph->left + TEXT_WIDTH + 16;
        AddQuad(&graph->headers, 3, 2, x, below, WHITE);
        // Rows are 20 pixels apart: a box of 16 and a gap of 4.
        for (uint32_t t = 0; t < graph->toggleCount; ++t) {
            const float y = below + LINE_HEIGHT + 20 * float(t);
            // The remainder keeps the shift below 32, so toggle 32 shows the same bit as toggle 0.
            // Dx9PerfHudKey wraps its letters in the same way.
            const bool set = graph->toggleBits >> (t % 32) & 1;
            AddLine(graph, x, y, x + 16, y, WHITE);
            AddLine(graph, x + 16, y, x + 16, y + 16, WHITE);
            AddLine(graph, x + 16, y + 16, x, y + 16, WHITE);
            AddLine(graph, x, y + 16, x, y, WHITE);
            // Two strokes form the tick of a set toggle.
            if (set) {
                AddLine(graph, x + 3, y + 8, x + 7, y + 13, WHITE);
                AddLine(graph, x + 7, y + 13, x + 13, y + 3, WHITE);
            }
            AddQuad(&graph->toggles, graph->toggleCount, t, x + 20, y, set ? WHITE : LIGHT_GREY);
        }
    }
}

// A text whose texture could not be made, or which has no quads in this layout, is passed over;
// the rest of the overlay still draws.
void DrawText(SysD3d9Device* device, const Dx9PerfHudText& text) {
    if (!text.texture || text.quads.empty())
        return;
    DX9_CHECK(device->SetTexture(0, text.texture));
    DX9_CHECK(device->DrawPrimitiveUP(SYS_D3DPT_TRIANGLELIST, uint32_t(text.quads.size() / 3), text.quads.data(),
                                      sizeof(Dx9PerfHudTexVertex)));
}

}  // namespace

// Only keeps a pointer to the context. Storing the result in context->perfHud is left to the
// caller.
Dx9PerfHud* Dx9PerfHudCreate(Dx9Context* context) {
    auto* hud = new Dx9PerfHud;
    hud->context = context;
    return hud;
}

void Dx9PerfHudDestroy(Dx9PerfHud* hud) {
    if (!hud)
        return;
    // Slots are indexed by graph id, so unused ids leave null entries between the graphs.
    for (Dx9PerfHudGraph* graph : hud->graphs)
        if (graph)
            DeleteGraph(graph);
    delete hud;
}

// GDI writes the lines in white on a black bitmap, and one channel of that bitmap then becomes the
// texture's alpha. The GDI objects live only for this call; the caller owns the texture.
SysD3d9Texture* Dx9PerfHudTextTexture(Dx9Context* context, uint32_t lineCount, const char16_t* const* lines) {
    const uint32_t height = TextureHeight(lineCount);
    SysD3d9Texture* texture = nullptr;
    if (!context->device || context->device->CreateTexture(TEXT_WIDTH, height, 1, 0, SYS_D3DFMT_A8R8G8B8,
                                                           SYS_D3DPOOL_MANAGED, &texture, nullptr) < 0)
        return nullptr;

    SysFontDesc desc{};
    desc.height = int32_t(LINE_HEIGHT);
    desc.weight = SYS_FW_NORMAL;
    desc.quality = ANTIALIASED_QUALITY;
    StrCopy(desc.faceName, u"Verdana", SYS_FACE_CHARS);
    SysGdiObject* font = SysCreateFont(&desc);
    SysDc* dc = SysCreateCompatibleDC(nullptr);
    uint8_t* bits = nullptr;
    SysGdiObject* dib = SysCreateDibSection(int32_t(TEXT_WIDTH), int32_t(height), &bits);
    if (dc && dib && bits) {
        const int32_t stride = SysDibStride(int32_t(TEXT_WIDTH));
        // Black means no coverage, so pixels the text doesn't touch end up fully transparent.
        std::memset(bits, 0, size_t(stride) * height);
        // The previous bitmap and font are kept to be selected again at the end, because GDI
        // objects must not be deleted while selected into a device context.
        SysGdiObject* oldBitmap = SysSelectObject(dc, dib);
        SysGdiObject* oldFont = font ? SysSelectObject(dc, font) : nullptr;
        SysSetBkMode(dc, SYS_TRANSPARENT);
        SysSetTextColor(dc, SysRgb(255, 255, 255));
        for (uint32_t i = 0; i < lineCount; ++i)
            SysTextOut(dc, 0, int32_t(LINE_HEIGHT * i), lines[i], int32_t(StrLen(lines[i])));
        SysD3d9LockedRect locked{};
        if (texture->LockRect(0, &locked, nullptr, 0) >= 0) {
            for (uint32_t y = 0; y < height; ++y) {
                // Texture rows are Pitch bytes apart, which may be more than the width times four,
                // so each row's address is worked out anew.
                auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + size_t(locked.Pitch) * y);
                const uint8_t* source = bits + size_t(stride) * y;
                // The bitmap has three bytes per pixel. A value of 0x80 becomes 0x80FFFFFF: white
                // at about half coverage.
                for (uint32_t x = 0; x < TEXT_WIDTH; ++x)
                    row[x] = uint32_t(source[3 * x]) << 24 | 0xFFFFFF;
            }
            texture->UnlockRect(0);
        }
        if (oldFont)
            SysSelectObject(dc, oldFont);
        SysSelectObject(dc, oldBitmap);
    }
    if (dib)
        SysDeleteObject(dib);
    if (font)
        SysDeleteObject(font);
    if (dc)
        SysDeleteDC(dc);
    return texture;
}

// The first sample for an id builds its graph from the front end's description. The rings have no
// points until the first layout, so samples arriving before the graph has been drawn are dropped.
void Dx9PerfHudSample(Dx9Context* context, uint32_t graphId, const float* values) {
    Dx9PerfHud* hud = context->perfHud;
    if (!hud)
        return;
    if (hud->graphs.size() <= graphId)
        hud->graphs.resize(size_t(graphId) + 1, nullptr);
    // A reference to the slot, so the assignment below stores the new graph in the list. The list
    // must not grow while it is in use.
    Dx9PerfHudGraph*& graph = hud->graphs[graphId];
    if (!graph) {
        const auto getInfo = Dx9Access().IGrPerfGraphGetInfo;
        const char16_t* title = nullptr;
        uint32_t seriesCount = 0, toggleCount = 0, toggleBits = 0;
        const char16_t* const* seriesNames = nullptr;
        const char16_t* const* toggleNames = nullptr;
        const uint32_t* colors = nullptr;
        float minimum = 0, maximum = 0;
        if (getInfo)
            getInfo(graphId, &title, &seriesCount, &seriesNames, &colors, &minimum, &maximum, &toggleCount,
                    &toggleNames, &toggleBits);
        // Without the front end's function or a known graph the title stays null and the slot
        // stays empty, so the next sample asks again. Id 0 is refused because it stands for no
        // graph shown.
        if (!title || !graphId)
            return;
        graph = new Dx9PerfHudGraph;
        graph->id = graphId;
        graph->minimum = minimum;
        graph->maximum = maximum;
        // Without colours the list is empty, and the graph then has no rings or legend lines.
        graph->colors.assign(colors, colors + (colors ? seriesCount : 0));
        graph->toggleCount = toggleCount;
        graph->toggleBits = toggleBits;
        const char16_t* headers[3] = {title, u"Legend", u"Toggles"};
        graph->headers.texture = Dx9PerfHudTextTexture(context, 3, headers);
        if (seriesCount && seriesNames)
            graph->names.texture = Dx9PerfHudTextTexture(context, seriesCount, seriesNames);
        if (toggleCount && toggleNames)
            graph->toggles.texture = Dx9PerfHudTextTexture(context, toggleCount, toggleNames);
        graph->rings.resize(graph->colors.size());
        if (const auto dirty = Dx9Access().IGrIdSetDirty)
            dirty(context->id, DDI_ID_PERF_GRAPH, graphId);
    }
    if (graph->rings.empty() || !values || graph->rings[0].empty() || graph->cursor >= graph->rings[0].size())
        return;
    const float range = graph->maximum - graph->minimum;
    for (size_t s = 0; s < graph->rings.size(); ++s) {
        // Maps the value to 0 at the minimum and 1 at the maximum; an empty range gives 0 instead
        // of a division by zero.
        float t = range != 0 ? (values[s] - graph->minimum) / range : 0;
        // NaN is caught first because clamp would let it through.
        t = std::isnan(t) ? 0 : std::clamp(t, 0.0f, 1.0f);
        // Screen y grows downwards, so larger values move towards top: 25 in 0 to 100, with bottom
        // 160 and top 40, gives 130.
        graph->rings[s][graph->cursor].y = graph->bottom + t * (graph->top - graph->bottom);
    }
    // After the last point the oldest sample is overwritten, from the left edge again.
    if (++graph->cursor == graph->rings[0].size())
        graph->cursor = 0;
}

void Dx9PerfHudDestroyGraph(Dx9Context* context, uint32_t graphId) {
    Dx9PerfHud* hud = context->perfHud;
    if (!hud || graphId >= hud->graphs.size() || !hud->graphs[graphId])
        return;
    DeleteGraph(hud->graphs[graphId]);
    // Cleared before cycling, so that Dx9PerfHudCycle doesn't choose the deleted graph.
    hud->graphs[graphId] = nullptr;
    if (hud->current == graphId) {
        Dx9PerfHudCycle(hud, false);
        // Cycling found no other graph, so none is shown.
        if (hud->current == graphId)
            hud->current = 0;
    }
}

// Walks the slots in one direction, wrapping at the ends, until it meets a graph; with none but
// the current one it changes nothing. With graphs 2 and 5, going forward from 5 passes 0 and 1 and
// stops at 2.
void Dx9PerfHudCycle(Dx9PerfHud* hud, bool backwards) {
    const uint32_t count = uint32_t(hud->graphs.size());
    uint32_t at = hud->current < count ? hud->current : 0;
    for (uint32_t step = 0; step < count; ++step) {
        at = backwards ? (at ? at - 1 : count - 1) : (at + 1) % count;
        if (at == hud->current)
            return;
        if (hud->graphs[at]) {
            hud->current = at;
            return;
        }
    }
}

void Dx9PerfHudKey(Dx9PerfHud* hud, uint32_t character) {
    if (!hud->current || hud->current >= hud->graphs.size() || !hud->graphs[hud->current])
        return;
    uint32_t bit;
    if (character >= '0' && character <= '9')
        bit = character - '0';
    else if (character >= 'a' && character <= 'z')
        bit = (character - 'a' + 10) % 32;
    else
        return;
    Dx9PerfHudGraph* graph = hud->graphs[hud->current];
    graph->toggleBits ^= 1u << bit;
    graph->layoutDirty = true;
    // The front end receives the whole mask, not just the bit that changed.
    if (const auto setToggles = Dx9Access().IGrPerfGraphSetToggles)
        setToggles(graph->id, graph->toggleBits);
}

void Dx9PerfHudDraw(Dx9PerfHud* hud) {
    if (!hud->visible)
        return;
    // With no graph chosen yet, the first one in the list is shown.
    if (!hud->current)
        Dx9PerfHudCycle(hud, false);
    if (!hud->current || hud->current >= hud->graphs.size() || !hud->graphs[hud->current])
        return;
    Dx9Context* context = hud->context;
    SysD3d9Device* device = context->device;
    Dx9PerfHudGraph* graph = hud->graphs[hud->current];
    const uint32_t width = context->backBufferDesc.Width, height = context->backBufferDesc.Height;
    if (graph->layoutDirty || width != graph->width || height != graph->height)
        Layout(hud, graph, width, height);

    // Opens its own scene, so it must be called after the frame's scene has ended.
    if (device->BeginScene() < 0)
        return;
    // The overlay's vertices are transformed already: no vertex shader.
    DX9_CHECK(device->SetVertexShader(nullptr));
    // The context's record of shader and vertex format is updated along with the device, so that
    // it doesn't describe state the overlay has replaced.
    context->currentVertexShader = nullptr;
    DX9_CHECK(device->SetTexture(0, nullptr));
    DX9_CHECK(device->SetFVF(FVF_LINES));
    context->currentFvf = FVF_LINES;
    DX9_CHECK(device->DrawPrimitiveUP(SYS_D3DPT_LINELIST, uint32_t(graph->lines.size() / 2), graph->lines.data(),
                                      sizeof(Dx9PerfHudVertex)));
    // Points are joined from left to right whatever the cursor, so the newest sample sits next to
    // the oldest. A strip of n points has n - 1 segments, hence at least two points.
    for (const std::vector<Dx9PerfHudVertex>& ring : graph->rings)
        if (ring.size() >= 2)
            DX9_CHECK(device->DrawPrimitiveUP(SYS_D3DPT_LINESTRIP, uint32_t(ring.size() - 1), ring.data(),
                                              sizeof(Dx9PerfHudVertex)));
    DX9_CHECK(device->SetFVF(FVF_TEXT));
    context->currentFvf = FVF_TEXT;
    for (const Dx9PerfHudText* text : {&graph->labels, &graph->headers, &graph->names, &graph->toggles})
        DrawText(device, *text);
    // Leaves no overlay texture bound to stage 0 after the frame.
    DX9_CHECK(device->SetTexture(0, nullptr));
    device->EndScene();
}

void Dx9PerfHudSetVisible(Dx9PerfHud* hud, bool visible) { hud->visible = visible; }

uint32_t Dx9CmdPerfOverlay(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t) {
    DdiCmdPerfOverlay cmd;
    std::memcpy(static_cast<void*>(&cmd), packet, sizeof cmd);
    if (!context->perfHud) {
        // A new overlay starts visible. Switching off one that was never made creates nothing.
        if (cmd.on)
            context->perfHud = Dx9PerfHudCreate(context);
    } else {
        Dx9PerfHudSetVisible(context->perfHud, cmd.on != 0);
    }
    return DDI_RESULT_OK;
}

uint32_t Dx9CmdPerfSample(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t) {
    DdiCmdPerfSample cmd;
    std::memcpy(static_cast<void*>(&cmd), packet, sizeof cmd);
    // Does nothing when the context has no overlay yet.
    Dx9PerfHudSample(context, cmd.graphId, cmd.values.Get());
    return DDI_RESULT_OK;
}
