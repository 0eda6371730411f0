// The account screens' decisions as tables: feature rows and their filter,
// the content lists of sample accounts and the play-time reply of any
// length, campaigns, the creation pages' checks and country order, the
// edit screen's states and the re-login answers.
#include "ui/account/screens/actscreens.h"

#include "core/endian/endian.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace {

// ---- Feature rows and their filter ---------------------------------------------

TEST(ActAccountFeature, IdsOneTo134HaveRowsAndOthersNone) {
    // Ids start at 1, so 0 must be refused just like the id after the last. The largest value
    // covers a range check that adds one to the id, since that sum would wrap to 0.
    EXPECT_EQ(ActAccountFeatureGet(0), nullptr);
    EXPECT_EQ(ActAccountFeatureGet(ACT_ACCOUNT_FEATURE_IDS + 1), nullptr);
    EXPECT_EQ(ActAccountFeatureGet(0xFFFFFFFF), nullptr);
    // These two stop the test on failure, because the checks further down dereference what the
    // lookup returns.
    ASSERT_NE(ActAccountFeatureGet(1), nullptr);
    ASSERT_NE(ActAccountFeatureGet(ACT_ACCOUNT_FEATURE_IDS), nullptr);
    // The last row must carry its own id as its product. A row left out or doubled anywhere before
    // it would shift the table and show up here.
    EXPECT_EQ(ActAccountFeatureGet(ACT_ACCOUNT_FEATURE_IDS)->productId, ACT_ACCOUNT_FEATURE_IDS);
    // The slots and storage the store sells are listed with their counts;
    // a feature the store does not sell is not listed.
    for (uint32_t id : {2u, 3u, 4u, 5u, 36u, 44u, 45u}) {
        SCOPED_TRACE(id);
        EXPECT_NE(ActAccountFeatureGet(id)->textId, 0u);
        EXPECT_TRUE(ActAccountFeatureGet(id)->showCount);
    }
    EXPECT_EQ(ActAccountFeatureGet(100)->textId, 0u);
}

// The enumeration's callback: it notes each row by its extra value and answers nonzero for row 99
// alone. That is how the test sees whether the callback's answer reaches the enumeration's own
// result.
int Collect(const ActAccountFeatureRow* row, void* user) {
    static_cast<std::vector<uint32_t>*>(user)->push_back(row->extra);
    return row->extra == 99;
}

// The first six columns are conditions: a region mask, an account kind mask, then the low and high
// words of A and of B. A zero column asks for nothing, and a row is kept only when its nonzero
// columns are all met, so row 99 needs bit 0 in both A and B.
TEST(ActAccountFeature, EnumerationKeepsTheRowsTheAccountMeets) {
    // extra: the row's name in this table.
    const ActAccountFeatureRow rows[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},                 // any account
        {1u << 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},           // region 2 only
        {0, 1u << 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3},          // account kind 10 only
        {0, 0, 0x4, 0, 0, 0, 0, 0, 0, 0, 0, 4},               // A bit 2
        {0, 0, 0, 0x1, 0, 0, 0, 0, 0, 0, 0, 5},               // A bit 32
        {0, 0, 0, 0, 0, 1u << 17, 0, 0, 0, 0, 0, 6},          // B bit 49
        {0, 0, 0x1, 0, 0x1, 0, 0, 0, 0, 0, 0, 99},            // A bit 0 and B bit 0: answers 1
    };
    // The account's values follow the call's order, with the kind last, while in a row the kind
    // mask is the second column.
    struct Case {
        const char* name;
        uint32_t region, aLow, aHigh, bLow, bHigh, kind;
        std::vector<uint32_t> rows;
        bool any;
    };
    // Regions and kinds are numbers that select a mask bit, so region 2 meets 1 << 2. Region 40
    // has no bit in a 32-bit mask, and shifting by 40 is undefined in C++, so such an account must
    // meet only rows without a region mask. Bit 17 of B's high word is bit 49 of the whole.
    const Case cases[] = {
        {"nothing owned", 0, 0, 0, 0, 0, 0, {1}, false},
        {"region 2", 2, 0, 0, 0, 0, 0, {1, 2}, false},
        {"region past the mask", 40, 0, 0, 0, 0, 0, {1}, false},
        {"kind 10", 0, 0, 0, 0, 0, 10, {1, 3}, false},
        {"A low bit 2", 0, 0x4, 0, 0, 0, 0, {1, 4}, false},
        {"A high bit 0", 0, 0, 0x1, 0, 0, 0, {1, 5}, false},
        {"B high bit 17", 0, 0, 0, 0, 1u << 17, 0, {1, 6}, false},
        {"A and B bit 0", 0, 0x1, 0, 0x1, 0, 0, {1, 99}, true},
        {"A bit 0 without B", 0, 0x1, 0, 0, 0, 0, {1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> seen;
        const bool any = ActAccountFeatureEnumTable({rows, std::size(rows)}, c.region, c.aLow, c.aHigh, c.bLow,
                                                    c.bHigh, c.kind, Collect, &seen);
        // Comparing the vectors also fixes the order: rows arrive in table order. Row 99 stands
        // last, so these lists do not depend on whether a nonzero answer ends the walk.
        EXPECT_EQ(seen, c.rows);
        EXPECT_EQ(any, c.any);
    }
    std::vector<uint32_t> none;
    // A kind one past the last has no table. All access bits are set here, so it is the kind
    // alone, not an unmet condition, that leaves the list empty.
    EXPECT_FALSE(ActAccountFeatureEnum(ACT_FEATURE_KINDS, 0, ~0u, ~0u, ~0u, ~0u, 0, Collect, &none));
    EXPECT_TRUE(none.empty());
}

// ---- Campaigns ------------------------------------------------------------------

TEST(ActCampaigns, RowsByTheAccessWordsAndNoneWithoutWordA) {
    // The fields a and b are the account's two 64-bit access words, and rows holds the campaign
    // numbers expected in ascending order.
    struct Case {
        uint64_t a, b;
        std::vector<uint32_t> rows;
    };
    // Bits 0, 1 and 2 of A bring campaigns 0, 1 and 2, and bit 17 of B brings campaign 3. Campaign
    // 3 also needs A to be nonzero: with A = 0x4 the result is 2 and 3, with A = 0 it is empty.
    const Case cases[] = {
        {0, 1ull << 17, {}},   // B's campaign alone shows nothing
        {0, 0, {}},
        {1, 0, {0}},
        {0x7, 1ull << 17, {0, 1, 2, 3}},
        {0x4, 1ull << 17, {2, 3}},
        {1ull << 40, 0, {}},   // A holds other access only: an empty element
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.a << " " << c.b);
        EXPECT_EQ(ActCampaignsShown(c.a, c.b), c.rows);
    }
    // Two spot checks tie campaign numbers to their rows. Inserting or moving a row ahead of these
    // would change the art or the name found under the number.
    EXPECT_EQ(ActCampaignGet(3).iconArt, 326477u);
    EXPECT_EQ(ActCampaignGet(2).nameText, 51763u);
}

// ---- The content list -----------------------------------------------------------

// Content of the tests' own: two major rows (chapters 1 and 2, owned by B
// bits 0 and 1), one skipped timed-play row, one minor row open to all,
// one extra row owned by B bit 5.
const ActAccountFeatureRow kMajor[] = {
    {0, 0, 0, 0, 0, 0, 1u << 0, 0, 1, 500, 501, 0},
    {0, 0, 0, 0, 0, 0, 1u << 1, 0, 2, 502, 503, 0},
    {0, 0, 0, 0x40000000, 0, 0, 1u << 0, 0, 1, 504, 505, 0},
};
// This row is listed only for an account with A bit 3, and it counts as owned with B bit 3. Among
// the sample accounts below only "owns all" has both, and gets text 511. Text 510 would stand for
// the row met but not owned.
const ActAccountFeatureRow kMinor[] = {{0, 0, 0x8, 0, 0, 0, 1u << 3, 0, 1, 510, 511, 0}};
// The extra row has no conditions, so each sample account gets a line for it: 521 with B bit 5,
// 520 without. The line goes into the minor list, although its absence is what adds the closing
// text to the major one.
const ActAccountFeatureRow kExtra[] = {{0, 0, 0, 0, 0, 0, 1u << 5, 0, 3, 520, 521, 0}};
// The position is the feature kind: minor rows at 0, major rows at 1, extra rows at 3. Kind 2 has
// a null pointer with a count of 0, so code that walks it must go by the count and not touch the
// pointer.
const ActFeatureKindTable kKinds[ACT_FEATURE_KINDS] = {
    {kMinor, std::size(kMinor)}, {kMajor, std::size(kMajor)}, {nullptr, 0}, {kExtra, std::size(kExtra)}};

// Each entry holds the product, the name text and whether the count is shown. Products 7 to 9
// differ from ids 1 to 3 on purpose of the check: code that asks for the count by id instead of by
// product finds nothing.
const ActAccountFeature kFeatures[] = {
    {7, 600, 0},   // id 1: listed by name
    {8, 601, 1},   // id 2: listed with its count
    {9, 0, 1},     // id 3: never listed
};
// Stands in for the real lookup and keeps its contract: ids from 1, null outside the table. The
// lower bound is tested first because id - 1 would wrap for 0.
const ActAccountFeature* TestFeature(uint32_t id) {
    return id >= 1 && id <= std::size(kFeatures) ? &kFeatures[id - 1] : nullptr;
}

using Counts = std::map<uint32_t, uint32_t>;
// A product missing from the map counts as 0. The user pointer is dereferenced without a check, so
// an account built with this callback needs a map even when it owns nothing.
uint32_t CountOf(uint32_t product, void* user) {
    const Counts& counts = *static_cast<const Counts*>(user);
    const auto at = counts.find(product);
    return at == counts.end() ? 0 : at->second;
}

// An argText of 0 means that the text takes no argument, and Show then leaves it out.
ActContentEntry Text(uint32_t text, uint32_t arg = 0) {
    ActContentEntry e;
    e.text = text;
    e.argText = arg;
    return e;
}
ActContentEntry Counted(uint32_t text, uint32_t number, uint32_t arg = 0) {
    ActContentEntry e = Text(text, arg);
    e.hasNumber = true;
    e.number = number;
    return e;
}
ActContentEntry Timed(uint32_t text, uint32_t kind, uint32_t seconds) {
    ActContentEntry e = Text(text);
    e.timeKind = kind;
    e.seconds = seconds;
    return e;
}

// Turns a list into one line, so that a failed comparison prints both lists readably. Counted(120,
// 3, 601) becomes "120#3(601) ", and an entry of 5400 seconds on text 87 becomes "87@5400 ". The
// timeKind only decides whether the seconds are printed; its value is not part of the line.
std::string Show(const std::vector<ActContentEntry>& list) {
    std::string s;
    for (const ActContentEntry& e : list)
        s += std::to_string(e.text) + (e.hasNumber ? "#" + std::to_string(e.number) : "") +
             (e.argText ? "(" + std::to_string(e.argText) + ")" : "") +
             (e.timeKind ? "@" + std::to_string(e.seconds) : "") + " ";
    return s;
}

// Chapter c's name is text 900 + c here.
uint32_t ChapterName(uint32_t chapter) { return 900 + chapter; }

// The account holds a pointer to the caller's map, which therefore has to outlive each call made
// with the account. The tests keep the map in a local beside it.
ActContentAccount Account(uint64_t a, uint64_t b, uint32_t kind, Counts* counts) {
    return {0, a, b, kind, CountOf, counts, kKinds, TestFeature, ChapterName};
}

// For each row whose conditions are met, the builder picks one of two texts, owned or not owned,
// with the chapter's name as its argument. Purchases follow the rows in the minor list.
TEST(ActContent, ListsOfSampleAccounts) {
    const uint32_t ch1 = 901, ch2 = 902, ch3 = 903;
    struct Case {
        const char* name;
        uint64_t a, b;
        uint32_t kind;
        Counts counts;
        std::vector<ActContentEntry> major, minor;
        bool asks;
    };
    // B = 0x3 owns both majors, giving 501 and 503; B = 0x1 turns the second into its unowned text
    // 502. B = 0x23 adds bit 5 and so the extra row. In "purchases" one of product 7 is listed by
    // name, three of product 8 become text 120 with number 3 and argument 601. The last account
    // has A bit 62, which meets the third major row; listing it would add text 505.
    const Case cases[] = {
        // Every major row owned, the extra row not: text 125 closes the
        // major list.
        {"owns the majors, lacks the extra", 0, 0x3, 0, {},
         {Text(501, ch1), Text(503, ch2), Text(ACT_TEXT_MISSING_EXTRA)}, {Text(520, ch3)}, false},
        // Missing a major row too: no 125.
        {"lacks a major", 0, 0x1, 0, {}, {Text(501, ch1), Text(502, ch2)}, {Text(520, ch3)}, false},
        {"owns all", 0x8, 0x2B, 0, {},
         {Text(501, ch1), Text(503, ch2)}, {Text(511, ch1), Text(521, ch3)}, false},
        // Purchases: by name, with the count, a row without text never.
        {"purchases", 0, 0x23, 0, {{7, 1}, {8, 3}, {9, 5}},
         {Text(501, ch1), Text(503, ch2)}, {Text(521, ch3), Text(600), Counted(120, 3, 601)}, false},
        // Timed play: the skipped row stays out and the major list waits
        // for the reply.
        {"timed play", uint64_t(0x40000000) << 32, 0x23, 0, {},
         {Text(501, ch1), Text(503, ch2)}, {Text(521, ch3)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const, while the account wants a pointer to a map it may pass on as a plain
        // void pointer, so each case works on a copy.
        Counts counts = c.counts;
        const ActContentLists lists = ActContentBuild(Account(c.a, c.b, c.kind, &counts));
        EXPECT_EQ(Show(lists.major), Show(c.major));
        EXPECT_EQ(Show(lists.minor), Show(c.minor));
        // When this flag is set the major list is not finished: ActContentAddPlayTime has to
        // complete it from the reply.
        EXPECT_EQ(lists.asksPlayTime, c.asks);
    }
}

// With nothing to list, the major list gets one text that depends on the account, and the minor
// list gets its own fixed text.
TEST(ActContent, EmptyListsTakeTheKindTextAndTheNoContentText) {
    // C++ has no arrays of length zero, so one unused row provides a valid pointer while the
    // counts below say 0.
    const ActAccountFeatureRow noRows[1] = {};
    const ActFeatureKindTable empty[ACT_FEATURE_KINDS] = {{noRows, 0}, {noRows, 0}, {noRows, 0}, {noRows, 0}};
    struct Case {
        uint32_t kind;
        Counts counts;
        uint64_t a;
        std::vector<ActContentEntry> major;
    };
    // The order of precedence shows in the overlaps. Kind 12 with product 68 still takes the
    // kind's text 59770, and an account with both 68 and 70 takes the text of 68. Text 123 is left
    // for an account with none of these. None of these products is in the test's feature table, so
    // the minor list stays without purchases.
    const Case cases[] = {
        {10, {}, 0, {Text(59770)}},
        {12, {{68, 1}}, 0, {Text(59770)}},
        {0, {{68, 1}, {70, 1}}, 0, {Text(82857)}},
        {3, {{70, 2}}, 0, {Text(91381)}},
        {0, {}, 0, {Text(123)}},
        {0, {}, uint64_t(0x40000000) << 32, {}},   // timed play: the reply decides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Counts counts = c.counts;
        ActContentAccount account = Account(c.a, 0, c.kind, &counts);
        // Replaces only the row tables; the product counts, features and chapter names remain
        // those of the other tests.
        account.kinds = empty;
        const ActContentLists lists = ActContentBuild(account);
        EXPECT_EQ(Show(lists.major), Show(c.major));
        EXPECT_EQ(Show(lists.minor), Show({Text(ACT_TEXT_NO_MINOR)}));
    }
    // Exactly the two kinds count among those tried: 11 lies between them and does not, so this
    // must not become a range check.
    EXPECT_TRUE(ActAccountKindIsBilled(10));
    EXPECT_TRUE(ActAccountKindIsBilled(12));
    for (uint32_t kind : {0u, 4u, 9u, 11u, 13u})
        EXPECT_FALSE(ActAccountKindIsBilled(kind)) << kind;
}

// Builds a play-time reply: result, minutes and count in the first 12 bytes, then pairs of 8
// bytes. The count is a parameter of its own, so that a record can claim more or fewer entries
// than it holds.
std::vector<uint8_t> PlayTime(uint32_t result, uint32_t minutes, uint32_t count,
                              std::vector<std::pair<uint32_t, uint32_t>> entries) {
    std::vector<uint8_t> r(ACT_PLAY_TIME_HEAD_BYTES + entries.size() * ACT_PLAY_TIME_ENTRY_BYTES);
    EndianStore32(&r[0], result);
    EndianStore32(&r[4], minutes);
    EndianStore32(&r[8], count);
    for (size_t i = 0; i < entries.size(); ++i) {
        EndianStore32(&r[12 + 8 * i], entries[i].first);
        EndianStore32(&r[16 + 8 * i], entries[i].second);
    }
    return r;
}

TEST(ActContent, PlayTimeReadsOnlyWhatTheRecordHolds) {
    // The pair {2, 1} is two hours, once: text 89 with 7200 seconds and number 1.
    const ActContentEntry hours2 = [] {
        ActContentEntry e = Timed(89, ACT_TIME_HOURS_MINUTES, 2 * 3600);
        e.hasNumber = true;
        e.number = 1;
        return e;
    }();
    // The pair {5, 3} is five hours, three times: another text, 88, with 18000 seconds and number
    // 3.
    const ActContentEntry hours5x3 = [] {
        ActContentEntry e = Timed(88, ACT_TIME_HOURS_MINUTES, 5 * 3600);
        e.hasNumber = true;
        e.number = 3;
        return e;
    }();
    // Ten entries make a record of 12 + 10 * 8 = 92 bytes, more than the 76 that are read. Only
    // (76 - 12) / 8 = 8 entries may come out.
    std::vector<std::pair<uint32_t, uint32_t>> ten(10, {5, 3});
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        size_t cut;   // bytes taken off the end
        bool taken;
        std::vector<ActContentEntry> major;
    };
    // 90 minutes become 5400 seconds. In "half an entry" 28 bytes less 4 leave 12 after the head,
    // enough for one whole entry. A reply with nothing to tell still adds text 123, while a failed
    // or too short one leaves the list as it was. The huge minutes must stop at the largest value:
    // times 60 in 32 bits they would wrap to 4294967236.
    const Case cases[] = {
        {"minutes and two entries", PlayTime(0, 90, 2, {{2, 1}, {5, 3}}), 0, true,
         {Timed(87, ACT_TIME_ELAPSED, 5400), hours2, hours5x3}},
        {"no minutes, nothing", PlayTime(0, 0, 0, {}), 0, true, {Text(123)}},
        {"a failure adds nothing", PlayTime(5, 90, 1, {{2, 1}}), 0, false, {}},
        // The count says more than the record holds: the entries there.
        {"count past the record", PlayTime(0, 0, 1000, {{2, 1}}), 0, true, {hours2}},
        {"count past the 76-byte room", PlayTime(0, 0, 10, ten), 0, true,
         std::vector<ActContentEntry>(8, hours5x3)},
        {"half an entry", PlayTime(0, 0, 2, {{2, 1}, {5, 3}}), 4, true, {hours2}},
        {"shorter than the head", PlayTime(0, 90, 0, {}), 1, false, {}},
        {"huge times", PlayTime(0, 0xFFFFFFFF, 0, {}), 0, true, {Timed(87, ACT_TIME_ELAPSED, 0xFFFFFFFF)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Counts counts;
        const ActContentAccount account = Account(uint64_t(0x40000000) << 32, 0, 0, &counts);
        ActContentLists lists;
        // The reader is told a length shorter than the buffer, so the bytes cut off are still
        // there but must not be used.
        EXPECT_EQ(ActContentAddPlayTime(c.record.data(), c.record.size() - c.cut, account, &lists), c.taken);
        EXPECT_EQ(Show(lists.major), Show(c.major));
    }
    ActContentLists lists;
    Counts counts;
    // A null record is refused even though the length given with it would be long enough.
    EXPECT_FALSE(ActContentAddPlayTime(nullptr, 76, Account(0, 0, 0, &counts), &lists));
}

TEST(ActContent, TheProductTablesListTheCampaignsAnAccountOwns) {
    // The account has two of product 2. The null table and null lookup passed below make the
    // builder use the product's own rows and features instead of the test's.
    Counts counts{{2, 2}};
    ActContentAccount account{0, 0x7, 0x1, 0, CountOf, &counts, nullptr, nullptr, ChapterName};
    const ActContentLists lists = ActContentBuild(account);
    // The first campaign owned; the others leave no line.
    EXPECT_EQ(Show(lists.major), Show({Text(91, 901)}));
    // The same text 120 carries the count here, with the name of the purchased feature as its
    // argument.
    EXPECT_EQ(Show(lists.minor), Show({Counted(120, 2, 2074)}));
}

// ---- Account creation -----------------------------------------------------------

TEST(ActCreate, EachStateShowsItsChildren) {
    const ActNamedRow* rows = nullptr;
    const size_t count = ActCreateRows(&rows);
    // The names are listed in the order of the rows, which the comparison below keeps, so
    // reordering the rows breaks this test even if the same children show.
    const std::map<int32_t, std::vector<std::u16string>> shown = {
        {ACT_CREATE_STATE_START, {u"BottomBar", u"BtnCancel", u"Login", u"BtnNext", u"TopBarText"}},
        {ACT_CREATE_STATE_ADDRESS, {u"Address", u"BottomBar", u"BtnNext", u"BtnPrev", u"TopBarText"}},
        {ACT_CREATE_STATE_EMAIL, {u"BottomBar", u"Email", u"BtnCreate", u"BtnPrev", u"TopBarText"}},
    };
    for (const auto& [state, names] : shown) {
        SCOPED_TRACE(state);
        std::vector<std::u16string> seen;
        // Bit n of a row's mask means that the child is shown in state n, which lets one row serve
        // several pages.
        for (size_t i = 0; i < count; ++i)
            if (rows[i].stateMask & (1u << state))
                seen.push_back(rows[i].name);
        EXPECT_EQ(seen, names);
        EXPECT_NE(ActCreateTitle(state), 0u);
    }
    EXPECT_EQ(ActCreateTitle(ACT_CREATE_STATE_START), 78u);
    EXPECT_EQ(ActCreateTitle(ACT_CREATE_STATE_ADDRESS), 75u);
    EXPECT_EQ(ActCreateTitle(ACT_CREATE_STATE_EMAIL), 76u);
    // The create state is only checked to be within the count of states. The cast makes a negative
    // value huge, so that it would fail too.
    EXPECT_LT(uint32_t(ACT_CREATE_STATE_CREATE), ACT_CREATE_STATES);
}

TEST(ActCreate, AddressChecks) {
    // The second address line is empty and the address is still valid: one of the two lines is
    // enough.
    const ActAddress whole{u"Ann", u"Lee", u"1 Road", u"", u"12345", u"Town", u"Canada", u"CA"};
    struct Case {
        const char* name;
        // Each case alters a copy of the valid address, so a failure points to one field. A lambda
        // without captures converts to this plain function pointer.
        void (*change)(ActAddress*);
        bool valid;
    };
    // The country case changes the code alone and leaves the name "Canada", so validity goes by
    // the code. "__" is the code of the "(none)" entry in the country list.
    const Case cases[] = {
        {"whole", [](ActAddress*) {}, true},
        {"only the second line", [](ActAddress* a) { a->line1.clear(), a->line2 = u"Flat 2"; }, true},
        {"no line", [](ActAddress* a) { a->line1.clear(); }, false},
        {"no country", [](ActAddress* a) { a->countryCode = u"__"; }, false},
        {"no first name", [](ActAddress* a) { a->firstName.clear(); }, false},
        {"no last name", [](ActAddress* a) { a->lastName.clear(); }, false},
        {"no city", [](ActAddress* a) { a->city.clear(); }, false},
        {"no postal code", [](ActAddress* a) { a->postalCode.clear(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActAddress a = whole;
        c.change(&a);
        EXPECT_EQ(ActAddressIsValid(a), c.valid);
    }
}

TEST(ActCreate, TheAddressRecordHoldsEachFieldInItsRoom) {
    ActAddress a{u"Ann", u"Lee", std::u16string(40, u'x'), u"Flat 2", u"12345", u"Town", u"Canada", u"CA"};
    // The array is not initialised, so the zero at its start and the end of each string have to
    // come from ActAddressWrite.
    uint8_t record[ACT_ADDRESS_RECORD_BYTES];
    ActAddressWrite(a, record);
    // Reads 16-bit units up to a zero or the end of the record. It does not stop at the end of a
    // field's room, so a field written without its terminator would run into the next one and fail
    // the comparison.
    auto field = [&](size_t offset) {
        std::u16string s;
        for (size_t at = offset; at + 1 < ACT_ADDRESS_RECORD_BYTES && EndianLoad16(record + at); at += 2)
            s += char16_t(EndianLoad16(record + at));
        return s;
    };
    // The distance between offsets is a field's room including its terminator: from 116 to 180 are
    // 64 bytes, or 32 units, so 31 of the 40 characters remain. Each neighbour is checked as well,
    // to show that the long line did not spill over.
    EXPECT_EQ(field(4), u"Ann");
    EXPECT_EQ(field(60), u"Lee");
    EXPECT_EQ(field(116), std::u16string(31, u'x'));   // cut to its room
    EXPECT_EQ(field(180), u"Flat 2");
    EXPECT_EQ(field(244), u"12345");
    EXPECT_EQ(field(268), u"Town");
    EXPECT_EQ(field(324), u"Canada");
    EXPECT_EQ(EndianLoad32(record), 0u);
}

TEST(ActCreate, EmailPageChecks) {
    struct Case {
        const char* name;
        std::u16string email, again, password, passwordAgain;
        bool passed[ACT_EMAIL_CHECKS];
    };
    // The checks are, in order: address, its repeat, password, its repeat. A repeat passes only if
    // the original passes too, which is why "ann@example" twice fails both. Repeats are compared
    // exactly, so "ANN" is not "ann". A password needs at least seven characters: "six666" has
    // six, "seven77" has seven.
    const Case cases[] = {
        {"all good", u"ann@example.com", u"ann@example.com", u"seven77", u"seven77", {true, true, true, true}},
        {"six characters fail", u"ann@example.com", u"ann@example.com", u"six666", u"six666",
         {true, true, false, false}},
        {"repeat differs", u"ann@example.com", u"ANN@example.com", u"seven77", u"seven78",
         {true, false, true, false}},
        {"no domain dot", u"ann@example", u"ann@example", u"seven77", u"seven77", {false, false, true, true}},
        {"empty", u"", u"", u"", u"", {false, false, false, false}},
        {"bad character", u"a n@example.com", u"a n@example.com", u"longer than six", u"longer than six",
         {false, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ActEmailChecks checks = ActEmailCheck(c.email, c.again, c.password, c.passwordAgain);
        for (uint32_t k = 0; k < ACT_EMAIL_CHECKS; ++k)
            EXPECT_EQ(checks.passed[k], c.passed[k]) << "check " << k;
        // The summary must be true only when all four checks passed, so it is compared with the
        // expected flags and not with the computed ones.
        EXPECT_EQ(checks.All(), c.passed[0] && c.passed[1] && c.passed[2] && c.passed[3]);
    }
}

TEST(ActCreate, CountriesFavouredFirstThenByNameRegardlessOfCase) {
    // The input is out of order and mixes cases deliberately. A plain comparison of characters
    // would put "belgium" after "Brazil", because lower case letters have higher codes.
    const std::vector<ActCountry> ordered = ActCountryOrder({{u"zambia", u"ZM"},
                                                             {u"United States", u"US"},
                                                             {u"Austria", u"AT"},
                                                             {u"France", u"FR"},
                                                             {u"(none)", u"__"},
                                                             {u"belgium", u"BE"},
                                                             {u"Canada", u"CA"},
                                                             {u"Germany", u"DE"},
                                                             {u"United Kingdom", u"GB"},
                                                             {u"Spain", u"ES"},
                                                             {u"Italy", u"IT"},
                                                             {u"Brazil", u"BR"}});
    std::vector<std::u16string> codes;
    for (const ActCountry& c : ordered)
        codes.push_back(c.code);
    // The "(none)" entry leads, then seven favoured countries by name from Canada to United
    // States, then the others by name.
    EXPECT_EQ(codes, (std::vector<std::u16string>{u"__", u"CA", u"FR", u"DE", u"IT", u"ES", u"GB", u"US", u"AT", u"BE",
                                                  u"BR", u"ZM"}));
    // The search ignores case, too. An unknown name gives the index of the last entry, 11 here,
    // which is a real country and not an invalid index, so callers cannot tell it from a match.
    EXPECT_EQ(ActCountryFind(ordered, u"FRANCE"), 2u);
    EXPECT_EQ(ActCountryFind(ordered, u"Atlantis"), ordered.size() - 1);
}

// ---- Account edit ---------------------------------------------------------------

TEST(ActEdit, FirstStateByStylesAndAccountKind) {
    struct Case {
        uint32_t styles, kind;
        int32_t state;
    };
    // The content style is decided before the kind: kind 4 opens state 23 with it and 19 without.
    // Kinds that have no state of their own, up to the largest value, open 15.
    const Case cases[] = {
        {ACT_EDIT_STYLE_CONTENT, 4, 23}, {0, 4, 19}, {0, 13, 19}, {0, 8, 21}, {0, 9, 18},
        {0, 10, 16}, {0, 12, 16}, {0, 0, 15}, {0, 11, 15}, {0, 0xFFFFFFFF, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.styles << " " << c.kind);
        EXPECT_EQ(ActEditFirstState(c.styles, c.kind), c.state);
        EXPECT_NE(ActEditTitle(c.state), 0u);
    }
}

TEST(ActEdit, ChoiceButtonsSetLinksThatOpenTheWebPage) {
    struct Case {
        int32_t button, state, link;
    };
    // The same button leads to different links by state: the password button gives 7 in state 18,
    // 6 in state 19 and 3 in the other two. The next button makes no choice itself and gives -1.
    const Case cases[] = {
        {ACT_EDIT_CHILD_ACCOUNT_NAME, 15, 11}, {ACT_EDIT_CHILD_PASSWORD, 18, 7}, {ACT_EDIT_CHILD_PASSWORD, 19, 6},
        {ACT_EDIT_CHILD_PASSWORD, 15, 3},      {ACT_EDIT_CHILD_PASSWORD, 21, 3}, {ACT_EDIT_CHILD_ADDRESS, 18, 7},
        {ACT_EDIT_CHILD_ADDRESS, 19, 6},       {ACT_EDIT_CHILD_ADDRESS, 21, 10}, {ACT_EDIT_CHILD_ADDRESS, 15, 2},
        {ACT_EDIT_CHILD_NEXT, 15, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.button << " in " << c.state);
        EXPECT_EQ(ActEditChoiceLink(c.button, c.state), c.link);
        if (c.link >= 0) {
            EXPECT_TRUE(ActEditLinkOpensWeb(c.link));
        }
    }
    // Links 1 and 12 lie just outside the lowest and highest links used above, 2 and 11. The -1 of
    // "no link" must not open a page either.
    for (int32_t link : {-1, 0, 1, 12, 16, 23})
        EXPECT_FALSE(ActEditLinkOpensWeb(link)) << link;
}

TEST(ActEdit, ContentStatesShowTheContentAndOnlyChoiceStatesTheButtons) {
    const ActNamedRow* rows = nullptr;
    const size_t count = ActEditRows(&rows);
    // Lists the codes of the rows shown in a state, in row order, by the same one-bit-per-state
    // mask as on the creation pages.
    auto shown = [&](int32_t state) {
        std::vector<int32_t> codes;
        for (size_t i = 0; i < count; ++i)
            if (rows[i].stateMask & (1u << state))
                codes.push_back(rows[i].code);
        return codes;
    };
    // Child 24 appears in the two content states and in neither choice state. State 23 lacks child
    // 10, which state 16 has, and state 18 lacks both 10 and 18, which state 15 offers.
    EXPECT_EQ(shown(16), (std::vector<int32_t>{3, 10, 13, 24}));
    EXPECT_EQ(shown(23), (std::vector<int32_t>{3, 13, 24}));
    EXPECT_EQ(shown(15), (std::vector<int32_t>{3, 10, 13, 17, 18, 20, 21, 23}));
    EXPECT_EQ(shown(18), (std::vector<int32_t>{3, 13, 17, 20, 21, 23}));
    // Next waits for a link: the row is enabled only while one exists.
    const ActNamedRow* next =
        std::find_if(rows, rows + count, [](const ActNamedRow& r) { return r.code == ACT_EDIT_CHILD_NEXT; });
    // Has to stop the test, because the search returns the end of the rows when nothing matches
    // and the next line reads through the pointer.
    ASSERT_NE(next, rows + count);
    EXPECT_TRUE(next->needsNext);
}

// ---- Re-login -------------------------------------------------------------------

TEST(ActAuth, ReplyCodes) {
    struct Case {
        uint32_t result;
        ActAuthOutcome outcome;
        bool logout;
    };
    // Results 8 and 14 have the same outcome but only 8 logs the user out, so the outcome alone
    // does not tell a caller what to do. The largest value gets the plain error as well.
    const Case cases[] = {
        {0, ACT_AUTH_LOGGED_IN, false}, {1, ACT_AUTH_ENABLE, false},  {8, ACT_AUTH_ERROR, true},
        {11, ACT_AUTH_ERROR_RETRY, false}, {3039, ACT_AUTH_NOTICE, false}, {14, ACT_AUTH_ERROR, false},
        {0xFFFFFFFF, ACT_AUTH_ERROR, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        const ActAuthAnswer answer = ActAuthReply(c.result);
        EXPECT_EQ(answer.outcome, c.outcome);
        EXPECT_EQ(answer.logout, c.logout);
    }
}

TEST(ActAuth, SecurityNameFromTheGameElseTheStoredOne) {
    struct Case {
        std::u16string player, stored, name;
        bool fixed;
    };
    // The game's name is trimmed first, so one of blanks only counts as missing and the stored
    // name is used. Either name is cut to 20 characters. The flag says that the name came from the
    // game.
    const Case cases[] = {
        {u"Aria Vell", u"Stored", u"Aria Vell", true},
        {u"  Aria  ", u"Stored", u"Aria", true},
        {u"", u"Stored", u"Stored", false},
        {u"   ", u"Stored", u"Stored", false},
        {std::u16string(30, u'n'), u"", std::u16string(20, u'n'), true},
        {u"", std::u16string(30, u's'), std::u16string(20, u's'), false},
    };
    for (const Case& c : cases) {
        // Starts with the opposite of the expected value, so a call that leaves the flag unwritten
        // fails in both directions.
        bool fixed = !c.fixed;
        EXPECT_EQ(ActAuthSecurityName(c.player, c.stored, &fixed), c.name);
        EXPECT_EQ(fixed, c.fixed);
    }
}

}  // namespace

namespace {

// ---- Shared pieces ---------------------------------------------------------------

TEST(ActPieces, TitleBannersOfThePagesStyles) {
    struct Case {
        uint32_t style, art;
        float hue, saturation;
    };
    // Flag 1 selects the art, flags 4 and 8 the colours. Flag 1 matters for the colours as well
    // once flag 8 is set: style 9 has another hue and saturation than style 8. Style 12 is 4 + 8
    // and looks like 4.
    const Case cases[] = {
        {0, 191398, 0, 1},         {1, 191400, 0, 1},      // the content list
        {4, 191398, -3, 1},        {5, 191400, -3, 1},     // e-mail and address pages
        {8, 191398, -1.6f, 0.46f}, {9, 191400, -2.5f, 1},  // the edit screen's text
        {12, 191398, -3, 1},                               // flag 4 before flag 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const ActBannerLook look = ActTitleBanner(c.style);
        EXPECT_EQ(look.artFile, c.art);
        // Floats are compared exactly here, so the look has to hand out these constants unchanged
        // and not results of arithmetic.
        EXPECT_EQ(look.hue, c.hue);
        EXPECT_EQ(look.saturation, c.saturation);
    }
}

TEST(ActPieces, ConciseOfferAnswersAndWidth) {
    EXPECT_EQ(ActConciseOfferAnswer(ACT_CONCISE_CHILD_USE).useConcise, 1u);
    EXPECT_EQ(ActConciseOfferAnswer(ACT_CONCISE_CHILD_USE).notifyId, 6u);
    EXPECT_EQ(ActConciseOfferAnswer(ACT_CONCISE_CHILD_KEEP).useConcise, 0u);
    EXPECT_EQ(ActConciseOfferAnswer(ACT_CONCISE_CHILD_KEEP).notifyId, 7u);
    // A child that is neither of the two buttons gives an answer marked invalid, which callers
    // must test before using the other members.
    EXPECT_FALSE(ActConciseOfferAnswer(2).valid);

    ActConciseParts parts{{120, 30}, {150, 30}, {300, 350, 380}, {40, 60, 80}};
    // The widest text is 380 and both buttons are narrower, so the minimum applies.
    EXPECT_EQ(ActConciseOfferWidth(parts), 400.0f);   // at least 400
    parts.textWidths[1] = 512;
    EXPECT_EQ(ActConciseOfferWidth(parts), 512.0f);
    parts.keepButton.width = 600;
    // The result is the widest single part, not a sum: the other button still has its width, and
    // 600 comes out unchanged.
    EXPECT_EQ(ActConciseOfferWidth(parts), 600.0f);
}

}  // namespace
