// Shared by the tables' tests: a property context per test (coded text is
// built in the context's buffers) and coded text kept as plain strings.
#pragma once

#include "base/rtl/context/prop_testing.h"

#include <gtest/gtest.h>

#include <string>

// A copy of a coded text from the rotating buffers; "(null)" for none.
inline std::u16string CodedCopy(const char16_t* coded) { return coded ? std::u16string(coded) : u"(null)"; }

class ConstTextTest : public PropContextTest {};
