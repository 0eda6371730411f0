// What the account state keeps besides the log-in itself: the account access
// words, the product counts and the stored messages, and the account data
// reader.
#include "net/cli/gcaccount.h"

#include "base/rtl/str/str.h"
#include "base/rtl/context/clienttime.h"
#include "core/error/error.h"
#include "net/cli/gctrans.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct Product {
    uint16_t id;
    uint16_t count;
};

// Game context only.
uint64_t s_rawA = 0, s_rawB = 0, s_mixedA = 0, s_mixedB = 0;
std::vector<Product> s_products;   // sorted by id
std::vector<GcStoredMessage> s_stored;
uint32_t s_paidRenamesUsed = 0;

}  // namespace

// Without bit 62 in rawA both words pass through unchanged. With it, account types 10 and 12 gain
// bits 0, 2, 3 and 5 of A (0x2D) and nothing in B; other types gain 0x3F in A and bits 17 and 32
// in B.
void GcAccessWordsMix(uint64_t rawA, uint64_t rawB, uint32_t accountType, uint64_t* a, uint64_t* b) {
    *a = rawA;
    *b = rawB;
    if (!(rawA >> 62 & 1))
        return;
    if (accountType == 10 || accountType == 12) {
        *a |= 1u | 1u << 2 | 1u << 3 | 1u << 5;
    } else {
        *a |= 0x3F;
        *b |= uint64_t(1) << 17 | uint64_t(1) << 32;
    }
}

// The mix is worked out once, here, so the account type must be set before this call; a later
// change of type does not alter the mixed words.
void GcSetAccessWords(uint64_t rawA, uint64_t rawB) {
    s_rawA = rawA;
    s_rawB = rawB;
    GcAccessWordsMix(rawA, rawB, GcGetAccountType(), &s_mixedA, &s_mixedB);
}

uint64_t GcGetAccountAccessWordsA(uint32_t mixed) { return mixed ? s_mixedA : s_rawA; }
uint64_t GcGetAccountAccessWordsB(uint32_t mixed) { return mixed ? s_mixedB : s_rawB; }

void GcSetProductCounts(uint32_t bytes, const uint8_t* data) {
    s_products.clear();
    // Four bytes make one product, low bytes first; a remainder shorter than four is ignored.
    for (uint32_t at = 0; at + 4 <= bytes; at += 4)
        s_products.push_back({uint16_t(data[at] | data[at + 1] << 8), uint16_t(data[at + 2] | data[at + 3] << 8)});
    // The stable sort keeps equal ids in order of arrival, so GcGetPurchaseCount finds the first
    // of them.
    std::stable_sort(s_products.begin(), s_products.end(), [](const Product& x, const Product& y) { return x.id < y.id; });
}

// Gives 0 for an unknown product, and so for an id above 65535 too.
uint32_t GcGetPurchaseCount(uint32_t productId) {
    auto it = std::lower_bound(s_products.begin(), s_products.end(), productId,
                               [](const Product& p, uint32_t id) { return p.id < id; });
    return it != s_products.end() && it->id == productId ? it->count : 0;
}

void GcStoredMessageAdd(const GcStoredMessage& message) { s_stored.push_back(message); }

uint32_t GcStoredMessageCount() { return uint32_t(s_stored.size()); }

// The earliest message with the key wins; out is left untouched when none matches.
bool GcFindStoredMessage(const uint8_t key[GC_KEY_BYTES], GcStoredMessage* out) {
    ASSERT_MSG(out, "info");
    for (const GcStoredMessage& m : s_stored) {
        if (!std::memcmp(m.key, key, GC_KEY_BYTES)) {
            *out = m;
            return true;
        }
    }
    return false;
}

uint32_t GcGetPaidRenamesUsed() { return s_paidRenamesUsed; }

void GcSetPaidRenamesUsed(uint32_t count) { s_paidRenamesUsed = count; }

void GcCountPaidRenameUsed() {
    // Stops at the maximum, since wrapping to 0 would forget the renames used.
    if (s_paidRenamesUsed != UINT32_MAX)
        ++s_paidRenamesUsed;
}

// Leaves the access words alone; GcAccessWordsClear resets those.
void GcAccountDataClear() {
    s_products.clear();
    s_paidRenamesUsed = 0;
    s_stored.clear();
}

void GcAccessWordsClear() { s_rawA = s_rawB = s_mixedA = s_mixedB = 0; }

// Copies the data into the caller's array, replacing its contents. It must not be called while the
// status is still -1.
uint32_t GcGetAccountData(TArray<uint8_t>* array) {
    ASSERT_MSG(GcGetAccountDataStatus() != -1, "s_authDataError != NET_PENDING");
    ASSERT_MSG(array, "data");
    const uint8_t* data;
    const uint32_t bytes = GcGetAccountDataBytes(&data);
    array->SetCountAlloc(bytes, bytes);
    if (bytes)
        std::memcpy(array->Ptr(), data, bytes);
    return bytes;
}
