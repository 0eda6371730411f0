// Control tests whose controls show coded texts of one literal argument
// (string 1 is "%str1%"): the strings are served in the test's own text
// context and in the game context's, where keys and the mouse act inside a
// turn and decode there.
#pragma once

#include "engine/text/text.h"
#include "engine/text/text_testing.h"

#include <memory>
#include <string>

namespace ctltest {

template <class Base>
class CtlLiteralTextTest : public Base {
protected:
    static constexpr TextStringId LITERAL = 1;

    void SetUp() override {
        Base::SetUp();
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetString(LITERAL, u"%str1%");
        this->InTurn([this] {
            m_turnStrings = std::make_unique<CTextSourceFake>();
            m_turnStrings->SetString(LITERAL, u"%str1%");
        });
    }
    void TearDown() override {
        this->InTurn([this] { m_turnStrings.reset(); });
        Base::TearDown();
        TextReleaseBuffers();
        m_strings.reset();
    }
    static const char16_t* Coded(const std::u16string& text) {
        return TextEncode(LITERAL, TEXT_PARAM_LITERAL_FIRST, text.c_str(), 0);
    }

    std::unique_ptr<CTextSourceFake> m_strings;
    std::unique_ptr<CTextSourceFake> m_turnStrings;
};

}  // namespace ctltest
