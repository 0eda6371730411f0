// Shared by the tables' tests: a property context per test (coded text is
// built in the context's buffers) and coded text kept as plain strings.
#pragma once

#include "base/rtl/prop.h"

#include <gtest/gtest.h>

#include <string>

// A copy of a coded text from the rotating buffers; "(null)" for none.
inline std::u16string CodedCopy(const char16_t* coded) { return coded ? std::u16string(coded) : u"(null)"; }

class ConstTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        PropContextDestroy(m_context);
        PropContextSet(nullptr);
    }

    PropContext* m_context = nullptr;
};
