// Input-method sessions played by the fake input method through a game
// window whose procedure hands every message to the layer, as the OS input
// queue does: filter first, then translation into records.
#include "base/os/ime/imelayer_fixture.h"

#include "base/rtl/mem/mem.h"
#include "sys/ime/ime_testing.h"
#include "sys/user/user_testing.h"
#include "testing/zv_test.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace imetest;

// Follows one Japanese composition from typing through conversion and candidates to the result,
// checking the record that the controls would get after each step.
TEST_F(ImeLayerSession, JapaneseCompositionWithClausesAndCandidates) {
    Start(JAPANESE, "MSIME.IME");
    auto status = OfType(IME_INPUT_STATUS);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back().code, 1u);
    EXPECT_EQ(status.back().extra, uint32_t(IME_LANG_JPN));

    const std::u16string before = u"ab";
    // The count of 3 includes the terminator, and the empty selection at 1 puts the composition
    // between "a" and "b".
    ImeSetText(before.c_str(), 3);
    ImeSetSelection(1, 1, 1);

    SysFakeComposition typed;
    typed.text = u"xyz";
    ASSERT_TRUE(ime->Compose(typed));
    auto comps = OfType(IME_INPUT_COMPOSITION);
    ASSERT_FALSE(comps.empty());
    EXPECT_EQ(comps.back().text, u"axyzb");
    // The range covers the spliced text: it starts at 1 and ends at 1 + 3 = 4.
    EXPECT_EQ(comps.back().head[0], 1u);
    EXPECT_EQ(comps.back().head[1], 4u);
    EXPECT_EQ(comps.back().head[3], 1u);   // composing
    EXPECT_EQ(comps.back().head[4], 0u);   // not interim

    const uint8_t attrs[] = {SYS_ATTR_TARGET_CONVERTED, SYS_ATTR_CONVERTED, SYS_ATTR_CONVERTED};
    // Clause offsets are relative to the composition, and the closing 3 equals its length, so
    // three offsets describe two clauses.
    const uint32_t clauses[] = {0, 1, 3};
    SysFakeComposition converted;
    converted.text = u"XYZ";
    converted.attributes = attrs;
    converted.clauses = clauses;
    converted.clauseCount = 3;
    ASSERT_TRUE(ime->Compose(converted));
    comps = OfType(IME_INPUT_COMPOSITION);
    ASSERT_FALSE(comps.empty());
    EXPECT_EQ(comps.back().text, u"aXYZb");
    EXPECT_EQ(comps.back().head[5], 2u);
    // Three words for each clause: start, end and attribute, shifted by the composition's start of
    // 1. Offsets 0 to 1 become 1 to 2, and 1 to 3 become 2 to 4; each attribute is that of the
    // clause's first unit.
    EXPECT_EQ(comps.back().tail, (std::vector<uint32_t>{1, 2, 1, 2, 4, 2}));

    std::vector<std::u16string> strings;
    std::vector<const char16_t*> pointers;
    for (int i = 0; i < 30; ++i)
        strings.push_back(u"k" + std::u16string(1, char16_t(u'A' + i)));
    // The pointers are taken only when all strings are in place, because a growing vector moves
    // its strings, and short ones keep their characters inside the object.
    for (auto& s : strings)
        pointers.push_back(s.c_str());
    SysFakeCandidates candidates;
    candidates.strings = pointers.data();
    candidates.count = 30;
    // The page size of 12 is cut to 10, and a Japanese list is aligned to the selection: 23 - 23 %
    // 10 = 20. The given page start of 10 is therefore replaced, and the ten strings 20 to 29 are
    // sent.
    candidates.selection = 23;
    candidates.pageStart = 10;
    candidates.pageSize = 12;
    ASSERT_TRUE(ime->OpenCandidates(0, candidates));
    auto all = Drain();
    // Ends up at the last matching record. It points into all, which has to outlive it.
    const Out* list = nullptr;
    for (auto& o : all)
        if (o.type == IME_INPUT_CANDIDATES_OPEN || o.type == IME_INPUT_CANDIDATES_CHANGE)
            list = &o;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->head[0], 1u);    // vertical
    EXPECT_EQ(list->head[1], 30u);
    EXPECT_EQ(list->head[3], 23u);
    EXPECT_EQ(list->head[4], 20u);
    EXPECT_EQ(list->head[5], 10u);
    EXPECT_EQ(list->head[6], 10u);

    ASSERT_TRUE(ime->CloseCandidates(0));
    EXPECT_FALSE(OfType(IME_INPUT_CANDIDATES_CLOSE).empty());

    // The result replaces the converted text in place, so the string reads the same as before. The
    // range then collapses behind it, at 1 + 3 = 4.
    SysFakeComposition done;
    done.result = u"XYZ";
    done.end = true;
    ASSERT_TRUE(ime->Compose(done));
    comps = OfType(IME_INPUT_COMPOSITION);
    ASSERT_FALSE(comps.empty());
    EXPECT_EQ(comps.back().text, u"aXYZb");
    EXPECT_EQ(comps.back().head[3], 0u);   // composing ended
    EXPECT_EQ(comps.back().head[5], 0u);
    EXPECT_EQ(comps.back().head[0], 4u);   // caret after the result
}

// Korean differs from Japanese in three ways checked here: the composition is interim, the
// candidates lie horizontally, and no selection is reported although the list has one.
TEST_F(ImeLayerSession, KoreanInterimAndCandidatesWithoutSelection) {
    Start(KOREAN, "IMEKR.IME");
    auto status = OfType(IME_INPUT_STATUS);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back().extra, uint32_t(IME_LANG_KOR));
    EXPECT_EQ(status.back().code, 1u);

    SysFakeComposition step;
    // A single jamo, the first step of a syllable; the composition text starts out empty, so the
    // record holds just this unit.
    step.text = u"\u314e";
    step.extraFlags = SYS_CS_INSERTCHAR | SYS_CS_NOMOVECARET;
    ASSERT_TRUE(ime->Compose(step));
    auto comps = OfType(IME_INPUT_COMPOSITION);
    ASSERT_FALSE(comps.empty());
    EXPECT_EQ(comps.back().head[4], 1u);   // interim
    EXPECT_EQ(comps.back().text, u"\u314e");

    const char16_t* strings[] = {u"\ud55c", u"\u97d3", u"\u6f22"};
    SysFakeCandidates candidates;
    candidates.strings = strings;
    candidates.count = 3;
    candidates.selection = 1;
    ASSERT_TRUE(ime->OpenCandidates(0, candidates));
    auto all = Drain();
    // Either record type will do, since both carry the same block layout.
    bool seen = false;
    for (auto& o : all)
        if (o.type == IME_INPUT_CANDIDATES_OPEN || o.type == IME_INPUT_CANDIDATES_CHANGE) {
            seen = true;
            EXPECT_EQ(o.head[0], 0u);             // horizontal
            EXPECT_EQ(o.head[3], uint32_t(-1));   // no selection shown
        }
    EXPECT_TRUE(seen);

    // ImeStatusWord gives 0 for Korean without the native bit even while the input method is open;
    // for Japanese the bit would make no difference.
    ime->SetConversion(SYS_IME_CMODE_ALPHANUMERIC);
    status = OfType(IME_INPUT_STATUS);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back().code, 0u);   // open without the native bit counts as closed
}

// The typed letters are only a composition: the result takes their place in the text, so "ni" must
// be gone from the final record.
TEST_F(ImeLayerSession, SimplifiedChineseComposes) {
    Start(SIMPLIFIED, "PINTLGNT.IME");
    auto status = OfType(IME_INPUT_STATUS);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back().extra, uint32_t(IME_LANG_CHS));
    SysFakeComposition step;
    step.text = u"ni";
    ASSERT_TRUE(ime->Compose(step));
    SysFakeComposition result;
    result.result = u"\u4f60";
    result.end = true;
    ASSERT_TRUE(ime->Compose(result));
    auto comps = OfType(IME_INPUT_COMPOSITION);
    ASSERT_FALSE(comps.empty());
    EXPECT_EQ(comps.back().text, u"\u4f60");
    EXPECT_EQ(comps.back().head[3], 0u);
}

// What is typed arrives as a reading record and not as a composition record, and the control's
// text stays as it was.
TEST_F(ImeLayerSession, TraditionalChineseCompositionIsAReading) {
    Start(TRADITIONAL, "PHON.IME");
    Drain();   // the layout change reaches the layer as the queue is read
    SysFakeComposition step;
    step.text = u"\u3105\u3106";
    ASSERT_TRUE(ime->Compose(step));
    auto readings = OfType(IME_INPUT_READING);
    ASSERT_FALSE(readings.empty());
    // Head words: the orientation flag, two units, -1 for no error position, and 8 bytes of text,
    // four for each unit.
    EXPECT_EQ(readings.back().head, (std::vector<uint32_t>{1, 2, uint32_t(-1), 8}));
    // Each unit is a string of its own with a terminator. The length is given explicitly because
    // the literal contains zeros and would otherwise end after its first unit.
    EXPECT_EQ(readings.back().text, std::u16string(u"\u3105\0\u3106\0", 4));
    // One unit is the empty text: the terminator is counted.
    EXPECT_EQ(ImeGetComposition()->units, 1u);   // the text is not touched
}

// Completing keeps the composed text and cancelling is checked only for the end of composing; both
// must clear the composing word in the last record.
TEST_F(ImeLayerSession, CommandsCompleteOrCancelTheComposition) {
    Start(JAPANESE, "MSIME.IME");
    Drain();
    SysFakeComposition typed;
    typed.text = u"kana";
    ASSERT_TRUE(ime->Compose(typed));
    Drain();
    ImeCommand(IME_CMD_COMPLETE_COMPOSITION, 0, 0);
    auto comps = OfType(IME_INPUT_COMPOSITION);
    ASSERT_FALSE(comps.empty());
    EXPECT_EQ(comps.back().text, u"kana");
    EXPECT_EQ(comps.back().head[3], 0u);

    // The first composition has been completed, so this one starts anew in the text that already
    // holds its result.
    ASSERT_TRUE(ime->Compose(typed));
    Drain();
    ImeCommand(IME_CMD_CANCEL_COMPOSITION, 0, 0);
    comps = OfType(IME_INPUT_COMPOSITION);
    ASSERT_FALSE(comps.empty());
    EXPECT_EQ(comps.back().head[3], 0u);

    // Disabled, the window has no context: the input method leaves it alone.
    ImeCommand(IME_CMD_DISABLE, 0, 0);
    EXPECT_FALSE(ime->Compose(typed));
    ImeCommand(IME_CMD_ENABLE, 0, 0);
    EXPECT_TRUE(ime->Compose(typed));
}

// The same message is filtered twice and only the window style changes in between, so the answer
// has to follow the style at the time of the message, not the one the window was created with.
TEST_F(ImeLayerSession, TheContextMessageIsLeftToAWindowedGame) {
    Start(JAPANESE, "MSIME.IME");
    ImeMsgRecord m = {window, SYS_WM_IME_SETCONTEXT, 1, 0, 0};
    EXPECT_EQ(ImeFilterMessage(&m), 1u);   // full screen (popup)
    SysSetWindowLongPtr(window, SYS_GWL_STYLE, SYS_WS_VISIBLE);
    EXPECT_EQ(ImeFilterMessage(&m), 0u);
}

// Feeds program messages straight to the translation, without the queue, to check which record
// each one becomes.
TEST_F(ImeLayerSession, ProgramMessages) {
    Start(JAPANESE, "MSIME.IME");
    Drain();
    ImeMsgRecord m = {window, IME_MSG_CANDIDATES_CLOSE, 0, 0, 0};
    ImeInputRecord r;
    EXPECT_EQ(ImeTranslateProgramMessage(&m, &r), 1u);
    EXPECT_EQ(r.type, IME_INPUT_CANDIDATES_CLOSE);
    m.message = IME_MSG_READING_CLOSE;
    EXPECT_EQ(ImeTranslateProgramMessage(&m, &r), 1u);
    EXPECT_EQ(r.type, IME_INPUT_READING_CLOSE);
    // The inner record is a heap block because the message hands it over: the test does not free
    // it and reads only the copy in r.
    auto* inner = static_cast<ImeInputRecord*>(MEM_ALLOC(sizeof(ImeInputRecord)));
    *inner = {11, 3, 0, 1, 5, 0};
    m = {window, IME_MSG_RECORD, 0, 0, uintptr_t(inner)};
    EXPECT_EQ(ImeTranslateProgramMessage(&m, &r), 1u);
    EXPECT_EQ(r.type, 11u);
    EXPECT_EQ(r.x, 3);
    EXPECT_EQ(r.extra, 5u);
    // Without a block there is nothing to pass on, so no record is produced.
    m = {window, IME_MSG_COMPOSITION, 0, 0, 0};   // a block record without its block
    EXPECT_EQ(ImeTranslateProgramMessage(&m, &r), 0u);
    // 7 is the first value past the last command.
    EXPECT_ASSERT(ImeCommand(7, 0, 0), "No valid case for switch variable 'command'");
}

}  // namespace
