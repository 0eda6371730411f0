/*
 * Checks the ranges of GrCullGrid against the view volume, for random cameras and for a few whose
 * outline can be worked out by hand. A test sets the view with Camera, then asks for ranges
 * through Rows or GrCullGrid itself; Points gives the corners that belong to the camera set last.
 * The random test shows that ranges are wide enough, the diagonal one that they are not just the
 * whole rectangle, and the last covers rows out of view, bounds alone and the asserted
 * preconditions.
 */
#include "engine/gr/transform/grcullgrid.h"

#include "base/rtl/math/math.h"
#include "engine/gr/device/grdevice_fixture.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/gr/transform/grview.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr float STEP = 192;
constexpr int32_t ROWS = 400;

class GrCullGridTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        IGrTransformResetAll();
        MakeDevice();
    }
    void TearDown() override {
        IGrTransformResetAll();
        IGrViewShutdown();
        GrDeviceTest::TearDown();
    }

    static void Camera(const GrVector3& eye, const GrVector3& target, const GrVector3& up, float fov, float depth,
                       float aspect) {
        // Both matrices go back to identity first, so that the 300 cameras of the random test do
        // not build on one another.
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, depth, aspect, GR_PERSPECTIVE_DIAGONAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    }

    // Row ranges for rows 0 to 399 of 192-unit cells, as the map asks.
    static std::vector<GrCullRange> Rows(int32_t* overall = nullptr) {
        // No camera here gives -7, so a row that GrCullGrid leaves unwritten fails the {0, 0}
        // check outside the outline and the lower bound inside it.
        std::vector<GrCullRange> rows(ROWS, GrCullRange{-7, -7});
        const float step[2] = {STEP, STEP};
        const GrCullRange range = {0, ROWS};
        GrCullGrid(step, &range, rows.data(), overall);
        return rows;
    }

    static const GrVector3* Points() {
        const GrPlane* planes;
        const GrVector3* points;
        IGrViewGetPlanes(IGrViewGetCurrent(), &planes, &points);
        return points;
    }
};

// Every point of the view volume (its corners and points inside) lies in a
// cell of its row's range.
void ExpectCovered(const std::vector<GrCullRange>& rows, const GrVector3& p, const char* what) {
    int32_t row = MathFloorToInt(p.y / STEP);
    int32_t column = MathFloorToInt(p.x / STEP);
    // The rows end at 400 * 192 = 76800; a point beyond has no range to compare with.
    if (row < 0 || row >= ROWS)
        return;
    const GrCullRange& r = rows[row];
    EXPECT_LE(r.min, column) << what << " at " << p.x << "," << p.y << " row " << row;
    EXPECT_LT(column, r.max) << what << " at " << p.x << "," << p.y << " row " << row;
}

TEST_F(GrCullGridTest, EveryPointOfTheVolumeLiesInItsRowsRange) {
    std::mt19937 rng(55);
    std::uniform_real_distribution<float> unit(0, 1);
    // Far corners lie at most 3500 / cos(0.9), about 5600, from the eye, so an eye at 10000 or
    // more keeps the rows and columns of the volume positive.
    std::uniform_real_distribution<float> place(10000, 66000);
    int cameras = 0;
    for (int trial = 0; trial < 300; ++trial) {
        GrVector3 eye = {place(rng), place(rng), 50 + 3000 * unit(rng)};
        // Directions from straight down to a little above level, any heading.
        float heading = 6.2831853f * unit(rng);
        float pitch = -1.5707963f + 1.8f * unit(rng);
        // Random pitches would hardly ever hit the exact cases: trials 0, 20, 40 and so on look
        // straight down, trials 10, 30, 50 and so on look level, which stands the far face
        // upright.
        if (trial % 10 == 0)
            pitch = trial % 20 ? 0.0f : -1.5707963f;
        GrVector3 forward = {std::cos(pitch) * std::cos(heading), std::cos(pitch) * std::sin(heading),
                             std::sin(pitch)};
        GrVector3 up = {0, 0, 1};
        // Close to vertical, an up vector along z would be parallel to forward and leave no right
        // axis, so the level heading takes its place.
        if (std::fabs(forward.z) > 0.999f)
            up = {std::cos(heading), std::sin(heading), 0};
        GrVector3 target = {eye.x + forward.x * 100, eye.y + forward.y * 100, eye.z + forward.z * 100};
        Camera(eye, target, up, 0.6f + 1.2f * unit(rng), 500 + 3000 * unit(rng), 1 + unit(rng));
        ++cameras;

        int32_t overall[4];
        std::vector<GrCullRange> rows = Rows(overall);
        const GrVector3* points = Points();
        for (int i = 0; i < 5; ++i)
            ExpectCovered(rows, points[i], "corner");
        for (int i = 0; i < 40; ++i) {
            // Weights divided by their sum add up to 1, so p is a weighted mean of the corners and
            // lies inside the convex volume.
            float w[5], sum = 0;
            for (float& x : w)
                sum += (x = unit(rng));
            GrVector3 p = {0, 0, 0};
            for (int k = 0; k < 5; ++k)
                p = {p.x + w[k] / sum * points[k].x, p.y + w[k] / sum * points[k].y, p.z + w[k] / sum * points[k].z};
            ExpectCovered(rows, p, "inside");
        }
        for (int32_t r = 0; r < ROWS; ++r) {
            bool inOutline = r >= overall[1] && r < overall[3];
            if (!inOutline) {
                EXPECT_EQ(rows[r].min, 0) << "row " << r;
                EXPECT_EQ(rows[r].max, 0) << "row " << r;
            } else {
                EXPECT_LE(rows[r].min, rows[r].max) << "row " << r;
                EXPECT_GE(rows[r].min, overall[0]) << "row " << r;
                EXPECT_LE(rows[r].max, overall[2]) << "row " << r;
            }
        }
        if (HasFailure())
            break;
    }
    EXPECT_EQ(cameras, 300);
}

TEST_F(GrCullGridTest, StraightDownGivesTheFootprintOfTheFarFace) {
    // Half size of the far face at 1000: 1000 tan(0.5) / sqrt(2) either way.
    Camera({20000, 30000, 1000}, {20000, 30000, 0}, {0, 1, 0}, 1.0f, 1000, 1.0f);
    int32_t overall[4];
    std::vector<GrCullRange> rows = Rows(overall);
    // half is about 386.3, so x runs from 19613.7 to 20386.3, columns 102 to 106, and y from
    // 29613.7 to 30386.3, rows 154 to 158.
    float half = 1000 * std::tan(0.5f) / std::sqrt(2.0f);
    EXPECT_EQ(overall[0], MathFloorToInt((20000 - half) / STEP));
    EXPECT_EQ(overall[2], MathCeilToInt((20000 + half) / STEP));
    EXPECT_EQ(overall[1], MathFloorToInt((30000 - half) / STEP));
    EXPECT_EQ(overall[3], MathCeilToInt((30000 + half) / STEP));
    for (int32_t r = overall[1]; r < overall[3]; ++r) {
        EXPECT_EQ(rows[r].min, overall[0]) << r;   // a square footprint: every row the full width
        EXPECT_EQ(rows[r].max, overall[2]) << r;
    }
}

TEST_F(GrCullGridTest, ADiagonalViewNarrowsItsRows) {
    // Looking level towards +x +y: the outline is a triangle-like fan, so its
    // rows are narrower than the overall rectangle.
    Camera({20000, 20000, 100}, {20100, 20100, 100}, {0, 0, 1}, 1.0f, 5000, 1.5f);
    int32_t overall[4];
    std::vector<GrCullRange> rows = Rows(overall);
    int32_t narrower = 0;
    // Counts the rows narrower than the rectangle. Ranges that all spanned its full width would
    // pass the random test but fail here.
    for (int32_t r = overall[1]; r < overall[3]; ++r)
        narrower += rows[r].max - rows[r].min < overall[2] - overall[0];
    EXPECT_GT(narrower, (overall[3] - overall[1]) / 2);
}

TEST_F(GrCullGridTest, RowsOutsideTheViewAndBoundsOnly) {
    Camera({1000, 1000, 300}, {1000, 1100, 300}, {0, 0, 1}, 1.0f, 2000, 1.33f);
    const float step[2] = {STEP, STEP};
    std::vector<GrCullRange> far(10, GrCullRange{5, 5});
    // These rows start at y = 300 * 192 = 57600, while the far face stands at y = 3000.
    const GrCullRange beyond = {300, 310};
    GrCullGrid(step, &beyond, far.data(), nullptr);
    for (const GrCullRange& r : far)
        EXPECT_TRUE(r.min == 0 && r.max == 0);
    const GrCullRange below = {-20, -10};
    GrCullGrid(step, &below, far.data(), nullptr);
    for (const GrCullRange& r : far)
        EXPECT_TRUE(r.min == 0 && r.max == 0);

    int32_t overall[4] = {};
    const GrCullRange empty = {3, 3};
    GrCullGrid(step, &empty, nullptr, overall);
    // The eye is the point of lowest y, and 1000 / 192 = 5.2 makes row 5 the first.
    EXPECT_EQ(overall[1], MathFloorToInt(1000 / STEP));
    EXPECT_GT(overall[3], overall[1]);

    EXPECT_ASSERT(GrCullGrid(step, &beyond, nullptr, overall), "horzLineData || (horzLineRange->min");
    EXPECT_ASSERT(GrCullGrid(step, &empty, nullptr, nullptr), "horzLineData || overallBounds");
    // A zero step is caught before its reciprocal is taken.
    const float flat[2] = {STEP, 0};
    EXPECT_ASSERT(GrCullGrid(flat, &empty, nullptr, overall), "gridStep.y > 0");
}

}  // namespace
