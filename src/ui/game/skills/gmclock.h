// The countdown clock: a translucent pie over a rectangle that covers the
// part of it whose time has not yet run out. It starts whole at the middle
// of the top edge and shrinks clockwise. The skill icons lay it over a
// skill while it recharges; the character windows use it too.
//
// Game context only (the geometry and the shared material are graphics
// objects of the UI thread).
#pragma once

#include "engine/gr/gr.h"

#include <cstdint>

// y grows upward.
struct GmClockRect {
    float left, bottom, right, top;
};

class GmClock {
public:
    // Elapsed 0 and an empty rectangle; the first clock makes the shared
    // material.
    explicit GmClock(float totalSeconds);
    // The last clock closes the shared material.
    ~GmClock();
    GmClock(const GmClock&) = delete;
    GmClock& operator=(const GmClock&) = delete;

    // Stores the rectangle, rebuilds, and returns a new model of the pie
    // (layer class 6, identity transform); the caller closes it.
    HGrModel SetRect(const GmClockRect& rect);
    // Elapsed is held to [0, total]: the times come from the server's
    // recharge values, so a report of more time gone than the whole is
    // shown as run out rather than refused.
    void SetTime(float elapsedSeconds, float totalSeconds);
    // Adds the seconds (at most up to the total) and rebuilds; false once
    // the time has run out.
    bool Advance(float seconds);

    float Elapsed() const { return m_elapsed; }
    float Total() const { return m_total; }
    HHandle Geometry() const { return m_geometry; }

    // The number of clocks alive (the shared material's users).
    static uint32_t Count();

private:
    void Rebuild();

    HHandle m_geometry = nullptr;   // a dynaset
    float m_elapsed = 0;
    GmClockRect m_rect{0, 0, 0, 0};
    float m_total = 0;
};
