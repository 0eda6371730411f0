// The game's text rules: the names players choose (characters, guilds, guild
// tags), the e-mail addresses typed into the account dialogs, the characters
// chat text may hold in each region, and the built-in chat word filter.
//
// Every validator copies its source into a destination buffer, turns each
// offending character of the copy into '#', and reports what failed as bit
// flags or a result code, so that a dialog can both mark the bad characters
// and list the broken rules. Bad text is never an error; wrong arguments
// (null buffers, zero sizes, unknown modes) are the caller's fault and fatal.
//
// Nothing here keeps state between calls (the chat validator's memo of its
// last lookup belongs to the calling thread), so any thread may call them.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Names

constexpr int NAME_MODE_CHS = 0;
constexpr int NAME_MODE_CHT = 1;
constexpr int NAME_MODE_ENGLISH = 2;
constexpr int NAME_MODE_JPN = 3;
constexpr int NAME_MODE_KOR = 4;
constexpr int NAME_MODES = 5;

// Rules a name must keep; a validation reports the broken ones in the same
// bits.
constexpr uint32_t NAME_RULE_FLAG_MAXIMUM_CHARS = 0x01;
constexpr uint32_t NAME_RULE_FLAG_MINIMUM_CHARS = 0x02;
constexpr uint32_t NAME_RULE_FLAG_NATIVE_CHARS = 0x04;     // a letter of the mode's own script
constexpr uint32_t NAME_RULE_FLAG_TWO_WORDS = 0x08;
constexpr uint32_t NAME_RULE_FLAG_NO_FOREIGN_CHARS = 0x10; // and each after what it may follow
constexpr uint32_t NAME_RULE_FLAG_NO_DIGITS = 0x20;
constexpr uint32_t NAME_RULE_FLAG_NO_SPACES = 0x40;

// The rules each mode validator insists on (Korean: any one of 0x01, 0x02
// and 0x10).
constexpr uint32_t NAME_RULE_FLAGS_ENGLISH_FORCE = 0x33;
constexpr uint32_t NAME_RULE_FLAGS_CHS_FORCE = 0x73;
constexpr uint32_t NAME_RULE_FLAGS_CHT_FORCE = 0x73;
constexpr uint32_t NAME_RULE_FLAGS_JPN_FORCE = 0x73;

// Options of a validation.
constexpr uint32_t NAME_OPTION_ONE_WORD = 0x1;       // the English two-word rule is off
constexpr uint32_t NAME_OPTION_FREE_CAPITALS = 0x2;  // capitals may follow letters
constexpr uint32_t NAME_OPTION_NARROW_COUNT = 0x4;   // full-width characters count one

// Results of NameNormalize and the e-mail validators.
constexpr int NAME_RESULT_OK = 0;
constexpr int NAME_RESULT_INCOMPLETE = 27;
constexpr int NAME_RESULT_BAD_CHAR = 28;
constexpr int NAME_RESULT_TOO_LONG = 30;

// Trims white space (9 to 13 and 32) at both ends, shrinks every run between
// words to one space, and writes each word with a capital first letter and
// small ones after it (ASCII letters only). 27 when fewer than two
// characters other than spaces remain, else 0.
int NameNormalize(char16_t* name);

// The rule flags of character and guild names in a mode (0 for an unknown
// mode), and of guild tags (0x73 in every mode).
uint32_t NameGetRules(int nameMode);
uint32_t NameGetTagRules(int nameMode);

// The modes a home region offers for character and guild names, and for
// guild tags, in the order to offer them; a region outside 0 to 6 offers
// region 0's.
const int* NameGetModes(int region, unsigned* nameModeCount);
const int* NameGetTagModes(int region, unsigned* nameModeCount);

// Length limits in characters (0 and 0 for an unknown mode).
void NameGetCharacterLimits(int nameMode, unsigned* cchMin, unsigned* cchMax);
void NameGetGuildLimits(int nameMode, unsigned* cchMin, unsigned* cchMax);
void NameGetTagLimits(int nameMode, unsigned* cchMin, unsigned* cchMax);

// Validate a name of a kind with the kind's rules, limits and options for
// the mode. dst receives the marked copy (always terminated inside
// cchMaxDst characters); *failedRuleFlags the broken rules;
// *vacantEnglishCount the single-width characters that still fit.
void NameValidateCharacter(char16_t* dst, const char16_t* src, unsigned cchMaxDst, int nameMode,
                           uint32_t* failedRuleFlags, unsigned* vacantEnglishCount);
void NameValidateGuild(char16_t* dst, const char16_t* src, unsigned cchMaxDst, int nameMode,
                       uint32_t* failedRuleFlags, unsigned* vacantEnglishCount);
void NameValidateTag(char16_t* dst, const char16_t* src, unsigned cchMaxDst, int nameMode,
                     uint32_t* failedRuleFlags, unsigned* vacantEnglishCount);

// The validators of each mode. maxDstChars and maxValidChars must be above 1
// and nameRules must hold the mode's forced rules.
using NameValidateProc = void (*)(char16_t* dst, const char16_t* src, unsigned maxDstChars, unsigned minChars,
                                  unsigned maxValidChars, uint32_t nameRules, uint32_t options,
                                  uint32_t* failedRuleFlags, unsigned* vacantEnglishCount);
void NameValidateChs(char16_t* dst, const char16_t* src, unsigned maxDstChars, unsigned minChars,
                     unsigned maxValidChars, uint32_t nameRules, uint32_t options, uint32_t* failedRuleFlags,
                     unsigned* vacantEnglishCount);
void NameValidateCht(char16_t* dst, const char16_t* src, unsigned maxDstChars, unsigned minChars,
                     unsigned maxValidChars, uint32_t nameRules, uint32_t options, uint32_t* failedRuleFlags,
                     unsigned* vacantEnglishCount);
void NameValidateEnglish(char16_t* dst, const char16_t* src, unsigned maxDstChars, unsigned minChars,
                         unsigned maxValidChars, uint32_t nameRules, uint32_t options, uint32_t* failedRuleFlags,
                         unsigned* vacantEnglishCount);
void NameValidateJpn(char16_t* dst, const char16_t* src, unsigned maxDstChars, unsigned minChars,
                     unsigned maxValidChars, uint32_t nameRules, uint32_t options, uint32_t* failedRuleFlags,
                     unsigned* vacantEnglishCount);
void NameValidateKor(char16_t* dst, const char16_t* src, unsigned maxDstChars, unsigned minChars,
                     unsigned maxValidChars, uint32_t nameRules, uint32_t options, uint32_t* failedRuleFlags,
                     unsigned* vacantEnglishCount);

// ---------------------------------------------------------------------------
// E-mail addresses

// Flags of the e-mail validators.
constexpr uint32_t EMAIL_FLAG_NO_DOMAIN_DOT = 0x2;  // "*@*" instead of "*@*.*"
constexpr uint32_t EMAIL_FLAG_LIST = 0x4;           // ';' and '\' allowed, '\' read as '@'

// Whether ch may stand in an address: a-z, 0-9, '+', '-', '.', '@' and '_',
// with EMAIL_FLAG_LIST also ';' and '\'.
bool ValidateEmailChar(char16_t ch, uint32_t flags);

// Copies src into dst (at most cchMaxDst characters) marking bad characters
// with '#': 0 valid, 27 incomplete, 28 a bad character, 30 too long (the
// copy then keeps cchMaxDst - 1 characters).
int EmailValidate(char16_t* dst, const char16_t* src, unsigned cchMaxDst, uint32_t flags);
// The same, copying first, so dst may be src itself.
int EmailValidateCopy(char16_t* dst, const char16_t* src, unsigned cchMaxDst, uint32_t flags);

// ---------------------------------------------------------------------------
// Chat text

constexpr uint32_t CHAT_TEXT_FAILED_TOO_LONG = 0x01;
constexpr uint32_t CHAT_TEXT_FAILED_CONTROL = 0x02;   // a control character or one of no known space
constexpr uint32_t CHAT_TEXT_FAILED_REGION = 0x08;    // a character the region does not allow
constexpr int CHAT_TEXT_RESULT_INVALID = 138;

// Copies src into dst (at most maxDstChars characters, always terminated),
// turning each character the region (0 to 7; any other value is region 0)
// does not allow into '#'. unrestricted allows every printable character.
// 0, or 138 when any failure bit is set.
int ChatTextValidate(char16_t* dst, const char16_t* src, unsigned maxDstChars, int region, int unrestricted,
                     uint32_t* failureFlags);

// Blanks, with '-', the letters of the listed words in text, at filter
// level 1 to 3 (0 and 4 and above change nothing).
void ConstFilterChat(char16_t* text, int level);
