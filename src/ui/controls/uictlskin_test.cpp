// The skinned controls: which art each part of each skin draws, into which
// layer, for each state; their margins and sizes.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctleditautocomplete.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltextselectable.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "ui/controls/uictlskin.h"
#include "ui/controls/uiskin_test_util.h"

#include <functional>
#include <utility>

namespace {

using frametest::RecClass;
using Parts = std::vector<std::pair<uint32_t, uint32_t>>;   // {layer, art id}

// How a case makes its frame: the skin as the frame's class, or added on
// top of a plain frame's classes.
enum class SkinMake { OWN, ADDED };

// One row of the table: how to make a frame, what to do to it, and what it must then draw. The
// parts are compared as an ordered list, so the order in which art is drawn counts as well as the
// layer, and an art drawn twice must be listed twice.
struct SkinCase {
    const char* name;
    FrameProc proc;
    SkinMake make;
    uint32_t styles;
    uint32_t classFlags;
    std::function<void(FrameId)> state;   // may be empty
    Parts parts;
};

// The helpers make a skinned frame, let it draw, and reduce its content to art ids and image
// numbers. A case normally runs Skinned, then its state change, then Settle, and reads PartsOf or
// ImageOf last, since both read what is drawn at that moment.
class UiCtlSkinTest : public uiskintest::SkinTest {
protected:
    // The two ways differ in when the class flags arrive. An OWN skin is created first and gets
    // its flags afterwards, so its flags act as a later change; an ADDED skin gets them in the
    // call that adds it on top of the plain recording class.
    FrameId Skinned(FrameProc proc, SkinMake make, uint32_t styles, uint32_t classFlags) {
        FrameId frame = 0;
        if (make == SkinMake::OWN) {
            frame = CtlTest::Make(m_parent, proc, styles, {100, 100}, {160, 120});
            // Zero flags are the state after creation, so the call is left out and the plain cases
            // run without a flag change.
            if (classFlags)
                FrameSetClassFlags(frame, proc, classFlags, 0);
        } else {
            // The recording class draws no art that the tables list, so the art found on such a
            // frame is put down to the added skin.
            frame = CtlTest::Make(m_parent, RecClass(1), styles, {100, 100}, {160, 120});
            FrameAddClass(frame, proc, classFlags);
        }
        return frame;
    }
    // {layer, art} of every art model of the frame, layer by layer.
    Parts PartsOf(FrameId frame) {
        // Entries without an art id, such as captions, are dropped. An empty result therefore
        // means that no art is drawn, not that the frame has no content at all.
        Parts parts;
        for (const uiskintest::Drawn& d : Content(frame))
            if (d.artId)
                parts.emplace_back(d.layer, d.artId);
        return parts;
    }
    // Takes the first entry that uses the art and works out which image of the strip it shows from
    // the width of one image and of the whole art. When the art is not drawn the result is ~0u,
    // which equals no expected image number, so the check fails instead of passing as image 0.
    uint32_t ImageOf(FrameId frame, uint32_t artId, float imageWidth, float artWidth) {
        for (const uiskintest::Drawn& d : Content(frame))
            if (d.artId == artId)
                return ImageIndex(d, imageWidth, artWidth);
        return ~0u;
    }
    // Pumps the strings before stepping, so that texts which arrive by the pump can still be drawn
    // by the steps that follow. Call it after each change of state and before reading content.
    void Settle() {
        m_strings.Pump();
        Step();
        Step();
    }
};

TEST_F(UiCtlSkinTest, EachPartDrawsItsArtInItsLayer) {
    const uint32_t face = UI_BTN_STYLE_FACE;
    const SkinCase cases[] = {
        {"button", UiCtlBtnProc, SkinMake::OWN, face, 0, {}, {{0, 134705}}},
        {"button without the face style: no face", UiCtlBtnProc, SkinMake::OWN, 0, 0, {}, {}},
        {"button disabled", UiCtlBtnProc, SkinMake::OWN, face, 0, [](FrameId f) { FrameEnable(f, 0); }, {{0, 134703}}},
        {"button checked", UiCtlBtnProc, SkinMake::OWN, face | CTL_BTN_STYLE_CHECK, 0,
         [](FrameId f) { CtlBtnSetChecked(f, 1); }, {{0, 134704}}},
        {"default button", UiCtlBtnProc, SkinMake::OWN, face | UI_BTN_STYLE_DEFAULT_FACE, 0, {}, {{0, 134702}}},
        {"default button checked", UiCtlBtnProc, SkinMake::OWN, face | UI_BTN_STYLE_DEFAULT_FACE | CTL_BTN_STYLE_CHECK, 0,
         [](FrameId f) { CtlBtnSetChecked(f, 1); }, {{0, 195338}}},
        {"small button", UiCtlBtnProc, SkinMake::OWN, face, UI_BTN_FLAG_SMALL, {}, {{0, 134709}}},
        {"small button checked", UiCtlBtnProc, SkinMake::OWN, face | CTL_BTN_STYLE_CHECK, UI_BTN_FLAG_SMALL,
         [](FrameId f) { CtlBtnSetChecked(f, 1); }, {{0, 134708}}},
        {"small button disabled", UiCtlBtnProc, SkinMake::OWN, face, UI_BTN_FLAG_SMALL,
         [](FrameId f) { FrameEnable(f, 0); }, {{0, 134707}}},
        {"check box: the check mark", UiCtlBtnProc, SkinMake::OWN, CTL_BTN_STYLE_CHECK, 0, {}, {{4, 134699}}},
        {"vertical scroll bar", UiCtlScrollProc, SkinMake::OWN, 0, 0,
         [](FrameId f) {
             // The bar gets a range of 0 to 100 and a size of 10 before it is read. Its four
             // expected parts name art 134723 twice, which is why Parts is a list and not a set.
             CtlScrollSetRange(f, 0, 100);
             CtlScrollSetSize(f, 10);
         },
         {{4, 134727}, {4, 134723}, {4, 134723}, {5, 134725}}},
        {"horizontal scroll bar", UiCtlScrollProc, SkinMake::OWN, CTL_SCROLL_STYLE_HORIZONTAL, 0,
         [](FrameId f) {
             // The same range and size as for the vertical bar, so the two cases differ only in
             // the style and in the art ids, with the layers 4, 4, 4 and 5 unchanged.
             CtlScrollSetRange(f, 0, 100);
             CtlScrollSetSize(f, 10);
         },
         {{4, 134728}, {4, 134724}, {4, 134724}, {5, 134726}}},
        {"drop list", UiCtlDropListProc, SkinMake::OWN, 0, 0, {}, {{0, 134713}}},
        {"drop list disabled", UiCtlDropListProc, SkinMake::OWN, 0, 0, [](FrameId f) { FrameEnable(f, 0); },
         {{0, 300838}}},
        {"slider", UiCtlSliderProc, SkinMake::OWN, 0, 0, {}, {{4, 134729}, {5, 134730}}},
        {"slider disabled", UiCtlSliderProc, SkinMake::OWN, 0, 0, [](FrameId f) { FrameEnable(f, 0); },
         {{4, 205451}, {5, 205452}}},
        {"text panel", UiCtlTextPanelProc, SkinMake::OWN, 0, 0, {}, {{2, 164469}}},
        {"background", UiCtlBackgroundProc, SkinMake::ADDED, 0, 0, {}, {{0, 134698}}},
        {"background over the content", UiCtlBackgroundProc, SkinMake::ADDED, 0, UI_BACKGROUND_FLAG_OVERLAY, {},
         {{9, 144524}}},
        {"background dark", UiCtlBackgroundProc, SkinMake::ADDED, 0, UI_BACKGROUND_FLAG_DARK, {}, {{0, 134696}}},
        {"background light", UiCtlBackgroundProc, SkinMake::ADDED, 0, UI_BACKGROUND_FLAG_LIGHT, {}, {{0, 134697}}},
        {"background inset", UiCtlBackgroundProc, SkinMake::ADDED, 0, UI_BACKGROUND_FLAG_INSET, {}, {{0, 156340}}},
        {"background plain", UiCtlBackgroundProc, SkinMake::ADDED, 0, UI_BACKGROUND_FLAG_PLAIN, {}, {{0, 191395}}},
        {"tooltip chrome", UiCtlTipProc, SkinMake::ADDED, 0, 0, {}, {{1, 143005}}},
        {"tooltip chrome with a close button", UiCtlTipProc, SkinMake::ADDED, 0, UI_TIP_FLAG_CLOSE, {},
         {{1, 143005}, {2, 134733}}},
        {"tooltip chrome coloured", UiCtlTipProc, SkinMake::ADDED, 0, 0,
         [](FrameId f) { FrameSendMsg(f, UI_TIP_MSG_SET_BACKGROUND, reinterpret_cast<void*>(0x80204060), nullptr); },
         {{1, 284000}}},
        {"hint", UiCtlHintProc, SkinMake::ADDED, 0, UI_HINT_FLAG_CLOSE, {}, {{1, 151817}, {2, 151818}}},
        {"warning hint", UiCtlHintProc, SkinMake::ADDED, 0, UI_HINT_FLAG_CLOSE | UI_HINT_FLAG_WARNING, {},
         {{1, 151819}, {2, 151820}}},
        {"third hint", UiCtlHintProc, SkinMake::ADDED, 0, UI_HINT_FLAG_THIRD, {}, {{1, 344369}}},
        {"divider", UiCtlDividerProc, SkinMake::ADDED, 0, 0, {}, {{0, 143760}}},
        {"fine divider", UiCtlDividerProc, SkinMake::ADDED, UI_DIVIDER_STYLE_FINE, 0, {}, {{0, 329728}}},
        {"ornamented divider", UiCtlDividerProc, SkinMake::ADDED, UI_DIVIDER_STYLE_ORNAMENT, 0, {}, {{0, 294789}}},
        {"bullet", UiCtlBulletProc, SkinMake::OWN, 0, 0, {}, {{4, 108147}}},
    };
    // Each case builds its own frame at the same place and size and removes it again, so no case
    // sees the state or the content of the one before it.
    for (const SkinCase& c : cases) {
        // Adds the case's name to failure messages, since all cases fail on the same line.
        SCOPED_TRACE(c.name);
        FrameId frame = Skinned(c.proc, c.make, c.styles, c.classFlags);
        // Calling an empty std::function throws std::bad_function_call, so cases without a state
        // change must be passed over here.
        if (c.state)
            c.state(frame);
        // Comes after the state change, so the parts read next belong to the changed state and not
        // to the one at creation.
        Settle();
        Parts parts = PartsOf(frame);
        // The bullet's image-list control picks its own layer: only the art counts.
        if (c.proc == UiCtlBulletProc)
            for (auto& part : parts)
                part.first = 4;
        EXPECT_EQ(parts, c.parts);
        // The step after the destroy lets the frame system run once without this frame before the
        // next case takes its place.
        FrameDestroy(frame);
        Step();
    }
}

// The highlight is added to the face, not swapped for it: both are in layer 0, and the order in
// the list requires the face first and the highlight after it.
TEST_F(UiCtlSkinTest, TheHoveredButtonAddsTheHighlight) {
    FrameId button = Skinned(UiCtlBtnProc, SkinMake::OWN, UI_BTN_STYLE_FACE, 0);
    Settle();
    // The button is settled before the mouse goes to its centre and again afterwards, so the
    // content read shows the state under the mouse.
    MouseToCentre(button);
    Settle();
    EXPECT_EQ(PartsOf(button), (Parts{{0, 134705}, {0, 134700}}));
}

// A check box state with the image of art 134699 it must show. The pushed state is missing here
// because it is covered by the direct calls at the top of the test.
struct BtnCheckCase {
    bool enabled, checked;
    uint32_t image;
};

// For an enabled box the image is 2 for checked plus 1 for pushed, so checked and pushed gives 3.
// The disabled images do not follow that sum: checked is 4 and unchecked is 5. The function is
// tested first by itself, then through real frames.
TEST_F(UiCtlSkinTest, CheckMarkImagesByState) {
    EXPECT_EQ(UiCtlBtnCheckImage(true, false, false), 0u);
    EXPECT_EQ(UiCtlBtnCheckImage(true, false, true), 1u);
    EXPECT_EQ(UiCtlBtnCheckImage(true, true, false), 2u);
    EXPECT_EQ(UiCtlBtnCheckImage(true, true, true), 3u);
    const BtnCheckCase cases[] = {
        {true, false, 0},
        {true, true, 2},
        {false, true, 4},
        {false, false, 5},
    };
    for (const BtnCheckCase& c : cases) {
        SCOPED_TRACE(c.image);
        FrameId box = Skinned(UiCtlBtnProc, SkinMake::OWN, CTL_BTN_STYLE_CHECK, 0);
        CtlBtnSetChecked(box, c.checked);
        FrameEnable(box, c.enabled);
        Settle();
        // One image is 21 wide in an art 128 wide. Six images take 6 * 21 = 126, so the numbers 0
        // to 5 fit in a single row.
        EXPECT_EQ(ImageOf(box, 134699, 21, 128), c.image);
        FrameDestroy(box);
    }
}

// The written field is the expected return value. When it is false the margins of the row mean
// nothing and are not compared.
struct BtnMarginCase {
    const char* name;
    uint32_t classFlags, styles;
    bool down;
    bool written;
    FrameRect margins;
};

// A pressed face moves its content without resizing it. For the large face left goes from 10 to 11
// and right from 10 to 9, top from 9 to 10 and bottom from 11 to 10, so both sums stay 20. The
// small face moves only down: bottom 5 to 4, top 6 to 7, with the sum still 11.
TEST_F(UiCtlSkinTest, ButtonMarginsFollowTheFaceAndThePressedState) {
    const BtnMarginCase cases[] = {
        {"no face: none from the skin", 0, 0, false, false, {}},
        {"face", 0, UI_BTN_STYLE_FACE, false, true, {10, 11, 10, 9}},
        {"face pressed: one down and one right", 0, UI_BTN_STYLE_FACE, true, true, {11, 10, 9, 10}},
        {"small face", UI_BTN_FLAG_SMALL, UI_BTN_STYLE_FACE, false, true, {6, 5, 8, 6}},
        {"small face pressed: one down", UI_BTN_FLAG_SMALL, UI_BTN_STYLE_FACE, true, true, {6, 4, 8, 7}},
    };
    for (const BtnMarginCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRect m{};
        EXPECT_EQ(UiCtlBtnMargins(c.classFlags, c.styles, c.down, &m), c.written);
        // Only margins the skin says it wrote are compared; a false return tells the caller to use
        // the base's margins.
        if (c.written) {
            EXPECT_EQ(std::vector<float>({m.left, m.bottom, m.right, m.top}),
                      std::vector<float>({c.margins.left, c.margins.bottom, c.margins.right, c.margins.top}));
        }
    }
    // Through the frame system: a checked push-like button.
    FrameId button = Skinned(UiCtlBtnProc, SkinMake::OWN, UI_BTN_STYLE_FACE | CTL_BTN_STYLE_CHECK, 0);
    // A checked button counts as pressed: left 11 and top 10 are the values of the pressed face in
    // the table above, with no mouse involved.
    CtlBtnSetChecked(button, 1);
    FrameRect margins{};
    FrameGetMargins(&margins, button);
    EXPECT_EQ(margins.left, 11);
    EXPECT_EQ(margins.top, 10);
}

// Covers the minimum widths, including both flags set at once, and the size that the skin reports
// for the check mark.
TEST_F(UiCtlSkinTest, ButtonWidthsAndTheCheckMarkMetrics) {
    static const CtlBtnCreateParam label{nullptr};
    // The second entry sets both flags: the larger minimum of 120 has to win over 100.
    for (uint32_t flags : {UI_BTN_FLAG_MIN_WIDTH_100, UI_BTN_FLAG_MIN_WIDTH_100 | UI_BTN_FLAG_MIN_WIDTH_120}) {
        // The label has no text and the frame is only 10 wide, so a measured width of 100 or more
        // can come from neither of them and must be the minimum from the flags.
        FrameId button = CtlTest::Make(m_parent, UiCtlBtnProc, 0, {10, 10}, {10, 10}, 0,
                                       reinterpret_cast<uintptr_t>(&label));
        FrameSetClassFlags(button, UiCtlBtnProc, flags, 0);
        FrameSize size{};
        FrameMeasure(&size, button, {0, 0});
        EXPECT_GE(size.width, (flags & UI_BTN_FLAG_MIN_WIDTH_120) ? 120 : 100);
        FrameDestroy(button);
    }
    FrameId box = Skinned(UiCtlBtnProc, SkinMake::OWN, CTL_BTN_STYLE_CHECK, 0);
    CtlBtnGlyphMetrics metrics{};
    // The skin reports 18 by 18 with a gap of 4, although one image in the art is 21 wide. The
    // space kept for the mark is thus not the image width, and the two numbers must not be merged.
    FrameSendMsg(box, CTL_BTN_MSG_GET_GLYPH_METRICS, nullptr, &metrics);
    EXPECT_EQ(metrics.width, 18);
    EXPECT_EQ(metrics.height, 18);
    EXPECT_EQ(metrics.gap, 4);
}

TEST_F(UiCtlSkinTest, TheCaptionIsWhiteOrGreyByState) {
    // The create parameter is passed on as a bare address, so the label is static and outlives the
    // frame's use of it.
    static const CtlBtnCreateParam label{TextEncode(8, 7, u"Accept", 0)};
    FrameId button = CtlTest::Make(m_parent, UiCtlBtnProc, UI_BTN_STYLE_FACE, {10, 10}, {120, 30}, 0,
                                   reinterpret_cast<uintptr_t>(&label));
    Settle();
    // Searches the content anew at each call, because the entry changes when the button is
    // disabled. Without a caption it returns a default entry instead of failing by itself.
    auto caption = [&] {
        for (const uiskintest::Drawn& d : Content(button))
            if (d.text == u"Accept")
                return d;
        return uiskintest::Drawn{};
    };
    EXPECT_EQ(caption().layer, 6u);
    EXPECT_EQ(caption().drawnColor, UI_TEXT_ARGB);
    FrameEnable(button, 0);
    Settle();
    EXPECT_EQ(caption().drawnColor, UI_TEXT_DISABLED_ARGB);
}

TEST_F(UiCtlSkinTest, ViewsPagesAndDropListsUseTheGameParts) {
    FrameId view = CtlTest::Make(m_parent, UiCtlViewProc, 0, {10, 10}, {200, 100});
    // Starts as null, so a view that leaves the question unanswered fails the comparison.
    FrameProc scroll = nullptr;
    FrameSendMsg(view, CTL_VIEW_MSG_GET_SCROLL_CLASS, nullptr, &scroll);
    EXPECT_EQ(scroll, UiCtlScrollProc);

    FrameId pages = CtlTest::Make(m_parent, UiCtlPageProc, 0, {300, 100}, {300, 200});
    static const CtlBtnCreateParam tabA{TextEncode(8, 7, u"General", 0)};
    static const CtlBtnCreateParam tabB{TextEncode(8, 7, u"Sound", 0)};
    const CtlPageDesc a{reinterpret_cast<uintptr_t>(&tabA), 0, 1, RecClass(2), 0};
    const CtlPageDesc b{reinterpret_cast<uintptr_t>(&tabB), 0, 2, RecClass(2), 0};
    // The pages get the ids 1 and 2 from their descriptions. The test selects neither of them, so
    // the state checked below is the one that adding them leaves behind.
    FrameId pageA = CtlPageAddPage(pages, &a);
    CtlPageAddPage(pages, &b);
    Settle();
    // A tab is a child of the page control under the complement of its page's id: ~1 for page 1
    // and ~2 for page 2.
    FrameId tabFirst = FrameGetChild(pages, ~1);
    FrameId tabSecond = FrameGetChild(pages, ~2);
    EXPECT_EQ(PartsOf(tabFirst), (Parts{{0, 134721}}));
    EXPECT_EQ(PartsOf(tabSecond), (Parts{{0, 134722}}));
    EXPECT_EQ(PartsOf(pageA), (Parts{{0, 134720}}));
    FrameRect margins{};
    // The top margins differ along with the art: 12 for the first tab and 14 for the second, so
    // the first tab's text sits 2 higher.
    FrameGetMargins(&margins, tabFirst);
    EXPECT_EQ(margins.top, 12);
    FrameGetMargins(&margins, tabSecond);
    EXPECT_EQ(margins.top, 14);

    FrameId drop = CtlTest::Make(m_parent, UiCtlDropListProc, 0, {10, 300}, {150, 30});
    CtlDropListAddCodedItem(drop, TextEncode(8, 7, u"One", 0), 0);
    // Opening changes the drop list's own face from 134713, expected for the closed list in the
    // table, to 134715. The item is added first so that the list has something to show.
    CtlDropListOpen(drop);
    Settle();
    EXPECT_EQ(PartsOf(drop), (Parts{{0, 134715}}));
    // The open list: the game's list art, inset from the drop list.
    FrameId popup = FrameGetChild(drop, CTL_LIST);
    // Stops the test here if the list did not open, since the checks that follow all need a real
    // frame.
    ASSERT_NE(popup, 0u);
    EXPECT_TRUE(FrameHasClass(popup, UiCtlDropListItemProc));
    EXPECT_EQ(PartsOf(popup), (Parts{{0, 134714}}));
    CtlDropListPopupMetrics popupMetrics{};
    FrameSendMsg(drop, CTL_DROP_LIST_MSG_GET_POPUP_METRICS, nullptr, &popupMetrics);
    EXPECT_EQ(std::vector<float>({popupMetrics.xOffset, popupMetrics.widthAdjust, popupMetrics.y0Offset,
                                  popupMetrics.y1Offset}),
              std::vector<float>({4, -4, 5, -5}));
    FrameGetMargins(&margins, drop);
    EXPECT_EQ(std::vector<float>({margins.left, margins.bottom, margins.right, margins.top}),
              std::vector<float>({14, 9, 36, 11}));
}

// A new bullet shows image 0. The message carries its value in the message pointer itself, so null
// stands for not set and switches to image 1.
TEST_F(UiCtlSkinTest, TheBulletShowsItsTwoImages) {
    FrameId bullet = Skinned(UiCtlBulletProc, SkinMake::OWN, 0, 0);
    Settle();
    // Two images of 13 take 26 of the art's width of 32, so 0 and 1 are the images that fit.
    EXPECT_EQ(ImageOf(bullet, 108147, 13, 32), 0u);
    FrameSendMsg(bullet, UI_BULLET_MSG_SET, nullptr, nullptr);
    Settle();
    EXPECT_EQ(ImageOf(bullet, 108147, 13, 32), 1u);
    FrameSize size{};
    FrameMeasure(&size, bullet, {0, 0});
    EXPECT_EQ(size.width, 12);   // 10 and the right margin of 2
}

// The image lists are shared by all frames of a class and made when the class is registered. Two
// buttons must work from one list, and a second registration must stop at an assert instead of
// replacing a list that frames still draw from.
TEST_F(UiCtlSkinTest, SharedListsAreMadeOncePerClass) {
    FrameId first = Skinned(UiCtlBtnProc, SkinMake::OWN, CTL_BTN_STYLE_CHECK, 0);
    FrameId second = Skinned(UiCtlBtnProc, SkinMake::OWN, CTL_BTN_STYLE_CHECK, 0);
    Settle();
    EXPECT_EQ(ImageOf(first, 134699, 21, 128), 0u);
    EXPECT_EQ(ImageOf(second, 134699, 21, 128), 0u);
    // Makes sure that the tip class has been registered before the direct call below; otherwise
    // its list would still be empty and the assert would not fire.
    Skinned(UiCtlTipProc, SkinMake::ADDED, 0, 0);
    // A hand-made header without a frame sends the registration message a second time, past the
    // frame system that would normally send it.
    FrameMsgHdr hdr{0, FRAME_MSG_CLASS_REGISTER, nullptr, 0, 0, 0};
    EXPECT_ASSERT(UiCtlBtnProc(&hdr, nullptr, nullptr), "!s_btnCheckImageList");
    EXPECT_ASSERT(UiCtlTipProc(&hdr, nullptr, nullptr), "!s_closeImgList");
}

}  // namespace

namespace {

// The tip button is two frames: an outer one that draws the chrome and an inner small button as
// child 0. The owner deals only with the outer one, which passes state and messages inwards and
// clicks outwards.
TEST_F(UiCtlSkinTest, ATipButtonIsTheSmallButtonOnTheChrome) {
    static const CtlBtnCreateParam label{TextEncode(8, 7, u"Skip", 0)};
    FrameId frame = CtlTest::Make(m_parent, UiCtlTipBtnProc, 0x10000, {100, 100}, {120, 40}, 3,
                                  reinterpret_cast<uintptr_t>(&label));
    Settle();
    FrameId button = FrameGetChild(frame, 0);
    ASSERT_NE(button, 0u);
    // The inner button takes over the style given to the outer frame, 0x10000, and has 0x280 added
    // to it.
    EXPECT_TRUE(FrameTestStyles(button, 0x10000 | 0x280));
    EXPECT_EQ(PartsOf(frame), (Parts{{1, 143005}}));
    // Its margins are the chrome's less 2 on each side.
    FrameRect margins{};
    FrameGetMargins(&margins, frame);
    EXPECT_EQ(std::vector<float>({margins.left, margins.bottom, margins.right, margins.top}),
              std::vector<float>({5, 7, 5, 7}));
    // The button's clicks are the frame's; its messages go to the button.
    m_notes.clear();
    // The click is sent to the outer frame. Exactly one notification must come back, with the
    // outer frame as its child, so the owner hears neither the inner button nor the same click
    // twice.
    CtlBtnClick(frame);
    ASSERT_EQ(m_notes.size(), 1u);
    EXPECT_EQ(m_notes[0].child, frame);
    EXPECT_EQ(m_notes[0].notifyId, uint32_t(CTL_BTN_NOTIFY_CLICKED));
    // Disabled: the button too, and neither takes the mouse.
    FrameEnable(frame, 0);
    EXPECT_FALSE(FrameIsEnabled(button));
    // With nothing to set and nothing to clear the call changes nothing and serves to read the
    // current mouse flags.
    EXPECT_EQ(FrameSetMouseFlags(button, 0, 0), 0u);
    EXPECT_EQ(FrameSetMouseFlags(frame, 0, 0), 0u);
    FrameEnable(frame, 1);
    EXPECT_EQ(FrameSetMouseFlags(frame, 0, 0), FRAME_MOUSE_MASK_DEFAULT);
}

TEST_F(UiCtlSkinTest, TheCompletingEditUsesTheGameCandidateList) {
    // The edit box opens its candidate list with classes and insets that it asks for by message,
    // so the skin swaps in the game's list by answering that one message.
    FrameId edit = CtlTest::Make(m_parent, UiCtlEditAutoCompleteProc, 0, {100, 400}, {200, 24});
    CtlEditAutoCompleteMetrics metrics{};
    FrameSendMsg(edit, CTL_EDIT_AUTO_COMPLETE_MSG_GET_METRICS, nullptr, &metrics);
    EXPECT_EQ(metrics.itemProc, UiCtlCandidateRowProc);
    EXPECT_EQ(metrics.popupProc, UiCtlCandidateListProc);
    EXPECT_EQ(std::vector<float>({metrics.leftInset, metrics.widthAdded, metrics.gapAbove, metrics.offsetBelow,
                                  metrics.maxHeight}),
              std::vector<float>({1, -1, 0, 0, 100}));

    // The list's art behind it, and its margins mirrored when it sits in
    // the lower half of its parent.
    FrameId high = CtlTest::Make(m_parent, UiCtlCandidateListProc, 0, {100, 600}, {200, 100});
    // Positions count upwards from the bottom, so y 60 lies in the lower half and y 600 in the
    // upper. The margins of 4 and 2 change places between the two frames.
    FrameId low = CtlTest::Make(m_parent, UiCtlCandidateListProc, 0, {100, 60}, {200, 100});
    Settle();
    EXPECT_EQ(PartsOf(high), (Parts{{0, 142998}}));
    FrameRect margins{};
    FrameGetMargins(&margins, high);
    EXPECT_EQ(margins.bottom, 4);
    EXPECT_EQ(margins.top, 2);
    FrameGetMargins(&margins, low);
    EXPECT_EQ(margins.bottom, 2);
    EXPECT_EQ(margins.top, 4);

    // A row: its text in the row colours, the highlight when selected.
    FrameId row = CtlTest::Make(m_parent, UiCtlCandidateRowProc, 0, {400, 400}, {200, 20});
    FrameSendMsg(row, CTL_TEXT_SELECTABLE_MSG_SET_TEXT, const_cast<char16_t*>(u"Ranger"), nullptr);
    Settle();
    // Returns 0 if the text is not drawn, which cannot equal the opaque colour expected below.
    auto rowText = [&] {
        for (const uiskintest::Drawn& d : Content(row))
            if (d.text == u"Ranger")
                return d.drawnColor;
        return 0u;
    };
    EXPECT_EQ(rowText(), 0xFFF0F0F0u);
    // A row that is not selected draws no art of its own, only its text.
    EXPECT_EQ(PartsOf(row), Parts{});
    FrameRect rowMargins{};
    FrameGetMargins(&rowMargins, row);
    EXPECT_EQ(rowMargins.top, 2);
}

}  // namespace

namespace {

TEST_F(UiCtlSkinTest, TheLabeledEditPutsItsCaptionBeforeTheEditBox) {
    // The frame receives only a pointer to the coded text, so the string is static to keep that
    // pointer valid.
    static const std::u16string caption = TextEncode(8, 7, u"Name", 0);
    FrameId frame = CtlTest::Make(m_parent, UiCtlLabeledEditProc, 0x10000, {100, 100}, {300, 30}, 4,
                                  reinterpret_cast<uintptr_t>(caption.c_str()));
    Settle();
    // The edit box is child 0 and the caption child 1, although the caption stands in front.
    FrameId edit = FrameGetChild(frame, 0);
    FrameId label = FrameGetChild(frame, 1);
    ASSERT_TRUE(edit && label);
    EXPECT_TRUE(FrameHasClass(edit, UiCtlEditProc));
    EXPECT_TRUE(FrameTestStyles(edit, 0x10000 | 0x300));
    FrameRect e{}, l{};
    FrameGetOuterRect(&e, edit);
    FrameGetOuterRect(&l, label);
    // The comparison is strict: the caption must end before the edit box begins, so touching edges
    // would fail.
    EXPECT_LT(l.right, e.left);
    FrameSize size{};
    FrameSendMsg(frame, UI_LABELED_EDIT_MSG_GET_CAPTION_SIZE, nullptr, &size);
    EXPECT_GT(size.width, 0);
    // The edit box's messages and notifications pass through the frame.
    m_notes.clear();
    // Text set through the outer frame is read back through it as well. A length of 4 for Aria
    // shows that both messages reached the same edit box.
    FrameSendMsg(frame, CTL_EDIT_MSG_SET_TEXT, const_cast<char16_t*>(u"Aria"), nullptr);
    uint32_t length = 0;
    FrameSendMsg(frame, CTL_EDIT_MSG_GET_TEXT_LENGTH, nullptr, &length);
    EXPECT_EQ(length, 4u);
    FrameEnable(frame, 0);
    EXPECT_FALSE(FrameIsEnabled(edit));
}

TEST_F(UiCtlSkinTest, TheFadePanelComesUpWhileTheMouseIsOverIt) {
    FrameId panel = CtlTest::Make(m_parent, UiCtlFadePanelProc, 0, {100, 100}, {200, 100});
    FrameId child = CtlTest::Make(panel, RecClass(1), 0, {10, 10}, {50, 50});
    Settle();
    EXPECT_FLOAT_EQ(FrameGetOpacity(panel), 0.7f);
    // The mouse goes over the child and not over bare panel, so the test also shows that a child
    // counts as part of the panel.
    MouseTo(child, 10, 10);
    // Twenty steps of 16 make 320 ms, well past the fade of 0.2 s, so the opacity must have
    // reached its end value and not only be near it.
    for (int i = 0; i < 20; ++i)
        Step(16);
    EXPECT_FLOAT_EQ(FrameGetOpacity(panel), 1.0f);
    // The panel spans 100 to 300 across and 100 to 200 up, so the point 700, 600 is outside it and
    // the fade runs back to 0.7.
    MouseTo(m_parent, 700, 600);
    for (int i = 0; i < 20; ++i)
        Step(16);
    EXPECT_FLOAT_EQ(FrameGetOpacity(panel), 0.7f);
}

}  // namespace
