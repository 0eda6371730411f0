// The edit control with auto-complete: its candidate set, and the edit
// underneath it.
#include "engine/controls/ctl_test_literal.h"
#include "engine/controls/ctledit_test_util.h"
#include "engine/controls/ctleditautocomplete.h"
#include "engine/controls/ctleditautocomplete_internal.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextselectable.h"
#include "engine/controls/ctlview.h"

#include "engine/text/text.h"
#include "engine/text/text_testing.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ctltest {
namespace {

// A run of terminated strings written as one literal.
template <size_t N>
std::u16string Strings(const char16_t (&literal)[N]) {
    // The size is passed because construction from the pointer alone would stop at the first
    // terminator. Only the one the compiler appends is dropped: u"ab\0" gives three units, the
    // last being the written zero.
    return std::u16string(literal, N - 1);
}

// Strings to their codes.
std::map<std::u16string, uint32_t> Codes(const CtlEditAcCandidates& set) {
    // A map orders the strings, so the comparisons do not depend on the order in which the hash
    // yields its nodes.
    std::map<std::u16string, uint32_t> codes;
    for (const CtlEditAcCandidate* node = set.hash.Head(); node; node = set.hash.Next(node))
        codes[node->m_text.Ptr()] = node->m_code;
    return codes;
}

void Set(CtlEditAcCandidates* set, const std::u16string& run) {
    CtlEditAcSetCandidates(set, run.data(), uint32_t(run.size()));
}

using Codes_ = std::map<std::u16string, uint32_t>;

// Each update builds on the set the one before left, so the expected codes show which nodes were
// kept and which are new.
TEST(CtlEditAcCandidates, TheSameListTwiceKeepsTheCodes) {
    CtlEditAcCandidates set;
    Set(&set, Strings(u"Abc\0abd\0\0x\0"));
    EXPECT_EQ(Codes(set), (Codes_{{u"Abc", 0}, {u"abd", 1}, {u"x", 2}})) << "empty strings are skipped";
    Set(&set, Strings(u"Abc\0abd\0x\0"));
    EXPECT_EQ(Codes(set), (Codes_{{u"Abc", 0}, {u"abd", 1}, {u"x", 2}}));
    // A-Z in either case is the same candidate; a missing one goes; a new
    // one gets the next code.
    Set(&set, Strings(u"ABC\0y\0"));
    // The kept node retains its first spelling, Abc, though the run says ABC. Codes 1 and 2 went
    // with their strings, and y gets 3, the next in the count.
    EXPECT_EQ(Codes(set), (Codes_{{u"Abc", 0}, {u"y", 3}}));
    Set(&set, Strings(u"y\0Y\0"));
    EXPECT_EQ(Codes(set), (Codes_{{u"y", 3}})) << "a string twice in a run is one candidate";
    Set(&set, u"");
    EXPECT_TRUE(Codes(set).empty());
}

TEST(CtlEditAcCandidates, TheRunEndsWhereItsLengthSays) {
    CtlEditAcCandidates set;
    const char16_t run[] = {u'a', u'b', 0, u'c', u'd', u'e'};
    // Five of the six units are passed: the e lies outside the run, and no terminator follows cd
    // within it.
    CtlEditAcSetCandidates(&set, run, 5);
    EXPECT_EQ(Codes(set), (Codes_{{u"ab", 0}, {u"cd", 1}})) << "an unterminated last string ends with the run";
}

TEST(CtlEditAcCandidates, ManyCandidates) {
    CtlEditAcCandidates set;
    std::u16string run;
    // The last character differs for each i, so all 5000 names are distinct even though the letter
    // before it repeats every 26.
    for (int i = 0; i < 5000; ++i)
        run += u"name" + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(1, char16_t(0x100 + i)) + u'\0';
    Set(&set, run);
    EXPECT_EQ(Codes(set).size(), 5000u);
    // This pins the table's size after the load, about five nodes to a slot.
    EXPECT_EQ(set.hash.SlotCount(), 1024u);
    Set(&set, run);
    EXPECT_EQ(Codes(set).size(), 5000u);
    // The first name made (i = 0) still has the first code after the second pass, so the nodes
    // were found and not made again.
    EXPECT_EQ(Codes(set).at(u"nameA\u0100"), 0u);
}



// An auto-complete box under the recording parent with its candidates, and
// its pop-up read back as the user sees it.
class CtlEditAcTest : public CtlLiteralTextTest<CtlEditTest> {
protected:
    // The candidates are coded texts: each plain string of the run becomes
    // a literal.
    static void SetCandidates(FrameId box, const std::u16string& run) {
        // The run is split before coding because the terminators between the strings must stay
        // plain zeros. A last string without one gets it here.
        std::u16string coded;
        for (size_t at = 0; at < run.size();) {
            size_t end = run.find(u'\0', at);
            if (end == std::u16string::npos)
                end = run.size();
            coded += Coded(run.substr(at, end - at));
            coded += u'\0';
            at = end + 1;
        }
        CtlEditAutoCompleteSetCandidates(box, coded.data(), uint32_t(coded.size()));
    }
    // The default position leaves 300 units under the box, more than the list's default maximum
    // height, so the list hangs below.
    FrameId Box(const std::u16string& run, uint32_t styles = 0, FramePoint pos = {100, 300}) {
        FrameId box = Make(m_parent, CtlEditAutoCompleteProc, styles, pos, {200, 24});
        SetCandidates(box, run);
        return box;
    }

    static FrameId Popup(FrameId box) { return FrameGetChild(box, 0); }
    static std::u16string ItemText(FrameId item) {
        TArray<char16_t> text;
        CtlTextSelectableGetText(item, &text);
        // An item without text may leave the array empty, in which case there is no string to
        // point at.
        return text.Count() ? text.Ptr() : u"";
    }
    // The texts of the shown items, in list order.
    static std::vector<std::u16string> Shown(FrameId box) {
        std::vector<std::u16string> texts;
        FrameId popup = Popup(box);
        if (!popup)
            return texts;
        FrameId item = 0;
        int32_t code = 0;
        // Only shown items are asked for, so candidates hidden by the filter do not appear in the
        // result.
        CtlFrameListGetShownItem(popup, CTL_FRAME_LIST_REL_FIRST, 0, &item, &code);
        while (item) {
            texts.push_back(ItemText(item));
            CtlFrameListGetShownItem(popup, CTL_FRAME_LIST_REL_NEXT, code, &item, &code);
        }
        return texts;
    }
    static std::u16string Selected(FrameId box) {
        int32_t code = 0;
        if (!Popup(box) || !CtlFrameListGetSelection(Popup(box), &code))
            return u"(none)";
        return ItemText(CtlFrameListGetItemFrameId(Popup(box), code));
    }
};

using Texts = std::vector<std::u16string>;


TEST_F(CtlEditAcTest, AnAutoCompleteBoxIsAnEditBox) {
    // The literal is in two parts because \0 followed by 345 would be read as the octal escape
    // \034 and a 5.
    FrameId box = Box(Strings(u"12\0" u"345"), CTL_EDIT_STYLE_NUMERIC);
    EXPECT_TRUE(FrameHasClass(box, CtlEditProc));
    EXPECT_TRUE(FrameTestStyles(box, CTL_STYLE_TAB_STOP));
    FrameSetFocus(box);
    Step();
    // The numeric style drops the a. Neither candidate begins with 4, so no completion changes
    // what the edit itself made of the typing.
    Type(u"4a2");
    EXPECT_EQ(Text(box), u"42");
    FrameDestroy(box);
}

// The rows run in order on one box, each starting from the text and selection that the row above
// left. They cover completing, typing over the completion, removing, a text without matches, and
// emptying the box.
TEST_F(CtlEditAcTest, TypingFiltersAndCompletes) {
    // Given out of order on purpose: the list has to sort them, with ab9 ahead of ab10 because
    // digits compare as numbers.
    const std::u16string run = Strings(u"abd\0Abc\0Bee\0ab10\0ab9\0");
    struct Step_ {
        const char16_t* type;   // typed, or null for a Backspace
        std::u16string text;
        Sel selection;
        Texts shown;            // empty: no pop-up
    };
    const Step_ steps[] = {
        // Abc sorts first (A before a): it completes, the added characters selected.
        {u"a", u"Abc", {3, 1}, {u"Abc", u"ab9", u"ab10", u"abd"}},
        // What is typed next replaces the completion's selection.
        {u"b", u"Abc", {3, 2}, {u"Abc", u"ab9", u"ab10", u"abd"}},
        {u"C", u"Abc", {3, 3}, {u"Abc"}},
        // Removing characters never completes.
        {nullptr, u"Ab", {2, 2}, {u"Abc", u"ab9", u"ab10", u"abd"}},
        {nullptr, u"A", {1, 1}, {u"Abc", u"ab9", u"ab10", u"abd"}},
        {u"x", u"Ax", {2, 2}, {}},
        {nullptr, u"A", {1, 1}, {u"Abc", u"ab9", u"ab10", u"abd"}},
        {nullptr, u"", {0, 0}, {}},
        {u"B", u"Bee", {3, 1}, {u"Bee"}},
    };
    FrameId box = Box(run);
    FrameSetFocus(box);
    Step();
    for (const Step_& step : steps) {
        if (step.type)
            Type(step.type);
        else
            Tap(SYS_VK_BACK);
        Step();
        SCOPED_TRACE(std::string(step.type ? "type" : "backspace") + " -> " +
                     std::string(step.text.begin(), step.text.end()));
        EXPECT_EQ(Text(box), step.text);
        EXPECT_EQ(Selection(box), step.selection);
        // Shown is empty without a pop-up and also when every item in it is hidden, as after "Ax",
        // so this check accepts both.
        if (step.shown.empty())
            EXPECT_TRUE(Shown(box).empty());
        else
            EXPECT_EQ(Shown(box), step.shown);
    }
    FrameDestroy(box);
}

TEST_F(CtlEditAcTest, CompletionTakesTheFirstInNaturalOrder) {
    // abd comes first in the run but Abc first in the list, which shows that completion follows
    // the list's order and not the order given.
    FrameId box = Box(Strings(u"abd\0Abc\0"));
    FrameSetFocus(box);
    Step();
    Type(u"a");
    Step();
    EXPECT_EQ(Text(box), u"Abc") << "A sorts before a";
    EXPECT_EQ(Selection(box), (Sel{3, 1}));
    FrameDestroy(box);
}

TEST_F(CtlEditAcTest, UpAndDownWalkTheShownCandidates) {
    FrameId box = Box(Strings(u"ab\0ac\0ad\0b\0"));
    FrameSetFocus(box);
    Step();
    Type(u"a");
    Tap(SYS_VK_BACK);   // the completion's selection goes: "a" stays typed
    Step();
    // The walk below needs "a" as the typed text, since that is what stepping past an end must
    // bring back.
    ASSERT_EQ(Text(box), u"a");
    ASSERT_EQ(Shown(box), (Texts{u"ab", u"ac", u"ad"}));
    const struct {
        uint32_t vk;
        std::u16string text;
        std::u16string selected;
    } walk[] = {
        {SYS_VK_UP, u"ad", u"ad"},   // nothing selected: Up takes the last
        {SYS_VK_UP, u"ac", u"ac"},
        {SYS_VK_DOWN, u"ad", u"ad"},
        {SYS_VK_DOWN, u"a", u"(none)"},   // past the end: what was typed
        {SYS_VK_DOWN, u"ab", u"ab"},   // nothing selected: Down takes the first
        {SYS_VK_UP, u"a", u"(none)"},
    };
    for (const auto& w : walk) {
        Tap(w.vk);
        EXPECT_EQ(Text(box), w.text);
        EXPECT_EQ(Selected(box), w.selected);
        // The walk changes the text without filtering, so the list stays open with the same items
        // at every step.
        EXPECT_TRUE(Popup(box));
    }
    FrameDestroy(box);
}

TEST_F(CtlEditAcTest, ActivatingACandidatePutsItInAndCloses) {
    FrameId box = Box(Strings(u"Apple\0apricot\0"));
    FrameSetFocus(box);
    Step();
    // Typing completes to Apple, the first match, so clicking the last one shows that the click
    // replaces the completion.
    Type(u"ap");
    Step();
    FrameId popup = Popup(box);
    ASSERT_TRUE(popup);
    FrameId item = 0;
    int32_t code = 0;
    CtlFrameListGetShownItem(popup, CTL_FRAME_LIST_REL_LAST, 0, &item, &code);
    ASSERT_EQ(ItemText(item), u"apricot");
    Click(item);
    EXPECT_EQ(Text(box), u"apricot");
    // Caret at 7 and anchor at 0: all seven characters of apricot are selected.
    EXPECT_EQ(Selection(box), (Sel{7, 0}));
    EXPECT_FALSE(Popup(box));
    FrameDestroy(box);
}

TEST_F(CtlEditAcTest, FocusOpensWithShowAllAndLossCloses) {
    FrameId box = Box(Strings(u"b\0a\0"), CTL_EDIT_AUTO_COMPLETE_STYLE_SHOW_ALL);
    // Having candidates does not open the list; it takes the focus.
    EXPECT_FALSE(Popup(box));
    FrameSetFocus(box);
    Step();
    // The box is empty, so every candidate matches, and they come sorted although b was given
    // first.
    EXPECT_EQ(Shown(box), (Texts{u"a", u"b"}));
    FrameSetFocus(0);
    Step();
    EXPECT_FALSE(Popup(box));
    FrameDestroy(box);
}

TEST_F(CtlEditAcTest, NewCandidatesFollowIntoTheOpenPopup) {
    FrameId box = Box(Strings(u"ab\0ac\0"));
    FrameSetFocus(box);
    Step();
    Type(u"a");
    Tap(SYS_VK_BACK);
    Step();
    FrameId popup = Popup(box);
    ASSERT_TRUE(popup);
    // Code 0 belongs to ab, the first string of the first run.
    const FrameId ab = CtlFrameListGetItemFrameId(popup, 0);
    const std::u16string again = Strings(u"ab\0ac\0");
    SetCandidates(box, again);
    // The same frame id means the item was left in place, not removed and added again.
    EXPECT_EQ(CtlFrameListGetItemFrameId(popup, 0), ab) << "the same list keeps the items";
    const std::u16string next = Strings(u"ab\0aa\0b\0");
    SetCandidates(box, next);
    Step();
    // b is new as well but does not begin with "a", so it is in the list yet hidden.
    EXPECT_EQ(Shown(box), (Texts{u"aa", u"ab"}));
    FrameId item = 0;
    int32_t code = 0;
    std::vector<int32_t> codes;
    // This goes through all items, hidden ones included, which is how b (3) appears. The order is
    // that of the texts: aa (2), ab (0), b (3).
    for (CtlFrameListGetItem(popup, CTL_FRAME_LIST_REL_FIRST, 0, &item, &code); item;
         CtlFrameListGetItem(popup, CTL_FRAME_LIST_REL_NEXT, code, &item, &code))
        codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<int32_t>{2, 0, 3})) << "ac (1) is gone; aa and b are new";
    FrameDestroy(box);
}

// Where the pop-up hangs by the room under the box.
TEST_F(CtlEditAcTest, ThePopupOpensBelowOrAboveByRoom) {
    const struct {
        float y;
        bool below;
    } cases[] = {{300, true}, {120, true}, {20, false}};
    // At 300 and 120 there is room for a list of up to 100 under the box. At 20 there is not, so
    // the list has to go above.
    for (const auto& c : cases) {
        FrameId box = Box(Strings(u"aa\0ab\0"), 0, {100, c.y});
        FrameSetFocus(box);
        Step();
        Type(u"a");
        Step();
        FrameId popup = Popup(box);
        ASSERT_TRUE(popup);
        FramePoint low{}, high{};
        FrameSize size{};
        FrameGetRects(popup, nullptr, &size, nullptr, nullptr);
        // Both corners are mapped to the root (frame 0), where coordinates grow upward, so low is
        // the bottom left and high the top right.
        FrameMapPoint(&low, popup, {0, 0}, 0);
        FrameMapPoint(&high, popup, {size.width, size.height}, 0);
        SCOPED_TRACE(c.y);
        EXPECT_GT(size.height, 0);
        // No skin answers for metrics here, so the default maximum height of 100 and zero insets
        // apply. The list therefore takes the box's left edge and its full width of 200.
        EXPECT_LE(size.height, 100);
        EXPECT_FLOAT_EQ(low.x, 100);
        EXPECT_FLOAT_EQ(size.width, 200);
        if (c.below) {
            // The list's top edge meets the box's bottom edge.
            EXPECT_FLOAT_EQ(high.y, c.y);
        } else {
            // The list's bottom edge meets the box's top edge, 24 above its position: 44 for the
            // box at 20.
            EXPECT_FLOAT_EQ(low.y, c.y + 24);
        }
        FrameDestroy(box);
    }
}

}  // namespace
}  // namespace ctltest
