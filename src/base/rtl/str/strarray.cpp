/*
 * Finds the next token's span first, then copies it into an empty array sized for exactly that
 * many characters and a terminator.
 */
#include "base/rtl/str/strarray.h"

#include "base/rtl/str/str_internal.h"

int StrTokenizeArray(const char16_t** cursor, TArray<char16_t>* destArray, const char16_t* delimiters) {
    ASSERT(!destArray->Count());
    const char16_t* token;
    unsigned chars;
    if (!StrTokenSpan(cursor, delimiters, &token, &chars))
        return 0;
    destArray->SetCountAlloc(chars + 1, chars + 1);
    MemCopy(destArray->Ptr(), token, chars * sizeof(char16_t));
    (*destArray)[chars] = 0;
    return 1;
}
