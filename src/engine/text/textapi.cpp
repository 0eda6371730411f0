// The encoding families and the gate for outside text.
#include "core/error/error.h"
#include "base/rtl/str/str.h"
#include "engine/text/textcontext.h"
#include "engine/text/encoder.h"
#include "engine/text/parser.h"
#include "engine/text/text.h"

namespace {

// One past TERM_FINAL, which is where Validate must end for a whole text: for 0x0105, 0x0000 this
// is codedString + 2.
const char16_t* Term(const char16_t* codedString) { return codedString + StrLen(codedString) + 1; }

// Each caller-buffer and rotating-buffer function ends with this check of
// what it wrote.
const char16_t* Finish(TArray<char16_t>* buffer) {
    ASSERT_MSG(CParser::Validate(buffer->Ptr(), buffer->Term(), true) == buffer->Term(),
               "CParser::Validate(buffer->Ptr(), buffer->Term(), true ) == buffer->Term()");
    // Points into the buffer's own storage, so the text lasts only until the buffer is next
    // changed or released.
    return buffer->Ptr();
}

// A buffer with no units passes, as there is nothing to join onto; otherwise it must hold one
// whole text with its terminator.
void CheckPresent(TArray<char16_t>* buffer) {
    ASSERT_MSG(!buffer->Count() || (CParser::Validate(buffer->Ptr(), buffer->Term(), true) == buffer->Term()),
               "!buffer->Count() || (CParser::Validate(buffer->Ptr(), buffer->Term(), true ) == buffer->Term())");
}

void CheckCoded(const char16_t* codedString) {
    ASSERT(codedString);
    ASSERT(codedString[0]);
    const char16_t* term = Term(codedString);
    ASSERT_MSG(CParser::Validate(codedString, term, true) == term,
               "CParser::Validate(codedString, codedString + StrLen(codedString) + 1, true )");
}

// A copy of existing, with its TERM_FINAL, for the encoder to join onto.
void CopyExisting(TArray<char16_t>* buffer, const char16_t* existing) {
    ASSERT(existing);
    // An empty existing text skips validation and is copied as its terminator alone. The joined
    // result then begins with CONCAT_CODED, as in 0x0002, 0x0106, 0x0000, which TextValidateCoded
    // refuses.
    if (existing[0] != TERM_FINAL) {
        const char16_t* term = Term(existing);
        ASSERT_MSG(CParser::Validate(existing, term, true) == term,
                   "CParser::Validate(existing, existing + StrLen(existing) + 1, true ) == term");
    }
    uint32_t count = StrLen(existing) + 1;
    buffer->SetCountAlloc(count, count);
    for (uint32_t i = 0; i < count; ++i)
        buffer->Ptr()[i] = existing[i];
}

TArray<char16_t>* EmptyBuffer() {
    TArray<char16_t>* buffer = TextTakeBuffer(TextContextGet());
    // A reused buffer still holds the units of its last text, and the encoder would join onto
    // them.
    buffer->SetCount(0);
    return buffer;
}

}  // namespace

// ---- Caller buffers ----

const char16_t* TextEncodeBuf(TArray<char16_t>* buffer, TextStringId stringId, ...) {
    buffer->SetCount(0);
    va_list args;
    va_start(args, stringId);
    CEncoder(buffer).EncodeString(stringId, args);
    va_end(args);
    return Finish(buffer);
}

const char16_t* TextEncodeBufId(TArray<char16_t>* buffer, TextStringId stringId) {
    // The 0 ends the argument list, which has no count; the encoder would otherwise read arguments
    // that were not passed.
    return TextEncodeBuf(buffer, stringId, 0);
}

const char16_t* TextAppendBuf(TArray<char16_t>* buffer, TextStringId stringId, ...) {
    CheckPresent(buffer);
    va_list args;
    va_start(args, stringId);
    CEncoder(buffer).EncodeString(stringId, args);
    va_end(args);
    return Finish(buffer);
}

const char16_t* TextAppendBufId(TArray<char16_t>* buffer, TextStringId stringId) {
    return TextAppendBuf(buffer, stringId, 0);
}

const char16_t* TextAppendBufCoded(TArray<char16_t>* buffer, const char16_t* codedString) {
    CheckPresent(buffer);
    CheckCoded(codedString);
    CEncoder(buffer).EncodeCoded(codedString);
    return Finish(buffer);
}

// ---- Rotating buffers ----

const char16_t* TextEncodeV(TextStringId stringId, va_list args) {
    // The buffer stays on the used list until TextReleaseBuffers, so a result can be passed as an
    // argument to further encodes in the meantime.
    TArray<char16_t>* buffer = EmptyBuffer();
    CEncoder(buffer).EncodeString(stringId, args);
    return Finish(buffer);
}

const char16_t* TextEncode(TextStringId stringId, ...) {
    va_list args;
    va_start(args, stringId);
    const char16_t* result = TextEncodeV(stringId, args);
    va_end(args);
    return result;
}

const char16_t* TextEncodeId(TextStringId stringId) { return TextEncode(stringId, 0); }

const char16_t* TextEncodeFromCoded(const char16_t* codedString, ...) {
    ASSERT(codedString);
    TArray<char16_t>* buffer = EmptyBuffer();
    va_list args;
    va_start(args, codedString);
    CEncoder(buffer).EncodeFromCoded(codedString, args);
    va_end(args);
    return Finish(buffer);
}

const char16_t* TextAppendCoded(const char16_t* existing, const char16_t* codedString) {
    CheckCoded(codedString);
    // A separate buffer lets both inputs be earlier results of these functions, even the same one,
    // and leaves them unchanged. Joining 0x0105, 0x0000 with itself gives 0x0105, 0x0002, 0x0105,
    // 0x0000.
    TArray<char16_t>* buffer = EmptyBuffer();
    CopyExisting(buffer, existing);
    CEncoder(buffer).EncodeCoded(codedString);
    return Finish(buffer);
}

const char16_t* TextAppend(const char16_t* existing, TextStringId stringId, ...) {
    TArray<char16_t>* buffer = EmptyBuffer();
    CopyExisting(buffer, existing);
    va_list args;
    va_start(args, stringId);
    CEncoder(buffer).EncodeString(stringId, args);
    va_end(args);
    return Finish(buffer);
}

const char16_t* TextAppendId(const char16_t* existing, TextStringId stringId) {
    return TextAppend(existing, stringId, 0);
}

const char16_t* TextResolveIds(const char16_t* codedString, uint32_t firstType, uint32_t lastType,
                               TextResolveFunc resolver) {
    ASSERT(codedString);
    ASSERT(resolver);
    TArray<char16_t>* buffer = EmptyBuffer();
    // The text may have come from a server: walk it only once it is known
    // to be whole, and answer as for a bad result otherwise.
    const char16_t* term = Term(codedString);
    if (CParser::Validate(codedString, term, false) == term)
        CParser::ResolveIds(codedString, term, firstType, lastType, resolver, buffer);
    // A refused input leaves the buffer empty, so it shares this branch with resolver output that
    // does not validate. A resolver that returns 0x0005 for an id therefore yields the text of
    // string 0, which is 0x0100, 0x0000.
    if (!buffer->Count() || CParser::Validate(buffer->Ptr(), buffer->Term(), false) != buffer->Term()) {
        // TextEncodeBufId empties the buffer first, which drops a partly resolved text.
        return TextEncodeBufId(buffer, 0);
    }
    return buffer->Ptr();
}

bool TextValidateCoded(const char16_t* codedString) {
    // The text must open with a string id. With WORD_BIT_MORE masked off, a terminator or
    // CONCAT_CODED is below WORD_VALUE_BASE, so an empty text or one starting with 0x0002 is
    // refused here, before the parser runs.
    if (!codedString || (codedString[0] & ~WORD_BIT_MORE) < WORD_VALUE_BASE)
        return false;
    const char16_t* term = Term(codedString);
    return CParser::Validate(codedString, term, false, PARSER_VALIDATE_OUTSIDE) == term;
}
