/*
 * Checks the e-mail validators by result code and by the copy with its '#' marks. The table covers
 * the pattern, the characters and the flags; the other tests cover length limits, validation in
 * place and single characters.
 */
#include "net/gamelib/gamelib.h"

#include "testing/zv_test.h"

#include <string>

namespace {

struct EmailCase {
    std::u16string address;
    uint32_t flags;
    int result;
    std::u16string marked;
};

TEST(Email, EdgeTable) {
    // Where two rules meet, the rows fix the outcome: the dot of "a@b." completes the pattern, yet
    // it is marked because an address must end in a letter or digit, so the result is 28 and not
    // 27.
    const EmailCase cases[] = {
        {u"a@b.c", 0, 0, u"a@b.c"},
        {u"a@b", 0, 27, u"a@b"},
        {u"a@b", EMAIL_FLAG_NO_DOMAIN_DOT, 0, u"a@b"},
        {u"A@b.c", 0, 28, u"#@b.c"},
        {u"a@B.c", 0, 28, u"a@#.c"},
        {u"a@b@c.d", 0, 28, u"a@b#c.d"},
        {u"a@b..c", 0, 28, u"a@b.#c"},
        {u"a@b.", 0, 28, u"a@b#"},
        {u"@b.c", 0, 27, u"@b.c"},
        {u"a+b@c.d", 0, 0, u"a+b@c.d"},
        {u"a@b+c.d", 0, 28, u"a@b#c.d"},
        {u"a@.b", 0, 28, u"a@#b"},
        {u"a b@c.d", 0, 28, u"a#b@c.d"},
        {u"\u00E9@b.c", 0, 28, u"#@b.c"},
        {u"", 0, 27, u""},
        {u"a;b\\c.d", EMAIL_FLAG_LIST, 0, u"a;b\\c.d"},
        {u"a;b@c.d", 0, 28, u"a#b@c.d"},
    };
    for (const EmailCase& c : cases) {
        char16_t dst[64];
        EXPECT_EQ(EmailValidate(dst, c.address.c_str(), 64, c.flags), c.result) << std::string(c.address.begin(), c.address.end());
        EXPECT_EQ(std::u16string(dst), c.marked) << std::string(c.address.begin(), c.address.end());
    }
}

TEST(Email, LongAddressesAreCutInsideTheBuffer) {
    // All 64 slots fill before a terminator is seen, so the last character is replaced and 63
    // remain.
    std::u16string address = u"a@b." + std::u16string(60, u'c');   // 64 characters
    char16_t dst[64];
    EXPECT_EQ(EmailValidate(dst, address.c_str(), 64, 0), 30);
    EXPECT_EQ(std::u16string(dst).size(), 63u);
    address += u"dd";
    EXPECT_EQ(EmailValidate(dst, address.c_str(), 64, 0), 30);
    EXPECT_EQ(std::u16string(dst).size(), 63u);
    // 63 characters fit.
    address.resize(63);
    EXPECT_EQ(EmailValidate(dst, address.c_str(), 64, 0), 0);
}

TEST(Email, CopyValidatesInPlace) {
    char16_t text[16] = u"Ab@c.d";
    EXPECT_EQ(EmailValidateCopy(text, text, 16, 0), 28);
    EXPECT_EQ(std::u16string(text), u"#b@c.d");
    char16_t small[4];
    // Only "a@b" fits beside the terminator. Alone it would be incomplete, 27, but the cut takes
    // precedence and gives 30.
    EXPECT_EQ(EmailValidateCopy(small, u"a@b.c", 4, 0), 30);
    EXPECT_EQ(std::u16string(small), u"a@b");
    EXPECT_ASSERT(EmailValidateCopy(small, u"a", 0, 0), "cchMaxDst");
}

TEST(Email, CharactersAsTyped) {
    EXPECT_TRUE(ValidateEmailChar(u'_', 0));
    EXPECT_FALSE(ValidateEmailChar(u'Z', 0));
    EXPECT_FALSE(ValidateEmailChar(u';', 0));
    EXPECT_TRUE(ValidateEmailChar(u';', EMAIL_FLAG_LIST));
    EXPECT_TRUE(ValidateEmailChar(u'\\', EMAIL_FLAG_LIST));
    EXPECT_FALSE(ValidateEmailChar(u'*', EMAIL_FLAG_LIST));
}

}  // namespace
