// The progress bar looks: bar geometry, the fill sources each look draws
// with, the art of each layer, fades, pulses, the flash spring and the rate
// arrows.
#include "engine/controls/ctlprogress.h"
#include "game/const/color.h"
#include "ui/controls/uictlprogress.h"
#include "ui/controls/uictlprogress_internal.h"
#include "ui/controls/uiskin_test_util.h"

#include <cmath>
#include <map>
#include <utility>

namespace {

using LayerArt = std::vector<std::pair<uint32_t, uint32_t>>;   // {layer, art id}

// One quad of a bar: its x span and texture u at either end.
struct Quad {
    float x0, x1, u0, u1;
    // The tolerance absorbs float rounding in the worked-out spans, yet stays far below one texel
    // of a 256-wide art (1 / 256 is about 0.0039), so an edge that is off by a column still fails.
    bool operator==(const Quad& o) const {
        auto near = [](float a, float b) { return std::fabs(a - b) < 1e-4f; };
        return near(x0, o.x0) && near(x1, o.x1) && near(u0, o.u0) && near(u1, o.u1);
    }
};

// GoogleTest finds this by its name and the argument's namespace, and prints the four numbers when
// a comparison of quads fails.
void PrintTo(const Quad& q, std::ostream* os) {
    *os << "{" << q.x0 << ", " << q.x1 << ", " << q.u0 << ", " << q.u1 << "}";
}

// Vertices come four to a quad, the bottom pair first and each pair from left to right. Vertices i
// and i + 1 therefore give both ends of the x span with their u. The bound i + 3 keeps a group of
// fewer than four from being read.
std::vector<Quad> QuadsOf(HGrModel model) {
    std::vector<Quad> quads;
    const std::vector<GrVertexXyzUv> v = GrReadbackModelVertices(model);
    for (size_t i = 0; i + 3 < v.size(); i += 4)
        quads.push_back({v[i].x, v[i + 1].x, v[i].u, v[i + 1].u});
    return quads;
}

// The read-back reports no model colours or texture adjustments: the bars'
// calls are recorded here, keyed by the model's object.
std::map<const void*, uint32_t> s_modelColors;
// One entry of five floats for each call, in call order. StatSkinsChooseTheirFillSource relies on
// that order to match entries to team colours.
std::vector<std::vector<float>> s_textureAdjustments;

// A later tint of the same model overwrites the earlier one, so the map holds the colour last set,
// not a history.
void RecordModelColor(HGrModel model, const uint32_t* argb) { s_modelColors[GrReadbackModelObject(model)] = *argb; }
void RecordTextureAdjust(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                         float lightness) {
    (void)texture;
    s_textureAdjustments.push_back({brightness, contrast, hue, saturation, lightness});
}

// A model that was never tinted reads as opaque white.
uint32_t ModelColor(HGrModel model) {
    const auto found = s_modelColors.find(GrReadbackModelObject(model));
    return found == s_modelColors.end() ? 0xFFFFFFFF : found->second;
}

// The fixture swaps the recorders in for the graphics calls around each test, builds bars under
// the parent frame and reads back what their layers hold. The looks share the content layers: a
// bar's main model is in layer 4 (the thin bar uses 0 and 1), and an outgoing skin or a secondary
// value is in layer 5.
class UiCtlProgressTest : public uiskintest::SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        // The current calls must be saved before the next line replaces them, or TearDown would
        // have nothing to put back.
        m_saved = UiCtlProgressGr();
        UiCtlProgressGr() = {RecordModelColor, RecordTextureAdjust};
    }
    void TearDown() override {
        // The base goes first, while the recorders are still in place for any call its teardown
        // causes. The records are cleared last, since an object's address left in the map could
        // match a new model in a later test.
        SkinTest::TearDown();
        UiCtlProgressGr() = m_saved;
        s_modelColors.clear();
        s_textureAdjustments.clear();
    }

    // The bar is settled before it is returned, so a test can read its layers at once. Messages
    // sent afterwards need a Step or Settle of their own before their effect is checked.
    FrameId Bar(FrameProc proc, uint32_t styles = 0, FrameSize size = {200, 20}) {
        FrameId bar = CtlTest::Make(m_parent, proc, styles, {100, 100}, size);
        Settle();
        return bar;
    }
    // The strings are pumped before the steps so that a text just set can be drawn in them. Tests
    // that watch a fade or pulse call Step with a time of their own instead.
    void Settle() {
        m_strings.Pump();
        Step();
        Step();
    }
    // Content without an art id, such as a placeholder model, is left out. The order of the
    // content is kept, and it matters, because the result is compared with an ordered list.
    LayerArt ArtOf(FrameId frame) {
        LayerArt parts;
        for (const uiskintest::Drawn& d : Content(frame))
            if (d.artId)
                parts.emplace_back(d.layer, d.artId);
        return parts;
    }
    std::vector<uiskintest::Drawn> InLayer(FrameId frame, uint32_t layer) {
        std::vector<uiskintest::Drawn> found;
        for (const uiskintest::Drawn& d : Content(frame))
            if (d.layer == layer)
                found.push_back(d);
        return found;
    }
    // Returns the first model in the layer, or null when there is none. The bar keeps ownership:
    // the tests never close this handle, and it may be closed when the bar draws that layer again.
    HGrModel ModelIn(FrameId frame, uint32_t layer) {
        for (const frametest::ContentModel& content : frametest::ContentModels(frame))
            if (content.layer == layer)
                return content.model;
        return nullptr;
    }
    // The alpha the model of the layer was last drawn with.
    uint32_t AlphaIn(FrameId frame, uint32_t layer) {
        const std::vector<uiskintest::Drawn> found = InLayer(frame, layer);
        // An empty layer gives a number above any real alpha of 0 to 255, so both the equality
        // checks and the "less than the last" checks fail on it.
        return found.empty() ? ~0u : found[0].alpha;
    }
    // The value travels in the pointer itself. This suits messages that carry a plain number or
    // flag; the colour messages expect the address of an ARGB value and are sent with FrameSendMsg
    // directly.
    static void Send(FrameId frame, uint32_t msgId, uintptr_t value) {
        FrameSendMsg(frame, msgId, reinterpret_cast<void*>(value), nullptr);
    }

    UiCtlProgressGrCalls m_saved{};
};

TEST_F(UiCtlProgressTest, BarGeometryPutsTheEdgeWhereTheValueSays) {
    const uint32_t white = 0xFFFFFFFF;
    HGrMaterial material = GrMaterialCreateSolid(&white, FRAME_MATERIAL_FLAGS, 0);
    // An action art (256 wide, edge 180 to 186) and a stat art (16 wide,
    // edge 5 to 4: an edge of -1) over the whole texture.
    const UiCtlProgressFillSource wide{material, 0, 0, 1, 1, 256, 16, 180, 186};
    const UiCtlProgressFillSource small{material, 0, 0, 1, 1, 16, 16, 5, 4};
    const FrameRect bar{10, 0, 110, 16};
    const FrameRect statBar{0, 0, 100, 16};
    struct Case {
        const char* name;
        const UiCtlProgressFillSource* source;
        FrameRect rect;
        uint32_t value, max;
        std::vector<Quad> quads;
    };
    // At value 0 column 180 lies at x = 10. At one unit per texel the 76 columns from 180 to 256
    // reach x = 86, and the last column is stretched over the remaining 24 units.
    const std::vector<Quad> wideEmpty{{10, 86, 180 / 256.0f, 1}, {86, 110, 1, 1}};
    // At the maximum column 186 lies at x = 110, so the 100 units of the bar show columns 86 to
    // 186 and nothing is stretched. Half lies midway between the two: the first column is (86 +
    // 180) / 2 = 133.
    const std::vector<Quad> wideFull{{10, 110, 86 / 256.0f, 186 / 256.0f}};
    const std::vector<Quad> smallFull{{0, 95, 0, 0}, {95, 100, 0, 3 / 16.0f}};
    // The rows with a maximum of 0 guard the division, and a value of 7 there must not count as
    // over-full. The row with 0xFFFFFFFF would catch a 32-bit product of value and width that
    // wraps round before it is limited.
    const Case cases[] = {
        {"0: the edge starts at the left end", &wide, bar, 0, 100, wideEmpty},
        {"half", &wide, bar, 50, 100, {{10, 110, 133 / 256.0f, 233 / 256.0f}}},
        {"the maximum: the edge ends at the right end", &wide, bar, 100, 100, wideFull},
        {"a maximum of 0 is empty", &wide, bar, 7, 0, wideEmpty},
        {"0 of 0", &wide, bar, 0, 0, wideEmpty},
        {"over-full fills to the end", &wide, bar, 250, 100, wideFull},
        {"the largest value over a small maximum", &wide, bar, 0xFFFFFFFF, 3, wideFull},
        {"stat art empty", &small, statBar, 0, 10, {{0, 12, 6 / 16.0f, 1}, {12, 100, 1, 1}}},
        {"stat art full: the first column stretched", &small, statBar, 10, 10, smallFull},
        {"stat art over-full", &small, statBar, 11, 10, smallFull},
    };
    for (const Case& c : cases) {
        HGrModel model = UiCtlProgressBuildBar(c.rect, *c.source, c.value, c.max);
        ASSERT_TRUE(model) << c.name;
        EXPECT_EQ(QuadsOf(model), c.quads) << c.name;
        // This is the layer stored in the model itself, a different number from the frame's
        // content layer (4 or 5) in which a look places it.
        EXPECT_EQ(GrReadbackModelLayer(model), 6u) << c.name;
        HandleClose(model);
    }
    EXPECT_EQ(UiCtlProgressBuildBar({10, 0, 10, 16}, wide, 1, 2), nullptr) << "an empty rect";

    // v: the top of the bar takes vMin, the bottom vMax.
    const UiCtlProgressFillSource placed{material, 0.25f, 0.5f, 0.75f, 0.625f, 256, 16, 180, 186};
    // The art now fills just a part of the texture, so columns must be mapped through uMin to uMax
    // and not taken as fractions of the whole. A full bar is a single quad, hence the four
    // vertices.
    HGrModel model = UiCtlProgressBuildBar(bar, placed, 100, 100);
    const std::vector<GrVertexXyzUv> v = GrReadbackModelVertices(model);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].y, 0);
    EXPECT_EQ(v[0].v, 0.625f);
    EXPECT_EQ(v[2].y, 16);
    EXPECT_EQ(v[2].v, 0.5f);
    // Column 86 of 256 lies at 0.25 + 0.5 * 86 / 256, about 0.418.
    EXPECT_FLOAT_EQ(v[0].u, 0.25f + 0.5f * 86 / 256);
    HandleClose(model);
    // The sources above merely refer to the material, so it is closed once, after the last model
    // built from it.
    HandleClose(material);
}

// The split is the left end plus the ratio times the width: 25 of 100 on a bar from 10 to 110
// gives 10 + 0.25 * 100 = 35. A maximum of 0 leaves it at 10, and 300 of 100 stops at 110.
TEST_F(UiCtlProgressTest, PlaceholderIsMagentaFilledAndPurpleEmpty) {
    const struct {
        uint32_t value, max;
        float split;
    } cases[] = {{0, 100, 10}, {25, 100, 35}, {5, 0, 10}, {300, 100, 110}};
    for (const auto& c : cases) {
        HGrModel model = UiCtlProgressBuildPlaceholder({10, 0, 110, 8}, c.value, c.max);
        const std::vector<Quad> quads = QuadsOf(model);
        // Both quads exist even when one has no width, as at 0 or at the maximum. Material 0
        // therefore stays the filled part and material 1 the empty one.
        ASSERT_EQ(quads.size(), 2u);
        EXPECT_EQ(quads[0].x0, 10);
        EXPECT_EQ(quads[0].x1, c.split) << c.value << " of " << c.max;
        EXPECT_EQ(quads[1].x1, 110);
        EXPECT_EQ(GrReadbackModelMaterial(model, 0).color, 0xFFFF00FFu);
        EXPECT_EQ(GrReadbackModelMaterial(model, 1).color, 0xFF800080u);
        HandleClose(model);
    }
}

TEST_F(UiCtlProgressTest, FadesRiseWithTheirTimeGone) {
    // The last two rows have a duration of 0: the result is 1 whatever time is left, so a fade
    // without a length counts as finished and nothing is divided by 0.
    const struct {
        float t, d, want;
    } steps[] = {{0.3f, 0.3f, 0}, {0, 0.3f, 1}, {0.15f, 0.3f, 0.5f}, {0.1f, 0.2f, 0.5f}, {1, 0, 1}, {-1, 0, 1}};
    for (const auto& s : steps)
        EXPECT_NEAR(UiCtlProgressSmoothStep(s.t, s.d), s.want, 1e-6f) << s.t << " of " << s.d;
    // At 0.25 s the fade is halfway, and 127.5 is cut to 0x7F, not rounded up. Alpha is blended
    // like the other channels: in the last row 0x00 and 0xFF give 0x7F there too.
    const struct {
        float t;
        uint32_t from, to, want;
    } colors[] = {
        {0, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF},
        {0.5f, 0xFF000000, 0xFFFFFFFF, 0xFF000000},
        {0.25f, 0xFF000000, 0xFFFFFFFF, 0xFF7F7F7F},
        {0.25f, 0x00FF0000, 0xFF0000FF, 0x7F7F007F},
    };
    for (const auto& c : colors)
        EXPECT_EQ(UiCtlProgressBlendColor(c.t, c.from, c.to), c.want) << c.t;
}

TEST_F(UiCtlProgressTest, EachLookDrawsItsArtInItsLayers) {
    struct Case {
        const char* name;
        FrameProc proc;
        uint32_t styles;
        // Sends the messages that bring a fresh bar into the state under test; left empty for a
        // bar as it is created.
        std::function<void(FrameId)> state;
        LayerArt art;
    };
    // None of these bars has a skin, so the placeholder or plain model it may show has no art id
    // and is missing from the lists. Each list is the complete art of the bar: an extra image
    // fails the case as surely as a missing one.
    const Case cases[] = {
        {"action bar: its frame", UiCtlProgressActionProc, 0, {}, {{8, 205424}}},
        {"action bar pulsing",
         UiCtlProgressActionProc,
         0,
         [](FrameId f) { Send(f, UI_CTL_PROGRESS_ACTION_MSG_PULSE, 0); },
         {{8, 205424}, {9, 205423}}},
        {"action bar with the other pulse",
         UiCtlProgressActionProc,
         0,
         [](FrameId f) { Send(f, UI_CTL_PROGRESS_ACTION_MSG_PULSE_ALT, 0); },
         {{8, 205424}, {9, 205425}}},
        {"mission bar: base, marker and frame", UiCtlProgressFillProc, 0, {}, {{4, 198581}, {5, 198582}, {8, 198583}}},
        {"stat bar: the narrow frame", UiCtlProgressProc, 0, {}, {{6, 205438}}},
        {"stat bar with the wide frame", UiCtlProgressProc, UI_CTL_PROGRESS_STYLE_WIDE_FRAME, {}, {{6, 205437}}},
        {"stat bar, overlay 1",
         UiCtlProgressProc,
         0,
         [](FrameId f) { Send(f, UI_CTL_PROGRESS_MSG_SET_OVERLAY, 1); },
         {{6, 205438}, {9, 205439}}},
        {"stat bar, overlay 2",
         UiCtlProgressProc,
         0,
         [](FrameId f) { Send(f, UI_CTL_PROGRESS_MSG_SET_OVERLAY_ALT, 1); },
         {{6, 205438}, {9, 205440}}},
        {"stat bar, both overlays",
         UiCtlProgressProc,
         0,
         [](FrameId f) {
             // The two overlays are separate flags. With both set, layer 9 holds one combined art,
             // not the two single ones on top of each other.
             Send(f, UI_CTL_PROGRESS_MSG_SET_OVERLAY, 1);
             Send(f, UI_CTL_PROGRESS_MSG_SET_OVERLAY_ALT, 1);
         },
         {{6, 205438}, {9, 205441}}},
        {"stat bar, overlay set and cleared",
         UiCtlProgressProc,
         0,
         [](FrameId f) {
             // Clearing the flag must empty layer 9 again, not leave an overlay drawn with nothing
             // in it.
             Send(f, UI_CTL_PROGRESS_MSG_SET_OVERLAY, 1);
             Send(f, UI_CTL_PROGRESS_MSG_SET_OVERLAY, 0);
         },
         {{6, 205438}}},
    };
    for (const Case& c : cases) {
        FrameId bar = Bar(c.proc, c.styles);
        if (c.state) {
            c.state(bar);
            Settle();
        }
        EXPECT_EQ(ArtOf(bar), c.art) << c.name;
        FrameDestroy(bar);
        Step();
    }
}

TEST_F(UiCtlProgressTest, MarginsAndHeight) {
    // The expected heights follow the text style, so the height is read from a live bar, which is
    // destroyed before the cases run.
    const float text = [&] {
        FrameId probe = Bar(UiCtlProgressProc);
        const float h = FrameGetTextStyleHeight(probe);
        FrameDestroy(probe);
        return h;
    }();
    const struct {
        FrameProc proc;
        uint32_t styles;
        FrameRect margins;
        float height;
    } cases[] = {
        {UiCtlProgressActionProc, 0, {4, 2, 4, 2}, text + 2},
        {UiCtlProgressFillProc, 0, {2, 2, 2, 2}, text + 2},
        {UiCtlProgressThinProc, 0, {0, 0, 0, 0}, 3 * FrameGetPixelScale()},
        {UiCtlProgressProc, 0, {2, 2, 2, 2}, text + 2},
        {UiCtlProgressProc, UI_CTL_PROGRESS_STYLE_WIDE_FRAME, {0, 0, 0, 0}, text + 2},
    };
    for (const auto& c : cases) {
        FrameId bar = Bar(c.proc, c.styles);
        FrameRect margins{};
        FrameGetMargins(&margins, bar);
        EXPECT_EQ(margins.left, c.margins.left);
        EXPECT_EQ(margins.bottom, c.margins.bottom);
        EXPECT_EQ(margins.right, c.margins.right);
        EXPECT_EQ(margins.top, c.margins.top);
        FrameSize size{};
        FrameMeasure(&size, bar, {150, 50});
        // The measured size includes the margins, so they are taken off to leave the height of the
        // client area. The action bar measures text + 6 in all: text + 2, and a margin of 2 above
        // and below.
        EXPECT_FLOAT_EQ(size.height - margins.bottom - margins.top, c.height);
        FrameDestroy(bar);
        Step();
    }
}

TEST_F(UiCtlProgressTest, ActionBarShowsTextOnlyWhenItFitsAndLiesFlat) {
    // The label set below holds just the encoded id 500. Its text arrives through the string pump
    // in Settle, so Settle has to follow CtlProgressSetLabel before the texts are read.
    m_strings.SetString(500, u"Loading");
    const struct {
        const char* name;
        FrameSize size;
        bool shown;
    } cases[] = {
        {"a bar wide and high enough", {200, 24}, true},
        {"a bar too low", {200, 6}, false},
        {"a vertical bar", {20, 200}, false},
    };
    for (const auto& c : cases) {
        FrameId bar = Bar(UiCtlProgressActionProc, 0, c.size);
        CtlProgressSetLabel(bar, TextEncodeId(500));
        Settle();
        EXPECT_EQ(!Texts(bar).empty(), c.shown) << c.name;
        FrameDestroy(bar);
        Step();
    }
}

TEST_F(UiCtlProgressTest, VerticalBarsAreBuiltTurnedAndTurnedBack) {
    // Being taller than wide is what makes the bar vertical; no style is passed for it.
    FrameId bar = Bar(UiCtlProgressActionProc, 0, {24, 120});
    FrameRect margins{};
    FrameGetMargins(&margins, bar);
    CtlProgressSetMax(bar, 100);
    CtlProgressSetCurrent(bar, 50);
    Settle();
    // The placeholder's filled part grows from the bottom up.
    HGrModel model = ModelIn(bar, 4);
    ASSERT_TRUE(model);
    // This rect must match the upright client area, so the check fails if the model is left lying
    // down, with 24 and 120 swapped.
    const GrReadbackRect whole = GrReadbackModelRect(model);
    EXPECT_NEAR(whole.right - whole.left, 24 - margins.left - margins.right, 0.01f);
    EXPECT_NEAR(whole.top - whole.bottom, 120 - margins.bottom - margins.top, 0.01f);
    const std::vector<GrVertexXyzUv> v = GrReadbackModelVertices(model);
    // The placeholder's two quads, the filled one first, so vertices 0 and 1 below belong to the
    // filled part.
    ASSERT_EQ(v.size(), 8u);
    // Built lying down: the filled quad runs along x of the turned rect.
    EXPECT_LT(v[0].x, v[1].x);
    // The frame is turned with it: taller than wide.
    for (const uiskintest::Drawn& d : InLayer(bar, 8))
        EXPECT_GT(d.rect.top - d.rect.bottom, d.rect.right - d.rect.left);
}

TEST_F(UiCtlProgressTest, ActionSkinsCrossFadeAndPulsesRiseAndFall) {
    FrameId bar = Bar(UiCtlProgressActionProc);
    Send(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 0);
    Settle();
    EXPECT_TRUE(InLayer(bar, 5).empty()) << "from no skin: no fade";
    const HGrModel first = ModelIn(bar, 4);
    ASSERT_TRUE(first);
    EXPECT_NE(GrReadbackModelMaterial(first).color, 0xFFFF00FFu) << "a skin's art, not the placeholder";

    Send(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 1);
    // A third of the 0.3 s fade has passed, so the old skin must still be there. The loop then
    // samples it every 50 ms, and each alpha must be strictly below the one before.
    Step(100);
    ASSERT_EQ(InLayer(bar, 5).size(), 1u) << "the old skin fades out over the new one";
    // One above the highest alpha, so the first comparison passes for any value.
    uint32_t last = 256;
    for (int i = 0; i < 6 && !InLayer(bar, 5).empty(); ++i) {
        const uint32_t alpha = AlphaIn(bar, 5);
        EXPECT_LT(alpha, last);
        last = alpha;
        Step(50);
    }
    for (int i = 0; i < 10; ++i)
        Step(50);
    EXPECT_TRUE(InLayer(bar, 5).empty()) << "gone after 0.3 s";

    // The same skin again starts nothing.
    Send(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 1);
    // A single short step is enough: a fade started by mistake would still be in layer 5, whereas
    // a longer wait could let it end unseen.
    Step();
    EXPECT_TRUE(InLayer(bar, 5).empty());
    // To none: no fade, the placeholder.
    Send(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, UI_CTL_PROGRESS_ACTION_SKINS);
    Step();
    EXPECT_TRUE(InLayer(bar, 5).empty());
    EXPECT_EQ(GrReadbackModelMaterial(ModelIn(bar, 4)).color, 0xFFFF00FFu);

    // A pulse rises for 0.2 s and falls for 1 s, then goes.
    Send(bar, UI_CTL_PROGRESS_ACTION_MSG_PULSE, 0);
    std::vector<uint32_t> alphas;
    // The loop waits until the pulse has appeared and then runs until it has gone. Its 30 steps of
    // 50 ms make 1.5 s, which leaves room beyond the pulse's 1.2 s.
    for (int i = 0; i < 30 && (alphas.empty() || !InLayer(bar, 9).empty()); ++i) {
        Step(50);
        if (!InLayer(bar, 9).empty())
            alphas.push_back(AlphaIn(bar, 9));
    }
    const auto peak = std::max_element(alphas.begin(), alphas.end());
    // The steps need not land exactly on the top of the pulse, so a little under 255 is accepted.
    // The rise takes 0.2 s, or four steps, which puts the peak within the first few samples.
    EXPECT_GE(*peak, 250u);
    EXPECT_LE(peak - alphas.begin(), 5);
    EXPECT_TRUE(std::is_sorted(alphas.begin(), peak + 1));
    // Read backwards from the last sample to the peak, the alphas must rise, which means they fall
    // in time. The reverse iterator made from the peak ends the range just after it, so the peak
    // itself is included.
    EXPECT_TRUE(std::is_sorted(alphas.rbegin(), std::make_reverse_iterator(peak)));
    // 1.2 s at 50 ms is about 24 samples; the lower bound allows for the ends of the pulse.
    EXPECT_GE(alphas.size(), 20u);
    EXPECT_TRUE(InLayer(bar, 9).empty()) << "the pulse ends after 1.2 s";
}

TEST_F(UiCtlProgressTest, ActionBarTakesItsOpacityIntoEveryAlpha) {
    FrameId bar = Bar(UiCtlProgressActionProc);
    FrameSetOpacity(bar, 0.5f);
    Step();
    // 0.5 * 255 is 127.5, which is rounded up here. The bar and its frame must agree, or one would
    // show through the other at partial opacity.
    EXPECT_EQ(AlphaIn(bar, 4), 128u);
    EXPECT_EQ(AlphaIn(bar, 8), 128u);
}

TEST_F(UiCtlProgressTest, StatSkinsChooseTheirFillSource) {
    FrameId bar = Bar(UiCtlProgressProc);
    // The model is looked up anew on each call, because a change of skin or colour may replace it.
    auto material = [&] { return GrReadbackModelMaterial(ModelIn(bar, 4)); };
    EXPECT_EQ(material().color, 0xFFFF00FFu) << "no skin: the placeholder";
    // Each skin and team colour has its own image.
    std::vector<std::pair<const void*, float>> seen;
    // Images of one list can share a material and differ just by their place in its texture. The
    // key is therefore the material's object with the smallest v + 1000 * u, where the weight
    // keeps a difference in u apart from one in v.
    auto image = [&] {
        HGrModel model = ModelIn(bar, 4);
        const std::vector<GrVertexXyzUv> v = GrReadbackModelVertices(model);
        float minV = 1e9f;
        for (const GrVertexXyzUv& x : v)
            minV = std::min(minV, x.v + x.u * 1000);
        return std::make_pair(GrReadbackModelMaterial(model).object, minV);
    };
    // The value stays at 0 of 100 throughout, so the edge never moves and a difference in u can
    // come from the image alone.
    CtlProgressSetMax(bar, 100);
    CtlProgressSetCurrent(bar, 0);
    for (uint32_t skin = 0; skin < UI_CTL_PROGRESS_STAT_SKINS; ++skin) {
        Send(bar, UI_CTL_PROGRESS_MSG_SET_SKIN, skin);
        Settle();
        EXPECT_NE(material().color, 0xFFFF00FFu) << skin;
        seen.push_back(image());
    }
    Send(bar, UI_CTL_PROGRESS_MSG_SET_SKIN, UI_CTL_PROGRESS_STAT_TEAM_HEALTH);
    for (uint32_t color = 0; color < 8; ++color) {
        Send(bar, UI_CTL_PROGRESS_MSG_SET_COLOR_ID, color);
        Settle();
        seen.push_back(image());
    }
    // Nine skins and eight team colours give 17 images, compared pair by pair. Colours 0 and 7 are
    // recoloured with the same record, yet they too must have images of their own.
    for (size_t i = 0; i < seen.size(); ++i)
        for (size_t j = i + 1; j < seen.size(); ++j)
            EXPECT_NE(seen[i], seen[j]) << i << " and " << j;

    // The team colours recolour one art by the team colour records, colour
    // 0 as the last team's.
    auto record = [](uint32_t color) {
        // The record's five floats are compared as they stand with the recorded brightness,
        // contrast, hue, saturation and lightness, so both must keep the same order.
        const ConstColorRecord& r = ConstColorGetTeamColor(color);
        return std::vector<float>(r.c, r.c + 5);
    };
    // One adjustment for each team colour and none for the nine plain skins. A second recolouring
    // of a colour already made would raise the count.
    ASSERT_EQ(s_textureAdjustments.size(), 8u);
    EXPECT_EQ(s_textureAdjustments[0], record(7));
    for (uint32_t color = 1; color < 8; ++color)
        EXPECT_EQ(s_textureAdjustments[color], record(color)) << color;

    // A team colour with any other skin: the placeholder.
    Send(bar, UI_CTL_PROGRESS_MSG_SET_SKIN, 3);
    Send(bar, UI_CTL_PROGRESS_MSG_SET_COLOR_ID, 2);
    Settle();
    EXPECT_EQ(material().color, 0xFFFF00FFu);
    Send(bar, UI_CTL_PROGRESS_MSG_SET_SKIN, UI_CTL_PROGRESS_STAT_SKINS);
    Send(bar, UI_CTL_PROGRESS_MSG_SET_COLOR_ID, UI_CTL_PROGRESS_NO_COLOR_ID);
    Settle();
    EXPECT_EQ(material().color, 0xFFFF00FFu);
}

TEST_F(UiCtlProgressTest, StatSecondaryValueAndSkinFade) {
    FrameId bar = Bar(UiCtlProgressProc);
    CtlProgressSetMax(bar, 100);
    CtlProgressSetCurrent(bar, 80);
    Send(bar, UI_CTL_PROGRESS_MSG_SET_SKIN, 0);
    Settle();
    EXPECT_TRUE(InLayer(bar, 5).empty());
    // The bar stands at 80 of 100. The secondary value is drawn whenever it is below the maximum,
    // even at 0 and even above the current value, as 99 shows; at 100 it is left out.
    const struct {
        uint32_t secondary;
        bool drawn;
    } cases[] = {{40, true}, {0, true}, {100, false}, {UI_CTL_PROGRESS_NO_SECONDARY, false}, {99, true}};
    for (const auto& c : cases) {
        Send(bar, UI_CTL_PROGRESS_MSG_SET_SECONDARY, c.secondary);
        Step();
        EXPECT_EQ(InLayer(bar, 5).size(), c.drawn ? 1u : 0u) << c.secondary;
    }
    // The secondary value and the outgoing skin share layer 5, so the value is removed first;
    // otherwise it could be taken for the fade.
    Send(bar, UI_CTL_PROGRESS_MSG_SET_SECONDARY, UI_CTL_PROGRESS_NO_SECONDARY);
    Send(bar, UI_CTL_PROGRESS_MSG_SET_SKIN, 1);
    Step(50);
    ASSERT_EQ(InLayer(bar, 5).size(), 1u) << "the old skin";
    const uint32_t early = AlphaIn(bar, 5);
    Step(50);
    EXPECT_LT(AlphaIn(bar, 5), early);
    for (int i = 0; i < 10; ++i)
        Step(50);
    EXPECT_TRUE(InLayer(bar, 5).empty()) << "gone after 0.2 s";
}

TEST_F(UiCtlProgressTest, FaintStatBarFadesNothingAndDrawsAtSixty) {
    FrameId bar = Bar(UiCtlProgressProc, UI_CTL_PROGRESS_STYLE_FAINT);
    Send(bar, UI_CTL_PROGRESS_MSG_SET_SKIN, 0);
    Settle();
    Send(bar, UI_CTL_PROGRESS_MSG_SET_SKIN, 1);
    // One step after the change of skin a normal stat bar would still show the old skin in layer
    // 5.
    Step();
    EXPECT_TRUE(InLayer(bar, 5).empty());
    EXPECT_EQ(AlphaIn(bar, 4), 60u);
    EXPECT_EQ(AlphaIn(bar, 6), 60u);
}

TEST_F(UiCtlProgressTest, RateArrowsStandBesideTheMiddleAndOnlyWhereTheyFit) {
    enum From { MIDDLE, LEFT };
    struct Case {
        const char* name;
        float width;   // of the client rect, in arrow widths; 0: 196 units
        int32_t arrows;
        uint32_t image;
        From from;
        // The arrows' left edges in arrow widths from the client rect's
        // middle or left edge.
        std::vector<float> lefts;
    };
    // Without a text the first rising arrow starts 1.5 widths right of the middle, and falling
    // ones mirror that. On a short bar they start at an end instead: in 2.5 widths, rising arrows
    // fill 0 to 1 and 1 to 2, and a third would end at 3. Falling ones count from the right, 1.5
    // to 2.5 and 0.5 to 1.5.
    const Case cases[] = {
        {"two rising", 0, 2, 1, MIDDLE, {1.5f, 2.5f}},
        {"two falling", 0, -2, 0, MIDDLE, {-2.5f, -3.5f}},
        {"one rising", 0, 1, 1, MIDDLE, {1.5f}},
        {"three rising, room for exactly three", 3, 3, 1, LEFT, {0, 1, 2}},
        {"three rising on a short bar: those that fit", 2.5f, 3, 1, LEFT, {0, 1}},
        {"three falling on a short bar", 2.5f, -3, 0, LEFT, {1.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        FrameId probe = Bar(UiCtlProgressFillProc);
        // An arrow is 10/16 as wide as the text is high. The text height comes from a probe bar,
        // since the bar under test cannot be sized before it is known.
        const float a = FrameGetTextStyleHeight(probe) * 10 / 16;
        FrameDestroy(probe);
        Step();
        // The added 4 makes up for the margins of 2 on either side, so the client rect is exactly
        // c.width arrows wide. The default of 200 leaves 196.
        FrameId bar = Bar(UiCtlProgressFillProc, 0, {c.width ? c.width * a + 4 : 200, 20});
        // The count passes through intptr_t first so that a negative one keeps its sign in the
        // pointer.
        Send(bar, UI_CTL_PROGRESS_FILL_MSG_SET_RATE_ARROWS, uintptr_t(intptr_t(c.arrows)));
        Settle();
        const GrReadbackRect client = GrReadbackModelRect(ModelIn(bar, 4));
        const float origin = c.from == MIDDLE ? (client.left + client.right) / 2 : client.left;
        const std::vector<uiskintest::Drawn> drawn = InLayer(bar, 6);
        ASSERT_EQ(drawn.size(), c.lefts.size()) << c.name;
        for (size_t i = 0; i < drawn.size(); ++i) {
            const uiskintest::Drawn& d = drawn[i];
            EXPECT_EQ(ImageIndex(d, 10, 32), c.image) << c.name;
            // Content rects snap to whole pixels.
            EXPECT_NEAR(d.rect.left, origin + c.lefts[i] * a, 1) << c.name << " arrow " << i;
            EXPECT_NEAR(d.rect.right - d.rect.left, a, 1) << c.name;
            EXPECT_GE(d.rect.left, client.left - 1) << c.name;
            EXPECT_LE(d.rect.right, client.right + 1) << c.name;
        }
        FrameDestroy(bar);
        Step();
    }
}

TEST_F(UiCtlProgressTest, StatArrowsMakeRoomForTheWidestText) {
    FrameId bar = Bar(UiCtlProgressProc, CTL_PROGRESS_STYLE_TEXT_COUNT, {300, 24});
    CtlProgressSetMax(bar, 1000);
    CtlProgressSetCurrent(bar, 1000);
    Send(bar, UI_CTL_PROGRESS_MSG_SET_RATE_ARROWS, 1);
    Settle();
    // Layer 8 holds the count text as well as the arrows, so the first entry without text is the
    // first arrow. Without an arrow the result is -1, which the check below rejects.
    auto firstArrowLeft = [&] {
        for (const uiskintest::Drawn& d : InLayer(bar, 8))
            if (d.text.empty())
                return d.rect.left;
        return -1.0f;
    };
    const float wide = firstArrowLeft();
    ASSERT_GT(wide, 0);
    // A shorter text keeps the arrows where the widest put them.
    CtlProgressSetCurrent(bar, 1);
    Settle();
    // The comparison is exact: arrows that followed the current text would jump sideways whenever
    // the number of digits changed.
    EXPECT_EQ(firstArrowLeft(), wide);
    EXPECT_EQ(Texts(bar), std::vector<std::u16string>{u"1 / 1000"});
}

TEST_F(UiCtlProgressTest, MissionBarTintsFadeToTheNewColour) {
    FrameId bar = Bar(UiCtlProgressFillProc);
    const uint32_t red = 0xFFFF0000;
    FrameSendMsg(bar, UI_CTL_PROGRESS_FILL_MSG_SET_FILL_COLOR, const_cast<uint32_t*>(&red), nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_FILL_MSG_SET_BORDER_COLOR, const_cast<uint32_t*>(&red), nullptr);
    // The fill and the frame keep their models while the tint runs from
    // white to red, the green and blue channels falling.
    const HGrModel fill = ModelIn(bar, 4);
    const HGrModel frame = ModelIn(bar, 8);
    uint32_t last = 0x100;
    // 40 steps of 16 ms make 0.64 s, so the 0.5 s fade has ended before the final colour is
    // checked.
    for (int i = 0; i < 40; ++i) {
        Step(16);
        ASSERT_EQ(ModelIn(bar, 4), fill);
        const uint32_t green = ModelColor(fill) >> 8 & 0xFF;
        EXPECT_LE(green, last);
        last = green;
        // Both fades began between the same two steps and run from the same white to the same red,
        // so they must agree at each step.
        EXPECT_EQ(ModelColor(fill), ModelColor(frame));
    }
    EXPECT_EQ(ModelColor(fill), red);
    // A second fade to the same colour changes nothing that shows.
    FrameSendMsg(bar, UI_CTL_PROGRESS_FILL_MSG_SET_FILL_COLOR, const_cast<uint32_t*>(&red), nullptr);
    Step();
    EXPECT_EQ(ModelColor(fill), red);
}

TEST_F(UiCtlProgressTest, ThinBarFillsWholePixelsAndFlashesOnASpring) {
    FrameId bar = Bar(UiCtlProgressThinProc, 0, {100, 6});
    CtlProgressSetMax(bar, 3);
    CtlProgressSetCurrent(bar, 1);
    Settle();
    const float p = FrameGetPixelScale();
    HGrModel back = ModelIn(bar, 0);
    HGrModel fore = ModelIn(bar, 1);
    ASSERT_TRUE(back && fore);
    const GrReadbackRect b = GrReadbackModelRect(back), f = GrReadbackModelRect(fore);
    EXPECT_NEAR(b.right - b.left, std::round(100 / p) * p, 1e-3f);
    EXPECT_NEAR(f.left - b.left, p, 1e-3f);
    // The fill is a share of the width inside a border of one pixel, rounded to whole pixels. With
    // a pixel scale of 1 that is round(98 / 3) = 33.
    EXPECT_NEAR(f.right - f.left, std::round((std::round(100 / p) * p - 2 * p) / 3 / p) * p, 1e-3f);
    // Over-full and a maximum of 0.
    CtlProgressSetCurrent(bar, 9);
    Step();
    // The handle taken above still serves after the value changes: the bar resizes its model in
    // place. An over-full value stops one pixel short of the background's right end.
    EXPECT_NEAR(GrReadbackModelRect(fore).right, b.right - p, 1e-3f);
    CtlProgressSetMax(bar, 0);
    Step();
    EXPECT_LT(GrReadbackModelRect(fore).right - GrReadbackModelRect(fore).left, 0.01f);
}

// The flash against the spring worked out in doubles from the time steps
// the frame system handed out.
TEST_F(UiCtlProgressTest, ThinBarFlashFollowsACriticallyDampedSpring) {
    std::vector<float> steps;
    // The clock frame notes the smoothed time of each tick and then passes the message on to the
    // base procedure. The expected spring thus uses the frame system's own time steps, not the
    // ones the test asked for.
    frametest::RecOn(2, FRAME_MSG_TICK, [&](const FrameMsgHdr* hdr, void* msg, void* out) {
        steps.push_back(static_cast<const FrameMsgTick*>(msg)->smoothed);
        return FrameCallBaseProc(hdr, msg, out);
    });
    FrameId clock = frametest::MakeFrame(m_parent, 2);
    FrameSubscribeMsg(clock, FRAME_MSG_TICK);
    FrameId bar = Bar(UiCtlProgressThinProc, 0, {100, 6});
    const uint32_t blue = 0xFF000080;
    FrameSendMsg(bar, UI_CTL_PROGRESS_THIN_MSG_SET_COLOR, const_cast<uint32_t*>(&blue), nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_THIN_MSG_FLASH, nullptr, nullptr);
    // Making the bar has already run some ticks. They are dropped so that entry i belongs to step
    // i of the loop.
    steps.clear();
    // The flash starts fully white (1) and at rest.
    double f = 1, v = 0;
    for (int i = 0; i < 90; ++i) {
        // Uneven steps show that the flash follows elapsed time and not the number of frames.
        Step(i % 3 ? 16 : 33);
        ASSERT_EQ(steps.size(), size_t(i + 1));
        const double dt = steps.back();
        const double w0 = 2 / 0.5, x = w0 * dt;
        // An approximation of exp(-x) by the inverse of its series up to the cube. For x = 0.064
        // both give about 0.938.
        const double k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
        // This must be worked out from the old f and v, before either is replaced. In a first step
        // of 0.033 s, x and temp are both 0.132 and k is about 0.876, so f becomes 1.132 * 0.876,
        // about 0.992.
        const double temp = (v + w0 * f) * dt;
        f = (f + temp) * k;
        v = (v - w0 * temp) * k;
        ASSERT_GE(f, 0) << "a critically damped spring never overshoots";
        const uint32_t color = ModelColor(ModelIn(bar, 1));
        EXPECT_EQ(color >> 24, 0xFFu);
        // Red and green rest at 0, so they show f alone, while blue rests at 0x80 and covers the
        // remaining 127 steps to white. The tolerance allows for rounding to the nearest whole
        // channel value.
        EXPECT_NEAR(double(color >> 16 & 0xFF), f * 255, 0.51) << "step " << i;
        EXPECT_NEAR(double(color >> 8 & 0xFF), f * 255, 0.51) << "step " << i;
        EXPECT_NEAR(double(color & 0xFF), 0x80 + f * (255 - 0x80), 0.51) << "step " << i;
        EXPECT_EQ(ModelColor(ModelIn(bar, 0)), 0xFF000000u) << "the background stays black";
    }
    EXPECT_LT(f, 0.1);
}

}   // namespace
