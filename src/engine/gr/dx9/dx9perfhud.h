// The performance overlay: one of the front end's performance graphs drawn
// over the finished frame as a strip chart of its series, with a grid and
// value labels, a legend and a panel of its toggles. Tab and Shift+Tab in
// the game window switch the graph shown, Alt with a digit or letter flips
// a toggle, which goes back to the front end. Text is drawn once through GDI
// into small textures.
#pragma once

#include <cstdint>
#include <vector>

struct Dx9Context;
class SysD3d9Texture;

// A pre-transformed coloured vertex, and one with texture coordinates.
struct Dx9PerfHudVertex {
    float x, y, z, rhw;
    uint32_t color;
};
struct Dx9PerfHudTexVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(Dx9PerfHudVertex) == 20 && sizeof(Dx9PerfHudTexVertex) == 28);

// Quads of one text texture.
struct Dx9PerfHudText {
    SysD3d9Texture* texture = nullptr;
    std::vector<Dx9PerfHudTexVertex> quads;   // two triangles each
};

struct Dx9PerfHudGraph {
    uint32_t id = 0;
    uint32_t width = 0, height = 0;   // of the back buffer laid out for
    bool layoutDirty = true;
    float left = 0, top = 0, right = 0, bottom = 0;
    float minimum = 0, maximum = 0;
    std::vector<uint32_t> colors;     // per series
    uint32_t toggleCount = 0;
    uint32_t toggleBits = 0;
    std::vector<std::vector<Dx9PerfHudVertex>> rings;   // per series
    uint32_t cursor = 0;
    std::vector<Dx9PerfHudVertex> lines;                // frame, grid, toggle boxes
    Dx9PerfHudText headers, labels, names, toggles;
};

struct Dx9PerfHud {
    Dx9Context* context = nullptr;
    uint32_t current = 0;                  // graph shown, 0 none
    std::vector<Dx9PerfHudGraph*> graphs;  // by perf-graph id; slot 0 stays empty
    bool visible = true;
};

Dx9PerfHud* Dx9PerfHudCreate(Dx9Context* context);
void Dx9PerfHudDestroy(Dx9PerfHud* hud);
// A hidden overlay keeps its graphs and samples; it only stops drawing.
void Dx9PerfHudSetVisible(Dx9PerfHud* hud, bool visible);
// One sample per series of the graph.
void Dx9PerfHudSample(Dx9Context* context, uint32_t graphId, const float* values);
void Dx9PerfHudDestroyGraph(Dx9Context* context, uint32_t graphId);
void Dx9PerfHudCycle(Dx9PerfHud* hud, bool backwards);
void Dx9PerfHudKey(Dx9PerfHud* hud, uint32_t character);
// Draws the graph shown over the frame, in a scene of its own.
void Dx9PerfHudDraw(Dx9PerfHud* hud);
// A managed texture of lineCount lines of 16 pixels, white with the text's
// coverage as alpha; null when it cannot be made.
SysD3d9Texture* Dx9PerfHudTextTexture(Dx9Context* context, uint32_t lineCount, const char16_t* const* lines);

// The handlers: command 14 shows or hides the overlay (made on first
// showing), command 30 feeds a graph.
uint32_t Dx9CmdPerfOverlay(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdPerfSample(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
