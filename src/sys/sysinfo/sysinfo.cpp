// The platform's view of the user's locale and of its own version, and the
// seam through which tests replace the machine.
#include "sys/sysinfo/sysinfo.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

// The table of real readings is defined in another source file and is only named here, as the
// starting value of s_ops and the fallback of SysInfoInstall.
extern const SysInfoOps g_sysMachineInfoOps;

namespace {

// The facts about processor, memory and names are read through this pointer. It is atomic so that
// a table can be swapped while another thread loads it, and it starts from a constant address, so
// it is valid even during static initialisation.
std::atomic<const SysInfoOps*> s_ops{&g_sysMachineInfoOps};

constexpr SysOsVersion DEFAULT_VERSION = {6, 1, 7601, SYS_VER_PLATFORM_WIN32_NT};

// Guards the version and the two locale variables below, which must be read and written together.
// s_ops is not under it.
std::mutex s_lock;
SysOsVersion s_version = DEFAULT_VERSION;
std::string s_localeName;
// Tells an explicit empty name from no setting at all: "" means the C locale, while a null name
// sends UserLocale back to the environment.
bool s_localeSet = false;

// ---- Locale tables ----

struct Language {
    const char* code;      // ISO 639-1
    uint16_t primary;      // the platform's primary language id
    uint16_t codePage;
};

// The platform's primary language ids and 8-bit code pages of the languages
// a locale may name.
const Language kLanguages[] = {
    {"ar", 0x01, 1256}, {"bg", 0x02, 1251}, {"ca", 0x03, 1252}, {"zh", 0x04, 936},
    {"cs", 0x05, 1250}, {"da", 0x06, 1252}, {"de", 0x07, 1252}, {"el", 0x08, 1253},
    {"en", 0x09, 1252}, {"es", 0x0A, 1252}, {"fi", 0x0B, 1252}, {"fr", 0x0C, 1252},
    {"he", 0x0D, 1255}, {"hu", 0x0E, 1250}, {"is", 0x0F, 1252}, {"it", 0x10, 1252},
    {"ja", 0x11, 932},  {"ko", 0x12, 949},  {"nl", 0x13, 1252}, {"nb", 0x14, 1252},
    {"nn", 0x14, 1252}, {"no", 0x14, 1252}, {"pl", 0x15, 1250}, {"pt", 0x16, 1252},
    {"ro", 0x18, 1250}, {"ru", 0x19, 1251}, {"hr", 0x1A, 1250}, {"sr", 0x1A, 1251},
    {"bs", 0x1A, 1250}, {"sk", 0x1B, 1250}, {"sq", 0x1C, 1250}, {"sv", 0x1D, 1252},
    {"th", 0x1E, 874},  {"tr", 0x1F, 1254}, {"ur", 0x20, 1256}, {"id", 0x21, 1252},
    {"uk", 0x22, 1251}, {"be", 0x23, 1251}, {"sl", 0x24, 1250}, {"et", 0x25, 1257},
    {"lv", 0x26, 1257}, {"lt", 0x27, 1257}, {"fa", 0x29, 1256}, {"vi", 0x2A, 1258},
    {"eu", 0x2D, 1252}, {"mk", 0x2F, 1251}, {"ms", 0x3E, 1252}, {"gl", 0x56, 1252},
};

constexpr uint16_t LANG_CHINESE = 0x04;

struct Territory {
    const char* code;      // ISO 3166-1
    uint16_t callingCode;
};

const Territory kTerritories[] = {
    {"US", 1},   {"CA", 2},   {"RU", 7},    {"EG", 20},  {"ZA", 27},  {"GR", 30},  {"NL", 31},
    {"BE", 32},  {"FR", 33},  {"ES", 34},   {"HU", 36},  {"IT", 39},  {"RO", 40},  {"CH", 41},
    {"AT", 43},  {"GB", 44},  {"DK", 45},   {"SE", 46},  {"NO", 47},  {"PL", 48},  {"DE", 49},
    {"MX", 52},  {"AR", 54},  {"BR", 55},   {"CL", 56},  {"MY", 60},  {"AU", 61},  {"ID", 62},
    {"PH", 63},  {"NZ", 64},  {"SG", 65},   {"TH", 66},  {"JP", 81},  {"KR", 82},  {"VN", 84},
    {"CN", 86},  {"TR", 90},  {"IN", 91},   {"PT", 351}, {"IE", 353}, {"IS", 354}, {"FI", 358},
    {"BG", 359}, {"LT", 370}, {"LV", 371},  {"EE", 372}, {"UA", 380}, {"HR", 385}, {"SI", 386},
    {"CZ", 420}, {"SK", 421}, {"HK", 852},  {"MO", 853}, {"TW", 886}, {"IL", 972},
};

// Chinese sub-languages: traditional for Taiwan, Hong Kong and Macao,
// simplified for China and Singapore.
struct ChineseRegion {
    const char* territory;
    uint16_t sub;
    uint16_t codePage;
};
// FindChinese falls back to index 1, so the CN row must stay second. The sub-language goes above
// bit 10 of the language id: Hong Kong gives 3 << 10 | 4 = 0x0C04.
const ChineseRegion kChinese[] = {{"TW", 1, 950}, {"CN", 2, 936}, {"HK", 3, 950}, {"SG", 4, 936}, {"MO", 5, 950}};

struct Locale {
    std::string language;    // lower case; empty for C and POSIX
    std::string territory;   // upper case
};

// Cuts the encoding and modifier off first, then splits at the first separator. "de_DE@euro" is
// cut to "de_DE", which gives language "de" and territory "DE".
Locale ParseLocale(std::string_view name) {
    Locale locale;
    size_t end = name.find_first_of(".@");
    // Without a suffix end is npos, and substr then takes the whole name.
    std::string_view base = name.substr(0, end);
    if (base.empty() || base == "C" || base == "POSIX")
        return locale;
    size_t sep = base.find_first_of("_-");
    // Case is folded by ASCII arithmetic, which does not depend on the process's C locale. The
    // tables are compared exactly, so this is what lets "EN-us" match "en" and "US".
    for (char c : base.substr(0, sep))
        locale.language.push_back(char(c >= 'A' && c <= 'Z' ? c + 32 : c));
    // The check is needed because npos + 1 wraps to 0, which would copy the language into the
    // territory.
    if (sep != std::string_view::npos)
        for (char c : base.substr(sep + 1))
            locale.territory.push_back(char(c >= 'a' && c <= 'z' ? c - 32 : c));
    return locale;
}

// An explicit setting wins, even an empty one; otherwise the first non-empty variable decides
// alone. The result is a copy, so callers use it without the lock.
Locale UserLocale() {
    {
        // Held while parsing too, because ParseLocale reads s_localeName through a view that a
        // concurrent SysSetLocaleName could invalidate.
        std::lock_guard<std::mutex> guard(s_lock);
        if (s_localeSet)
            return ParseLocale(s_localeName);
    }
    // The variables that decide the language of messages, by precedence.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable set to "" counts as unset and the search goes on to the next one.
        if (value && *value)
            return ParseLocale(value);
    }
    return {};
}

// Returns null for an unknown code and also for an empty one, since no row has an empty code.
const Language* FindLanguage(const std::string& code) {
    for (const Language& language : kLanguages)
        if (code == language.code)
            return &language;
    return nullptr;
}

// Never returns null, so callers dereference the result directly.
const ChineseRegion* FindChinese(const std::string& territory) {
    for (const ChineseRegion& region : kChinese)
        if (territory == region.territory)
            return &region;
    return &kChinese[1];   // plain "zh": simplified
}

// Copies all of the text or nothing: a text that would be cut short gives 0. "host" needs 5 bytes
// with its terminator, so 4 bytes fail.
uint32_t CopyOut(std::string_view text, char* dst, size_t dstBytes) {
    if (!dst || dstBytes == 0)
        return 0;
    // Done before the size check, so that dst is a valid empty string on failure as well.
    dst[0] = 0;
    if (text.empty() || text.size() >= dstBytes)
        return 0;
    std::memcpy(dst, text.data(), text.size());
    dst[text.size()] = 0;
    return uint32_t(text.size());
}

}  // namespace

// The swap is one atomic step, and the caller can pass the returned table back later to undo it.
// The table is kept by address, so it must outlive its installation.
const SysInfoOps* SysInfoInstall(const SysInfoOps* ops) {
    return s_ops.exchange(ops ? ops : &g_sysMachineInfoOps);
}

void SysGetCpuInfo(SysCpuInfo* info) { s_ops.load()->cpuInfo(info); }

// Raises a count of 0 from any table to 1, so callers may divide by it.
uint32_t SysGetProcessorCount() {
    uint32_t count = s_ops.load()->processorCount();
    return count ? count : 1;
}

uint64_t SysReadTimeStampCounter() { return s_ops.load()->readTimeStampCounter(); }

uint64_t SysGetTotalPhysicalMemory() { return s_ops.load()->totalPhysicalMemory(); }

void SysGetOsVersion(SysOsVersion* version) {
    std::lock_guard<std::mutex> guard(s_lock);
    *version = s_version;
}

void SysSetOsVersion(const SysOsVersion* version) {
    std::lock_guard<std::mutex> guard(s_lock);
    // The whole struct is replaced under the lock, so a reader never sees fields of two versions
    // mixed.
    s_version = version ? *version : DEFAULT_VERSION;
}

uint32_t SysGetVersion() {
    SysOsVersion v;
    SysGetOsVersion(&v);
    // For 6.1.7601 this is 0x06 | 0x01 << 8 | 0x1DB1 << 16 = 0x1DB10106. The build is masked to 15
    // bits to keep bit 31 free for the family flag.
    uint32_t word = (v.major & 0xFF) | (v.minor & 0xFF) << 8 | (v.build & 0x7FFF) << 16;
    if (v.platformId == SYS_VER_PLATFORM_WIN32_WINDOWS)
        word |= 0x80000000u;
    return word;
}

// Stores its own copy of the name, so the caller's buffer may go away afterwards.
void SysSetLocaleName(const char* name) {
    std::lock_guard<std::mutex> guard(s_lock);
    s_localeSet = name != nullptr;
    s_localeName = name ? name : "";
}

// Only Chinese takes its sub-language from the territory; any other known language gets
// sub-language 1, so en_GB gives 0x0409 just as en_US does.
uint16_t SysGetUserDefaultLangId() {
    Locale locale = UserLocale();
    // Must come before the lookup, which would treat an empty language as unknown and give 0x0400
    // instead of 0x0409.
    if (locale.language.empty())
        return SysMakeLangId(0x09, 1);
    const Language* language = FindLanguage(locale.language);
    if (!language)
        return SysMakeLangId(0, 1);
    if (language->primary == LANG_CHINESE)
        return SysMakeLangId(LANG_CHINESE, FindChinese(locale.territory)->sub);
    return SysMakeLangId(language->primary, 1);
}

uint32_t SysGetAnsiCodePage() {
    Locale locale = UserLocale();
    // No separate test for an empty language is needed here: the lookup fails and gives 1252, the
    // same page as for English.
    const Language* language = FindLanguage(locale.language);
    if (!language)
        return 1252;
    if (language->primary == LANG_CHINESE)
        return FindChinese(locale.territory)->codePage;
    return language->codePage;
}

uint32_t SysGetLangAnsiCodePage(uint16_t langId) {
    const uint16_t primary = SysPrimaryLangId(langId);
    if (primary == LANG_CHINESE) {
        // The territory is not known here, so the sub-language picks the row: 0x0C04 has
        // sub-language 3 and gives 950. A sub-language outside the table, such as 0, falls to
        // simplified.
        for (const ChineseRegion& region : kChinese)
            if (region.sub == SysSubLangId(langId))
                return region.codePage;
        return 936;
    }
    // Primary ids can repeat, and the first row wins. Croatian, Serbian and Bosnian share 0x1A, so
    // that id gives 1250 from the "hr" row; reordering the rows could change the answer.
    for (const Language& language : kLanguages)
        if (language.primary == primary)
            return language.codePage;
    return 1252;
}

uint32_t SysGetUserCountryCode() {
    Locale locale = UserLocale();
    // Only a locale with neither part counts as the United States. "fr" has a language but no
    // territory, matches no row and gives 0.
    if (locale.language.empty() && locale.territory.empty())
        return 1;
    for (const Territory& territory : kTerritories)
        if (locale.territory == territory.code)
            return territory.callingCode;
    return 0;
}

uint32_t SysGetUserTimeFormat(char* dst, size_t dstBytes) {
    Locale locale = UserLocale();
    const std::string& l = locale.language;
    const std::string& t = locale.territory;
    // The platform's default formats for these locales; 24 hours with two
    // digits elsewhere.
    const char* format = "HH:mm:ss";
    // The order of the tests matters: the traditional Chinese territories must be caught before
    // the later branch that takes any remaining "zh". "en_GB" passes all the tests and keeps the
    // 24-hour default.
    if (l.empty() || (l == "en" && (t.empty() || t == "US" || t == "CA" || t == "AU" || t == "NZ" ||
                                    t == "PH" || t == "IN")))
        format = "h:mm:ss tt";
    else if (l == "ko")
        format = "tt h:mm:ss";
    else if (l == "zh" && (t == "TW" || t == "HK" || t == "MO"))
        format = "tt hh:mm:ss";
    else if (l == "ja" || l == "zh" || l == "es" || l == "ru")
        format = "H:mm:ss";
    return CopyOut(format, dst, dstBytes);
}

uint32_t SysGetComputerName(char* dst, size_t dstBytes) {
    char name[256];
    // Copying an empty text still clears dst, so a failed reading leaves no old contents behind.
    if (!s_ops.load()->hostName(name, sizeof name))
        return CopyOut({}, dst, dstBytes);
    std::string_view text(name);
    // Without a dot find gives npos and the whole name stays. A name that starts with a dot
    // becomes empty, which CopyOut reports as 0.
    text = text.substr(0, text.find('.'));
    // The cut to 15 bytes comes before the fit check, so a buffer of 16 bytes is enough for any
    // host name.
    return CopyOut(text.substr(0, SYS_MAX_COMPUTER_NAME), dst, dstBytes);
}

uint32_t SysGetUserName(char* dst, size_t dstBytes) {
    // One byte more than the longest name, for the terminator that the table's function writes.
    char name[SYS_MAX_USER_NAME + 1];
    if (!s_ops.load()->userName(name, sizeof name))
        return CopyOut({}, dst, dstBytes);
    return CopyOut(name, dst, dstBytes);
}
