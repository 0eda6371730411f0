// The account edit screen's decisions: which state an account opens in,
// what its choice buttons and Next do; and how the re-login dialog answers
// a login reply.
#include "ui/account/screens/actscreens.h"

#include <initializer_list>
#include <iterator>

namespace {

// A choice link that no button sets.
constexpr int32_t NO_LINK = -1;

// Each state has to lie in 0..31 for the shift; Bits({15, 16}) is 0x18000.
constexpr uint32_t Bits(std::initializer_list<int32_t> states) {
    uint32_t mask = 0;
    for (int32_t s : states)
        mask |= 1u << s;
    return mask;
}

constexpr int32_t CHOICE = 15, CONTENT = 16, COIN = 18, COIN_NEXT = 19, SERVICE = 21, CONTENT_ONLY = 23;
constexpr uint32_t ALL = Bits({CHOICE, CONTENT, COIN, COIN_NEXT, SERVICE, CONTENT_ONLY});
// The states that offer choice buttons, which leaves out the two content states.
constexpr uint32_t CHOOSERS = Bits({CHOICE, COIN, COIN_NEXT, SERVICE});

// COIN and CONTENT_ONLY have no Next button. The service row carries no name, so code that looks
// children up by name has to allow for null.
constexpr ActNamedRow s_editRows[] = {
    {ACT_EDIT_CHILD_BOTTOM_BAR, u"BottomBar", ALL, -1, false, false, false},
    {ACT_EDIT_CHILD_NEXT, u"BtnNext", Bits({CHOICE, CONTENT, COIN_NEXT, SERVICE}), 1, false, true, false},
    {ACT_EDIT_CHILD_TITLE, u"TopBarText", ALL, 1, false, false, false},
    {ACT_EDIT_CHILD_EXPLAIN, u"TypeExplainText", CHOOSERS, -1, false, false, true},
    {ACT_EDIT_CHILD_ACCOUNT_NAME, u"TypeAccountNameBtn", Bits({CHOICE}), 0, false, false, false},
    {ACT_EDIT_CHILD_PASSWORD, u"TypePasswordBtn", CHOOSERS, 0, false, false, false},
    {ACT_EDIT_CHILD_ADDRESS, u"TypeAddressBtn", CHOOSERS, 0, false, false, false},
    {ACT_EDIT_CHILD_SERVICE, nullptr, CHOOSERS, 1, false, false, false},
    {ACT_EDIT_CHILD_CONTENT, u"Content", Bits({CONTENT, CONTENT_ONLY}), 0, false, false, true},
};


}  // namespace

size_t ActEditRows(const ActNamedRow** rows) {
    *rows = s_editRows;
    return std::size(s_editRows);
}

uint32_t ActEditTitle(int32_t state) {
    switch (state) {
    case CHOICE: return 149;
    case CONTENT: return 47370;
    case COIN: return 151;
    case COIN_NEXT: return 150;
    case SERVICE: return 153;
    case CONTENT_ONLY: return 154;
    default: return 0;
    }
}

// The content style wins over the account kind. Kinds 10 and 12 are the ones
// ActAccountKindIsBilled accepts, so a change to one list concerns the other.
int32_t ActEditFirstState(uint32_t styles, uint32_t accountKind) {
    if (styles & ACT_EDIT_STYLE_CONTENT)
        return CONTENT_ONLY;
    switch (accountKind) {
    case 4:
    case 13: return COIN_NEXT;
    case 8: return SERVICE;
    case 9: return COIN;
    case 10:
    case 12: return CONTENT;
    default: return CHOICE;
    }
}

// The same button leads elsewhere by state: password gives 7 in COIN, 6 in COIN_NEXT and 3
// otherwise, while address also has its own link, 10, in SERVICE. The service button falls to the
// default and sets no link.
int32_t ActEditChoiceLink(int32_t button, int32_t state) {
    switch (button) {
    case ACT_EDIT_CHILD_ACCOUNT_NAME: return 11;
    case ACT_EDIT_CHILD_PASSWORD: return state == COIN ? 7 : state == COIN_NEXT ? 6 : 3;
    case ACT_EDIT_CHILD_ADDRESS: return state == COIN ? 7 : state == COIN_NEXT ? 6 : state == SERVICE ? 10 : 2;
    default: return NO_LINK;
    }
}

// Covers every link ActEditChoiceLink can set, 2 to 11. NO_LINK and the screen's own states, 15
// and up, fall outside, so a new link has to stay in this range to open the page.
bool ActEditLinkOpensWeb(int32_t link) { return link >= 2 && link <= 11; }

// Result 8 differs from the default only in asking for a logout first; results not listed are
// plain errors.
ActAuthAnswer ActAuthReply(uint32_t result) {
    switch (result) {
    case 0: return {ACT_AUTH_LOGGED_IN, false};
    case 1: return {ACT_AUTH_ENABLE, false};
    case 8: return {ACT_AUTH_ERROR, true};
    case 11: return {ACT_AUTH_ERROR_RETRY, false};
    case 3039: return {ACT_AUTH_NOTICE, false};
    default: return {ACT_AUTH_ERROR, false};
    }
}

std::u16string ActAuthSecurityName(const std::u16string& playerName, const std::u16string& stored, bool* fixed) {
    constexpr size_t NAME_CHARS = 20;
    // The cut comes before the trim, so leading spaces use up room: three spaces and 20 letters
    // leave 17 letters.
    std::u16string name = playerName.substr(0, NAME_CHARS);
    const size_t first = name.find_first_not_of(u' ');
    name = first == std::u16string::npos ? std::u16string() : name.substr(first);
    // For an empty name the search gives npos, and npos + 1 wraps to 0, which makes the erase a
    // harmless no-op.
    name.erase(name.find_last_not_of(u' ') + 1);
    *fixed = !name.empty();
    // The stored name is cut to the same length but keeps its spaces. A player name of spaces
    // alone ends up here too, with fixed false.
    return name.empty() ? stored.substr(0, NAME_CHARS) : name;
}
