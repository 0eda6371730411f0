// Shared by the text system's tests: a fresh property context per test, and
// coded text as plain unit lists that print readably when they differ.
#pragma once

#include "base/rtl/context/prop_testing.h"
#include "engine/text/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using Units = std::vector<uint16_t>;

// The units of a terminated coded text, its TERM_FINAL included.
inline Units UnitsOf(const char16_t* coded) {
    Units units;
    do
        units.push_back(*coded);
    while (*coded++);
    return units;
}

inline Units UnitsOf(const TArray<char16_t>& buffer) { return Units(buffer.begin(), buffer.end()); }

inline std::u16string Coded(std::initializer_list<uint16_t> units) {
    std::u16string text;
    for (uint16_t unit : units)
        text.push_back(char16_t(unit));
    return text;
}

// Every test runs in its own property context, so the text context starts
// empty.
class TextTest : public PropContextTest {};
