/*
 * Finds each grid row's columns by treating the outline of the projected volume as a set of
 * half-planes. GrCullGrid hands the current view's planes and points to IGrCullGridVolume, which
 * reads the bounding rectangle off the five points and passes the eight edges through
 * GrCullAddEdgeLine to collect the lines that bound the outline. Each row starts from the full
 * width of the rectangle and is cut down by those lines, so an edge without a line can only leave
 * a row wider. Nothing is kept between calls.
 */
#include "engine/gr/transform/grcullgrid.h"

#include "base/rtl/math/math.h"
#include "core/error/error.h"
#include "engine/gr/transform/grview.h"

#include <algorithm>

namespace {

// Five projected points have a convex outline of at most five sides.
constexpr uint32_t MAX_LINE_COUNT = 5;
constexpr float TOLERANCE = 0.1f;

// a x + b y + c = 0 with (a, b) of about unit length; the outline lies where
// a x + b y + c <= 0.
struct Line {
    float a, b, c;
};

// planeA and planeB are the faces that meet in the edge, point0 and point1 its ends. EDGES must
// agree with FACES: edge {0, 1, 0, 1} joins points 0 and 1, which faces 0 {0, 1, 4} and 1 {0, 2,
// 1} share.
struct Edge {
    uint32_t planeA, planeB;
    uint32_t point0, point1;
};

constexpr Edge EDGES[8] = {{0, 1, 0, 1}, {1, 2, 0, 2}, {2, 3, 0, 3}, {3, 0, 0, 4},
                           {0, 4, 1, 4}, {1, 4, 2, 1}, {2, 4, 3, 2}, {3, 4, 4, 3}};

// The corners of each plane's face.
struct Face {
    uint32_t count;
    uint32_t points[4];
};
constexpr Face FACES[5] = {{3, {0, 1, 4}}, {3, {0, 2, 1}}, {3, {0, 3, 2}}, {3, {0, 4, 3}}, {4, {1, 2, 3, 4}}};

float DistanceSq(const GrVector3& a, const GrVector3& b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// A face standing upright projects onto a segment; the edge bounds the
// outline only when it is the face's longest extent, which holds when no
// other corner of the face lies further from either end point.
bool VerticalFacePasses(const GrPlane* planes, const GrVector3* points, uint32_t plane, const Edge& edge) {
    if (planes[plane].z != 0)
        return true;
    const GrVector3& p = points[edge.point0];
    const GrVector3& q = points[edge.point1];
    float length = DistanceSq(p, q);
    const Face& face = FACES[plane];
    for (uint32_t i = 0; i < face.count; ++i) {
        uint32_t other = face.points[i];
        if (other == edge.point0 || other == edge.point1)
            continue;
        if (DistanceSq(p, points[other]) > length || DistanceSq(q, points[other]) > length)
            return false;
    }
    return true;
}

void GrCullAddEdgeLine(uint32_t* lineCount, Line* lines, const GrPlane* planes, const GrVector3* points,
                       const Edge& edge) {
    const GrVector3& p = points[edge.point0];
    const GrVector3& q = points[edge.point1];
    // An edge seen end on projects to a single point and has no direction; going on would take the
    // reciprocal root of 0.
    if (p.x == q.x && p.y == q.y)
        return;
    float nA = planes[edge.planeA].z;
    float nB = planes[edge.planeB].z;
    // Only a silhouette edge, between a face seen from above and one seen
    // from below, bounds the outline.
    if ((nA < 0 && nB < 0) || (nA > 0 && nB > 0))
        return;
    if (!VerticalFacePasses(planes, points, edge.planeA, edge) ||
        !VerticalFacePasses(planes, points, edge.planeB, edge))
        return;
    float dy = p.y - q.y;
    float dx = q.x - p.x;
    float r = dx * dx + dy * dy;
    // The root may be inexact: a, b and c carry the same factor, which cancels in x = (-b y - c) /
    // a.
    MathFastRecipSqrt(&r);
    Line line = {dy * r, dx * r, 0};
    line.c = -(line.a * p.x + line.b * p.y);
    if (line.a == 0)
        return;   // constant y: bounds no column range
    float ex = q.x - p.x;
    float ey = q.y - p.y;
    // The signs of the two cross products tell whether the summed face normals and (a, b) point to
    // the same side of the edge. For p = (0, 0), q = (0, 2) the line starts with a = -1 and normal
    // is -2; face normals summing to x = 1 give outward = 2, and the flip to a = 1 leaves x <= 0
    // inside.
    float outward = (planes[edge.planeA].x + planes[edge.planeB].x) * ey -
                    (planes[edge.planeA].y + planes[edge.planeB].y) * ex;
    float normal = line.a * ey - line.b * ex;
    if ((outward > 0) != (normal > 0))
        line = {-line.a, -line.b, -line.c};
    for (uint32_t i = 0; i < *lineCount; ++i)
        if (lines[i].a == line.a && lines[i].b == line.b && lines[i].c == line.c)
            return;
    ASSERT(*lineCount < MAX_LINE_COUNT);
    lines[(*lineCount)++] = line;
}

}  // namespace

void IGrCullGridVolume(const GrPlane* planes, const GrVector3* points, const float* gridStep,
                       const GrCullRange* horzLineRange, GrCullRange* horzLineData, int32_t* overallBounds) {
    ASSERT_MSG(gridStep[0] > 0, "gridStep.x > 0");
    ASSERT_MSG(gridStep[1] > 0, "gridStep.y > 0");
    ASSERT(horzLineData || (horzLineRange->min == horzLineRange->max));
    ASSERT(horzLineData || overallBounds);

    float minX = points[0].x, maxX = points[0].x;
    float minY = points[0].y, maxY = points[0].y;
    for (uint32_t i = 1; i < 5; ++i) {
        if (points[i].x < minX)
            minX = points[i].x;
        else if (points[i].x > maxX)
            maxX = points[i].x;
        if (points[i].y < minY)
            minY = points[i].y;
        else if (points[i].y > maxY)
            maxY = points[i].y;
    }
    const float recipX = 1 / gridStep[0];
    const float recipY = 1 / gridStep[1];
    const int32_t firstColumn = MathFloorToInt(minX * recipX);
    const int32_t firstRow = MathFloorToInt(minY * recipY);
    const int32_t endColumn = MathCeilToInt(maxX * recipX);
    const int32_t endRow = MathCeilToInt(maxY * recipY);

    uint32_t lineCount = 0;
    Line lines[MAX_LINE_COUNT];
    for (const Edge& edge : EDGES)
        GrCullAddEdgeLine(&lineCount, lines, planes, points, edge);

    if (horzLineData) {
        const int32_t rowMin = horzLineRange->min;
        const int32_t rowMax = horzLineRange->max;
        int32_t row = rowMin;
        for (; row < std::min(firstRow, rowMax); ++row)
            horzLineData[row - rowMin] = {0, 0};
        // When the range ends before firstRow, this puts row past rowMax and both loops below do
        // nothing: range -20 to -10 with firstRow 5 gives row = 5 and scanEnd = -10.
        row = std::max(row, firstRow);
        const int32_t scanEnd = std::min(endRow, rowMax);
        float y1 = float(row) * gridStep[1];
        for (; row < scanEnd; ++row) {
            // Each strip starts where the last one ended.
            float y0 = y1;
            y1 = y0 + gridStep[1];
            float x0 = minX;
            float x1 = maxX;
            for (uint32_t i = 0; i < lineCount; ++i) {
                const Line& curr = lines[i];
                ASSERT_MSG(curr.a != 0, "curr->x");
                // The strip edge where the line lies furthest out.
                float y = curr.b > 0 ? y0 : y1;
                // For x + y - 10 <= 0 over y from 2 to 4, b > 0 picks y = 2 and so x <= 8; y = 4
                // would give 6 and lose cells that the strip still touches.
                float x = (-curr.b * y - curr.c) / curr.a;
                if (curr.a < 0)
                    x0 = std::max(x0, x);
                else
                    x1 = std::min(x1, x);
            }
            ASSERT_MSG(x1 + TOLERANCE >= x0, "x1 + TOLERANCE >= x0");
            // Rounding outward keeps cells that are only partly covered: with a step of 192, x
            // from 400 to 1000 gives {2, 6}, columns 2 to 5.
            horzLineData[row - rowMin] = {MathFloorToInt(x0 * recipX), MathCeilToInt(x1 * recipX)};
        }
        for (; row < rowMax; ++row)
            horzLineData[row - rowMin] = {0, 0};
    }
    if (overallBounds) {
        overallBounds[0] = firstColumn;
        overallBounds[1] = firstRow;
        overallBounds[2] = endColumn;
        overallBounds[3] = endRow;
    }
}

void GrCullGrid(const float* gridStep, const GrCullRange* horzLineRange, GrCullRange* horzLineData,
                int32_t* overallBounds) {
    const GrPlane* planes;
    const GrVector3* points;
    IGrViewGetPlanes(IGrViewGetCurrent(), &planes, &points);
    IGrCullGridVolume(planes, points, gridStep, horzLineRange, horzLineData, overallBounds);
}
