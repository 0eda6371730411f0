// Dependency lists on arbitrary input: parsing never crashes or hangs, the
// in-memory pair parse agrees with the table parse, and an accepted list
// expands every content exactly once with its dependencies before it.
#include "net/filecli/fcdep.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_dep_list.cpp:%d: check failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

uint32_t Word(const uint8_t* p) {
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    FcDepPairs pairs;
    uint32_t pairsError = FcDepParsePairs(uint32_t(size), data, &pairs);
    uint32_t error = FcDepParse(uint32_t(size), data);
    Check(error == pairsError);
    if (error) {
        Check(pairs.Count() == 0);
        FcDepClear();
        return 0;
    }
    // Accepted: the records as a plain model.
    std::unordered_map<uint32_t, std::vector<uint32_t>> needs;
    std::vector<uint32_t> order;
    for (size_t pos = 4; pos < size;) {
        uint32_t baseId = Word(data + pos + 4);
        pos += 8;
        std::vector<uint32_t>& deps = needs[baseId];
        for (uint32_t w; (w = Word(data + pos)) != 0; pos += 4)
            deps.push_back(w);
        pos += 4;
        order.push_back(baseId);
    }
    Check(order.size() == pairs.Count());
    Check(FcDepCount() == order.size());

    FcDepPairs all;
    FcDepListAll(&all);
    FcDepState* state = nullptr;
    FcDepExpand(&all, &state, false);
    Check(all.Count() == order.size());
    std::unordered_map<uint32_t, size_t> position;
    for (uint32_t i = 0; i < all.Count(); ++i) {
        Check(position.emplace(all[i].baseId, i).second);
        Check(needs.count(all[i].baseId));
    }
    for (const auto& [baseId, deps] : needs)
        for (uint32_t dep : deps)
            Check(position.at(dep) < position.at(baseId));
    // A second expansion with the same state gives the same list.
    FcDepPairs again;
    FcDepListAll(&again);
    FcDepExpand(&again, &state, false);
    Check(again.Count() == all.Count());
    Check(!all.Count() || memcmp(again.Ptr(), all.Ptr(), all.Bytes()) == 0);
    FcDepFreeState(state);
    FcDepClear();
    return 0;
}
