// The edit control with auto-complete: its candidate set, and the edit
// underneath it.
#include "engine/controls/ctledit_test_util.h"
#include "engine/controls/ctleditautocomplete.h"
#include "engine/controls/ctleditautocomplete_internal.h"

#include <map>
#include <string>

namespace ctltest {
namespace {

// Strings to their codes.
std::map<std::u16string, uint32_t> Codes(const CtlEditAcCandidates& set) {
    std::map<std::u16string, uint32_t> codes;
    for (const CtlEditAcCandidate* node = set.hash.Head(); node; node = set.hash.Next(node))
        codes[node->m_text.Ptr()] = node->m_code;
    return codes;
}

void Set(CtlEditAcCandidates* set, const std::u16string& run) {
    CtlEditAcSetCandidates(set, run.data(), uint32_t(run.size()));
}

using Codes_ = std::map<std::u16string, uint32_t>;

TEST(CtlEditAcCandidates, TheSameListTwiceKeepsTheCodes) {
    CtlEditAcCandidates set;
    Set(&set, std::u16string(u"Abc\0abd\0\0x\0", 11));
    EXPECT_EQ(Codes(set), (Codes_{{u"Abc", 0}, {u"abd", 1}, {u"x", 2}})) << "empty strings are skipped";
    Set(&set, std::u16string(u"Abc\0abd\0x\0", 10));
    EXPECT_EQ(Codes(set), (Codes_{{u"Abc", 0}, {u"abd", 1}, {u"x", 2}}));
    // A-Z in either case is the same candidate; a missing one goes; a new
    // one gets the next code.
    Set(&set, std::u16string(u"ABC\0y\0", 6));
    EXPECT_EQ(Codes(set), (Codes_{{u"Abc", 0}, {u"y", 3}}));
    Set(&set, std::u16string(u"y\0Y\0", 4));
    EXPECT_EQ(Codes(set), (Codes_{{u"y", 3}})) << "a string twice in a run is one candidate";
    Set(&set, u"");
    EXPECT_TRUE(Codes(set).empty());
}

TEST(CtlEditAcCandidates, TheRunEndsWhereItsLengthSays) {
    CtlEditAcCandidates set;
    const char16_t run[] = {u'a', u'b', 0, u'c', u'd', u'e'};
    CtlEditAcSetCandidates(&set, run, 5);
    EXPECT_EQ(Codes(set), (Codes_{{u"ab", 0}, {u"cd", 1}})) << "an unterminated last string ends with the run";
}

TEST(CtlEditAcCandidates, ManyCandidates) {
    CtlEditAcCandidates set;
    std::u16string run;
    for (int i = 0; i < 5000; ++i)
        run += u"name" + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(1, char16_t(0x100 + i)) + u'\0';
    Set(&set, run);
    EXPECT_EQ(Codes(set).size(), 5000u);
    EXPECT_EQ(set.hash.SlotCount(), 1024u);
    Set(&set, run);
    EXPECT_EQ(Codes(set).size(), 5000u);
    EXPECT_EQ(Codes(set).at(u"nameA\u0100"), 0u);
}

TEST_F(CtlEditTest, AnAutoCompleteBoxIsAnEditBox) {
    FrameId box = Make(m_parent, CtlEditAutoCompleteProc, CTL_EDIT_STYLE_NUMERIC, {100, 100}, {200, 24});
    EXPECT_TRUE(FrameHasClass(box, CtlEditProc));
    EXPECT_TRUE(FrameTestStyles(box, CTL_STYLE_TAB_STOP));
    const char16_t run[] = u"12\0" u"345";
    CtlEditAutoCompleteSetCandidates(box, run, 7);
    FrameSetFocus(box);
    Step();
    Type(u"4a2");
    EXPECT_EQ(Text(box), u"42");
    FrameDestroy(box);
}

}  // namespace
}  // namespace ctltest
