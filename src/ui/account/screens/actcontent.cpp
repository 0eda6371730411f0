// The account content list's entries: the major list (campaigns and main
// content), the minor list (further content and purchases), and the
// play-time entries of a timed-play account.
#include "ui/account/screens/actscreens.h"

#include "core/endian/endian.h"

#include <algorithm>

namespace {

// Tested on the upper half of access word A, so it is bit 62 of the 64-bit value. AddRow compares
// a row's aHigh with the same 0x40000000.
constexpr uint32_t A_HIGH_TIMED_PLAY = 1u << 30;
constexpr uint32_t TEXT_PURCHASE_COUNT = 120;
constexpr uint32_t TEXT_PLAY_MINUTES = 87;
constexpr uint32_t TEXT_PLAY_ONE = 89;
constexpr uint32_t TEXT_PLAY_MANY = 88;
constexpr uint32_t TEXT_KIND_BILLED = 59770;
constexpr uint32_t TEXT_KIND_PRODUCT_68 = 82857;
constexpr uint32_t TEXT_KIND_PRODUCT_70 = 91381;
constexpr uint32_t TEXT_KIND_DEFAULT = 123;

// Passed through the enumerator's void* to AddRow. The list is borrowed and has to outlive the
// enumeration.
struct Walk {
    uint64_t b;
    uint32_t (*chapterName)(uint32_t chapter);
    std::vector<ActContentEntry>* list;
};

// Returns 1 for a row the account does not own, which ActAccountFeatureEnumTable turns into its
// "gap" result. A row filtered on the timed-play bit alone returns 0 before anything else, so it
// adds neither a line nor a gap.
int AddRow(const ActAccountFeatureRow* row, void* user) {
    Walk* walk = static_cast<Walk*>(user);
    if (row->aLow == 0 && row->aHigh == 0x40000000)
        return 0;
    const uint32_t bLow = uint32_t(walk->b), bHigh = uint32_t(walk->b >> 32);
    // One shared bit in either half is enough. With ownedLow = 1 << 17, a B of 0x20000 owns the
    // row; a row with both masks zero is never owned.
    const bool owned = (bLow & row->ownedLow) || (bHigh & row->ownedHigh);
    ActContentEntry entry;
    entry.text = owned ? row->textOwned : row->textNotOwned;
    entry.argText = walk->chapterName ? walk->chapterName(row->chapter) : 0;
    // A row without a text for this case has no line, but still counts.
    if (entry.text)
        walk->list->push_back(entry);
    return owned ? 0 : 1;
}

// A caller's array is indexed directly by kind, so it needs ACT_FEATURE_KINDS tables.
ActFeatureKindTable KindTable(const ActContentAccount& account, uint32_t kind) {
    return account.kinds ? account.kinds[kind] : ActAccountFeatureKind(kind);
}

// Appends to the list and returns true when at least one admitted row is not owned.
bool Enumerate(const ActContentAccount& account, uint32_t kind, std::vector<ActContentEntry>* list) {
    Walk walk{account.b, account.chapterName, list};
    return ActAccountFeatureEnumTable(KindTable(account, kind), account.homeRegion, uint32_t(account.a),
                                      uint32_t(account.a >> 32), uint32_t(account.b), uint32_t(account.b >> 32),
                                      account.accountKind, AddRow, &walk);
}

// Without a callback nothing counts as bought, so the purchase loop in ActContentBuild adds no
// lines.
uint32_t Purchases(const ActContentAccount& account, uint32_t productId) {
    return account.purchaseCount ? account.purchaseCount(productId, account.user) : 0;
}

bool TimedPlay(const ActContentAccount& account) { return (uint32_t(account.a >> 32) & A_HIGH_TIMED_PLAY) != 0; }

ActContentEntry Plain(uint32_t text) {
    ActContentEntry entry;
    entry.text = text;
    return entry;
}

}  // namespace

bool ActAccountKindIsBilled(uint32_t accountKind) { return accountKind == 10 || accountKind == 12; }

// The order is the priority: a billed kind wins over any purchase, and product 68 wins over 70
// when both were bought.
uint32_t ActContentKindText(const ActContentAccount& account) {
    if (ActAccountKindIsBilled(account.accountKind))
        return TEXT_KIND_BILLED;
    if (Purchases(account, 68))
        return TEXT_KIND_PRODUCT_68;
    if (Purchases(account, 70))
        return TEXT_KIND_PRODUCT_70;
    return TEXT_KIND_DEFAULT;
}

ActContentLists ActContentBuild(const ActContentAccount& account) {
    ActContentLists lists;
    const bool majorGap = Enumerate(account, ACT_FEATURE_KIND_MAJOR, &lists.major);
    Enumerate(account, ACT_FEATURE_KIND_MINOR, &lists.minor);
    // Extra rows go behind the minor ones in the same list, but their gap is kept apart because it
    // decides a line of the major list. The built-in table for this kind is empty, so the gap
    // needs a caller's table.
    const bool extraGap = Enumerate(account, ACT_FEATURE_KIND_EXTRA, &lists.minor);

    // Ids are 1-based, so the upper bound is included.
    for (uint32_t id = 1; id <= ACT_ACCOUNT_FEATURE_IDS; ++id) {
        const ActAccountFeature* feature = account.feature ? account.feature(id) : ActAccountFeatureGet(id);
        if (!feature || !feature->textId)
            continue;
        const uint32_t count = Purchases(account, feature->productId);
        if (!count)
            continue;
        ActContentEntry entry;
        // A counted feature uses the generic count text with its own name as argument: id 2 (text
        // 2074) bought 3 times gives text 120, number 3, argText 2074.
        if (feature->showCount) {
            entry.text = TEXT_PURCHASE_COUNT;
            entry.hasNumber = true;
            entry.number = count;
            entry.argText = feature->textId;
        } else {
            entry.text = feature->textId;
        }
        lists.minor.push_back(entry);
    }

    // Shown only when no major row is missing. It has to come before the empty check below, since
    // this line also keeps the list from being empty.
    if (extraGap && !majorGap)
        lists.major.push_back(Plain(ACT_TEXT_MISSING_EXTRA));
    // A timed-play account may keep an empty major list here; ActContentAddPlayTime fills it or
    // adds this same fallback later.
    if (lists.major.empty() && !TimedPlay(account))
        lists.major.push_back(Plain(ActContentKindText(account)));
    if (lists.minor.empty())
        lists.minor.push_back(Plain(ACT_TEXT_NO_MINOR));
    lists.asksPlayTime = TimedPlay(account);
    return lists;
}

// Each false return comes before the first push, so a refused reply leaves the lists as they were.
bool ActContentAddPlayTime(const uint8_t* record, size_t bytes, const ActContentAccount& account,
                           ActContentLists* lists) {
    if (!record || bytes < ACT_PLAY_TIME_HEAD_BYTES)
        return false;
    const uint32_t result = EndianLoad32(record);
    const uint32_t minutes = EndianLoad32(record + 4);
    const uint32_t count = EndianLoad32(record + 8);
    if (result != 0)
        return false;
    // The record never holds more entries than its length; a larger count
    // from the server reads no further.
    const size_t room = (std::min(bytes, ACT_PLAY_TIME_RECORD_BYTES) - ACT_PLAY_TIME_HEAD_BYTES) /
                        ACT_PLAY_TIME_ENTRY_BYTES;
    // A full 76-byte record has room for (76 - 12) / 8 = 8 entries, so a count of 100 reads 8.
    // With 30 bytes, 18 / 8 leaves 2, and the partial third entry is ignored.
    const size_t entries = std::min<size_t>(count, room);
    if (minutes) {
        ActContentEntry entry;
        entry.text = TEXT_PLAY_MINUTES;
        entry.timeKind = ACT_TIME_ELAPSED;
        // Saturates instead of wrapping: 71582788 minutes is the largest value whose seconds still
        // fit in 32 bits.
        entry.seconds = minutes > UINT32_MAX / 60 ? UINT32_MAX : minutes * 60;
        lists->major.push_back(entry);
    }
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* at = record + ACT_PLAY_TIME_HEAD_BYTES + i * ACT_PLAY_TIME_ENTRY_BYTES;
        const uint32_t hours = EndianLoad32(at), amount = EndianLoad32(at + 4);
        ActContentEntry entry;
        entry.text = amount == 1 ? TEXT_PLAY_ONE : TEXT_PLAY_MANY;
        entry.hasNumber = true;
        entry.number = amount;
        entry.timeKind = ACT_TIME_HOURS_MINUTES;
        // The same clamp for hours, where 1193046 is the last value that fits.
        entry.seconds = hours > UINT32_MAX / 3600 ? UINT32_MAX : hours * 3600;
        lists->major.push_back(entry);
    }
    // Reached when the minutes are zero, no entry was read and the list was empty before; the list
    // then still says something.
    if (lists->major.empty())
        lists->major.push_back(Plain(ActContentKindText(account)));
    return true;
}
