// The account creation pages' decisions: the wizard's named children and
// titles, whether an address or the e-mail page's input is complete, and
// the order of the country list.
#include "ui/account/screens/actscreens.h"

#include "core/endian/endian.h"
#include "core/error/error.h"
#include "net/gamelib/gamelib.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The shift limits states to 0..31. States 2, 3 and 5 give 0x4, 0x8 and 0x20, so ALL is 0x2C.
constexpr uint32_t Bit(int32_t state) { return 1u << state; }
constexpr uint32_t START = Bit(ACT_CREATE_STATE_START), ADDRESS = Bit(ACT_CREATE_STATE_ADDRESS),
                   EMAIL = Bit(ACT_CREATE_STATE_EMAIL), ALL = START | ADDRESS | EMAIL;

// The masks pair the buttons: every state shows either Next or Create, and either Cancel or Prev.
// A new state needs its bit in these masks, or none of its children appear.
constexpr ActNamedRow s_createRows[] = {
    {ACT_CREATE_CHILD_ADDRESS, u"Address", ADDRESS, 0, true, false, true},
    {ACT_CREATE_CHILD_BOTTOM_BAR, u"BottomBar", ALL, -1, false, false, false},
    {ACT_CREATE_CHILD_EMAIL, u"Email", EMAIL, 0, true, false, true},
    {ACT_CREATE_CHILD_CANCEL, u"BtnCancel", START, 1, false, false, false},
    {ACT_CREATE_CHILD_CREATE, u"BtnCreate", EMAIL, 1, false, true, false},
    {ACT_CREATE_CHILD_START, u"Login", START, 0, false, false, true},
    {ACT_CREATE_CHILD_NEXT, u"BtnNext", START | ADDRESS, 1, false, true, false},
    {ACT_CREATE_CHILD_PREV, u"BtnPrev", ADDRESS | EMAIL, 1, false, false, false},
    {ACT_CREATE_CHILD_TITLE, u"TopBarText", ALL, 1, false, false, false},
};

// Field offsets and rooms (characters, with the terminator) of the address
// record.
struct Field {
    // The offset is in bytes, while chars counts 16-bit units.
    size_t offset;
    size_t chars;
};
// The fields follow each other without gaps: 4 + 2 * 28 = 60, 60 + 56 = 116, and so on to 324 + 56
// = 380, the record's full size. Changing one room moves every later offset.
constexpr Field FIRST{4, 28}, LAST{60, 28}, LINE1{116, 32}, LINE2{180, 32}, POSTAL{244, 12}, CITY{268, 28},
    COUNTRY{324, 28};

// Cuts the text to leave room for the terminator, so a postal code keeps at most 11 characters.
void Put(uint8_t* record, Field field, const std::u16string& text) {
    const size_t n = std::min(text.size(), field.chars - 1);
    for (size_t i = 0; i < n; ++i)
        EndianStore16(record + field.offset + 2 * i, uint16_t(text[i]));
    EndianStore16(record + field.offset + 2 * n, 0);
}

bool EmailValid(const std::u16string& email) {
    if (email.empty())
        return false;
    char16_t copy[64 + 1];
    // The room is passed in characters, not bytes, and 0 means accepted. The length test refuses
    // an address that would not fit the copy with its terminator.
    return EmailValidate(copy, email.c_str(), unsigned(std::size(copy)), 0) == 0 && email.size() <= 64;
}

// Folds only A to Z; accented letters compare by their code units, so names differing in the case
// of such a letter do not match.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

bool LessNoCase(const std::u16string& a, const std::u16string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return Lower(x) < Lower(y); });
}

bool EqualNoCase(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return Lower(x) == Lower(y);
           });
}

// The position is the rank. "__" stands first to keep the "none" entry at the top of the list.
constexpr const char16_t* FAVOURED[] = {u"__", u"CA", u"FR", u"DE", u"IT", u"ES", u"GB", u"US"};

// Gives 0 to 7 for a favoured code and 8 for all others. The code is matched with its case.
size_t Rank(const std::u16string& code) {
    for (size_t i = 0; i < std::size(FAVOURED); ++i)
        if (code == FAVOURED[i])
            return i;
    return std::size(FAVOURED);
}

}  // namespace

size_t ActCreateRows(const ActNamedRow** rows) {
    *rows = s_createRows;
    return std::size(s_createRows);
}

uint32_t ActCreateTitle(int32_t state) {
    switch (state) {
    case ACT_CREATE_STATE_START: return 78;
    case ACT_CREATE_STATE_ADDRESS: return 75;
    case ACT_CREATE_STATE_EMAIL: return 76;
    default: return 0;
    }
}

// One of the two address lines is enough. "__" is the code of the "none" entry, so it counts as no
// country chosen.
bool ActAddressIsValid(const ActAddress& a) {
    return !a.firstName.empty() && !a.lastName.empty() && !a.city.empty() && !a.postalCode.empty() &&
           (!a.line1.empty() || !a.line2.empty()) && !a.countryCode.empty() && a.countryCode != u"__";
}

void ActAddressWrite(const ActAddress& a, uint8_t record[ACT_ADDRESS_RECORD_BYTES]) {
    // Clears the four bytes before the first field and the tail behind each text, which Put does
    // not write.
    std::memset(record, 0, ACT_ADDRESS_RECORD_BYTES);
    Put(record, FIRST, a.firstName);
    Put(record, LAST, a.lastName);
    Put(record, LINE1, a.line1);
    Put(record, LINE2, a.line2);
    Put(record, POSTAL, a.postalCode);
    Put(record, CITY, a.city);
    // The country's shown name is stored, not its code; ActCountryFind maps such a name back to an
    // entry.
    Put(record, COUNTRY, a.country);
}

ActEmailChecks ActEmailCheck(const std::u16string& email, const std::u16string& emailAgain,
                             const std::u16string& password, const std::u16string& passwordAgain) {
    ActEmailChecks checks{};
    checks.passed[0] = EmailValid(email);
    // Equality alone would pass two empty fields, so the repeated address is validated as well.
    // The repeated password below gets its length test for the same reason.
    checks.passed[1] = emailAgain == email && EmailValid(emailAgain);
    checks.passed[2] = password.size() >= ACT_PASSWORD_MIN_CHARS;
    checks.passed[3] = passwordAgain == password && passwordAgain.size() >= ACT_PASSWORD_MIN_CHARS;
    return checks;
}

bool ActCountryLess(const ActCountry& a, const ActCountry& b) {
    const size_t ra = Rank(a.code), rb = Rank(b.code);
    if (ra != rb)
        return ra < rb;
    // Two entries with the same favoured rank compare as equal, so names only order the rest. US
    // (rank 7) comes before Austria (rank 8) whatever their names.
    return ra == std::size(FAVOURED) && LessNoCase(a.name, b.name);
}

std::vector<ActCountry> ActCountryOrder(std::vector<ActCountry> countries) {
    // A stable sort keeps the incoming order of entries that compare equal.
    std::stable_sort(countries.begin(), countries.end(), ActCountryLess);
    return countries;
}

size_t ActCountryFind(const std::vector<ActCountry>& countries, const std::u16string& name) {
    // An empty list has no last entry to fall back on, and size() - 1 would wrap.
    ASSERT(!countries.empty());
    for (size_t i = 0; i < countries.size(); ++i)
        if (EqualNoCase(countries[i].name, name))
            return i;
    return countries.size() - 1;
}
