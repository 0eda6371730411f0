// Decode jobs: a coded text resolved level by level, innermost strings
// first, then the grammar pass and the caller's result function.
#include "core/error/error.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "engine/text/textcontext.h"
#include "engine/text/textfixup.h"
#include "engine/text/parser.h"
#include "engine/text/scan.h"
#include "engine/text/source.h"
#include "engine/text/text.h"

#include <cstdint>
#include <cstring>

namespace {

uint32_t JobHash(TextDecodeResultFunc resultFunc, void* param) {
    uintptr_t key = reinterpret_cast<uintptr_t>(resultFunc) ^ reinterpret_cast<uintptr_t>(param);
    return uint32_t(key) ^ uint32_t(uint64_t(key) >> 32);
}

TArray<char16_t>* Current(TextDecodeJob* job) { return &job->buffer[job->current]; }

// The current buffer becomes the source, the other one, emptied, the
// destination and the new current buffer.
TArray<char16_t>* SwitchBuffers(TextDecodeJob* job, TArray<char16_t>** source) {
    *source = Current(job);
    job->current ^= 1;
    TArray<char16_t>* dest = Current(job);
    dest->SetCount(0);
    return dest;
}

void ValidateBuffer(const TArray<char16_t>* buffer) {
    ASSERT_MSG(CParser::Validate(buffer->Ptr(), buffer->Term(), true) == buffer->Term(),
               "CParser::Validate(source->Ptr(), source->Term(), true ) == source->Term()");
}

// Every id the last parse step collected becomes a request of the job.
void RequestCollected(TextContext* context, TextDecodeJob* job) {
    for (TextStringId id : context->decodeIdArray) {
        ++job->m_pendingCount;
        context->m_source->Request(job->language, id, job);
    }
    context->decodeIdArray.SetCount(0);
}

void Finish(TextContext* context, TextDecodeJob* job) {
    TArray<char16_t>* source;
    TArray<char16_t>* dest = SwitchBuffers(job, &source);
    TextFixupApply(source->Ptr(), source->Count() - 1, dest, job->language, job->feminine);
    ASSERT(dest->Count());
    ASSERT_MSG(!dest->Top(), "!*dest->Top()");

    const char16_t* string = dest->Ptr();
    const char16_t* last = dest->Term() - 1;
    for (const char16_t* unit = TextFindBelow(string, last, 32); unit < last; unit = TextFindBelow(unit + 1, last, 32)) {
        if (*unit != u'\n') {
            LogMsg(LOG_SEVERITY_ERROR, u"Invalid string:");
            TextLogUnits(string, last);
            dest->SetCount(1);
            dest->Top() = 0;
            break;
        }
    }

    // Out of the table before the call: a result function that cancels its
    // own pair, or starts a new decode, must not reach this job again.
    TextDecodeResultFunc resultFunc = job->resultFunc;
    void* param = job->param;
    job->m_hashLink.Unlink();
    if (resultFunc)
        resultFunc(param, dest->Ptr());
    job->resultFunc = nullptr;
    job->param = nullptr;
    context->m_jobsFree.Link(job, LIST_LINK_BEFORE);
}

void StepDone(TextContext* context, TextDecodeJob* job) {
    ASSERT_MSG(job->m_pendingCount, "m_pendingCount");
    if (!--job->m_pendingCount)
        Finish(context, job);
}

}  // namespace

TextDecodeJob* TextDecode(const char16_t* codedString, TextDecodeResultFunc resultFunc, void* param) {
    ASSERT(codedString);
    ASSERT(resultFunc);
    ASSERT((codedString[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE);
    const char16_t* codedStringTerm = codedString + StrLen(codedString) + 1;
    TextContext* context = TextContextGet();
    // The validation also reads the ids the start asks for, and whether the
    // text carries a key.
    ASSERT(!context->decodeIdArray.Count());
    bool keyed = false;
    VERIFY_MSG(CParser::ValidateForDecode(codedString, codedStringTerm, &context->decodeIdArray, &keyed) ==
                   codedStringTerm,
               "CParser::Validate(codedString, codedStringTerm, true ) == codedStringTerm");
    ASSERT(context->m_source);
    TextDecodeJob* job = context->m_jobsFree.Head();
    if (!job)
        job = new TextDecodeJob;
    context->m_jobsUsed.Link(job, LIST_LINK_BEFORE);
    job->resultFunc = resultFunc;
    job->param = param;
    context->m_jobHash.Add(job, JobHash(resultFunc, param));

    // Start: the text into buffer 0, one pending step for the start itself.
    ASSERT(!job->m_pendingCount);
    job->language = context->language;
    job->feminine = context->feminine;
    job->current = 0;
    TArray<char16_t>* buffer = Current(job);
    uint32_t count = uint32_t(codedStringTerm - codedString);
    buffer->SetCountAlloc(count, count);
    std::memcpy(buffer->Ptr(), codedString, count * sizeof(char16_t));
    // The copy is the text just validated above, unit for unit.
    job->m_pendingCount = 1;
    job->keyed = keyed;
    ASSERT(context->decodeIdArray.Count());
    RequestCollected(context, job);

    // Strings already at hand arrive here, so that the result comes before
    // TextDecode returns.
    context->m_source->Update(0);
    StepDone(context, job);
    return job;
}

void TextDecodeJobContinue(TextDecodeJob* job, TextStringId id, const void* record) {
    TextContext* context = TextContextGet();
    TArray<char16_t>* source;
    // The source was validated when it was written (the start's copy of a
    // validated text, or the previous step's destination) and nothing has
    // touched it since.
    TArray<char16_t>* dest = SwitchBuffers(job, &source);

    uint64_t key = job->keyed ? CParser::FindKey(source->Ptr(), source->Term(), id) : 0;
    context->m_source->Unpack(record, key, &context->m_stringBuffer);
    ASSERT_MSG(context->m_stringBuffer.Count() && !context->m_stringBuffer.Top(), "string terminated");

    ASSERT(!context->decodeIdArray.Count());
    CParser::Substitute(source->Ptr(), source->Term(), id, context->m_stringBuffer.Ptr(),
                        context->m_stringBuffer.Count() - 1, dest, &context->decodeIdArray);
    ValidateBuffer(dest);
    RequestCollected(context, job);
    StepDone(context, job);
}

void TextDecodeCancel(TextDecodeResultFunc resultFunc, void* param) {
    TextContext* context = TextContextGet();
    uint32_t hash = JobHash(resultFunc, param);
    for (;;) {
        TextDecodeJob* found = nullptr;
        for (TextDecodeJob* job = context->m_jobHash.SlotHead(hash); job; job = context->m_jobHash.SlotNext(job)) {
            if (context->m_jobHash.NodeHash(job) == hash && job->resultFunc == resultFunc && job->param == param) {
                found = job;
                break;
            }
        }
        if (!found)
            return;
        found->m_hashLink.Unlink();
        ASSERT_MSG(!found->m_hashLink.IsLinked(), "!m_hashLink.IsLinked()");
        found->resultFunc = nullptr;
        found->param = nullptr;
        // A job still waiting for strings finishes silently when they come.
        if (!found->m_pendingCount)
            context->m_jobsFree.Link(found, LIST_LINK_BEFORE);
    }
}

void TextUpdate(uint32_t elapsedMs) {
    TextContext* context = TextContextGet();
    if (context->m_source)
        context->m_source->Update(elapsedMs);
}
