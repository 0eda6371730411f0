// The growable forms of the string functions: character arrays (TArray)
// that hold a terminated string as their last elements.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdarg>

// Appends formatted text to an array that holds a terminated string or is
// empty (the format rules of StrPrintf); the count ends at old length +
// text length + 1.
void StrPrintfArray(TArray<char>* dest, const char* format, ...);
void StrPrintfArray(TArray<char16_t>* dest, const char16_t* format, ...);
void StrPrintfArrayV(TArray<char>* dest, const char* format, va_list args);
void StrPrintfArrayV(TArray<char16_t>* dest, const char16_t* format, va_list args);

// StrTokenize into an empty array, without a length limit, terminated.
int StrTokenizeArray(const char16_t** cursor, TArray<char16_t>* destArray, const char16_t* delimiters);
