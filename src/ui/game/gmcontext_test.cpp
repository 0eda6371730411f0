/*
 * These tests drive the game context through create, clear and destroy, and check two text helpers
 * that need no context. The context is a single global one, so each context test creates and
 * destroys its own. Sub-contexts are registered before the create and removed after the destroy.
 */
#include "ui/game/gmapi.h"
#include "ui/game/gmcontext.h"

#include <gtest/gtest.h>

namespace {

TEST(GmContext, ClearResetsEveryFieldAndKeepsTheSearchTextsAsEmptyStrings) {
    GmContextCreate();
    GmContext* context = GmContextGet();
    EXPECT_EQ(context->word, 11u);
    EXPECT_EQ(context->worldMapZoom, 1.0f);
    context->deckSettings[3] = 5;
    context->commanderSlots[6] = 77;
    context->commanderEntries.push_back({77, 6, 0});
    context->worldMapZoom = 3.5f;
    context->word = 2;
    context->searchTextA = u"abc";
    context->searchTextB = u"def";
    context->partySearchTab = 2;
    // The pointer fetched before the clear is read again after it, so the clear has to reset the
    // context in place.
    GmContextClear();
    EXPECT_EQ(context->deckSettings[3], 0u);
    EXPECT_EQ(context->commanderSlots[6], 0u);
    EXPECT_TRUE(context->commanderEntries.empty());
    // Two fields come back to values other than zero, the zoom to 1 and the word to 11, so
    // zero-filling would not do.
    EXPECT_EQ(context->worldMapZoom, 1.0f);
    EXPECT_EQ(context->word, 11u);
    EXPECT_EQ(context->searchTextA, u"");
    EXPECT_EQ(context->searchTextB, u"");
    EXPECT_EQ(context->partySearchTab, 0u);
    GmContextDestroy();
    EXPECT_FALSE(GmContextExists());
}

std::vector<int> s_subCalls;

TEST(GmContext, SubContextsAreCreatedClearedAndDestroyedInOrder) {
    s_subCalls.clear();
    GmContextAddSubContext({[] { s_subCalls.push_back(1); }, [] { s_subCalls.push_back(-1); },
                            [] { s_subCalls.push_back(10); }});
    GmContextAddSubContext({[] { s_subCalls.push_back(2); }, [] { s_subCalls.push_back(-2); }, nullptr});
    GmContextCreate();
    GmContextClear();
    GmContextDestroy();
    GmContextRemoveSubContexts();
    // Creation and destruction both run in the order of registration, not reversed. The second
    // sub-context has no clear callback, so the clear adds 10 alone.
    EXPECT_EQ(s_subCalls, (std::vector<int>{1, 2, 10, -1, -2}));
}

TEST(GmApi, TextDisplaySecondsGrowWithTheLength) {
    EXPECT_FLOAT_EQ(GmTextDisplaySeconds(u""), 1.0f);
    // Twenty characters add 1.5 seconds to the one second that an empty text gets.
    EXPECT_FLOAT_EQ(GmTextDisplaySeconds(u"12345678901234567890"), 2.5f);
}

TEST(GmApi, ItemTypeLabels) {
    struct Case {
        uint32_t itemType;
        uint32_t flags;
        uint32_t text;
    };
    // The flags can pick the label: type 2 gives 8624, 8636 or none. With 0x4000000 set, the rows
    // give 39906 whatever the type, even beside 0x10000.
    const Case cases[] = {
        {0, 0, 8629},          {19, 0x10000, 53717},  {2, 0x10000, 8624},    {2, 0x100000, 8636},
        {2, 0, GM_ITEM_LABEL_NONE}, {36, 0x110000, 39536}, {12, 0x10000, GM_ITEM_LABEL_NONE}, {24, 0x100000, 39661},
        {99, 0x100000, GM_ITEM_LABEL_NONE}, {2, 0x4000000, 39906}, {99, 0x4000000, 39906}, {0, 0x4010000, 39906},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmItemTypeLabelText(c.itemType, c.flags), c.text) << c.itemType << " " << c.flags;
}

}  // namespace
