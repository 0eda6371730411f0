// The drop list's item sort against std::sort on random data, and the
// type-ahead search over decoded texts.
#include "engine/controls/ctldroplistitem.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Owns the items of one array; a null text leaves the item undecoded.
class Items {
public:
    // The array holds raw pointers, so the items are freed here. The sort only swaps those
    // pointers, so each item is still present exactly once and is deleted once.
    ~Items() {
        for (CtlDropListItem* item : m_items)
            delete item;
    }
    // Builds the item's text array by hand. The text "ab" gives a, b, 0, a, b, 0 with offset 3.
    // With decoded false the array ends after the first terminator and the offset keeps its
    // default, so Decoded() returns null.
    void Add(const std::u16string& text, uint32_t data, bool decoded = true) {
        auto* item = new CtlDropListItem;
        item->data = data;
        // The coded text with its terminator; the decoded text follows it.
        for (char16_t unit : text)
            item->text.Add(unit);
        item->text.Add(0);
        if (decoded) {
            // Taken after the coded terminator and before the decoded units go in. Being an index,
            // it still holds if the array moves its storage while growing.
            item->offset = item->text.Count();
            for (char16_t unit : text)
                item->text.Add(unit);
            item->text.Add(0);
        }
        m_items.Add(item);
    }
    CtlDropListItems& Array() { return m_items; }
    std::vector<std::u16string> Texts() const {
        std::vector<std::u16string> texts;
        for (const CtlDropListItem* item : m_items)
            texts.push_back(item->Decoded() ? item->Decoded() : u"<undecoded>");
        return texts;
    }
    std::vector<uint32_t> Data() const {
        std::vector<uint32_t> data;
        for (const CtlDropListItem* item : m_items)
            data.push_back(item->data);
        return data;
    }

private:
    CtlDropListItems m_items{8};
};

// Strict order: equal texts give 0 both ways round, which is what lets both scans of the partition
// stop on them.
int ItemsByText(const char16_t* a, uint32_t, const char16_t* b, uint32_t) {
    return std::u16string(a) < std::u16string(b);
}

int ByDataDescending(const char16_t*, uint32_t a, const char16_t*, uint32_t b) {
    return a > b;
}

// Lengths run from 0 to 3, so empty texts and duplicates are common. An alphabet of 1 can give
// only four different texts.
std::u16string RandomText(std::mt19937& rng, unsigned alphabet) {
    std::u16string text;
    unsigned length = rng() % 4;
    for (unsigned i = 0; i < length; ++i)
        text.push_back(char16_t(u'a' + rng() % alphabet));
    return text;
}

TEST(CtlDropListSort, MatchesStdSortOnRandomTexts) {
    struct Case {
        unsigned count;
        unsigned alphabet;   // small alphabets give long runs of equal texts
    };
    // Counts 0 and 1 take the sort's early return. The last case spreads 20000 items over at most
    // four texts, which exercises the even split of equal runs.
    const Case cases[] = {{0, 3}, {1, 3}, {2, 3}, {3, 2}, {17, 26}, {1000, 26}, {5000, 2}, {20000, 1}};
    // The fixed seed makes a failure repeatable. All cases draw from this one generator, so
    // changing one case changes the data of those after it.
    std::mt19937 rng(40106);
    for (const Case& c : cases) {
        for (unsigned round = 0; round < 5; ++round) {
            Items items;
            std::vector<std::u16string> expected;
            for (unsigned i = 0; i < c.count; ++i) {
                std::u16string text = RandomText(rng, c.alphabet);
                items.Add(text, i);
                expected.push_back(text);
            }
            CtlDropListSortItems(items.Array(), ItemsByText);
            std::sort(expected.begin(), expected.end());
            // Only texts are compared. The sort is not stable, so the data words of equal texts
            // may come out in any order.
            EXPECT_EQ(items.Texts(), expected) << "count " << c.count << " alphabet " << c.alphabet;
        }
    }
}

TEST(CtlDropListSort, PresortedReversedAndByDataWord) {
    const unsigned n = 4096;
    std::vector<uint32_t> ascending(n);
    for (unsigned i = 0; i < n; ++i)
        ascending[i] = i;
    std::vector<uint32_t> descending(ascending.rbegin(), ascending.rend());
    // For the descending order wanted here, the first input is fully reversed and the second
    // already sorted. In the latter the first pivot is index 2047 and stays there, leaving 2047
    // items before it and 2048 after.
    for (const std::vector<uint32_t>* input : {&ascending, &descending}) {
        Items items;
        for (uint32_t data : *input)
            items.Add(u"same", data);
        CtlDropListSortItems(items.Array(), ByDataDescending);
        EXPECT_EQ(items.Data(), descending);
    }

    std::mt19937 rng(7);
    Items items;
    std::vector<uint32_t> expected;
    for (unsigned i = 0; i < n; ++i) {
        uint32_t data = rng();
        items.Add(u"x", data);
        expected.push_back(data);
    }
    CtlDropListSortItems(items.Array(), ByDataDescending);
    std::sort(expected.begin(), expected.end(), [](uint32_t a, uint32_t b) { return a > b; });
    EXPECT_EQ(items.Data(), expected);
}

TEST(CtlDropListSort, UndecodedItemsAreNeverComparedAndNoneIsLost) {
    int calls = 0;
    // The sort takes a plain function pointer, and a lambda that captures does not convert to one.
    // The static pointer lets the lambda reach the local counter without a capture.
    static int* s_calls;
    s_calls = &calls;
    auto counting = [](const char16_t* a, uint32_t, const char16_t* b, uint32_t) -> int {
        EXPECT_NE(a, nullptr);
        EXPECT_NE(b, nullptr);
        ++*s_calls;
        return std::u16string(a) < std::u16string(b);
    };
    std::mt19937 rng(3);
    Items items;
    for (uint32_t i = 0; i < 500; ++i)
        items.Add(RandomText(rng, 5), i, rng() % 3 != 0);
    CtlDropListSortItems(items.Array(), counting);
    EXPECT_GT(calls, 0);
    std::vector<uint32_t> data = items.Data();
    // Undecoded items count as equal to whatever they meet, so no single final order can be
    // expected. Sorting the data words checks only that 0 to 499 are each still there once.
    std::sort(data.begin(), data.end());
    for (uint32_t i = 0; i < 500; ++i)
        ASSERT_EQ(data[i], i);
}

TEST(CtlDropListSort, NeedsAFunction) {
    Items items;
    // One item is enough, because the function is checked before the early return for short
    // arrays.
    items.Add(u"a", 0);
    EXPECT_ASSERT(CtlDropListSortItems(items.Array(), nullptr), "prop->sortFunc");
}

TEST(CtlDropListTypeAhead, FindsTheFirstItemStartingWithTheTypedUnits) {
    Items items;
    items.Add(u"apple", 0);
    items.Add(u"Bread", 1);
    items.Add(u"brown", 2);
    items.Add(u"bright", 3, false);   // not decoded yet: never found
    items.Add(u"Brisk", 4);
    items.Add(u"B", 5);
    // The lowest matching index wins: "B" finds Bread at 1, not the exact "B" at 5. "BRI" passes
    // over the undecoded item at 3 and finds Brisk at 4. "APPLES" fails because apple ends one
    // unit too soon.
    struct Case {
        const char16_t* typed;
        int found;
    };
    // Key codes of letters arrive upper case; texts match in either case.
    const Case cases[] = {
        {u"", -1}, {u"A", 0}, {u"B", 1}, {u"BR", 1}, {u"BRO", 2}, {u"BRI", 4},
        {u"BRIGHT", -1}, {u"APPLES", -1}, {u"Z", -1}, {u"bRe", 1},
    };
    // The loop variable must stay a reference, since the failure message subtracts the array's
    // address from its own to get the case number.
    for (const Case& c : cases) {
        CtlDropListTypeAhead typeAhead;
        for (const char16_t* unit = c.typed; *unit; ++unit)
            CtlDropListTypeAheadAdd(typeAhead, *unit);
        EXPECT_EQ(CtlDropListTypeAheadFind(typeAhead, items.Array()), c.found)
            << "case " << (&c - cases);
    }
}

TEST(CtlDropListTypeAhead, HoldsAtMost32UnitsAndClears) {
    std::u16string longText(40, u'q');
    Items items;
    // Too short to match 32 typed units, so the first search passes over it. After the clear, a
    // single unit finds it ahead of the long text.
    items.Add(u"qq", 0);
    items.Add(longText, 1);
    CtlDropListTypeAhead typeAhead;
    for (unsigned i = 0; i < 40; ++i)
        CtlDropListTypeAheadAdd(typeAhead, u'Q');
    EXPECT_EQ(typeAhead.count, CTL_DROP_LIST_TYPE_AHEAD_MAX);
    // 32 typed units match a longer text on its first 32 units.
    EXPECT_EQ(CtlDropListTypeAheadFind(typeAhead, items.Array()), 1);

    CtlDropListTypeAheadClear(typeAhead);
    EXPECT_EQ(CtlDropListTypeAheadFind(typeAhead, items.Array()), -1);
    CtlDropListTypeAheadAdd(typeAhead, u'Q');
    EXPECT_EQ(CtlDropListTypeAheadFind(typeAhead, items.Array()), 0);
}

}   // namespace
