// The account client's state, calls and message handlers.
#include "game/account/accountcli.h"

#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/text/text.h"
#include "game/account/accountmsg.h"
#include "game/account/accountmsgs.h"
#include "game/account/accounttemplate_internal.h"
#include "game/comm/commcli.h"
#include "game/const/account.h"
#include "game/const/item.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcheck.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

constexpr uint32_t ACCOUNT_MSG_CHANNEL = 0;
// Set by the first commit of staged unlocks; a disconnect does not clear it.
constexpr uint32_t UNLOCK_FLAG_PVP_RECEIVED = 1;

// The list is kept sorted by id, with one entry per id. What remains available is count less used,
// not a stored value.
struct Feature {
    int32_t id;
    uint32_t count;
    uint32_t used;
};

// The two ends are absolute times on the TimeGetSeconds clock, while offerSeconds is a duration.
// Bit i of warned belongs to s_warnThresholds[i] and means that its warning was sent or is no
// longer due.
struct Promotion {
    uint32_t promotion;
    uint32_t offerSeconds;
    uint32_t offerEnd;
    uint32_t expiryEnd;
    uint32_t warned;
};

// Must stay in descending order: both loops over it stop at the first threshold not yet passed.
const uint32_t s_warnThresholds[] = {2700, 1800, 600, 300, 60, 30};

// An entry owns the run of count values starting at first. These are positions, not pointers, so
// they survive growth of the pool but must be rewritten when it is compacted.
struct PvpEntry {
    uint32_t unlock;
    uint32_t first;   // into the pool
    uint32_t count;
};

// In the live store a set bit and an index entry go together, and handlers change both. The staged
// store keeps its index in arrival order until the commit sorts it. The pool may also hold runs
// that no entry points to any more.
struct PvpStore {
    std::vector<uint32_t> values;
    std::vector<PvpEntry> index;   // sorted by unlock
    std::vector<uint32_t> set;

    void Clear() {
        values.clear();
        index.clear();
        set.clear();
    }
};

// The pool keeps a replaced run until it is compacted; past this many
// values it is rebuilt from the index, so that a server changing one
// unlock's value count again and again cannot grow it without end.
constexpr size_t PVP_POOL_LIMIT = size_t(ITEM_PVP_UNLOCK_COUNT) * ACCOUNT_PVP_VALUES;

// One of these exists per property context. Staged unlocks gather in staged and stay out of sight
// of the getters until a commit swaps them into pvp.
struct AccountCliContext {
    std::vector<Feature> features;
    std::vector<Promotion> promotions;
    AccountTemplateStore templates;
    std::vector<uint32_t> heroSet;
    PvpStore pvp;
    PvpStore staged;
    std::vector<uint32_t> skillSet;
    uint32_t unlockFlags = 0;
};

void* ContextCreate() { return new AccountCliContext; }
void ContextDestroy(void* value) {
    auto* context = static_cast<AccountCliContext*>(value);
    AccountTemplateStoreClear(&context->templates);
    delete context;
}

// The constructor runs during static initialization, so the slot's create and destroy procedures
// are registered without an explicit call.
struct SlotRegistration {
    SlotRegistration() {
        PropRegisterSlotCreate(PROP_SLOT_ACCOUNT, ContextCreate);
        PropRegisterSlotDestroy(PROP_SLOT_ACCOUNT, ContextDestroy);
    }
};
const SlotRegistration s_registerSlot;

AccountCliContext* Context() { return static_cast<AccountCliContext*>(PropContextGetSlot(PROP_SLOT_ACCOUNT)); }

// Both pointers are shared by the whole program rather than held per context. The fake is not
// copied, so it must outlive its use here.
const AccountCliFake* s_fake = nullptr;
AccountCliPvpDescribeProc s_describe = nullptr;

void Broadcast(uint32_t msgId, void* msg = nullptr) { CommCliBroadcast(msgId, msg); }

// Grows the set just far enough. Bit 70 lies in word 70 / 32 = 2 at position 6, so a shorter set
// becomes three words long.
void BitSet(std::vector<uint32_t>* set, uint32_t bit) {
    if (set->size() <= bit / 32)
        set->resize(bit / 32 + 1, 0);
    (*set)[bit / 32] |= 1u << (bit % 32);
}

void BitClear(std::vector<uint32_t>* set, uint32_t bit) {
    if (bit / 32 < set->size())
        (*set)[bit / 32] &= ~(1u << (bit % 32));
    // Trailing zero words are dropped, so clearing the last bit leaves a set of no words. A bit
    // past the end reads as clear, so this changes no answer.
    while (!set->empty() && !set->back())
        set->pop_back();
}

bool BitTest(const std::vector<uint32_t>& set, uint32_t bit) {
    return bit / 32 < set.size() && (set[bit / 32] >> (bit % 32)) & 1;
}

// The view borrows the vector's storage, and a later change to the set can leave it dangling.
AccountCliBitSet View(const std::vector<uint32_t>& set) { return {set.data(), uint32_t(set.size())}; }

// Needs an index sorted by unlock. When the unlock is absent this gives the place to insert it, so
// callers must compare the entry found before using it.
std::vector<PvpEntry>::iterator FindEntry(std::vector<PvpEntry>* index, uint32_t unlock) {
    return std::lower_bound(index->begin(), index->end(), unlock,
                            [](const PvpEntry& e, uint32_t u) { return e.unlock < u; });
}

// Copies the runs in index order into a new pool. Runs without an entry, and those whose entry has
// count 0, are left behind.
void CompactPool(PvpStore* store) {
    std::vector<uint32_t> values;
    for (PvpEntry& entry : store->index) {
        const uint32_t first = uint32_t(values.size());
        values.insert(values.end(), store->values.begin() + entry.first,
                      store->values.begin() + entry.first + entry.count);
        // Changed only after the copy, which still needs the old position.
        entry.first = first;
    }
    store->values.swap(values);
}

// Seconds left of the promotion at position.
uint32_t SecondsLeft(const AccountCliContext& context, size_t position, uint32_t now) {
    const Promotion& p = context.promotions[position];
    // Only the front promotion's offer is running, so it ends at the earlier of its offer and its
    // expiry.
    if (position == 0) {
        const uint32_t end = std::min(p.offerEnd, p.expiryEnd);
        // The signed test turns an end already passed into 0 rather than a huge unsigned number:
        // end 100 at time 130 differs by -30.
        return int32_t(end - now) > 0 ? end - now : 0;
    }
    // A waiting promotion still has its full offer time, cut short by its expiry. An offer of 600
    // seconds that expires in 200 has 200 left.
    const uint32_t left = int32_t(p.expiryEnd - now) > 0 ? p.expiryEnd - now : 0;
    return std::min(left, p.offerSeconds);
}

std::vector<Promotion>::iterator FindPromotion(AccountCliContext* context, uint32_t promotion) {
    return std::find_if(context->promotions.begin(), context->promotions.end(),
                        [promotion](const Promotion& p) { return p.promotion == promotion; });
}

// Nothing checks the type here. The cast is right only while AccountMsgHandler pairs a message id
// with the handler for that record.
template <class TRecord>
const TRecord& As(const void* record) {
    return *static_cast<const TRecord*>(record);
}

// Every handler works on the calling thread's context; a thread without one
// (a test without a context) drops the message.
#define ACCOUNT_CONTEXT(context)        \
    AccountCliContext* context = Context(); \
    if (!context)                       \
        return 1

int OnFeature(const void* record, void*) {
    const auto& msg = As<AccountRecvFeature>(record);
    SERVER_CHECK(msg.id, msg.feature < ACCOUNT_FEATURES);
    ACCOUNT_CONTEXT(context);
    const int32_t id = int32_t(msg.feature);
    auto it = std::lower_bound(context->features.begin(), context->features.end(), id,
                               [](const Feature& f, int32_t i) { return f.id < i; });
    // The search result is also the insertion point that keeps the list sorted. The counts sent
    // replace the old ones rather than adding to them.
    if (it == context->features.end() || it->id != id)
        it = context->features.insert(it, Feature{id, 0, 0});
    it->count = msg.count;
    it->used = msg.used;
    uint32_t ui[] = {msg.feature, msg.count, msg.used};
    Broadcast(UI_MSG_ACCOUNT_FEATURE, ui);
    return 1;
}

int OnHeroLocked(const void* record, void*) {
    const auto& msg = As<AccountRecvHeroLocked>(record);
    SERVER_CHECK(msg.id, msg.hero < ACCOUNT_HEROES);
    ACCOUNT_CONTEXT(context);
    BitClear(&context->heroSet, msg.hero);
    uint32_t ui = msg.hero;
    Broadcast(UI_MSG_ACCOUNT_HERO_LOCKED, &ui);
    return 1;
}

int OnPvpLocked(const void* record, void*) {
    const auto& msg = As<AccountRecvPvpLocked>(record);
    SERVER_CHECK(msg.id, msg.unlock < ITEM_PVP_UNLOCK_COUNT);
    ACCOUNT_CONTEXT(context);
    // Locking an unlock that is not held is ignored without a broadcast, so a repeated message
    // does not reach the assertion below.
    if (!BitTest(context->pvp.set, msg.unlock))
        return 1;
    BitClear(&context->pvp.set, msg.unlock);
    auto it = FindEntry(&context->pvp.index, msg.unlock);
    ASSERT_MSG(it != context->pvp.index.end() && it->unlock == msg.unlock, "deleted");
    // Only the entry goes. Its values stay in the pool as an unused run until the next compaction.
    context->pvp.index.erase(it);
    uint32_t ui = msg.unlock;
    Broadcast(UI_MSG_ACCOUNT_PVP_LOCKED, &ui);
    return 1;
}

int OnSkillLocked(const void* record, void*) {
    const auto& msg = As<AccountRecvSkillLocked>(record);
    SERVER_CHECK(msg.id, msg.skill < ACCOUNT_SKILL_BITS);
    ACCOUNT_CONTEXT(context);
    BitClear(&context->skillSet, msg.skill);
    uint32_t ui = msg.skill;
    Broadcast(UI_MSG_ACCOUNT_SKILL_LOCKED, &ui);
    return 1;
}

int OnPromotionEnded(const void* record, void*) {
    const auto& msg = As<AccountRecvPromotionEnded>(record);
    SERVER_CHECK(msg.id, msg.promotion < ACCOUNT_PROMOTIONS);
    ACCOUNT_CONTEXT(context);
    auto it = FindPromotion(context, msg.promotion);
    if (it == context->promotions.end())
        return 1;
    context->promotions.erase(it);
    uint32_t ended = msg.promotion;
    Broadcast(UI_MSG_PROMOTION_ENDED, &ended);
    // Whichever promotion is now in front starts its offer period at this moment. With 600 offer
    // seconds at time 1000, its offerEnd becomes 1600, replacing the end worked out when it
    // arrived.
    if (!context->promotions.empty()) {
        const uint32_t now = TimeGetSeconds();
        Promotion& next = context->promotions.front();
        next.offerEnd = now + next.offerSeconds;
        uint32_t ui[] = {next.promotion, next.offerSeconds, next.expiryEnd - now, next.expiryEnd};
        Broadcast(UI_MSG_PROMOTION_STARTED, ui);
    }
    return 1;
}

int OnPromotionStarted(const void* record, void*) {
    const auto& msg = As<AccountRecvPromotionStarted>(record);
    SERVER_CHECK(msg.id, msg.promotion < ACCOUNT_PROMOTIONS);
    ACCOUNT_CONTEXT(context);
    const uint32_t now = TimeGetSeconds();
    // A promotion already listed keeps its place and has its times and warnings reset; a new one
    // joins the back of the queue.
    auto it = FindPromotion(context, msg.promotion);
    if (it == context->promotions.end()) {
        context->promotions.push_back({});
        it = context->promotions.end() - 1;
    }
    const size_t position = size_t(it - context->promotions.begin());
    *it = {msg.promotion, msg.offerSeconds, now + msg.offerSeconds, now + msg.expirySeconds, 0};
    uint32_t left;
    if (position == 0) {
        left = SecondsLeft(*context, 0, now);
    } else {
        // A sum that wraps counts as expired. At time 1000, 0xFFFFFFFF seconds gives 999, which is
        // below now, so nothing is left.
        const uint32_t expiry = now + msg.expirySeconds < now ? 0 : msg.expirySeconds;
        left = std::min(msg.offerSeconds, expiry);
    }
    // Thresholds already passed are marked as warned, or the first countdown would report them all
    // late. With 1000 seconds left, 2700 and 1800 are marked and the first warning comes below
    // 600.
    for (uint32_t i = 0; i < std::size(s_warnThresholds) && left < s_warnThresholds[i]; ++i)
        it->warned |= 1u << i;
    // A waiting promotion is not announced yet; OnPromotionEnded does that when it reaches the
    // front.
    if (position == 0) {
        uint32_t ui[] = {msg.promotion, left, msg.expirySeconds, it->expiryEnd};
        Broadcast(UI_MSG_PROMOTION_STARTED, ui);
    }
    return 1;
}

int OnPromotionCountdown(const void* record, void*) {
    const auto& msg = As<AccountRecvPromotionCountdown>(record);
    SERVER_CHECK(msg.id, msg.promotion < ACCOUNT_PROMOTIONS);
    ACCOUNT_CONTEXT(context);
    auto it = FindPromotion(context, msg.promotion);
    if (it == context->promotions.end())
        return 1;
    const uint32_t now = TimeGetSeconds();
    // A countdown can only bring the end closer. At time 1000 with offerEnd 1600, 500 seconds is
    // taken because 1500 is earlier, while 700 is ignored. The warnings below are checked in
    // either case.
    if (int32_t(now + msg.offerSeconds - it->offerEnd) < 0) {
        it->offerSeconds = msg.offerSeconds;
        it->offerEnd = now + msg.offerSeconds;
    }
    const uint32_t left = SecondsLeft(*context, size_t(it - context->promotions.begin()), now);
    // One message can send several warnings. If 500 seconds are left and none has been sent, 2700,
    // 1800 and 600 each get one, and the loop stops at 300.
    for (uint32_t i = 0; i < std::size(s_warnThresholds); ++i) {
        if (it->warned & (1u << i))
            continue;
        // Time left equal to the threshold has not passed it yet.
        if (left >= s_warnThresholds[i])
            break;
        it->warned |= 1u << i;
        uint32_t ui[] = {msg.promotion, left, 0};
        Broadcast(UI_MSG_PROMOTION_WARNING, ui);
    }
    return 1;
}

int OnNotice(const void* record, void*) {
    const auto& msg = As<AccountRecvNotice>(record);
    // The decoder ends the text within its field; the copy makes sure of it.
    constexpr size_t chars = sizeof msg.text / sizeof msg.text[0];
    // Broadcast takes a pointer to mutable data, so listeners get this local copy and not the
    // received record. A text that fills the whole field loses its last unit to the terminator.
    char16_t text[chars];
    std::copy(msg.text, msg.text + chars, text);
    text[chars - 1] = u'\0';
    Broadcast(UI_MSG_ACCOUNT_NOTICE, text);
    return 1;
}

int OnHeroUnlocked(const void* record, void*) {
    const auto& msg = As<AccountRecvHeroUnlocked>(record);
    SERVER_CHECK(msg.id, msg.hero < ACCOUNT_HEROES);
    ACCOUNT_CONTEXT(context);
    BitSet(&context->heroSet, msg.hero);
    // A silent unlock still changes the set; only the announcement is left out.
    if (!msg.silent) {
        uint32_t ui[] = {msg.hero, msg.a, msg.b, msg.c};
        Broadcast(UI_MSG_ACCOUNT_HERO_UNLOCKED, ui);
    }
    return 1;
}

int OnHeroes(const void* record, void*) {
    const auto& msg = As<AccountRecvHeroes>(record);
    SERVER_CHECK(msg.id, msg.wordsCount <= std::size(msg.words));
    ACCOUNT_CONTEXT(context);
    // Replaces the whole set, so heroes missing from the message become locked.
    context->heroSet.assign(msg.words, msg.words + msg.wordsCount);
    Broadcast(UI_MSG_ACCOUNT_HEROES);
    return 1;
}

int OnPvpUnlock(const void* record, void*) {
    const auto& msg = As<AccountRecvPvpUnlock>(record);
    SERVER_CHECK(msg.id, msg.unlock < ITEM_PVP_UNLOCK_COUNT);
    SERVER_CHECK(msg.id, msg.valuesCount <= std::size(msg.values));
    ACCOUNT_CONTEXT(context);
    PvpStore& pvp = context->pvp;
    BitSet(&pvp.set, msg.unlock);
    auto it = FindEntry(&pvp.index, msg.unlock);
    // A run of the same length is overwritten in place. Any other length gets a new run at the end
    // of the pool.
    if (it != pvp.index.end() && it->unlock == msg.unlock && it->count == msg.valuesCount) {
        std::copy(msg.values, msg.values + msg.valuesCount, pvp.values.begin() + it->first);
    } else {
        if (it == pvp.index.end() || it->unlock != msg.unlock)
            it = pvp.index.insert(it, PvpEntry{msg.unlock, 0, 0});
        it->count = 0;   // its old run is dropped by a compaction
        // The count must already be 0 here, or compaction would carry the old run along.
        // Compaction rewrites entries without moving them, so the iterator stays valid.
        if (pvp.values.size() + msg.valuesCount > PVP_POOL_LIMIT)
            CompactPool(&pvp);
        // Read after the possible compaction, which changes where the pool ends.
        it->first = uint32_t(pvp.values.size());
        it->count = msg.valuesCount;
        pvp.values.insert(pvp.values.end(), msg.values, msg.values + msg.valuesCount);
    }
    if (!msg.silent) {
        AccountCliPvpUnlockMsg ui{msg.unlock, nullptr, 0, 0};
        // The store is already updated, so the description is built from the new values. If there
        // is none, the message still goes out with a null text and value 0.
        AccountCliPvpUnlockDescribe(msg.unlock, 1, &ui.text, &ui.value);
        if (const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(msg.unlock))
            ui.item = row->id;
        Broadcast(UI_MSG_ACCOUNT_PVP_UNLOCK, &ui);
    }
    return 1;
}

// Collects one unlock of a batch without a broadcast. The search is linear because the staged
// index is not sorted yet.
int OnPvpStage(const void* record, void*) {
    const auto& msg = As<AccountRecvPvpStage>(record);
    SERVER_CHECK(msg.id, msg.unlock < ITEM_PVP_UNLOCK_COUNT);
    SERVER_CHECK(msg.id, msg.valuesCount <= std::size(msg.values));
    ACCOUNT_CONTEXT(context);
    PvpStore& staged = context->staged;
    // A second staging of one unlock replaces the first, so that the index
    // holds each unlock once; the pool is bounded like the live one.
    auto it = std::find_if(staged.index.begin(), staged.index.end(),
                           [&msg](const PvpEntry& e) { return e.unlock == msg.unlock; });
    if (it != staged.index.end())
        staged.index.erase(it);
    if (staged.values.size() + msg.valuesCount > PVP_POOL_LIMIT)
        CompactPool(&staged);
    BitSet(&staged.set, msg.unlock);
    // The entry takes the pool's size as its start, so it has to be added before the values are.
    staged.index.push_back({msg.unlock, uint32_t(staged.values.size()), msg.valuesCount});
    staged.values.insert(staged.values.end(), msg.values, msg.values + msg.valuesCount);
    return 1;
}

int OnPvpCommit(const void*, void*) {
    ACCOUNT_CONTEXT(context);
    PvpStore& staged = context->staged;
    // The live index is searched by unlock: a server that staged out of
    // order gets its batch sorted rather than a broken index.
    std::stable_sort(staged.index.begin(), staged.index.end(),
                     [](const PvpEntry& a, const PvpEntry& b) { return a.unlock < b.unlock; });
    // The swap replaces all live unlocks at once, and a commit with nothing staged leaves none.
    // The staged store then holds the old live data, which the following Clear discards.
    context->pvp.values.swap(staged.values);
    context->pvp.index.swap(staged.index);
    context->pvp.set.swap(staged.set);
    staged.Clear();
    // Set before the broadcast, so a listener that asks AccountCliPvpUnlocksReceived already gets
    // true.
    context->unlockFlags |= UNLOCK_FLAG_PVP_RECEIVED;
    Broadcast(UI_MSG_ACCOUNT_PVP_UNLOCKS);
    return 1;
}

int OnSkillUnlocked(const void* record, void*) {
    const auto& msg = As<AccountRecvSkillUnlocked>(record);
    SERVER_CHECK(msg.id, msg.skill < ACCOUNT_SKILL_BITS);
    ACCOUNT_CONTEXT(context);
    BitSet(&context->skillSet, msg.skill);
    if (!msg.silent) {
        uint32_t ui = msg.skill;
        Broadcast(UI_MSG_ACCOUNT_SKILL_UNLOCKED, &ui);
    }
    return 1;
}

int OnSkills(const void* record, void*) {
    const auto& msg = As<AccountRecvSkills>(record);
    SERVER_CHECK(msg.id, msg.wordsCount <= std::size(msg.words));
    ACCOUNT_CONTEXT(context);
    // As with heroes, the message is the complete set and not an addition to it.
    context->skillSet.assign(msg.words, msg.words + msg.wordsCount);
    Broadcast(UI_MSG_ACCOUNT_SKILLS);
    return 1;
}

}  // namespace

AccountTemplateStore* AccountCliGetTemplateStore() {
    AccountCliContext* context = Context();
    return context ? &context->templates : nullptr;
}

// The count is tested first, so the null words of an empty view are never read.
bool AccountCliBitSetTest(const AccountCliBitSet& set, uint32_t bit) {
    return bit / 32 < set.count && (set.words[bit / 32] >> (bit % 32)) & 1;
}

void AccountCliGameConnected() {
    if (s_fake && s_fake->onGameConnected)
        s_fake->onGameConnected();
}

void AccountCliGameDisconnected() {
    // A fake with this hook replaces the cleanup entirely; the context is left as it was.
    if (s_fake && s_fake->onGameLeft) {
        s_fake->onGameLeft();
        return;
    }
    AccountCliContext* context = Context();
    if (!context)
        return;
    // Features, promotions and an unfinished batch are dropped. The hero, skill and live PvP
    // unlocks stay, as do the templates.
    context->features.clear();
    context->promotions.clear();
    context->staged.Clear();
}

// Returns the total the server granted, used ones included, and does not ask the fake.
uint32_t AccountCliGetFeatureCount(uint32_t feature) {
    const AccountCliContext* context = Context();
    if (!context)
        return 0;
    for (const Feature& f : context->features) {
        if (f.id == int32_t(feature))
            return f.count;
    }
    return 0;
}

uint32_t AccountCliGetFeatureAvailable(uint32_t feature) {
    if (s_fake && s_fake->getFeatureAvailable)
        return s_fake->getFeatureAvailable(feature);
    const AccountCliContext* context = Context();
    if (!context)
        return 0;
    for (const Feature& f : context->features) {
        // Clamped so that more uses than grants, such as 5 used of 3, gives 0 and not a wrapped
        // number.
        if (f.id == int32_t(feature))
            return f.count > f.used ? f.count - f.used : 0;
    }
    return 0;
}

// Valid ids are below ACCOUNT_PROMOTIONS, so that value itself stands for no promotion.
uint32_t AccountCliGetPromotion() {
    const AccountCliContext* context = Context();
    return context && !context->promotions.empty() ? context->promotions.front().promotion : ACCOUNT_PROMOTIONS;
}

AccountCliBitSet AccountCliGetHeroUnlockSet() {
    const AccountCliContext* context = Context();
    return context ? View(context->heroSet) : AccountCliBitSet{nullptr, 0};
}

AccountCliBitSet AccountCliGetPvpUnlockSet() {
    const AccountCliContext* context = Context();
    return context ? View(context->pvp.set) : AccountCliBitSet{nullptr, 0};
}

AccountCliBitSet AccountCliGetSkillUnlockSet() {
    const AccountCliContext* context = Context();
    return context ? View(context->skillSet) : AccountCliBitSet{nullptr, 0};
}

bool AccountCliPvpUnlocksReceived() {
    const AccountCliContext* context = Context();
    return context && (context->unlockFlags & UNLOCK_FLAG_PVP_RECEIVED);
}

// Null means the unlock is not held; a held one without values gives a valid pointer and count 0.
// The pointer reaches into the pool, so later unlock messages can invalidate it.
const uint32_t* AccountCliGetPvpUnlockValues(uint32_t unlock, uint32_t* count) {
    *count = 0;
    AccountCliContext* context = Context();
    if (!context || !BitTest(context->pvp.set, unlock))
        return nullptr;
    auto it = FindEntry(&context->pvp.index, unlock);
    ASSERT_MSG(it != context->pvp.index.end() && it->unlock == unlock, "unlock");
    *count = it->count;
    // A held unlock the server gave no values is still held: its values are
    // an empty list, not none (the pool may be empty, with no storage).
    static const uint32_t s_noValues = 0;
    return it->count ? context->pvp.values.data() + it->first : &s_noValues;
}

bool AccountCliPvpUnlockDescribe(uint32_t unlock, uint32_t mode, const char16_t** text, uint32_t* value) {
    *text = nullptr;
    *value = 0;
    const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(unlock);
    if (!row || !s_describe)
        return false;
    uint32_t count = 0;
    // An unlock that is not held is described from its table row instead, with a count of 0. The
    // describer therefore cannot tell the two cases apart by the count alone.
    const uint32_t* values = AccountCliGetPvpUnlockValues(unlock, &count);
    if (!values)
        return s_describe(unlock, mode, row->code3, static_cast<const uint32_t*>(row->data), 0, text, value);
    return s_describe(unlock, mode, row->code3, values, count, text, value);
}

void AccountCliSetPvpDescribe(AccountCliPvpDescribeProc describe) { s_describe = describe; }

// True means that the unlock has a table row, not that there is text: body stays null when no
// description is available, and title when the row has no name.
bool AccountCliBuildUnlockDescription(uint32_t unlock, uint32_t flags, const char16_t** body, const char16_t** title) {
    *body = *title = nullptr;
    const ConstItemPvpUnlock* row = unlock < ITEM_PVP_UNLOCK_COUNT ? ConstItemPvpGetUnlock(unlock) : nullptr;
    if (!row)
        return false;
    uint32_t value = 0;
    AccountCliPvpUnlockDescribe(unlock, flags, body, &value);
    if (row->name != TEXT_STRING_NONE)
        *title = TextEncodeId(row->name);
    return true;
}

void AccountCliSetFake(const AccountCliFake* fake) { s_fake = fake; }

// The record type a handler casts to must match the id it is listed under. Unknown ids give null.
MsgHandler AccountMsgHandler(uint32_t id) {
    switch (id) {
    case ACCOUNT_SMSG_FEATURE: return OnFeature;
    case ACCOUNT_SMSG_HERO_LOCKED: return OnHeroLocked;
    case ACCOUNT_SMSG_PVP_LOCKED: return OnPvpLocked;
    case ACCOUNT_SMSG_SKILL_LOCKED: return OnSkillLocked;
    case ACCOUNT_SMSG_PROMOTION_ENDED: return OnPromotionEnded;
    case ACCOUNT_SMSG_PROMOTION_STARTED: return OnPromotionStarted;
    case ACCOUNT_SMSG_PROMOTION_COUNTDOWN: return OnPromotionCountdown;
    case ACCOUNT_SMSG_NOTICE: return OnNotice;
    case ACCOUNT_SMSG_HERO_UNLOCKED: return OnHeroUnlocked;
    case ACCOUNT_SMSG_HEROES: return OnHeroes;
    case ACCOUNT_SMSG_PVP_UNLOCK: return OnPvpUnlock;
    case ACCOUNT_SMSG_PVP_STAGE: return OnPvpStage;
    case ACCOUNT_SMSG_PVP_COMMIT: return OnPvpCommit;
    case ACCOUNT_SMSG_SKILL_UNLOCKED: return OnSkillUnlocked;
    case ACCOUNT_SMSG_SKILLS: return OnSkills;
    default: return nullptr;
    }
}

void AccountMsgRegister() {
    // Nothing to send: the client asks the game server for nothing.
    MsgChannelRegisterModule(ACCOUNT_MSG_CHANNEL, MsgTable{nullptr, 0}, AccountMsgRecvTable(), AccountMsgHandler);
}
