// A test fixture that runs every test in a property context of its own, so
// the state modules keep in their slots starts empty and goes with the test.
#pragma once

#include "base/rtl/context/prop.h"

#include <gtest/gtest.h>

class PropContextTest : public ::testing::Test {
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
