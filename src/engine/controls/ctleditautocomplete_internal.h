// The auto-complete's candidate set, for its class and its tests.
#pragma once

#include "base/rtl/mem/array.h"
#include "base/rtl/container/hash.h"

#include <cstdint>

// One candidate: its string (the hash key, compared without the case of
// A-Z), the generation of the last update that named it and the child code
// it keeps for its life.
struct CtlEditAcCandidate : CHashKeyStrI {
    CHashLink m_hashLink;
    TArray<char16_t> m_text{128};
    bool m_generation = false;
    uint32_t m_code = 0;
};

struct CtlEditAcCandidates {
    CtlEditAcCandidates() : hash(&CtlEditAcCandidate::m_hashLink) {}
    ~CtlEditAcCandidates();
    CtlEditAcCandidates(const CtlEditAcCandidates&) = delete;
    CtlEditAcCandidates& operator=(const CtlEditAcCandidates&) = delete;

    THash<CtlEditAcCandidate, CHashKeyStrI> hash;
    uint32_t nextCode = 0;
    bool generation = false;
};

// Told of each candidate the set gains (after it is in the hash) and each
// it loses (before the node goes), so that an open pop-up can follow.
class CtlEditAcObserver {
public:
    virtual void Added(const CtlEditAcCandidate& node) = 0;
    virtual void Removed(const CtlEditAcCandidate& node) = 0;

protected:
    ~CtlEditAcObserver() = default;
};

// Replaces the set by the run of terminated strings (length units in all):
// a string already there (A-Z in either case) keeps its node and code, a new
// one gets the next code, the others go.
void CtlEditAcSetCandidates(CtlEditAcCandidates* set, const char16_t* strings, uint32_t length,
                            CtlEditAcObserver* observer = nullptr);
