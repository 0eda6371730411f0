// A string source for tests: strings from a table, answered at once or
// when the test lets them arrive.
//
//   CTextSourceFake strings;                 // installed on this thread's context
//   strings.SetString(5, u"Hello %str1%");
//   TextDecode(TextEncode(5, 7, u"you", 0), OnText, frame);   // OnText runs inside
//   strings.SetDeferred(true);
//   TextDecode(TextEncodeId(5), OnText, frame);                // nothing yet
//   TextDecodeCancel(OnText, frame);                           // or:
//   strings.Pump();                                            // OnText runs now
#pragma once

#include "engine/text/source.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>

struct TextContext;

class CTextSourceFake : public CTextStringSource {
public:
    // Installs itself as the string source of the calling thread's context
    // for its life.
    CTextSourceFake();
    ~CTextSourceFake() override;
    CTextSourceFake(const CTextSourceFake&) = delete;
    CTextSourceFake& operator=(const CTextSourceFake&) = delete;

    // The string of id in every language, or in one.
    void SetString(TextStringId id, const std::u16string& text);
    void SetString(uint32_t language, TextStringId id, const std::u16string& text);
    // The string of every id the table does not hold (none until set).
    void SetFallback(const std::u16string& text);

    // Immediate (the default): a known string is delivered in the update
    // that follows its request, so TextDecode calls back before it returns.
    // Deferred: requests wait until the test lets them arrive. A string the
    // table does not hold waits in either mode.
    void SetDeferred(bool deferred);
    // Waiting requests of id (or all) become ready; they are delivered by
    // the next TextUpdate.
    void Arrive(TextStringId id);
    void ArriveAll();
    // ArriveAll, then TextUpdate(0).
    void Pump();

    // Requests not yet delivered.
    uint32_t WaitingCount() const;
    // Requests of id so far.
    uint32_t RequestCount(TextStringId id) const;
    // The key the last Unpack of id was given.
    uint64_t KeyOf(TextStringId id) const;

    void Request(uint32_t language, TextStringId id, TextDecodeJob* job) override;
    void Update(uint32_t elapsedMs) override;
    void Unpack(const void* record, uint64_t key, TArray<char16_t>* string) override;
    void Detach() override;

private:
    struct Pending {
        uint32_t language;
        TextStringId id;
        TextDecodeJob* job;
        bool arrived;
    };
    struct Record {
        TextStringId id;
        std::u16string text;
    };

    const Record* Find(uint32_t language, TextStringId id) const;
    bool Ready(const Pending& pending) const;

    TextContext* m_context;
    bool m_deferred = false;
    bool m_hasFallback = false;
    Record m_fallback;
    std::map<std::pair<uint32_t, TextStringId>, Record> m_strings;   // language LANGUAGES: every language
    std::deque<Pending> m_pending;
    std::map<TextStringId, uint32_t> m_requests;
    std::map<TextStringId, uint64_t> m_keys;
};
