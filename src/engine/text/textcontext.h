// The text context: the state of the text system in slot 6 of each property
// context. Internal to the text system.
#pragma once

#include "base/rtl/mem/array.h"
#include "base/rtl/container/hash.h"
#include "base/rtl/container/list.h"
#include "engine/text/text.h"

#include <cstdint>

class CTextStringSource;

// A rotating coded-text buffer.
struct TextBuffer {
    TArray<char16_t> units{128};
    TLink m_link;
};

struct TextDecodeJob {
    TextDecodeResultFunc resultFunc = nullptr;
    void* param = nullptr;
    TArray<char16_t> buffer[2] = {TArray<char16_t>(128), TArray<char16_t>(128)};
    uint32_t current = 0;   // index of the buffer holding the text so far
    uint32_t language = 0;
    uint32_t m_pendingCount = 0;
    uint32_t feminine = 0;
    // Whether the text carries a key: resolving only ever takes segments
    // out, so a text without one never gains one.
    bool keyed = false;
    TLink m_link;            // in the jobs in use or the free jobs
    CHashLink m_hashLink;    // in the table of jobs in use that still call back
};

// Rotating buffers kept between frames.
constexpr uint32_t TEXT_FREE_BUFFERS_KEPT = 16;

struct TextContext {
    TList<TextBuffer> m_usedList{&TextBuffer::m_link};
    uint32_t m_usedCount = 0;
    TList<TextBuffer> m_freeList{&TextBuffer::m_link};
    uint32_t m_freeCount = 0;

    // What the parser is reading, for the dump before a fatal assertion.
    const char16_t* parserDebugDataStart = nullptr;
    const char16_t* parserDebugDataTerm = nullptr;
    TextStringId parserDebugStringId = 0;
    const char16_t* parserDebugString = nullptr;   // the string being filled in, or null

    // For the string cache.
    TextDownloadFunc m_downloadFunc = nullptr;
    uint32_t m_stringsPerFile = 0;
    TArray<char16_t*> m_fileArray[LANGUAGES];   // owned archive paths
    CTextStringSource* m_source = nullptr;

    TArray<char16_t> m_stringBuffer{128};        // the string being filled in
    TArray<TextStringId> decodeIdArray;

    TList<TextDecodeJob> m_jobsUsed{&TextDecodeJob::m_link};
    TList<TextDecodeJob> m_jobsFree{&TextDecodeJob::m_link};
    THash<TextDecodeJob> m_jobHash{&TextDecodeJob::m_hashLink};

    uint32_t feminine = 0;
    uint32_t language = 0;
    uint32_t strCount = 0;
    const uint32_t* strBits = nullptr;
};

// The calling thread's context (made on first use where no create callback
// ran, as in the default context).
TextContext* TextContextGet();

// A rotating buffer of the calling thread, its content not cleared.
TArray<char16_t>* TextTakeBuffer(TextContext* context);

// Logs units as "%04x " groups, eight to a line, at severity 2.
void TextLogUnits(const char16_t* units, const char16_t* term);

// Sets the parser debug data for the life of the object; an operation that
// starts inside another (a resolver encoding text) restores the outer one.
class CParserDebugScope {
public:
    CParserDebugScope(const char16_t* data, const char16_t* term, TextStringId stringId = 0,
                      const char16_t* string = nullptr);
    ~CParserDebugScope();
    CParserDebugScope(const CParserDebugScope&) = delete;
    CParserDebugScope& operator=(const CParserDebugScope&) = delete;

private:
    TextContext* m_context;
    const char16_t* m_start;
    const char16_t* m_term;
    TextStringId m_stringId;
    const char16_t* m_string;
};

// Logs the parser debug data, then fails the assertion.
[[noreturn]] void TextParserFail(const char* expression, const char* file, int line);
