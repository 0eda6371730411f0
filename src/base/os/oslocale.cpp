/*
 * Turns what the system reports about the user's locale into small numbers and flags, and hands
 * out two names as wide text. Each function asks the system afresh and keeps nothing, so calls
 * need no order. Values without a case of their own fall to a default, and a failed query for the
 * time format or a name gives 0 or empty text instead of an error.
 */
#include "base/os/oslocale.h"

#include "core/error/error.h"
#include "base/os/osstr.h"
#include "base/rtl/str/str.h"
#include "sys/sysinfo/sysinfo.h"

uint32_t OsGetUserLanguage() {
    uint16_t langId = SysGetUserDefaultLangId();
    uint16_t sub = SysSubLangId(langId);
    switch (SysPrimaryLangId(langId)) {
    case 18: return OS_LANGUAGE_KOREAN;
    case 12: return OS_LANGUAGE_FRENCH;
    case 7: return OS_LANGUAGE_GERMAN;
    case 16: return OS_LANGUAGE_ITALIAN;
    case 10:
    case 3:    // Catalan
    case 45:   // Basque
    case 86:   // Galician
        return OS_LANGUAGE_SPANISH;
    case 4:
        // The primary language is the same for both scripts, so the sublanguage decides; one
        // outside 1 to 5 falls back to English.
        if (sub == 1 || sub == 3 || sub == 5)
            return OS_LANGUAGE_CHINESE_TRADITIONAL;
        if (sub == 2 || sub == 4)
            return OS_LANGUAGE_CHINESE_SIMPLIFIED;
        return OS_LANGUAGE_ENGLISH;
    case 17: return OS_LANGUAGE_JAPANESE;
    case 21: return OS_LANGUAGE_POLISH;
    case 25: return OS_LANGUAGE_RUSSIAN;
    default: return OS_LANGUAGE_ENGLISH;
    }
}

uint32_t OsGetCodePage() {
    switch (SysGetAnsiCodePage()) {
    case 1252: return OS_CODEPAGE_WESTERN;
    case 949: return OS_CODEPAGE_KOREAN;
    case 950: return OS_CODEPAGE_CHINESE_TRADITIONAL;
    case 936: return OS_CODEPAGE_CHINESE_SIMPLIFIED;
    case 932: return OS_CODEPAGE_JAPANESE;
    case 1250: return OS_CODEPAGE_CENTRAL_EUROPEAN;
    case 1251: return OS_CODEPAGE_CYRILLIC;
    default: return OS_CODEPAGE_OTHER;
    }
}

int32_t OsGetUserCountry() {
    uint32_t country = SysGetUserCountryCode();
    if (country == 1 || country == 2)
        return 0;
    return country == 82 ? 1 : -1;
}

uint32_t OsGetTimeFormatFlags() {
    char format[80];
    if (!SysGetUserTimeFormat(format, sizeof(format)))
        return 0;
    uint32_t flags = 0;
    // This search ignores case and the next does not, since only a capital H means 24 hours.
    // "HH:mm" gives 4 + 1 = 5, "h:mm tt" gives 2.
    if (StrStrI(format, "hh"))
        flags |= OS_TIME_FORMAT_TWO_DIGIT;
    if (StrChr(format, 'H'))
        flags |= OS_TIME_FORMAT_24H;
    else if (StrChr(format, 't'))
        flags |= OS_TIME_FORMAT_AMPM;
    return flags;
}

void OsGetComputerName(uint32_t dstChars, char16_t* dst) {
    ASSERT(dst);
    char name[SYS_MAX_COMPUTER_NAME + 1];
    // A failed call may leave the buffer unset, so it is emptied before the conversion reads it.
    if (!SysGetComputerName(name, sizeof(name)))
        name[0] = 0;
    StrToUnicode(dst, name, dstChars);
}

void OsGetUserName(uint32_t dstChars, char16_t* dst) {
    ASSERT(dst);
    char name[SYS_MAX_USER_NAME + 1];
    if (!SysGetUserName(name, sizeof(name)))
        name[0] = 0;
    StrToUnicode(dst, name, dstChars);
}
