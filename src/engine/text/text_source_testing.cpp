/*
 * Answers string requests from an in-memory table. Request only queues a job; Update takes out the
 * queued entries that are ready and passes each job the Record found for it, which Unpack turns
 * into terminated units. The constructor points the thread's text context at this object, and
 * either the destructor or Detach ends that tie.
 */
#include "engine/text/textcontext.h"
#include "engine/text/text_testing.h"

CTextSourceFake::CTextSourceFake() : m_context(TextContextGet()) { m_context->m_source = this; }

CTextSourceFake::~CTextSourceFake() {
    // m_context is null after Detach, so a context destroyed first is not touched here. The second
    // test leaves a source that was installed later in place.
    if (m_context && m_context->m_source == this)
        m_context->m_source = nullptr;
}

void CTextSourceFake::SetString(TextStringId id, const std::u16string& text) { SetString(LANGUAGES, id, text); }

void CTextSourceFake::SetString(uint32_t language, TextStringId id, const std::u16string& text) {
    m_strings[{language, id}] = Record{id, text};
}

void CTextSourceFake::SetFallback(const std::u16string& text) {
    m_hasFallback = true;
    m_fallback = Record{0, text};
}

void CTextSourceFake::SetDeferred(bool deferred) { m_deferred = deferred; }

void CTextSourceFake::Arrive(TextStringId id) {
    // Marks only requests already queued; a later request of the same id starts out not arrived.
    for (Pending& pending : m_pending)
        if (pending.id == id)
            pending.arrived = true;
}

void CTextSourceFake::ArriveAll() {
    for (Pending& pending : m_pending)
        pending.arrived = true;
}

void CTextSourceFake::Pump() {
    ArriveAll();
    TextUpdate(0);
}

uint32_t CTextSourceFake::WaitingCount() const { return uint32_t(m_pending.size()); }

uint32_t CTextSourceFake::RequestCount(TextStringId id) const {
    auto found = m_requests.find(id);
    return found == m_requests.end() ? 0 : found->second;
}

uint64_t CTextSourceFake::KeyOf(TextStringId id) const {
    auto found = m_keys.find(id);
    return found == m_keys.end() ? 0 : found->second;
}

const CTextSourceFake::Record* CTextSourceFake::Find(uint32_t language, TextStringId id) const {
    auto found = m_strings.find({language, id});
    if (found == m_strings.end())
        found = m_strings.find({LANGUAGES, id});
    if (found != m_strings.end())
        return &found->second;
    return m_hasFallback ? &m_fallback : nullptr;
}

bool CTextSourceFake::Ready(const Pending& pending) const {
    // An arrived request still waits while Find returns null, so Update has a Record for each job
    // it continues.
    return (pending.arrived || !m_deferred) && Find(pending.language, pending.id);
}

void CTextSourceFake::Request(uint32_t language, TextStringId id, TextDecodeJob* job) {
    ++m_requests[id];
    m_pending.push_back({language, id, job, false});
}

void CTextSourceFake::Update(uint32_t) {
    // One at a time, taken out before the job runs: a job's next requests,
    // and decodes started by a result function, join the same queue.
    for (;;) {
        // The scan restarts from the front each round, because a push_back during the job
        // invalidates deque iterators.
        auto it = m_pending.begin();
        while (it != m_pending.end() && !Ready(*it))
            ++it;
        if (it == m_pending.end())
            return;
        Pending pending = *it;
        m_pending.erase(it);
        TextDecodeJobContinue(pending.job, pending.id, Find(pending.language, pending.id));
    }
}

void CTextSourceFake::Unpack(const void* record, uint64_t key, TArray<char16_t>* string) {
    const Record* found = static_cast<const Record*>(record);
    // The fallback Record has id 0 whichever id was asked for, so its key cannot be filed under
    // the right one.
    if (found != &m_fallback)
        m_keys[found->id] = key;
    string->SetCount(0);
    for (char16_t unit : found->text)
        string->Add(unit);
    string->Add(0);
}

void CTextSourceFake::Detach() {
    m_pending.clear();
    m_context = nullptr;
}
