// The image and image-list controls: fit and cover arithmetic, mapping
// between image and frame, measuring, and the image list's image.
#include "base/rtl/shared/handle.h"
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlimg.h"

#include <algorithm>

namespace ctltest {
namespace {

// Makes image and image-list controls in frames at {100, 100}, lets them paint, and checks the
// mapped points, the quads drawn and the sizes measured. Image creates a control and gives it the
// fixture's material; after a Step, DrawnQuad reads back the quad with its texture coordinates.
// The mapping between image and frame rests on the rect worked out while painting, so the tests
// step before they map, except the one that checks the state before any paint. The image-list
// tests cover the index, the handles and the refusals.
constexpr uint32_t RED = 0xFFFF0000;

class CtlImgTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        m_material = GrMaterialCreateSolid(&RED, 0x3e0, 0);
    }
    void TearDown() override {
        // Closes only the fixture's handle; the controls hold their own.
        HandleCloseSafe(m_material);
        CtlTest::TearDown();
    }
    // The frame sits at {100, 100} in its parent, which is why the expected screen rects add 100
    // to frame coordinates.
    FrameId Image(uint32_t styles, FrameSize natural, FrameSize frame, FramePoint extent = {1, 1},
                  FramePoint origin = {0, 0}) {
        FrameId id = Make(m_parent, CtlImgProc, styles, {100, 100}, frame);
        CtlImgImage image{m_material, extent, origin, natural.width, natural.height};
        CtlImgSetImage(id, &image);
        return id;
    }
    // The quad drawn for the image: its screen rect and the texture
    // coordinates its corners took.
    struct Quad {
        GrReadbackRect rect;
        float u0, v0, u1, v1;
    };
    // Takes the first drawing that has vertices. The lowest and highest coordinates over all its
    // vertices are kept, so the order of the corners does not matter. Empty when nothing was
    // drawn.
    std::optional<Quad> DrawnQuad(FrameId id) {
        for (const GrReadbackDrawn& drawn : DrawnIn(id)) {
            std::vector<GrVertexXyzUv> vertices = GrReadbackModelVertices(drawn.model);
            if (vertices.empty())
                continue;
            Quad quad{drawn.rect, vertices[0].u, vertices[0].v, vertices[0].u, vertices[0].v};
            for (const GrVertexXyzUv& v : vertices) {
                quad.u0 = std::min(quad.u0, v.u);
                quad.v0 = std::min(quad.v0, v.v);
                quad.u1 = std::max(quad.u1, v.u);
                quad.v1 = std::max(quad.v1, v.v);
            }
            return quad;
        }
        return std::nullopt;
    }

    HGrMaterial m_material = nullptr;
};

// imageRect is where the whole texture window would lie, and drawn is the part really covered by
// the quad. They differ only in the cover cases, where the image is larger than the frame.
struct FitCase {
    const char* name;
    uint32_t styles;
    FrameSize natural;
    FrameSize frame;
    FrameRect imageRect;   // frame coordinates
    FrameRect drawn;       // frame coordinates
    float u0, v0, u1, v1;  // the texture window shown
};

TEST_F(CtlImgTest, FitAndCoverTable) {
    // The tall image, 100x400 in 100x200, has the aspects 0.25 and 0.5, so half its height shows.
    // The whole image is 200 / 0.5 = 400 high and runs from -100 to 300, and v runs from 0.25 to
    // 0.75.
    const FitCase cases[] = {
        {"fit: a wide image is as wide as the frame, centred", CTL_IMG_STYLE_FIT, {200, 100}, {100, 100},
         {0, 25, 100, 75}, {0, 25, 100, 75}, 0, 0, 1, 1},
        {"fit: a tall image is as high as the frame", CTL_IMG_STYLE_FIT, {50, 100}, {100, 100},
         {25, 0, 75, 100}, {25, 0, 75, 100}, 0, 0, 1, 1},
        {"cover centred: the middle half of a wide image", CTL_IMG_STYLE_COVER_CENTER, {200, 100}, {100, 100},
         {-50, 0, 150, 100}, {0, 0, 100, 100}, 0.25f, 0, 0.75f, 1},
        {"cover centred: the middle of a tall image", CTL_IMG_STYLE_COVER_CENTER, {100, 400}, {100, 200},
         {0, -100, 100, 300}, {0, 0, 100, 200}, 0, 0.25f, 1, 0.75f},
        {"cover from the origin: the left half", CTL_IMG_STYLE_COVER_ORIGIN, {200, 100}, {100, 100},
         {0, 0, 200, 100}, {0, 0, 100, 100}, 0, 0, 0.5f, 1},
        {"the origin wins over the centre", CTL_IMG_STYLE_COVER_ORIGIN | CTL_IMG_STYLE_COVER_CENTER, {200, 100},
         {100, 100}, {0, 0, 200, 100}, {0, 0, 100, 100}, 0, 0, 0.5f, 1},
        {"cover wins over fit", CTL_IMG_STYLE_COVER_CENTER | CTL_IMG_STYLE_FIT, {200, 100}, {100, 100},
         {-50, 0, 150, 100}, {0, 0, 100, 100}, 0.25f, 0, 0.75f, 1},
        {"no style: stretched", 0, {200, 100}, {100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100}, 0, 0, 1, 1},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId image = Image(c.styles, c.natural, c.frame);
        // The image rect is set while painting; without this step both mappings would still work
        // on an empty rect.
        Step();
        // Image points have y down, so {0, 1} is the bottom left corner and {1, 0} the top right
        // one.
        FramePoint low = CtlImgToFrame(image, {0, 1});
        FramePoint high = CtlImgToFrame(image, {1, 0});
        EXPECT_FLOAT_EQ(low.x, c.imageRect.left);
        EXPECT_FLOAT_EQ(low.y, c.imageRect.bottom);
        EXPECT_FLOAT_EQ(high.x, c.imageRect.right);
        EXPECT_FLOAT_EQ(high.y, c.imageRect.top);
        // There and back must give the same point, whatever the rect.
        FramePoint back = CtlImgFromFrame(image, CtlImgToFrame(image, {0.25f, 0.75f}));
        EXPECT_FLOAT_EQ(back.x, 0.25f);
        EXPECT_FLOAT_EQ(back.y, 0.75f);
        std::optional<Quad> quad = DrawnQuad(image);
        // Stops the test here if nothing was drawn, as the lines below read the quad.
        ASSERT_TRUE(quad.has_value());
        EXPECT_FLOAT_EQ(quad->rect.left, 100 + c.drawn.left);
        EXPECT_FLOAT_EQ(quad->rect.bottom, 100 + c.drawn.bottom);
        EXPECT_FLOAT_EQ(quad->rect.right, 100 + c.drawn.right);
        EXPECT_FLOAT_EQ(quad->rect.top, 100 + c.drawn.top);
        EXPECT_NEAR(quad->u0, c.u0, 1e-5);
        EXPECT_NEAR(quad->v0, c.v0, 1e-5);
        EXPECT_NEAR(quad->u1, c.u1, 1e-5);
        EXPECT_NEAR(quad->v1, c.v1, 1e-5);
        // The cases share one spot on the parent, so each frame goes before the next is made.
        FrameDestroy(image);
        Step();
    }
}

TEST_F(CtlImgTest, TheTextureWindowMovesWithACentredCover) {
    // The crop must happen inside the given window and not the whole texture. Half of the extent
    // 0.5 shows, so u starts at 0.5 + 0.5 * 0.5 * 0.5 = 0.625 and spans 0.25, up to 0.875. The
    // height fits exactly, so v keeps its full window, 0.25 to 0.75.
    FrameId image = Image(CTL_IMG_STYLE_COVER_CENTER, {200, 100}, {100, 100}, {0.5f, 0.5f}, {0.5f, 0.25f});
    Step();
    std::optional<Quad> quad = DrawnQuad(image);
    ASSERT_TRUE(quad.has_value());
    EXPECT_NEAR(quad->u0, 0.5f + 0.125f, 1e-5);
    EXPECT_NEAR(quad->u1, 0.5f + 0.375f, 1e-5);
    EXPECT_NEAR(quad->v0, 0.25f, 1e-5);
    EXPECT_NEAR(quad->v1, 0.75f, 1e-5);
}

TEST_F(CtlImgTest, MeasureShrinksKeepingTheAspectAndNeverEnlarges) {
    struct Case {
        const char* name;
        FrameSize natural;
        FrameSize available;
        FrameSize expected;
    };
    // An available size of 0 means no limit on that axis.
    const Case cases[] = {
        {"to the width", {64, 32}, {32, 0}, {32, 16}},
        {"to the height", {64, 32}, {0, 8}, {16, 8}},
        {"to the width, then the height", {64, 32}, {32, 8}, {16, 8}},
        {"never enlarged", {64, 32}, {500, 500}, {64, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame's own 10x10 must not influence the result, which depends on the natural and
        // the available size.
        FrameId image = Image(0, c.natural, {10, 10});
        FrameSize size{};
        FrameMeasure(&size, image, c.available);
        EXPECT_FLOAT_EQ(size.width, c.expected.width);
        EXPECT_FLOAT_EQ(size.height, c.expected.height);
        FrameDestroy(image);
    }
}

TEST_F(CtlImgTest, BeforeAnyContentTheImageRectIsEmpty) {
    FrameId image = Image(CTL_IMG_STYLE_FIT, {200, 100}, {100, 100});
    // No Step has run, so the rect is still empty and the answer is the {0, 0} of the division
    // guard.
    FramePoint p = CtlImgFromFrame(image, {50, 50});
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    // Setting and clearing nothing changes no flag, so the call serves to read the current ones.
    EXPECT_EQ(FrameSetMouseFlags(image, 0, 0), 0u) << "mouse-transparent";
}

TEST_F(CtlImgTest, AParentThatTurnsTheMouseOnHearsOfPressesAndHovers) {
    FrameId image = Image(0, {100, 100}, {100, 100});
    FrameSetMouseFlags(image, FRAME_MOUSE_MASK_DEFAULT, 0);
    Step();
    MouseToCentre(image);
    Press(0);
    Step();
    Release(0);
    Step();
    // Moving to a point outside the control brings the second hover note, with the value 0. The
    // release in between adds no note.
    MouseTo(m_parent, 800, 600);
    std::vector<uint32_t> ids = NoteIds();
    EXPECT_EQ(ids, (std::vector<uint32_t>{CTL_IMG_NOTIFY_HOVER, CTL_IMG_NOTIFY_MOUSE_DOWN, CTL_IMG_NOTIFY_HOVER}));
    EXPECT_EQ(m_notes.front().value, 1u);
    EXPECT_EQ(m_notes.back().value, 0u);
}

TEST_F(CtlImgTest, AnImageListControlShowsItsImageAtItsIndex) {
    HFrameImageList list = FrameImageListCreateEmpty(0, 2, 0, {16, 8});
    ASSERT_NE(list, nullptr);
    // Index 3, used below, needs four allocated images.
    for (int i = 0; i < 4; ++i)
        FrameImageListAllocIndex(list);
    CtlImageListImage create{list, -1};
    FrameId control = Make(m_parent, CtlImageListProc, 0, {100, 100}, {40, 40}, 0, reinterpret_cast<uintptr_t>(&create));
    Step();
    EXPECT_TRUE(DrawnIn(control).empty()) << "index -1 draws nothing";
    FrameSize size{};
    FrameMeasure(&size, control, {0, 0});
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);

    CtlImageListSetImageIndex(control, 3);
    EXPECT_EQ(CtlImageListGetImageIndex(control), 3);
    Step();
    std::optional<GrReadbackRect> drawn = DrawnRect(control);
    ASSERT_TRUE(drawn.has_value());
    // The image fills the 40x40 frame, although the control measures as the list's 16x8.
    EXPECT_EQ(*drawn, (GrReadbackRect{100, 100, 140, 140}));
    FrameMeasure(&size, control, {0, 0});
    EXPECT_EQ(size.width, 16);
    EXPECT_EQ(size.height, 8);

    HFrameImageList got = nullptr;
    int32_t index = 0;
    CtlImageListGetImage(control, &got, &index);
    EXPECT_EQ(index, 3);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(FrameImageListGetDims(got).x, 16);
    // The list returned is a new handle and has to be closed here. With the test's own handle
    // closed too, the control must still draw from the one it holds.
    HandleClose(got);
    HandleClose(list);   // the control holds its own
    Step();
    EXPECT_TRUE(DrawnRect(control).has_value());
}

TEST_F(CtlImgTest, AnImageListControlWithoutAListRefusesAnIndex) {
    FrameId control = Make(m_parent, CtlImageListProc, 0, {100, 100}, {40, 40});
    EXPECT_ASSERT(CtlImageListSetImageIndex(control, 1), "m_imageList");
    EXPECT_ASSERT(CtlImageListSetImage(control, nullptr, 1), "image.imageList");
    // Starts as a non-null value, so the check below shows that the call really wrote null. The
    // index out is null to show that it may be left out.
    HFrameImageList got = reinterpret_cast<HFrameImageList>(1);
    CtlImageListGetImage(control, &got, nullptr);
    EXPECT_EQ(got, nullptr);
}

}  // namespace
}  // namespace ctltest
