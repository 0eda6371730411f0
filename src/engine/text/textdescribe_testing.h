// Coded text made readable for test expectations.
#pragma once

#include <string>

// A coded text as "#id(arg,arg)": numbers in decimal, literals in double
// quotes, nested texts as their own "#id(...)", joined texts with "+";
// "(null)" for none and "(bad)" where the text breaks the grammar.
std::u16string TextDescribe(const char16_t* coded);
