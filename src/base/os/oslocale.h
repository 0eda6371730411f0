// The user's language, code page, country and time format, and the names of
// the computer and the user.
#pragma once

#include <cstdint>

// Language numbers, from the primary language of the user's locale.
constexpr uint32_t OS_LANGUAGE_ENGLISH = 0;   // and every language not below
constexpr uint32_t OS_LANGUAGE_KOREAN = 1;
constexpr uint32_t OS_LANGUAGE_FRENCH = 2;
constexpr uint32_t OS_LANGUAGE_GERMAN = 3;
constexpr uint32_t OS_LANGUAGE_ITALIAN = 4;
constexpr uint32_t OS_LANGUAGE_SPANISH = 5;   // also Catalan, Basque, Galician
constexpr uint32_t OS_LANGUAGE_CHINESE_TRADITIONAL = 6;
constexpr uint32_t OS_LANGUAGE_CHINESE_SIMPLIFIED = 7;
constexpr uint32_t OS_LANGUAGE_JAPANESE = 8;
constexpr uint32_t OS_LANGUAGE_POLISH = 9;
constexpr uint32_t OS_LANGUAGE_RUSSIAN = 10;
uint32_t OsGetUserLanguage();

// Code page classes, from the system's 8-bit code page for the user's
// language.
constexpr uint32_t OS_CODEPAGE_OTHER = 0;
constexpr uint32_t OS_CODEPAGE_WESTERN = 1;              // 1252
constexpr uint32_t OS_CODEPAGE_KOREAN = 2;               // 949
constexpr uint32_t OS_CODEPAGE_CHINESE_TRADITIONAL = 3;  // 950
constexpr uint32_t OS_CODEPAGE_CHINESE_SIMPLIFIED = 4;   // 936
constexpr uint32_t OS_CODEPAGE_JAPANESE = 5;             // 932
constexpr uint32_t OS_CODEPAGE_CENTRAL_EUROPEAN = 6;     // 1250
constexpr uint32_t OS_CODEPAGE_CYRILLIC = 7;             // 1251
uint32_t OsGetCodePage();

// 0 for the United States and Canada, 1 for Korea, -1 elsewhere.
int32_t OsGetUserCountry();

// Bits from the user's time format: OS_TIME_FORMAT_24H when it has "H",
// else OS_TIME_FORMAT_AMPM when it has the marker "t"; OS_TIME_FORMAT_TWO_DIGIT
// when hours take two digits ("hh" or "HH").
constexpr uint32_t OS_TIME_FORMAT_24H = 1;
constexpr uint32_t OS_TIME_FORMAT_AMPM = 2;
constexpr uint32_t OS_TIME_FORMAT_TWO_DIGIT = 4;
uint32_t OsGetTimeFormatFlags();

// The names as wide text, cut to dstChars; empty when unknown.
void OsGetComputerName(uint32_t dstChars, char16_t* dst);
void OsGetUserName(uint32_t dstChars, char16_t* dst);
