// Content layers: repaint, opacity and fades, the caret blink and the modal
// dim, read from the recording device's draw log.
#include "engine/frame/frame_record.h"
#include "engine/frame/frame_rectcontent.h"
#include "engine/frame/frame_testing.h"

#include <cmath>
#include <map>
#include <vector>

namespace frametest {
namespace {

// Runs frames through whole ticks and checks what reached the recording device. A paint handler
// set with RecOn puts quads of one shared material into the layers a paint message asks for, Step
// runs the tick, and the checks then read the draw log, the layers' model lists or the hit list.
// Handlers must be in place before the tick that paints, and drawing is read after it, because
// DrawnOf looks at the last recorded frame alone. Opacity and state changes are partly visible
// before the next tick, and several tests depend on that difference.
class FrameContentTest : public FrameTest {
protected:
    // The base set-up comes first and its tear-down last, so the material is created and closed
    // while the frame system is up.
    void SetUp() override {
        FrameTest::SetUp();
        // Opaque white: the material's own alpha is full, so the alpha in the draw log shows the
        // opacity product and nothing else.
        uint32_t color = 0xffffffff;
        m_material = GrMaterialCreateSolid(&color, 0, 0);
        // Long frames pass through the tick smoothing unchanged once its
        // carry is spent: from here on Step(500) advances by 0.5 s exactly.
        Step(500);
    }
    void TearDown() override {
        // The layers hold their own references.
        HandleCloseSafe(m_material);
        m_material = nullptr;
        FrameTest::TearDown();
    }
    // Class n paints a quad over the client in each layer of layers.
    void PaintLayers(uint32_t n, uint32_t layers) {
        // The handler is called long after this function has returned, so layers is captured by
        // value. The fixture behind this outlives the handler's use.
        RecOn(n, FRAME_MSG_PAINT_LAYERS, [this, layers](const FrameMsgHdr* hdr, void* msg, void*) {
            auto* paint = static_cast<FrameMsgPaintLayers*>(msg);
            ++m_paints[hdr->frameId];
            // The shift binds tighter than the ands: a quad goes only into a layer that the test
            // wants and the message asks for. With layers 0x21 and a message for 0x20, layer 5
            // alone gets one. Adding to a layer that is not being painted would assert.
            for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
                if (layers & paint->layers & 1u << layer)
                    FrameSetContentMaterial(hdr->frameId, &paint->client, m_material, {1, 1}, {0, 0}, layer, nullptr);
            return 0;
        });
    }
    // Boxes are all of class 0, so one PaintLayers(0, ...) call covers each of them. At 100 by
    // 100, a box placed at {10, 10} in a parent at the origin covers 10 to 110.
    FrameId Box(FrameId parent, FramePoint pos, uint32_t styles = 0) {
        FrameId frame = MakeFrame(parent, 0, styles);
        FrameSetRect(frame, pos, {100, 100});
        return frame;
    }
    // What the last frame drew of the frame's models.
    std::vector<GrReadbackDrawn> DrawnOf(FrameId frameId) {
        // The frame knows handles and the log knows device objects, so the two are matched by
        // object. Results are in draw order, hidden models included. If nothing was drawn the list
        // is empty and at(0) in the tests throws instead of reading past the end.
        TArray<HGrModel> models;
        FrameContentGetModels(FrameResolve(frameId), &models);
        std::vector<GrReadbackDrawn> out;
        for (const GrReadbackDrawn& drawn : GrReadbackFrames().back().drawn)
            for (HGrModel model : models)
                if (GrReadbackModelObject(model) == drawn.object)
                    out.push_back(drawn);
        return out;
    }
    // The handles are copied without a reference of their own; callers must not close them.
    std::vector<HGrModel> LayerModels(FrameId frameId, uint32_t layer) {
        std::vector<HGrModel> out;
        for (HGrModel model : FrameResolve(frameId)->content.layers[layer])
            out.push_back(model);
        return out;
    }
    bool InHitList(FrameId frameId) {
        uint32_t count = 0;
        Frame* const* list = FrameRenderGetHitList(&count);
        for (uint32_t i = 0; i < count; ++i)
            if (list[i]->msg.m_id == frameId)
                return true;
        return false;
    }
    HGrMaterial m_material = nullptr;
    std::map<FrameId, int> m_paints;
};

TEST_F(FrameContentTest, AChildAtHalfUnderAParentAtHalfDrawsWithAlpha64) {
    PaintLayers(0, 1);
    FrameId parent = Box(0, {0, 0});
    FrameId child = Box(parent, {10, 10});
    FrameId popup = Box(parent, {300, 300}, FRAME_STYLE_POPUP);
    FrameSetOpacity(parent, 0.5f);
    FrameSetOpacity(child, 0.5f);
    Step(500);
    // Half of 255 is 127.5, drawn as 128. The child's product is 0.5 * 0.5 = 0.25, so 63.75, drawn
    // as 64.
    EXPECT_EQ(DrawnOf(parent).at(0).alpha, 128u);
    EXPECT_EQ(DrawnOf(child).at(0).alpha, 64u);
    EXPECT_EQ(DrawnOf(popup).at(0).alpha, 255u);   // a top-level frame starts its own product
    // The getter returns the frame's own value, not the product of 0.25 it is drawn with.
    EXPECT_EQ(FrameGetOpacity(child), 0.5f);
    // Models painted later get the alpha as well.
    FrameInvalidate(child);
    Step(500);
    EXPECT_EQ(DrawnOf(child).at(0).alpha, 64u);
    EXPECT_ASSERT(FrameSetOpacity(child, 1.5f), "opacity <= 1");
    EXPECT_ASSERT(FrameSetOpacity(child, -0.5f), "opacity >= 0");
}

TEST_F(FrameContentTest, AFrameAtOpacityZeroIsTransparentAndLeavesTheHitList) {
    PaintLayers(0, 1);
    FrameId frame = Box(0, {0, 0});
    FrameId child = Box(frame, {0, 0});
    Step(500);
    EXPECT_TRUE(InHitList(child));
    // Both states and the hit list change within this call, before any tick. The child keeps its
    // own opacity of 1 but becomes transparent too, since its product is now 0.
    FrameSetOpacity(frame, 0);
    EXPECT_TRUE(FrameGetState(frame) & FRAME_STATE_TRANSPARENT);
    EXPECT_TRUE(FrameGetState(child) & FRAME_STATE_TRANSPARENT);
    EXPECT_FALSE(InHitList(frame));
    Step(500);
    EXPECT_FALSE(DrawnRect(frame).has_value());
    EXPECT_TRUE(LayerModels(frame, 0).empty());   // not painted while invisible
    FrameSetOpacity(frame, 1);
    // The models were released while the frame was invisible, so a tick has to paint them again
    // before anything can be drawn.
    Step(500);
    EXPECT_TRUE(InHitList(child));
    EXPECT_TRUE(DrawnRect(child).has_value());
}

TEST_F(FrameContentTest, FadesStartFromTheCurrentOpacityAndEndByTheirFlags) {
    FrameId frame = Box(0, {0, 0});
    FrameSetOpacity(frame, 0.5f);
    // The arguments are source, target, seconds and flags. The current 0.5 lies half way from 0 to
    // 1, so 1 s of the 2 counts as spent: after 0.5 s more the value is 1.5 / 2 = 0.75.
    FrameFadeOpacity(frame, 0, 1, 2, 0);
    Step(500);
    EXPECT_EQ(FrameGetOpacity(frame), 0.75f);
    Step(500);
    EXPECT_EQ(FrameGetOpacity(frame), 1.0f);   // half way at the start: 1 s to go
    // The fade has ended: a later opacity stays.
    FrameSetOpacity(frame, 0.25f);
    Step(500);
    EXPECT_EQ(FrameGetOpacity(frame), 0.25f);

    // Setting the opacity during a fade moves the fade's time to match.
    FrameFadeOpacity(frame, 0, 1, 2, FRAME_FADE_FROM_SOURCE);
    // With this flag the source value is set at once, without waiting for a tick.
    EXPECT_EQ(FrameGetOpacity(frame), 0.0f);
    // Opacity 0.5 puts the fade at 1 s of its 2. The next half second brings it to 1.5 / 2 = 0.75;
    // without the move it would be at 0.25.
    FrameSetOpacity(frame, 0.5f);
    Step(500);
    EXPECT_EQ(FrameGetOpacity(frame), 0.75f);

    // A fade of 0 seconds sets its target at the next tick; with the
    // destroy flag the frame goes one tick later.
    FrameFadeOpacity(frame, 1, 0, 0, FRAME_FADE_DESTROY);
    Step(500);
    EXPECT_TRUE(FrameIsValid(frame));
    // The earlier fade had half a second left and would have reached 1 here, so this also shows
    // that a new fade replaces a running one.
    EXPECT_EQ(FrameGetOpacity(frame), 0.0f);
    Step(500);
    EXPECT_FALSE(FrameIsValid(frame));

    FrameId other = Box(0, {0, 0});
    EXPECT_ASSERT(FrameFadeOpacity(other, 0, 1, -1, 0), "seconds >= 0");
    EXPECT_ASSERT(FrameFadeOpacity(other, 2, 1, 1, 0), "sourceOpacity <= 1");
    EXPECT_ASSERT(FrameFadeOpacity(other, 0, -1, 1, 0), "targetOpacity >= 0");
}

TEST_F(FrameContentTest, AModalFrameDimsTheScreenBehindIt) {
    PaintLayers(0, 1);
    FrameId modal = Box(0, {200, 200}, FRAME_STYLE_MODAL);
    // One short step catches the dim part way through its fade, so the checks below give bounds
    // for the alpha and not an exact value.
    Step(16);
    // The dim quad comes first in the frame's layer-0 batch, over the whole
    // screen, fading in: not yet at its full alpha.
    const GrReadbackFrame& frame = GrReadbackFrames().back();
    // The dim quad is not among the frame's own models: one entry comes back although two quads
    // are drawn for the frame.
    auto own = DrawnOf(modal);
    ASSERT_EQ(own.size(), 1u);
    const GrReadbackDrawn* dim = nullptr;
    // The dim is found by its place, directly before the frame's own quad. The check on i keeps i
    // - 1 from wrapping at 0, and equal call numbers show that both went out in one draw call.
    for (size_t i = 0; i < frame.drawn.size(); ++i)
        if (frame.drawn[i].object == own[0].object) {
            ASSERT_GT(i, 0u);
            dim = &frame.drawn[i - 1];
            EXPECT_EQ(dim->call, own[0].call);
        }
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->rect, (GrReadbackRect{0, 0, 1024, 768}));
    EXPECT_GT(dim->alpha, 0u);
    EXPECT_LT(dim->alpha, 51u);
    // After a quarter second it stays at 51 (a fifth of full).
    Step(500);
    Step(500);
    // Without this flag the loop would pass when no quad covers the whole screen.
    bool found = false;
    for (const GrReadbackDrawn& drawn : GrReadbackFrames().back().drawn)
        if (drawn.rect == (GrReadbackRect{0, 0, 1024, 768})) {
            EXPECT_EQ(drawn.alpha, 51u);
            found = true;
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(*DrawnRect(modal), (GrReadbackRect{200, 200, 300, 300}));
}

TEST_F(FrameContentTest, TheCaretShowsOnFocusAndBlinksEveryHalfSecond) {
    PaintLayers(0, 1u << FRAME_LAYER_FOCUS);
    FrameId edit = Box(0, {0, 0});
    Step(500);
    auto caret = LayerModels(edit, FRAME_LAYER_FOCUS);
    ASSERT_EQ(caret.size(), 1u);
    // Looks at the last frame anew on each call. A hidden caret is still in the log, with visible
    // 0, so at(0) holds in both phases.
    auto visible = [&] { return DrawnOf(edit).at(0).visible; };
    EXPECT_EQ(visible(), 0u);   // no focus: hidden from the start
    // The second argument holds the bits to set and the third the bits to clear, as the call that
    // takes the focus away below shows.
    FrameStateChange(FrameResolve(edit), FRAME_STATE_FOCUS, 0, 0);
    Step(300);
    EXPECT_EQ(visible(), 1u);   // at once
    // Since the focus came, the steps add up to 300, 600, 900 and 1200 ms. The step to 600 passes
    // the first half second and hides the caret, 900 changes nothing, and 1200 passes the next
    // half second and shows it again.
    Step(300);
    EXPECT_EQ(visible(), 0u);   // first hidden after more than half a second
    Step(300);
    EXPECT_EQ(visible(), 0u);
    Step(300);
    EXPECT_EQ(visible(), 1u);
    // Repainted while shown: the new caret is shown too.
    FrameInvalidateLayers(edit, 1u << FRAME_LAYER_FOCUS);
    Step(16);
    EXPECT_EQ(visible(), 1u);
    // Losing the focus hides the caret by the next tick, without waiting for the blink to end.
    FrameStateChange(FrameResolve(edit), 0, FRAME_STATE_FOCUS, 0);
    Step(16);
    EXPECT_EQ(visible(), 0u);
}

TEST_F(FrameContentTest, ALayerInvalidatedWhilePaintingWaitsForTheNextTickAndIsLogged) {
    int paints = 0;
    RecOn(0, FRAME_MSG_PAINT_LAYERS, [&](const FrameMsgHdr* hdr, void* msg, void*) {
        auto* paint = static_cast<FrameMsgPaintLayers*>(msg);
        // The first paint marks layer 1 (mask 2) dirty from inside the handler. Were it repainted
        // in the same tick, a handler that did this on each call would never finish.
        if (++paints == 1)
            FrameInvalidateLayers(hdr->frameId, 2);
        if (paint->layers & 2)
            FrameSetContentMaterial(hdr->frameId, &paint->client, m_material, {1, 1}, {0, 0}, 1, nullptr);
        return 0;
    });
    FrameId frame = Box(0, {0, 0});
    Step(16);
    EXPECT_EQ(paints, 1);
    EXPECT_TRUE(m_log->Saw(u"Frame: Cyclical model invalidation detected (layers:2)"));
    Step(16);
    EXPECT_EQ(paints, 2);
    EXPECT_EQ(LayerModels(frame, 1).size(), 1u);
    // The second paint invalidated nothing, so this tick sends no paint message and the count
    // stays at 2.
    Step(16);
    EXPECT_EQ(paints, 2);
}

TEST_F(FrameContentTest, ContentIsAddedOnlyWhilePainting) {
    FrameId frame = Box(0, {0, 0});
    // This tick does the frame's first paint. After it no layer is open for content, which the
    // first check below needs.
    Step(16);
    FrameRect rect{0, 0, 10, 10};
    EXPECT_ASSERT(FrameSetContentMaterial(frame, &rect, m_material, {1, 1}, {0, 0}, 2, nullptr),
                  "s_layerInvalid & 1 << layer");
    // Outside painting, both the range check and the open-layer check would fail. The expected
    // text shows that the range is checked first, before layer is used as a shift.
    EXPECT_ASSERT(FrameSetContentMaterial(frame, &rect, m_material, {1, 1}, {0, 0}, 10, nullptr),
                  "layer < FRAME_CONTENT_LAYERS");
    EXPECT_ASSERT(FrameInvalidateLayers(frame, 0), "flags");
    // A null array is refused when the count is not 0.
    EXPECT_ASSERT(FrameSetContentModels(frame, 1, nullptr, 0), "!modelCount || models");
}

TEST_F(FrameContentTest, HidingAFrameReleasesItsModelsAndShowingRepaintsIt) {
    // 0x21 is layers 0 and 5. Two frames with two layers each make the 4 models that must go when
    // the parent is hidden.
    PaintLayers(0, 0x21);
    FrameId frame = Box(0, {0, 0});
    FrameId child = Box(frame, {10, 10});
    Step(16);
    EXPECT_EQ(LayerModels(child, 5).size(), 1u);
    uint32_t models = GrReadbackLiveCount(GR_READBACK_MODEL);
    FrameShow(frame, 0);
    Step(16);
    // The child was not hidden itself, but it is no longer visible and so gives up its models as
    // well.
    EXPECT_TRUE(LayerModels(child, 0).empty());
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_MODEL), models - 4);
    FrameShow(frame, 1);
    Step(16);
    EXPECT_EQ(*DrawnRect(child), (GrReadbackRect{10, 10, 110, 110}));
    // The count returns to exactly its old value: repainting neither leaks a model nor leaves one
    // out.
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_MODEL), models);
}

TEST_F(FrameContentTest, ModelsGivenToALayerKeepTheCallersHandle) {
    HGrModel own = nullptr;
    RecOn(0, FRAME_MSG_PAINT_LAYERS, [&](const FrameMsgHdr* hdr, void*, void*) {
        FrameRect rect{0, 0, 50, 50};
        // The new model belongs to the test. The layer takes its own reference, and the test's
        // must be closed at the end.
        own = FrameModelQuad(&rect, {0, 0}, {1, 1}, m_material);
        FrameSetContentModels(hdr->frameId, 1, &own, 3);
        HGrModel art = nullptr;
        // Left and right are both 5, so the rect has no width. No art model is made and the out
        // handle stays null.
        FrameRect empty{5, 5, 5, 20};
        FrameSetContentArt(hdr->frameId, &empty, "art.tex", {64, 64}, {0, 0}, {8, 8}, 0, 0, 3, &art);
        EXPECT_EQ(art, nullptr);
        return 0;
    });
    FrameId frame = Box(0, {0, 0});
    Step(16);
    EXPECT_EQ(*DrawnRect(frame), (GrReadbackRect{0, 0, 50, 50}));
    FrameDestroy(frame);
    EXPECT_EQ(GrReadbackModelRect(own), (GrReadbackRect{0, 0, 50, 50}));   // still ours
    HandleClose(own);
}

TEST_F(FrameContentTest, ARectOfOneColourIsSnappedAndBlendsByItsAlpha) {
    HGrModel own = nullptr;
    RecOn(0, FRAME_MSG_PAINT_LAYERS, [&](const FrameMsgHdr* hdr, void*, void*) {
        FrameRect rect{10.3f, 20.2f, 40.6f, 60.4f};
        FrameAddRectContent(hdr->frameId, &rect, 0x80FF0000, 0, &own);
        FrameRect second{0, 0, 5, 5};
        FrameAddRectContent(hdr->frameId, &second, 0xFF00FF00, 2, nullptr);
        // This is checked inside the handler, where content may be added, so the layer number is
        // the only thing wrong.
        EXPECT_ASSERT(FrameAddRectContent(hdr->frameId, &second, 0xFF00FF00, FRAME_CONTENT_LAYERS, nullptr),
                      "layer < FRAME_CONTENT_LAYERS");
        return 0;
    });
    FrameId frame = Box(0, {0, 0});
    Step(16);
    std::vector<GrReadbackDrawn> drawn = DrawnOf(frame);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].color, 0x80FF0000u);
    // Snapped: whole pixels, within one of the rect asked for (the frame
    // sits at the screen's origin).
    const GrReadbackRect& r = drawn[0].rect;
    // Listed as left, bottom, right, top, the order of the rect given to the layer, so that one
    // loop can compare both arrays. A left edge of 10.3 may land on 10 or 11 but not stay at 10.3.
    const float asked[4] = {10.3f, 20.2f, 40.6f, 60.4f};
    const float got[4] = {r.left, r.bottom, r.right, r.top};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i], std::round(got[i])) << i;
        EXPECT_NEAR(got[i], asked[i], 1.0f) << i;
    }
    // Layer 0 is drawn before layer 2, so the second entry is the green rect, with its colour
    // unchanged.
    EXPECT_EQ(drawn[1].color, 0xFF00FF00u);
    EXPECT_EQ(LayerModels(frame, 2).size(), 1u);
    FrameDestroy(frame);
    HandleClose(own);
}

TEST_F(FrameContentTest, AFrameWithItsOwnOpacityIsToldTheValueAndMayDieOfIt) {
    PaintLayers(0, 1);
    std::vector<float> told;
    RecOn(1, FRAME_MSG_OPACITY, [&](const FrameMsgHdr* hdr, void* msg, void*) {
        told.push_back(*static_cast<float*>(msg));
        if (told.size() == 3)
            FrameDestroy(hdr->frameId);
        return 0;
    });
    // Class 1 gets class 0 as its base. Its frame is therefore painted by the handler from
    // PaintLayers, while the opacity message goes to the handler above.
    RecSetBase(1, RecClass(0));
    FrameId parent = Box(0, {0, 0});
    FrameId own = MakeFrame(parent, 1);
    FrameSetRect(own, {10, 10}, {50, 50});
    FrameSetOwnOpacity(own, 1);
    FrameId sibling = Box(parent, {200, 0});
    Step(500);
    FrameSetOpacity(parent, 0.5f);
    // Told once, inside the call and before any tick, and with the product: its own opacity is
    // still 1.
    ASSERT_EQ(told, std::vector<float>{0.5f});
    Step(500);
    EXPECT_EQ(DrawnOf(own).at(0).alpha, 255u);   // its models are its own business
    EXPECT_EQ(DrawnOf(sibling).at(0).alpha, 128u);
    // A fade tells it every step; the handler ends it on the third.
    FrameFadeOpacity(parent, 0.5f, 1, 1, 0);
    Step(500);
    Step(500);
    EXPECT_EQ(told.size(), 3u);
    EXPECT_FALSE(FrameIsValid(own));
    // The parent's fade reaches its target although a child was destroyed while being told of that
    // same fade.
    EXPECT_EQ(FrameGetOpacity(parent), 1.0f);
    EXPECT_EQ(DrawnOf(sibling).at(0).alpha, 255u);
}

TEST_F(FrameContentTest, TextContentGoesIntoItsLayerOneModelPerLine) {
    std::vector<HGrModel> ours;
    RecOn(0, FRAME_MSG_PAINT_LAYERS, [&](const FrameMsgHdr* hdr, void* msg, void*) {
        auto* paint = static_cast<FrameMsgPaintLayers*>(msg);
        TArray<HGrModel> models;
        // A count of -1 takes the text up to its terminator. The line break gives two lines and so
        // two models, whose handles come back in models.
        FrameTextContent record{u"ab\ncd", uint32_t(-1), paint->client, 0, 0, nullptr, &models};
        FrameAddTextContentRecord(hdr->frameId, &record);
        FrameRect rect{0, 0, 100, 20};
        FrameAddTextContent(hdr->frameId, u"x", 1, &rect, 0, 0, 0xff00ff00, nullptr, nullptr, 8);
        // The array is local to the handler, so the handles are moved out for the test to close
        // later.
        for (HGrModel model : models)
            ours.push_back(model);
        return 0;
    });
    FrameId frame = Box(0, {0, 0});
    Step(16);
    auto text = LayerModels(frame, FRAME_LAYER_TEXT);
    ASSERT_EQ(text.size(), 2u);
    ASSERT_EQ(ours.size(), 2u);
    // Objects are compared and not handles, because what matters is that both refer to the same
    // model.
    EXPECT_EQ(GrReadbackModelObject(ours[0]), GrReadbackModelObject(text[0]));
    EXPECT_EQ(GrReadbackModelText(text[0]), u"ab");
    EXPECT_EQ(GrReadbackModelText(text[1]), u"cd");
    EXPECT_EQ(LayerModels(frame, 8).size(), 1u);
    EXPECT_EQ(DrawnOf(frame).size(), 3u);
    for (HGrModel model : ours)
        HandleClose(model);
    // No paint is running here either, but the expected text shows that a null string is refused
    // first, even with a count of 0.
    FrameTextContent none{nullptr, 0, {}, 0, 0, nullptr, nullptr};
    EXPECT_ASSERT(FrameAddTextContentRecord(frame, &none), "text");
}

}  // namespace
}  // namespace frametest
