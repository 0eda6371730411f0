/*
 * Turns an animation number and an animation set into a concrete sequence of a model, using two
 * fixed tables and a cache with one record per model file name. AnimDataGet finds or builds a
 * record from the model's sequence ids and link keys, and AnimDataRelease hands it back. A record
 * without users stays idle for a while, so that the next character with the same model needs no
 * new build, until a purge started by a later get or release removes it. AnimDataChoose walks the
 * codes, their fallbacks and the sets' letters once per animation and set, and keeps the outcome
 * in the record. The lookups depend on the sorted order that Build leaves behind.
 */
#include "engine/agentview/avanimdata.h"

#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/pseudorandom.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/agentview/avfallback.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t N = ANIM_CODE_NONE;
// Marks in the code columns that name no sequence. AnimDataChoose skips them as it skips N, so a
// row with nothing else always answers false there.
constexpr uint32_t CALLER2 = 0xFFFFFFFE, CALLER3 = 0xFFFFFFFD, CALLER4 = 0xFFFFFFFC;

}  // namespace

// The row's position is the animation number, so a row inserted in the middle renumbers those
// after it. The second code is tried only when the first, with all its fallbacks, finds nothing in
// the model.
const CharAnimRow g_charAnims[CHAR_ANIMATIONS] = {
    {0x33E48DF5, N, 0, 0, 0, 0, 0, 0},
    {0x33E48D3C, N, 0, 0, 0, 0, 0, 0},
    {0x33E46F23, N, 0, 0, 0, 0, 0, 0},
    {0x3712868A, N, 1, 0, 0, 0, 0x20, 0},
    {0x372F7BDC, N, 16, 0, 0, 0, 0, 4},
    {0x370D234D, 0x33E3FEA7, 16, 0, 0, 0, 0, 4},
    {0x33E46E31, N, 16, 0, 0, 0, 0, 4},
    {0x37128598, N, 17, 0, 0, 0, 0x20, 4},
    {0x31B7057B, N, 24, 0, 0, 0, 0, 4},
    {0x372F7CCE, N, 24, 0, 0, 0, 0, 4},
    {0x300025FB, N, 24, 0, 0, 0, 0, 4},
    {0x370D243F, N, 24, 0, 0, 0, 0, 4},
    {CALLER3, N, 32, 0, 0x2, 0, 0, 4},
    {CALLER3, N, 32, 0, 0x2, 0, 0, 0},
    {0x3001CE8E, N, 48, 0, 0, 0, 0, 4},
    {0x30022D0D, N, 48, 0, 0, 0, 0, 4},
    {0x33BBD495, N, 48, 0, 0, 0, 0, 4},
    {0x365BE353, N, 64, 0, 0x8, 0, 0, 0},
    {0x337428C9, N, 64, 0, 0x8, 0, 0, 0},
    {0x3712C1C2, N, 64, 0, 0x8, 0, 0, 0},
    {0x372C6088, N, 64, 0, 0x8, 0, 0, 0},
    {0x365BD0E4, N, 64, 0, 0x8, 0, 0, 0},
    {0x37136D6F, N, 64, 0, 0x8, 0, 0, 0},
    {0x372D0C35, N, 64, 0, 0x8, 0, 0, 0},
    {0x365BEA51, N, 64, 0, 0x8, 0, 0, 0},
    {0x304ED229, N, 64, 0, 0x8, 0, 0, 0},
    {0x304FEF53, N, 64, 0, 0x8, 0, 0, 0},
    {0x371386DC, N, 64, 0, 0x8, 0, 0, 0},
    {0x372D25A2, N, 64, 0, 0x8, 0, 0, 0},
    {0x35A3BF31, 0, 64, 0, 0x8, 0, 0, 0},
    {0x365BF223, 0x37316AC3, 64, 0, 0x8, 0, 0, 0},
    {0x36FF1A97, N, 64, 0, 0x8, 0, 0, 0},
    {0x304FEF10, N, 64, 0, 0x8, 0, 0, 0},
    {0x35B1C59C, N, 80, 0, 0, 0, 0, 4},
    {0x33D7112B, 0x300F0B66, 80, 0, 0x400, 0, 0, 4},
    {0x3712868A, N, 272, 0, 0, 0x20, 0, 0},
    {0x30321B82, N, 272, 0, 0x1, 0, 0, 0},
    {0x3158BD67, N, 272, 0, 0x1, 0, 0, 0},
    {0x36557AF2, N, 272, 0, 0x1, 0, 0, 0},
    {0x3719E6E0, N, 272, 0, 0x1, 0, 0, 0},
    {0x305EA15B, N, 272, 0, 0, 0, 0, 0},
    {0x337C96C1, N, 288, 0, 0, 0x20, 0, 4},
    {0x3001DCFE, N, 288, 0, 0, 0x20, 0, 4},
    {0x3011E7B1, N, 288, 0, 0, 0x20, 0, 4},
    {0x34D2901F, N, 288, 1, 0, 0x20, 0, 4},
    {CALLER4, N, 288, 0, 0, 0, 0, 4},
    {0x34249693, N, 288, 0, 0x1, 0, 0, 4},
    {0x35621277, N, 288, 0, 0x1, 0, 0, 4},
    {0x30398267, N, 288, 0, 0x1, 0, 0, 4},
    {0x3160244C, N, 288, 0, 0x1, 0, 0, 4},
    {0x305009BE, N, 288, 0, 0x1, 0, 0, 4},
    {0x3176ABA3, N, 288, 0, 0x1, 0, 0, 4},
    {0x37306E37, 0x30500FF1, 288, 0, 0x1, 0, 0, 4},
    {0x338019B5, N, 384, 0, 0, 0, 0, 4},
    {0x36738A6D, N, 384, 0, 0, 0, 0, 4},
    {0x338019B5, 0x36D2D133, 512, 0, 0x410, 0, 0, 4},
    {0x3001EFF5, N, 513, 0, 0x410, 0, 0, 4},
    {0x33E47BF0, N, 512, 0, 0x410, 0, 0, 0},
    {0x33D7112B, 0x300F0B66, 513, 0, 0x410, 0, 0, 4},
    {CALLER2, N, 768, 0, 0, 0, 0, 4},
    {CALLER2, N, 768, 0, 0, 0, 0, 0},
    {0x30213BC4, N, 1280, 0, 0, 0, 0, 7},
    {0x30213BC4, N, 1280, 0, 0x400, 0, 0, 4},
};

// Each list begins with the set's own index. AnimDataChoose relies on this when it tries a single
// letter, and AnimDataFindSkillSequence when it takes entries 1 and 2 as the nearest substitutes.
const CharAnimSet g_charAnimSets[CHAR_ANIM_SETS] = {
    {'u', {0, 1, 9, 5, 3, 4, 8, 7}},  {'s', {1, 9, 5, 0, 3, 4, 8, 7}}, {'w', {2, 1, 9, 5, 0, 3, 4, 7}},
    {'h', {3, 4, 2, 1, 9, 0, 8, 7}},  {'b', {4, 1, 2, 9, 0, 3, 8, 7}}, {'t', {5, 1, 7, 8, 0, 4, 3, 9}},
    {'p', {6, 3, 4, 0, 1, 8, 7, 9}},  {'r', {7, 1, 2, 8, 9, 0, 4, 3}}, {'c', {8, 7, 1, 2, 9, 0, 3, 4}},
    {'d', {9, 1, 2, 5, 0, 3, 8, 4}},  {'y', {10, 3, 8, 2, 1, 0, 7, 9}}, {'a', {11, 5, 1, 8, 2, 7, 3, 9}},
};

// Kept in ascending order for the binary search in Build. An id added here must also pass the
// remainder test there, or it is never collected.
const uint32_t g_specialIdles[6] = {0x3036F616, 0x313AC9D1, 0x358F8A7B, 0x48A1B171, 0x5E4178FF, 0xBEC590C6};

namespace {

// The model name length read, as a file name may be.
constexpr uint32_t NAME_CHARS = 260;
// Data indices stored + 1 must stay below the "none" mark.
constexpr uint32_t MAX_DATA_ENTRIES = ANIM_CHOICE_NONE - 1;

// Owns the records. The cache itself counts as one reference of each, so a record with refs 1 has
// no user left.
struct Cache {
    std::vector<AnimData*> records;
    uint32_t lastPurgeMs = 0;
};
Cache s_cache;

// Takes the record out of the list before deleting it. The erase moves the list's elements, so
// callers that walk the list collect their victims first.
void Destroy(AnimData* record) {
    auto& records = s_cache.records;
    records.erase(std::remove(records.begin(), records.end(), record), records.end());
    delete record;
}

void Purge() {
    const uint32_t now = TimeGetMs();
    bool anyIdle = false;
    for (AnimData* record : s_cache.records)
        anyIdle |= record->idle;
    // The unsigned subtraction read as signed stays right when the millisecond clock wraps: from
    // 0xFFFFFF00 to 0x100 gives 512 ms.
    if (!anyIdle || int32_t(now - s_cache.lastPurgeMs) < int32_t(ANIM_DATA_PURGE_MS))
        return;
    s_cache.lastPurgeMs = now;
    std::vector<AnimData*> old;
    for (AnimData* record : s_cache.records)
        if (record->idle && int32_t(now - record->releaseMs) > int32_t(ANIM_DATA_KEEP_MS))
            old.push_back(record);
    for (AnimData* record : old)
        Destroy(record);
}

// Fills a new record once; its sequences do not change afterwards, which is why choices and
// failures can be remembered.
void Build(AnimData* record, HModel model, bool withSpecialIdles) {
    TArray<uint32_t> ids;
    ModelSeqGetIds(model, &ids);
    TArray<uint32_t> keys;
    ModelGetLinkKeys(model, &keys);
    for (uint32_t key : keys)
        record->linkKeys.Add(int32_t(key));
    // Sorted after the conversion to signed, because AnimDataHasLinkKey searches in signed order.
    std::sort(record->linkKeys.begin(), record->linkKeys.end());

    record->data.SetAlloc(ids.Count() + 1, 0);
    if (withSpecialIdles)
        record->specialIdles.SetAlloc(6, 0);
    // Equal neighbouring ids become one entry with the index of the first and their number: ids A,
    // A, B give {A, 0, 2} and {B, 2, 1}. The ids must arrive in ascending order, since FindKey
    // searches the entries by halves.
    for (uint32_t i = 0; i < ids.Count();) {
        uint32_t run = 1;
        while (i + run < ids.Count() && ids[i + run] == ids[i])
            ++run;
        const uint32_t id = ids[i];
        if (record->data.Count() >= MAX_DATA_ENTRIES) {
            // A model file from outside with more distinct sequences than
            // the choice cache can name: the rest are not chosen.
            LogMsg(LOG_SEVERITY_ERROR, u"Animation data: '%s' has too many sequences; the rest are ignored",
                   record->name.c_str());
            break;
        }
        record->data.Add({id, i, run});
        if (withSpecialIdles && (id + 0xD0000000u) % 23 == 4 &&
            std::binary_search(std::begin(g_specialIdles), std::end(g_specialIdles), id))
            record->specialIdles.Add(id);
        i += run;
    }
    record->data.SetAlloc(record->data.Count(), record->data.Count());
}

// Writes the index only on a hit; on a miss it returns null and leaves it as it was.
const AnimDataEntry* FindKey(const AnimData* record, uint32_t key, uint32_t* index) {
    const AnimDataEntry* begin = record->data.begin();
    const AnimDataEntry* end = record->data.end();
    const AnimDataEntry* it =
        std::lower_bound(begin, end, key, [](const AnimDataEntry& e, uint32_t k) { return e.key < k; });
    if (it == end || it->key != key)
        return nullptr;
    *index = uint32_t(it - begin);
    return it;
}

// Draws anew on every call among the variants of the entry: first 4 and count 3 give 4, 5 or 6. A
// single variant uses up no random number.
bool Answer(const AnimData* record, uint32_t index, uint32_t* outId, uint32_t* outIndex) {
    const AnimDataEntry& entry = record->data[index];
    *outId = entry.key;
    *outIndex = entry.count < 2 ? entry.first : entry.first + Random() % entry.count;
    return true;
}

bool CodeIsSequence(uint32_t code) { return code != N && code != CALLER2 && code != CALLER3 && code != CALLER4; }

}  // namespace

uint32_t AnimSequenceKey(uint32_t code, char letter) { return SeqVariantId(code, letter); }

void AnimDataInit() { s_cache.lastPurgeMs = TimeGetMs(); }

// Only idle records go; one still held by a user stays in the list until it is released and a
// later purge takes it.
void AnimDataShutdown() {
    std::vector<AnimData*> idle;
    for (AnimData* record : s_cache.records)
        if (record->idle)
            idle.push_back(record);
    for (AnimData* record : idle) {
        ASSERT_MSG(record->refs == 1, "ptr->GetRefCount() == 1");
        Destroy(record);
    }
}

uint32_t AnimDataCount() { return uint32_t(s_cache.records.size()); }

// The file name, compared without regard to case, identifies the record. withSpecialIdles matters
// only when the record is built; a cached one keeps the list it was built with. Each call needs
// one AnimDataRelease.
AnimData* AnimDataGet(HModel model, bool withSpecialIdles) {
    Purge();
    char16_t name[NAME_CHARS + 1] = {};
    ModelGetFileName(model, NAME_CHARS, name);
    const uint32_t hash = StrHashI(name);
    AnimData* found = nullptr;
    for (AnimData* record : s_cache.records)
        if (record->hash == hash && !StrCmpI(record->name.c_str(), name)) {
            found = record;
            break;
        }
    if (found) {
        // Must be cleared, or the next purge could delete the record under its new user.
        found->idle = false;
    } else {
        found = new AnimData;
        found->name = name;
        found->hash = hash;
        Build(found, model, withSpecialIdles);
        // The cache's own reference. With the caller's added below, a new record starts at 2, and
        // its release brings it back to 1, which means idle.
        found->refs = 1;
        s_cache.records.push_back(found);
    }
    ++found->refs;
    return found;
}

void AnimDataRelease(AnimData* record) {
    Purge();
    const int32_t left = --record->refs;
    if (left <= 0) {
        Destroy(record);
    } else if (left == 1) {
        record->idle = true;
        // The keeping time counts from the last user's release, not from when the record was
        // built.
        record->releaseMs = TimeGetMs();
    }
}

bool AnimDataChoose(AnimData* record, uint32_t set, uint32_t animation, uint32_t* outId, uint32_t* outIndex) {
    ASSERT_MSG(set < CHAR_ANIM_SETS && animation < CHAR_ANIMATIONS, "set and animation in range");
    // A slot holds 0 while nothing was looked up, ANIM_CHOICE_NONE after a failed search, else the
    // entry's index + 1. Set 3 of animation 2 is slot 3 + 2 * 12 = 27.
    uint16_t& slot = record->choice[set + animation * CHAR_ANIM_SETS];
    if (slot == ANIM_CHOICE_NONE) {
        *outId = N;
        *outIndex = 0;
        return false;
    }
    // Only the entry is remembered, not the variant, so repeated calls still vary.
    if (slot)
        return Answer(record, slot - 1u, outId, outIndex);
    const CharAnimRow& row = g_charAnims[animation];
    const CharAnimSet& own = g_charAnimSets[set];
    for (uint32_t code : {row.code1, row.code2}) {
        if (!CodeIsSequence(code))
            continue;
        // Attempts run outside the letters: every permitted letter is tried with one code before
        // the next fallback code gets its turn.
        for (uint32_t attempt = 0; attempt <= SEQ_FALLBACKS; ++attempt) {
            const uint32_t d = SeqFallback(code, attempt);
            if (d == SEQ_NONE)
                continue;
            // With firstTry set, the first attempt accepts only the set's own letter, so a
            // fallback code in the right style wins over the same code in another set's style.
            const uint32_t n = attempt == 0 && row.firstTry ? 1 : 8;
            uint32_t untried = (1u << CHAR_ANIM_SETS) - 1;
            uint32_t index = 0;
            bool hit = false;
            for (uint32_t i = 0; i < n && !hit; ++i) {
                const uint32_t s = own.fallbacks[i];
                untried &= ~(1u << s);
                hit = FindKey(record, AnimSequenceKey(d, g_charAnimSets[s].letter), &index) != nullptr;
            }
            // After the eight preferred sets come the others in index order; set 0 has 2, 6, 10
            // and 11 left. The test of n keeps the single-letter attempt from widening.
            for (uint32_t s = 0; n > 1 && !hit && s < CHAR_ANIM_SETS; ++s)
                if (untried & (1u << s))
                    hit = FindKey(record, AnimSequenceKey(d, g_charAnimSets[s].letter), &index) != nullptr;
            if (hit) {
                slot = uint16_t(index + 1);
                return Answer(record, index, outId, outIndex);
            }
        }
    }
    // The failure is remembered too, which spares the whole search next time.
    slot = ANIM_CHOICE_NONE;
    *outId = N;
    *outIndex = 0;
    return false;
}

// Tries four letters without the choice cache or fallback codes; set 4 tries b, s, w, then u. It
// gives the first variant, never a random one. The index is 0 on failure as well, so only the
// return value tells the two apart. The set is not checked here.
bool AnimDataFindSkillSequence(AnimData* record, uint32_t set, uint32_t code, uint32_t* outIndex) {
    const CharAnimSet& own = g_charAnimSets[set];
    const char letters[4] = {own.letter, g_charAnimSets[own.fallbacks[1]].letter,
                             g_charAnimSets[own.fallbacks[2]].letter, 'u'};
    for (char letter : letters) {
        uint32_t index = 0;
        if (const AnimDataEntry* entry = FindKey(record, AnimSequenceKey(code, letter), &index)) {
            *outIndex = entry->first;
            return true;
        }
    }
    *outIndex = 0;
    return false;
}

uint32_t AnimDataRandomSpecialIdle(AnimData* record) {
    // Without this test an empty list would mean a remainder by zero below.
    if (!record->specialIdles.Count())
        return N;
    return record->specialIdles[Random() % record->specialIdles.Count()];
}

bool AnimDataHasLinkKey(AnimData* record, int32_t key) {
    return std::binary_search(record->linkKeys.begin(), record->linkKeys.end(), key);
}

// Works out the flags for a change of animation; next must be a real row, while previous may be
// CHAR_ANIM_NONE. A bit can be in both words: repeating an animation whose whilePlaying is 0x8
// reports 0x8 as set and as cleared, so it survives only if the clearing is applied first.
void AnimFlagChanges(uint32_t previous, uint32_t next, uint32_t* setBits, uint32_t* clearedBits) {
    const CharAnimRow& row = g_charAnims[next];
    *setBits = row.whilePlaying | row.start;
    // Bit 0x20 is cleared by every change unless the next animation's keep holds it, whatever
    // played before.
    uint32_t cleared = (row.keep & 0x20) ? 0 : 0x20;
    if (previous != CHAR_ANIM_NONE)
        cleared |= g_charAnims[previous].whilePlaying;
    *clearedBits = cleared;
}
