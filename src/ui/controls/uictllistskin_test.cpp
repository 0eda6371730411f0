// The game's list skin (row texts, selection highlight, metrics) and the
// expand button's four images.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "ui/controls/uiarthighlight.h"
#include "ui/controls/uictlskin.h"
#include "ui/controls/uiskin_test_util.h"

#include <map>

namespace {

class UiCtlListSkinTest : public uiskintest::SkinTest {
protected:
    void AddRow(FrameId list, const char16_t* text, uint32_t flags = 0) {
        CtlListItem item{};
        item.fieldMask = CTL_LIST_FIELD_TEXT | CTL_LIST_FIELD_FLAGS;
        // The row takes coded text, so the plain literal is encoded first. The cast is needed
        // because the item's text pointer isn't const.
        item.text = const_cast<char16_t*>(TextEncode(8, TEXT_PARAM_LITERAL_FIRST, text, 0));
        item.flags = flags;
        CtlListInsertRow(list, &item);
    }
    // The strings are pumped before the frames step, so that the texts are there when the content
    // is read back.
    void Settle() {
        m_strings.Pump();
        Step();
        Step();
    }
    // The colour each text of the list was last drawn in, by text.
    std::map<std::u16string, uint32_t> TextColours(FrameId list) {
        // Two rows with the same text would share one entry, the later draw replacing the earlier,
        // so a test must give its rows different texts.
        std::map<std::u16string, uint32_t> colours;
        for (const GrReadbackDrawn& drawn : DrawnIn(list))
            if (!drawn.text.empty())
                colours[drawn.text] = drawn.color;
        return colours;
    }
};

TEST_F(UiCtlListSkinTest, RowsAreLightDimmedGreyAndSelectedGoldWithTheHighlight) {
    FrameId list = CtlTest::Make(m_parent, UiCtlListSkinProc, 0, {100, 100}, {200, 150});
    AddRow(list, u"Plain");
    AddRow(list, u"Dimmed", CTL_LIST_ITEM_DIMMED);
    AddRow(list, u"Chosen");
    // The row index travels as the pointer value itself. Counting from 0, index 2 is the third
    // row, "Chosen".
    FrameSendMsg(list, CTL_LIST_MSG_SET_SELECTION, reinterpret_cast<void*>(2), nullptr);
    Settle();
    const std::map<std::u16string, uint32_t> colours = TextColours(list);
    // This must stop the test on a mismatch, because at() below throws for a text that was never
    // drawn.
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_EQ(colours.at(u"Plain"), 0xFFF0F0F0u);
    EXPECT_EQ(colours.at(u"Dimmed"), 0xFFA0A0A0u);
    EXPECT_EQ(colours.at(u"Chosen"), 0xFFFFEAB8u);
    // The selection highlight: the selected-only art, around the row.
    std::vector<uiskintest::Drawn> highlights;
    for (const uiskintest::Drawn& d : Content(list))
        if (d.artId == UI_ART_HIGHLIGHT_SELECTED)
            highlights.push_back(d);
    // An assertion and not an expectation, since the next line reads element 0.
    ASSERT_EQ(highlights.size(), 1u);
    EXPECT_EQ(highlights[0].layer, 4u);

    // Starts zeroed, so a border or gap the skin failed to fill in would show up as 0 in the
    // comparison.
    CtlListMetrics metrics{};
    FrameSendMsg(list, CTL_LIST_MSG_GET_METRICS, nullptr, &metrics);
    EXPECT_EQ(metrics.scrollClass, UiCtlScrollProc);
    EXPECT_EQ(std::vector<float>({metrics.leftBorder, metrics.bottomBorder, metrics.rightBorder, metrics.topBorder,
                                  metrics.rowGap, metrics.columnGap}),
              std::vector<float>({4, 2, 4, 2, 2, 2}));
}

TEST_F(UiCtlListSkinTest, ExpandButtonShowsItsFourStates) {
    struct Case {
        const char* name;
        bool checked, hovered;
        uint32_t image;
    } cases[] = {{"closed", false, false, 0},
                 {"closed under the mouse", false, true, 1},
                 {"open", true, false, 2},
                 {"open under the mouse", true, true, 3}};
    // Each case checks the image choice twice: first from the bare function, then from the texture
    // coordinates of a real button. The button is destroyed at the end, so the next one at the
    // same place starts fresh.
    for (const Case& c : cases) {
        EXPECT_EQ(UiCtlBtnExpandImage(c.checked, c.hovered), c.image) << c.name;
        FrameId button = CtlTest::Make(m_parent, UiCtlBtnExpandProc, CTL_BTN_STYLE_CHECK, {300, 300}, {16, 16});
        Settle();
        if (c.checked)
            CtlBtnSetChecked(button, 1);
        // The mouse keeps its position between cases. Without the move to 10, 10, well away from
        // the button at 300, 300, a case without hover would inherit the hover of the case before
        // it.
        if (c.hovered)
            MouseToCentre(button);
        else
            Mouse(10, 10);
        Settle();
        // The list's four images lie two by two in a 32 x 32 art.
        uint32_t image = ~0u;
        // If the button has no content on layer 0, image keeps its start value of ~0u, which
        // matches no case and fails the check.
        for (const frametest::ContentModel& content : frametest::ContentModels(button))
            if (content.layer == 0) {
                float minU = 1e9f, minV = 1e9f;
                for (const GrVertexXyzUv& v : GrReadbackModelVertices(content.model)) {
                    minU = std::min(minU, v.u);
                    minV = std::min(minV, v.v);
                }
                // The smallest u and v give the image's corner; doubled, they become its column
                // and row. Corner 0.5, 0 gives 1 + 2 * 0 = 1, and corner 0.5, 0.5 gives 1 + 2 * 1
                // = 3. The 0.01 keeps a value just under a whole number from being cut down to the
                // one below.
                image = uint32_t(minU * 2 + 0.01f) + 2 * uint32_t(minV * 2 + 0.01f);
            }
        EXPECT_EQ(image, c.image) << c.name;
        // Filled with ones, so that a call which wrote nothing would leave a sum of 4 and fail.
        FrameRect margins{1, 1, 1, 1};
        FrameGetMargins(&margins, button);
        EXPECT_EQ(margins.left + margins.bottom + margins.right + margins.top, 0) << c.name;
        FrameDestroy(button);
        Step();
    }
}

}  // namespace
