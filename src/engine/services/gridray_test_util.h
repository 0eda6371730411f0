// The cells a segment crosses, found the plain way, for the grid walk's
// tests and benchmark.
#pragma once

#include <algorithm>

// Whether the segment (x0, y0) - (x1, y1) meets the box (Liang-Barsky).
inline bool SegmentMeetsBox(double x0, double y0, double x1, double y1, double bx0, double by0, double bx1,
                            double by1) {
    double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
    auto clip = [&](double p, double q) {
        if (p == 0)
            return q >= 0;
        double r = q / p;
        if (p < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        return t0 <= t1;
    };
    return clip(-dx, x0 - bx0) && clip(dx, bx1 - x0) && clip(-dy, y0 - by0) && clip(dy, by1 - y0);
}
