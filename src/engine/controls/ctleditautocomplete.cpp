// The edit control with auto-complete: the candidate set behind it.
#include "engine/controls/ctleditautocomplete.h"

#include "core/error/error.h"
#include "engine/controls/ctleditautocomplete_internal.h"
#include "engine/controls/ctlinstance.h"

#include <algorithm>

namespace {

class CAutoCompleteCtl : public CtlInstance {
public:
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void*, bool* passOn) override {
        if (hdr->msgId != CTL_EDIT_AUTO_COMPLETE_MSG_SET_CANDIDATES)
            return 0;
        const auto* run = static_cast<const CtlEditAutoCompleteCandidates*>(msg);
        ASSERT_MSG(run, "param");
        CtlEditAcSetCandidates(&m_candidates, run->strings, run->strings ? run->length : 0);
        *passOn = false;
        return 0;
    }

    CtlEditAcCandidates m_candidates;
};

}  // namespace

CtlEditAcCandidates::~CtlEditAcCandidates() {
    while (CtlEditAcCandidate* node = hash.Head())
        delete node;
    hash.Destroy();
}

void CtlEditAcSetCandidates(CtlEditAcCandidates* set, const char16_t* strings, uint32_t length) {
    set->generation = !set->generation;
    TArray<char16_t> key(128);
    for (uint32_t at = 0; at < length;) {
        uint32_t end = at;
        while (end < length && strings[end])
            ++end;
        const uint32_t units = end - at;
        if (units) {
            // A string the run does not terminate ends where the run does.
            key.SetCountAlloc(units + 1, units + 1);
            std::copy(strings + at, strings + end, key.Ptr());
            key[units] = 0;
            if (CtlEditAcCandidate* found = set->hash.Find(CHashKeyStrI(key.Ptr()))) {
                found->m_generation = set->generation;
            } else {
                CtlEditAcCandidate* node = new CtlEditAcCandidate;
                node->m_text.SetCountAlloc(units + 1, units + 1);
                std::copy(key.begin(), key.end(), node->m_text.Ptr());
                node->SetString(node->m_text.Ptr());
                node->m_generation = set->generation;
                node->m_code = set->nextCode++;
                set->hash.Add(node, node->GetHash());
            }
        }
        at = end + 1;
    }
    for (CtlEditAcCandidate* node = set->hash.Head(); node;) {
        CtlEditAcCandidate* next = set->hash.Next(node);
        if (node->m_generation != set->generation)
            delete node;
        node = next;
    }
}

int32_t CtlEditAutoCompleteProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CAutoCompleteCtl, CtlEditProc>(hdr, msg, out);
}

void CtlEditAutoCompleteSetCandidates(FrameId frameId, const char16_t* strings, uint32_t length) {
    ASSERT_MSG(strings || !length, "strings");
    CtlEditAutoCompleteCandidates run{strings, 0, length};
    CtlSendPointer(frameId, CTL_EDIT_AUTO_COMPLETE_MSG_SET_CANDIDATES, &run);
}
