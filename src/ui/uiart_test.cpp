// The bottom band: three parts across the bottom 128 units, the ends 384
// wide (half the width each under 768), the right end mirrored.
#include "engine/controls/ctl_test_util.h"
#include "ui/uiart.h"

#include <algorithm>
#include <vector>

namespace {

using frametest::RecClass;
using frametest::RecOn;

// One quad as read back from its vertices: its extent in the frame and the u found at its left and
// right edges.
struct BandSegment {
    float left, right, bottom, top;
    float uLeft, uRight;
};

class UiArtBandTest : public ctltest::CtlTest {
protected:
    // The band's parts in a frame of the width, left to right.
    std::vector<BandSegment> Band(float width) {
        // The recorded class paints just as UiArtBandProc does on this message, so the quads come
        // from the real drawing function.
        RecOn(1, FRAME_MSG_PAINT_LAYERS, [](const FrameMsgHdr* hdr, void* msg, void*) {
            const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
            if (paint->layers & 1u)
                UiArtBannerModelCreate(hdr->frameId, {paint->width, paint->height}, 0);
            return 0;
        });
        // The frame is 300 high, so a measured height of 128 can only be the band's own.
        const FrameId frame = Make(m_parent, RecClass(1), 0, {0, 0}, {width, 300});
        Step();
        Step();
        std::vector<BandSegment> parts;
        for (const frametest::ContentModel& content : frametest::ContentModels(frame)) {
            const std::vector<GrVertexXyzUv> v = GrReadbackModelVertices(content.model);
            if (v.empty())
                continue;
            // Both extents start from the first vertex, not from zero, which would wrongly stretch
            // a part lying wholly right of x = 0.
            BandSegment part{v[0].x, v[0].x, v[0].y, v[0].y, 0, 0};
            for (const GrVertexXyzUv& p : v) {
                part.left = std::min(part.left, p.x);
                part.right = std::max(part.right, p.x);
                part.bottom = std::min(part.bottom, p.y);
                part.top = std::max(part.top, p.y);
            }
            // A second pass, since the edges are known only after the first. The exact float
            // comparison holds because left and right are copies of vertex values.
            for (const GrVertexXyzUv& p : v) {
                if (p.x == part.left)
                    part.uLeft = p.u;
                if (p.x == part.right)
                    part.uRight = p.u;
            }
            parts.push_back(part);
        }
        // Sorted by left edge so that the tests can index the parts without relying on the order
        // of the models.
        std::sort(parts.begin(), parts.end(), [](const BandSegment& a, const BandSegment& b) { return a.left < b.left; });
        FrameDestroy(frame);
        Step();
        return parts;
    }
};

// 1024 - 2 * 384 leaves 256 for the middle, whose u is 0.75 at both edges because it stretches a
// single column.
TEST_F(UiArtBandTest, TheEndsAre384WideAndTheRightOneIsMirrored) {
    const std::vector<BandSegment> parts = Band(1024);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_FLOAT_EQ(parts[0].right - parts[0].left, 384);
    EXPECT_FLOAT_EQ(parts[1].right - parts[1].left, 256);
    EXPECT_FLOAT_EQ(parts[2].right - parts[2].left, 384);
    for (const BandSegment& part : parts)
        EXPECT_FLOAT_EQ(part.top - part.bottom, 128);
    EXPECT_NEAR(parts[0].uLeft, 1.0f / 1024, 1e-6);
    EXPECT_FLOAT_EQ(parts[0].uRight, 0.75f);
    EXPECT_FLOAT_EQ(parts[1].uLeft, 0.75f);
    EXPECT_FLOAT_EQ(parts[1].uRight, 0.75f);
    EXPECT_FLOAT_EQ(parts[2].uLeft, 0.75f);
    EXPECT_FLOAT_EQ(parts[2].uRight, 0.0f);
}

// 600 - 384 = 216 is less than 384, so each end takes 300 and shows 300 / 384 = 0.78125 of the
// art.
TEST_F(UiArtBandTest, A600WideFrameHasTwoEndsOf300AndNoMiddle) {
    const std::vector<BandSegment> parts = Band(600);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_FLOAT_EQ(parts[0].right - parts[0].left, 300);
    EXPECT_FLOAT_EQ(parts[1].right - parts[1].left, 300);
    EXPECT_FLOAT_EQ(parts[0].uRight, 0.78125f);
    EXPECT_FLOAT_EQ(parts[1].uLeft, 0.78125f);
}

}  // namespace
