// The render cache: what the device is asked to draw, read from the
// recording device's draw log.
#include "engine/frame/frame_record.h"
#include "engine/frame/frame_testing.h"

#include <vector>

namespace frametest {
namespace {

// A frame that paints a solid quad over its outer rect in layer 0 and,
// where asked, a label quad in layer 5; the models it made are kept.
struct Painter {
    HGrMaterial material = nullptr;
    std::vector<std::pair<FrameId, HGrModel>> made;   // our own handles

    Painter() {
        uint32_t color = 0xff336699;
        material = GrMaterialCreateSolid(&color, 0, 0);
    }
    ~Painter() { Release(); }
    void Release() {
        for (auto& entry : made)
            HandleClose(entry.second);
        made.clear();
        HandleCloseSafe(material);
        material = nullptr;
    }
    // Class n paints layer 0 over the outer rect and, with label, layer 5.
    void Install(uint32_t n, bool label) {
        RecOn(n, FRAME_MSG_PAINT_LAYERS, [this, label](const FrameMsgHdr* hdr, void* msg, void*) {
            auto* paint = static_cast<FrameMsgPaintLayers*>(msg);
            HGrModel model = nullptr;
            if (paint->layers & 1) {
                FrameSetContentMaterial(hdr->frameId, &paint->outer, material, {1, 1}, {0, 0}, 0, &model);
                made.push_back({hdr->frameId, model});
            }
            if (label && paint->layers & 1u << 5) {
                FrameRect inner{2, 2, paint->width - 2, paint->height - 2};
                FrameSetContentMaterial(hdr->frameId, &inner, material, {1, 1}, {0, 0}, 5, &model);
                made.push_back({hdr->frameId, model});
            }
            return 0;
        });
    }
    // The newest model frame made in layer order (0: background).
    std::vector<const void*> ObjectsOf(FrameId frame) const {
        std::vector<const void*> objects;
        for (const auto& entry : made)
            if (entry.first == frame)
                objects.push_back(GrReadbackModelObject(entry.second));
        return objects;
    }
};

class FrameRenderTest : public FrameTest {
protected:
    void TearDown() override {
        // The layers hold their own references.
        m_painter.Release();
        FrameTest::TearDown();
    }
    const GrReadbackFrame& LastFrame() { return GrReadbackFrames().back(); }
    // Per draw call of the last frame: the models it drew.
    std::vector<std::vector<const void*>> Calls() {
        std::vector<std::vector<const void*>> calls(LastFrame().renderCalls);
        for (const GrReadbackDrawn& drawn : LastFrame().drawn)
            calls[drawn.call].push_back(drawn.object);
        return calls;
    }
    Painter m_painter;
};

FrameRect Outer(FrameId frame) {
    FrameRect r;
    FrameGetOuterRect(&r, frame);
    return r;
}

TEST_F(FrameRenderTest, TwoSiblingButtonsDrawBothBackgroundsThenBothLabels) {
    m_painter.Install(0, true);
    FrameId window = MakeFrame(0, 1);
    FrameSetRect(window, {100, 100}, {300, 200});
    FrameId a = MakeFrame(window, 0);
    FrameSetRect(a, {10, 10}, {80, 30});
    FrameId b = MakeFrame(window, 0);
    FrameSetRect(b, {100, 10}, {80, 30});
    Step();
    auto oa = m_painter.ObjectsOf(a);
    auto ob = m_painter.ObjectsOf(b);
    ASSERT_EQ(oa.size(), 2u);
    ASSERT_EQ(ob.size(), 2u);
    using Call = std::vector<const void*>;
    EXPECT_EQ(Calls(), (std::vector<Call>{{oa[0], ob[0]}, {oa[1], ob[1]}}));
    // Every viewport of the frame is the whole screen (the parent's clip),
    // set once for the first stage and reset at the end.
    EXPECT_EQ(LastFrame().viewports.size(), 2u);
    for (const GrViewport& v : LastFrame().viewports)
        EXPECT_TRUE(v.left == 0 && v.bottom == 0 && v.right == 1 && v.top == 1);
    // The list survives: the next frame draws the same without counting
    // the models again.
    Step();
    EXPECT_EQ(Calls(), (std::vector<Call>{{oa[0], ob[0]}, {oa[1], ob[1]}}));
    EXPECT_EQ(GrReadbackModelCacheCount(m_painter.made[0].second), 1u);
    EXPECT_FALSE(WriteDrawnPicture("two_buttons").empty());
}

TEST_F(FrameRenderTest, AFrameWithItsOwnClipSplitsTheBatchesAndGetsItsCustomDraw) {
    m_painter.Install(0, true);
    std::vector<FrameMsgDraw> draws;
    RecOn(2, FRAME_MSG_DRAW, [&](const FrameMsgHdr*, void* msg, void*) {
        draws.push_back(*static_cast<FrameMsgDraw*>(msg));
        return 0;
    });
    RecSetBase(2, RecClass(0));
    FrameId a = MakeFrame(0, 0);
    FrameSetRect(a, {0, 0}, {100, 100});
    FrameId view = MakeFrame(0, 2, FRAME_STYLE_VIEW);
    FrameSetRect(view, {512, 384}, {256, 192});
    FrameId b = MakeFrame(0, 0);
    FrameSetRect(b, {200, 0}, {100, 100});
    Step();
    auto oa = m_painter.ObjectsOf(a);
    auto ov = m_painter.ObjectsOf(view);
    auto ob = m_painter.ObjectsOf(b);
    ASSERT_EQ(ov.size(), 2u);
    using Call = std::vector<const void*>;
    EXPECT_EQ(Calls(), (std::vector<Call>{{oa[0], ov[0]}, {oa[1]}, {ov[1]}, {ob[0]}, {ob[1]}}));
    // Screen, the view's own clip, the screen again, the final reset.
    const auto& viewports = LastFrame().viewports;
    ASSERT_EQ(viewports.size(), 4u);
    EXPECT_TRUE(viewports[1].left == 0.5f && viewports[1].bottom == 0.5f && viewports[1].right == 0.75f &&
                viewports[1].top == 0.75f);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].viewport.left, 0.5f);
    EXPECT_EQ(draws[0].viewport.top, 0.75f);
    EXPECT_GT(draws[0].elapsed, 0.0f);
    // A frame that turned its draw message off keeps its place but gets none.
    FrameEnableDrawMsg(view, 0);
    Step();
    EXPECT_EQ(draws.size(), 1u);
}

TEST_F(FrameRenderTest, DrawnRectOfEveryFrameIsItsLayoutRect) {
    m_painter.Install(0, false);
    FrameId window = MakeFrame(0, 0);
    FrameSetRect(window, {50, 60}, {400, 300});
    FrameId child = MakeFrame(window, 0);
    FrameSetRectAnchored(child, {10, 20}, {100, 50}, FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP);
    FrameId filler = MakeFrame(window, 0, FRAME_STYLE_FILL_PARENT);
    FrameId popup = MakeFrame(0, 0, FRAME_STYLE_POPUP);
    FrameSetRect(popup, {700, 500}, {200, 100});
    Step();
    for (FrameId frame : {window, child, filler, popup}) {
        auto drawn = DrawnRect(frame);
        ASSERT_TRUE(drawn.has_value()) << frame;
        FrameRect r = Outer(frame);
        EXPECT_EQ(*drawn, (GrReadbackRect{r.left, r.bottom, r.right, r.top})) << frame;
    }
    // A move and a resize are drawn where the layout puts them.
    FrameSetRect(window, {80, 40}, {500, 320});
    Step();
    for (FrameId frame : {window, child, filler}) {
        FrameRect r = Outer(frame);
        EXPECT_EQ(*DrawnRect(frame), (GrReadbackRect{r.left, r.bottom, r.right, r.top})) << frame;
    }
    EXPECT_EQ(Outer(window).left, 80);
}

TEST_F(FrameRenderTest, HitListLevelsFollowTreePriorityPopupsAndOverlays) {
    FrameId window = MakeFrame(0);
    FrameId c1 = MakeFrame(window);
    FrameId c2 = MakeFrame(window);
    FrameId high = MakeFrame(0);
    FrameSetPriority(high, 1);
    FrameId popup = MakeFrame(0, 0, FRAME_STYLE_POPUP);
    FrameId inPopup = MakeFrame(popup);
    FrameId overlayHigh = MakeFrame(0, 0, FRAME_STYLE_OVERLAY);
    FrameSetPriority(overlayHigh, 5);
    FrameId overlayLow = MakeFrame(0, 0, FRAME_STYLE_OVERLAY);
    FrameId hidden = MakeFrame(window, 0, FRAME_STYLE_HIDDEN);
    FrameId underHidden = MakeFrame(hidden);
    // Frames without a size are clipped, and clipped frames are not listed.
    for (FrameId frame : {window, c1, c2, high, popup, inPopup, overlayHigh, overlayLow, hidden, underHidden})
        FrameSetRect(frame, {0, 0}, {50, 50});
    Step();
    struct Row {
        FrameId frame;
        uint32_t level;
    };
    // window's subtree reaches level 2, so the next priority group starts at 3.
    const Row expected[] = {{1, 0},      {window, 1}, {c1, 2},          {c2, 2},         {high, 3},
                            {popup, 4},  {inPopup, 5}, {overlayLow, 6}, {overlayHigh, 7}};
    uint32_t count = 0;
    Frame* const* list = FrameRenderGetHitList(&count);
    ASSERT_EQ(count, sizeof(expected) / sizeof(expected[0]));
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(list[i]->msg.m_id, expected[i].frame) << i;
        EXPECT_EQ(FrameRenderGetDrawLevel(list[i]), expected[i].level) << i;
    }
    EXPECT_ASSERT(FrameRenderGetHitList(nullptr), "count");
}

TEST_F(FrameRenderTest, WhileInputIsDisabledOnlyAlwaysInputFramesAreDrawnAndHit) {
    m_painter.Install(0, false);
    FrameId blocked = MakeFrame(0);
    FrameSetRect(blocked, {0, 0}, {100, 100});
    FrameId always = MakeFrame(0);
    FrameSetRect(always, {200, 0}, {100, 100});
    FrameSetAlwaysInput(always, 0);
    FrameId childOfBlocked = MakeFrame(blocked);
    FrameSetAlwaysInput(childOfBlocked, 0);
    FrameSetRect(childOfBlocked, {10, 10}, {20, 20});
    Step();
    EXPECT_TRUE(DrawnRect(blocked).has_value());
    FrameEnableInput(0);
    Step();
    EXPECT_FALSE(DrawnRect(blocked).has_value());
    EXPECT_TRUE(DrawnRect(always).has_value());
    EXPECT_TRUE(DrawnRect(childOfBlocked).has_value());   // its parent is left out, not its subtree
    uint32_t count = 0;
    Frame* const* list = FrameRenderGetHitList(&count);
    std::vector<FrameId> ids;
    for (uint32_t i = 0; i < count; ++i)
        ids.push_back(list[i]->msg.m_id);
    EXPECT_EQ(ids, (std::vector<FrameId>{always, childOfBlocked}));
    FrameEnableInput(1);
    Step();
    EXPECT_TRUE(DrawnRect(blocked).has_value());
}

TEST_F(FrameRenderTest, ViewProjectionNeedsAFrameAndPositiveArguments) {
    FrameId view = MakeFrame(0, 0, FRAME_STYLE_VIEW);
    FrameSetRect(view, {0, 0}, {400, 300});
    Step();
    EXPECT_ASSERT(FrameSetViewProjection(0, 1, 100, 0), "frameId");
    EXPECT_ASSERT(FrameSetViewProjection(view, 0, 100, 0), "fov > 0.0f");
    EXPECT_ASSERT(FrameSetViewProjection(view, 1, 0, 0), "zFar > 0.0f");
    FrameSetViewProjection(view, 1, 100, 1);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
}

TEST_F(FrameRenderTest, ACustomDrawThatDestroysFramesEndsTheFramesDrawingSafely) {
    m_painter.Install(0, false);
    FrameId victim = 0;
    int draws = 0;
    RecOn(2, FRAME_MSG_DRAW, [&](const FrameMsgHdr*, void*, void*) {
        ++draws;
        if (victim && FrameIsValid(victim))
            FrameDestroy(victim);
        return 0;
    });
    RecSetBase(2, RecClass(0));
    FrameId view = MakeFrame(0, 2, FRAME_STYLE_VIEW);
    FrameSetRect(view, {0, 0}, {100, 100});
    victim = MakeFrame(0, 0);
    FrameSetRect(victim, {200, 0}, {100, 100});
    FrameId after = MakeFrame(0, 0);
    FrameSetRect(after, {400, 0}, {100, 100});
    Step();
    EXPECT_FALSE(FrameIsValid(victim));
    EXPECT_EQ(draws, 1);
    Step();
    EXPECT_EQ(draws, 2);
    EXPECT_TRUE(DrawnRect(after).has_value());
    EXPECT_TRUE(DrawnRect(view).has_value());
}

}  // namespace
}  // namespace frametest
