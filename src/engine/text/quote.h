// Literal arguments made safe for markup.
//
// Literals (argument types 7 to 9) carry text from other players, names and
// chat. A control that reads its decoded text as markup must show them as
// they stand, so before decoding it puts "<quote=N>" in front of each one's
// characters, N being their count: the markup reader then takes the next N
// characters as plain text, whatever "<" they hold.
#pragma once

#include "base/rtl/mem/array.h"

// Empties dest and writes into it a copy of codedString, terminated, with
// "<quote=N>" before the characters of every non-empty literal argument, in
// nested texts too. A codedString that is not valid coded text is copied
// unchanged (the decoder reports it).
void TextCodedQuoteLiterals(const char16_t* codedString, TArray<char16_t>* dest);
