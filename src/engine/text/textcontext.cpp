/*
 * Creates, hands out and tears down the text state held in a property context slot. The functions
 * here reach that state through TextContextGet, so settings made on one thread's context do not
 * show in another's. Rotating buffers move from the free list to the used list when taken and
 * return together in TextReleaseBuffers, which ends the life of the texts in them. Debug scopes
 * record what is being parsed so that TextParserFail can dump it before asserting.
 */
#include "engine/text/textcontext.h"

#include "core/error/error.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/context/prop.h"
#include "base/rtl/str/str.h"
#include "engine/text/source.h"

namespace {

void* TextSlotCreate() { return new TextContext; }

void TextSlotDestroy(void* value) {
    TextContext* context = static_cast<TextContext*>(value);
    // Pending decodes end here without calling back; the source must not
    // continue them afterwards.
    if (context->m_source)
        context->m_source->Detach();
    // The table links jobs that are also on the used list, so it is torn down while they still
    // exist.
    context->m_jobHash.Destroy();
    // These loops rely on the delete unlinking the object through its m_link; otherwise Head would
    // return the same one again.
    while (TextDecodeJob* job = context->m_jobsUsed.Head())
        delete job;
    while (TextDecodeJob* job = context->m_jobsFree.Head())
        delete job;
    while (TextBuffer* buffer = context->m_usedList.Head())
        delete buffer;
    while (TextBuffer* buffer = context->m_freeList.Head())
        delete buffer;
    // The arrays hold bare pointers to the StrDup copies made by TextRegisterLanguageFiles, so
    // each path is freed by hand.
    for (TArray<char16_t*>& files : context->m_fileArray)
        for (char16_t* path : files)
            MemFree(path);
    delete context;
}

// The static object below registers both callbacks during static initialisation.
struct TextSlotRegistrar {
    TextSlotRegistrar() {
        PropRegisterSlotCreate(PROP_SLOT_TEXT, TextSlotCreate);
        PropRegisterSlotDestroy(PROP_SLOT_TEXT, TextSlotDestroy);
    }
} s_slotRegistrar;

}  // namespace

TextContext* TextContextGet() {
    PropContext* prop = GetContextSafe();
    TextContext* context = static_cast<TextContext*>(prop->slot[PROP_SLOT_TEXT]);
    if (!context) {
        context = new TextContext;
        prop->slot[PROP_SLOT_TEXT] = context;
    }
    return context;
}

TArray<char16_t>* TextTakeBuffer(TextContext* context) {
    TextBuffer* buffer = context->m_freeList.Head();
    if (!buffer) {
        buffer = new TextBuffer;
    } else {
        ASSERT_MSG(context->m_freeCount, "m_freeCount");
        --context->m_freeCount;
    }
    context->m_usedList.Link(buffer, LIST_LINK_BEFORE);
    ++context->m_usedCount;
    return &buffer->units;
}

void TextReleaseBuffers() {
    TextContext* context = TextContextGet();
    // The null bounds move the whole used list. With 17 buffers taken and none free, m_freeCount
    // becomes 17 and the loop deletes one to leave 16.
    context->m_freeList.MoveRange(&context->m_usedList, nullptr, nullptr, LIST_LINK_BEFORE);
    context->m_freeCount += context->m_usedCount;
    context->m_usedCount = 0;
    while (context->m_freeCount > TEXT_FREE_BUFFERS_KEPT) {
        delete context->m_freeList.Head();
        --context->m_freeCount;
    }
}

void TextLogUnits(const char16_t* units, const char16_t* term) {
    char16_t line[8 * 5 + 1];
    while (units < term) {
        line[0] = 0;
        // Each group is five characters and a terminator, and the next group overwrites that
        // terminator. The eighth starts at index 35 and ends its terminator at index 40, the last
        // element of line.
        for (unsigned i = 0; i < 8 && units < term; ++i, ++units)
            StrPrintf(line + i * 5, 6, u"%04x ", unsigned(*units));
        LogMsg(LOG_SEVERITY_ERROR, u"%s", line);
    }
}

// The initialisers save the outer values before the body replaces them, so nested scopes must end
// in reverse order. Only pointers are stored; the units must outlive the scope.
CParserDebugScope::CParserDebugScope(const char16_t* data, const char16_t* term, TextStringId stringId,
                                     const char16_t* string)
    : m_context(TextContextGet()),
      m_start(m_context->parserDebugDataStart),
      m_term(m_context->parserDebugDataTerm),
      m_stringId(m_context->parserDebugStringId),
      m_string(m_context->parserDebugString) {
    m_context->parserDebugDataStart = data;
    m_context->parserDebugDataTerm = term;
    m_context->parserDebugStringId = stringId;
    m_context->parserDebugString = string;
}

CParserDebugScope::~CParserDebugScope() {
    m_context->parserDebugDataStart = m_start;
    m_context->parserDebugDataTerm = m_term;
    m_context->parserDebugStringId = m_stringId;
    m_context->parserDebugString = m_string;
}

void TextParserFail(const char* expression, const char* file, int line) {
    TextContext* context = TextContextGet();
    // Each dump is skipped when its pointer is null, so a failure outside a scope goes straight to
    // the assertion.
    if (context->parserDebugDataStart) {
        LogMsg(LOG_SEVERITY_ERROR, u"Text parser data string:");
        TextLogUnits(context->parserDebugDataStart, context->parserDebugDataTerm);
        LogMsg(LOG_SEVERITY_ERROR, u"");
    }
    if (context->parserDebugString) {
        LogMsg(LOG_SEVERITY_ERROR, u"Text parser substitute string %u:", context->parserDebugStringId);
        const char16_t* string = context->parserDebugString;
        TextLogUnits(string, string + StrLen(string));
        LogMsg(LOG_SEVERITY_ERROR, u"");
    }
    ErrorAssert(expression, file, line);
}

// ---- Settings ----

uint32_t TextGetLanguage() { return TextContextGet()->language; }

void TextSetLanguage(uint32_t language) { TextContextGet()->language = language; }

void TextSetFeminine(uint32_t flag) { TextContextGet()->feminine = flag; }

void TextSetEncryptedSet(uint32_t count, const uint32_t* bits) {
    TextContext* context = TextContextGet();
    // Once a nonzero count is set, only the same count is accepted, though the bits pointer may
    // change. The array is not copied and must stay alive while the context uses it.
    ASSERT(!context->strCount || (context->strCount == count));
    context->strCount = count;
    context->strBits = bits;
}

void TextSetDownloadFunc(TextDownloadFunc downloadFunc, uint32_t stringsPerFile) {
    TextContext* context = TextContextGet();
    context->m_downloadFunc = downloadFunc;
    context->m_stringsPerFile = stringsPerFile;
}

void TextRegisterLanguageFiles(uint32_t language, uint32_t fileCount, const char16_t* const* files) {
    TextContext* context = TextContextGet();
    ASSERT(language < LANGUAGES);
    ASSERT_MSG(!context->m_fileArray[language].Count(), "!m_fileArray[language].Count()");
    // TextSetDownloadFunc must come first with a nonzero stringsPerFile, and each language takes
    // its files once.
    ASSERT_MSG(context->m_stringsPerFile, "m_stringsPerFile");
    for (uint32_t i = 0; i < fileCount; ++i)
        context->m_fileArray[language].Add(StrDup(files[i]));
}

// The context does not own the source: destroying the slot calls Detach on it but does not delete
// it.
void TextSetStringSource(CTextStringSource* source) { TextContextGet()->m_source = source; }

CTextStringSource* TextGetStringSource() { return TextContextGet()->m_source; }
