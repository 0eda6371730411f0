/*
 * Turns a numeric id into a web address and hands addresses to an installed shell handler. An id
 * picks a row of s_urls, whose type selects the pattern by which UrlBuild joins a site root, the
 * row's text and often the current language. UrlLoadSettings can replace the roots and the whole
 * addresses of type 3 rows, so it affects only addresses built after it. Types 0, 2, 4 and 7
 * assert that UrlSetLanguage has run. Nothing opens until UrlSetShellOpen has installed a handler.
 * Settings, language and handler are shared by the whole file without a lock.
 */
#include "base/services/url.h"

#include "core/error/error.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "base/services/profile.h"

namespace {

// The roots of the deployment's web endpoints and the pages it names whole.
enum Setting {
    SET_PRODUCT_SITE,
    SET_ACCOUNT_SITE,
    SET_HELP_CENTRE,
    SET_WIKI,
    SET_WEB_STORE,
    SET_PARTNER_SITE,
    SET_PARTNER_SUPPORT,
    SET_COMPANION_SITE,
    SET_PASSWORD_HELP,  // every language without a page of its own
    SET_PASSWORD_HELP_FR,
    SET_PASSWORD_HELP_DE,
    SET_PASSWORD_HELP_IT,
    SET_PASSWORD_HELP_ES,
    SET_PASSWORD_HELP_JA,
    SETTINGS
};

// The rows of s_settingDefs stand in the order of Setting, which indexes them and s_settings
// alike, so a new setting goes to the same place in both lists.
struct SettingDef {
    const char16_t* key;
    const char* placeholder;
};

// Neutral placeholders under the reserved example domains: a build that
// has not been given its deployment's configuration reaches nobody's site.
const SettingDef s_settingDefs[SETTINGS] = {
    {u"ProductSite", "https://www.example.com"},
    {u"AccountSite", "https://account.example.com"},
    {u"HelpCentre", "https://support.example.com"},
    {u"Wiki", "https://wiki.example.com"},
    {u"WebStore", "https://store.example.com"},
    {u"PartnerSite", "https://partner.example.net"},
    {u"PartnerSupport", "https://support.example.net"},
    {u"CompanionSite", "https://companion.example.org"},
    {u"PasswordHelp", "https://support.example.net/password-help/en"},
    {u"PasswordHelpFr", "https://support.example.net/password-help/fr"},
    {u"PasswordHelpDe", "https://support.example.net/password-help/de"},
    {u"PasswordHelpIt", "https://support.example.net/password-help/it"},
    {u"PasswordHelpEs", "https://support.example.net/password-help/es"},
    {u"PasswordHelpJa", "https://support.example.net/password-help/ja"},
};

char* s_settings[SETTINGS];       // null: the placeholder
// Heap text owned by this array, as in s_settings. Entries of other types stay null, since
// UrlLoadSettings skips them.
char* s_addresses[URL_IDS];       // a configured whole address of a type 3 entry

// For type 3 entries: the root the text follows (the text is the rest).
enum Root : uint8_t { ROOT_NONE, ROOT_PRODUCT, ROOT_ACCOUNT, ROOT_HELP, ROOT_STORE, ROOT_PARTNER, ROOT_COMPANION };

// The type picks the pattern in UrlBuild: 0 is a product page ending in the language, 1 an account
// page, 2 and 7 a news item, 3 a root plus text, 4 a help page, 5 a wiki page and 6 the password
// help. The root is read for type 3 only.
struct urlData {
    uint32_t type;
    const char* text;
    Root root;
};

// The index is the id, so moving or removing a row changes the address that callers of the later
// ids get.
const urlData s_urls[URL_IDS] = {
    /*  0 */ {0, "", ROOT_NONE},  // URL_ID_NONE
    /*  1 */ {4, "3d-init-failure", ROOT_NONE},
    /*  2 */ {4, "unsupported-hardware", ROOT_NONE},
    /*  3 */ {5, "Fansites", ROOT_NONE},
    /*  4 */ {0, "", ROOT_NONE},
    /*  5 */ {5, "Guides", ROOT_NONE},
    /*  6 */ {4, "graphics-driver-failure", ROOT_NONE},
    /*  7 */ {4, "hardware-failure", ROOT_NONE},
    /*  8 */ {4, "networknews", ROOT_NONE},
    /*  9 */ {4, "new-player-faq", ROOT_NONE},
    /* 10 */ {3, "", ROOT_ACCOUNT},
    /* 11 */ {1, "password-reset", ROOT_NONE},
    /* 12 */ {3, "/password/change", ROOT_ACCOUNT},
    /* 13 */ {4, "blocked-region", ROOT_NONE},
    /* 14 */ {4, "gold-buying", ROOT_NONE},
    /* 15 */ {3, "/hc/en-us/articles/help", ROOT_HELP},
    /* 16 */ {4, "open-proxy", ROOT_NONE},
    /* 17 */ {3, "/hc", ROOT_HELP},
    /* 18 */ {6, "", ROOT_NONE},
    /* 19 */ {5, "Updates", ROOT_NONE},
    /* 20 */ {5, "", ROOT_NONE},
    /* 21 */ {2, "2", ROOT_NONE},
    /* 22 */ {2, "4", ROOT_NONE},
    /* 23 */ {2, "5", ROOT_NONE},
    /* 24 */ {2, "1", ROOT_NONE},
    /* 25 */ {2, "3", ROOT_NONE},
    /* 26 */ {3, "/account/create?lang=chs", ROOT_PRODUCT},
    /* 27 */ {3, "/account/create?lang=jpn", ROOT_PRODUCT},
    /* 28 */ {3, "/account/create?lang=kr", ROOT_PRODUCT},
    /* 29 */ {3, "", ROOT_STORE},
    /* 30 */ {3, "/account/create?lang=cht", ROOT_PRODUCT},
    /* 31 */ {3, "/account/edit?lang=chs", ROOT_PRODUCT},
    /* 32 */ {3, "/account/edit?lang=jpn", ROOT_PRODUCT},
    /* 33 */ {3, "/account/manage", ROOT_PARTNER},
    /* 34 */ {3, "/account/partner-edit", ROOT_PRODUCT},
    /* 35 */ {3, "/account/edit?lang=cht", ROOT_PRODUCT},
    /* 36 */ {3, "/account/password?lang=cht", ROOT_PRODUCT},
    /* 37 */ {3, "/login", ROOT_PARTNER},
    /* 38 */ {3, "", ROOT_COMPANION},
    /* 39 */ {4, "articles/error-code-45", ROOT_NONE},
    /* 40 */ {7, "11", ROOT_NONE},
    /* 41 */ {7, "12", ROOT_NONE},
    /* 42 */ {7, "13", ROOT_NONE},
    /* 43 */ {7, "14", ROOT_NONE},
    /* 44 */ {7, "15", ROOT_NONE},
    /* 45 */ {7, "16", ROOT_NONE},
    /* 46 */ {7, "17", ROOT_NONE},
    /* 47 */ {7, "18", ROOT_NONE},
    /* 48 */ {3, "", ROOT_STORE},
    /* 49 */ {7, "20", ROOT_NONE},
    /* 50 */ {7, "21", ROOT_NONE},
    /* 51 */ {7, "23", ROOT_NONE},
};

// Indexed by the language number that UrlSetLanguage stores. PasswordHelpPage switches on the same
// numbers, for example 2 for "fr" and 8 for "jpn", so the order here must not change alone.
const char* const s_languageAbbrev[URL_LANGUAGES] = {"en", "kr", "fr", "de", "it", "es",
                                                     "cht", "chs", "jpn", "pl", "ru"};

int s_language = LANGUAGE_INVALID;
UrlShellOpenProc s_shellOpen;

// A configured pointer is valid only until UrlLoadSettings replaces that setting; UrlBuild copies
// the text at once.
const char* SettingValue(Setting setting) {
    return s_settings[setting] ? s_settings[setting] : s_settingDefs[setting].placeholder;
}

const char* RootValue(Root root) {
    switch (root) {
    case ROOT_NONE: return "";
    case ROOT_PRODUCT: return SettingValue(SET_PRODUCT_SITE);
    case ROOT_ACCOUNT: return SettingValue(SET_ACCOUNT_SITE);
    case ROOT_HELP: return SettingValue(SET_HELP_CENTRE);
    case ROOT_STORE: return SettingValue(SET_WEB_STORE);
    case ROOT_PARTNER: return SettingValue(SET_PARTNER_SITE);
    case ROOT_COMPANION: return SettingValue(SET_COMPANION_SITE);
    }
    // Reached only by a value outside Root, since every case above returns.
    ASSERT_NO_DEFAULT(root);
}

const char* PasswordHelpPage(int language) {
    switch (language) {
    case 2: return SettingValue(SET_PASSWORD_HELP_FR);
    case 3: return SettingValue(SET_PASSWORD_HELP_DE);
    case 4: return SettingValue(SET_PASSWORD_HELP_IT);
    case 5: return SettingValue(SET_PASSWORD_HELP_ES);
    case 8: return SettingValue(SET_PASSWORD_HELP_JA);
    default: return SettingValue(SET_PASSWORD_HELP);
    }
}

bool StartsWithI(const char* text, const char* prefix) { return !StrCmpI(text, prefix, StrLen(prefix)); }

// Characters that no address may hold unescaped: controls, blanks and the
// ones RFC 3986 leaves out. They are also what a handler script could
// misread.
bool IsAddressText(const char* text) {
    // Read as unsigned so that bytes from 0x80 up, which make up UTF-8 sequences, are not negative
    // and taken for controls; they pass.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p <= 0x20 || *p == 0x7F || *p == '"' || *p == '<' || *p == '>' || *p == '\\' || *p == '^' ||
            *p == '`' || *p == '{' || *p == '|' || *p == '}')
            return false;
    }
    return true;
}

bool IsWebAddress(const char* text) {
    const char* rest = nullptr;
    if (StartsWithI(text, "http://"))
        rest = text + 7;
    else if (StartsWithI(text, "https://"))
        rest = text + 8;
    return rest && *rest && *rest != '/' && IsAddressText(text);
}

// A text document the program wrote itself: no scheme, no option-like
// start, no control characters, a ".txt" or ".log" name.
bool IsTextDocument(const char* path) {
    unsigned len = StrLen(path);
    // Five characters is the shortest name with an extension, as in "a.txt"; a bare ".txt" fails.
    // Blanks are allowed in the loop below, unlike in a web address.
    if (len < 5 || path[0] == '-' || StrStr(path, "://"))
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; ++p)
        if (*p < 0x20 || *p == 0x7F)
            return false;
    const char* ext = path + len - 4;
    return !StrCmpI(ext, ".txt") || !StrCmpI(ext, ".log");
}

int ShellOpen(const char* address) {
    if (!s_shellOpen)
        return 0;
    return s_shellOpen(address);
}

// A setting's text as UTF-8 on the heap, or null when it is no web address.
char* WebSetting(const char16_t* key, const char16_t* value) {
    unsigned bytes = StrUtf8Bytes(value);
    char* text = static_cast<char*>(MEM_ALLOC(bytes));
    StrToUtf8(text, value, bytes);
    if (IsWebAddress(text))
        return text;
    MemFree(text);
    LogMsg(LOG_SEVERITY_ERROR, u"Url: setting %s is not an http or https address; ignored", key);
    return nullptr;
}

// Takes ownership of text. Null, which WebSetting returns for a refused value, leaves the slot
// alone, so a bad setting does not wipe an earlier good one.
void Replace(char** slot, char* text) {
    if (!text)
        return;
    MemFree(*slot);
    *slot = text;
}

}  // namespace

void UrlLoadSettings(HProfile profile) {
    for (int i = 0; i < SETTINGS; ++i) {
        const char16_t* key = s_settingDefs[i].key;
        // A null result keeps the earlier value or the placeholder, so loading a second profile
        // overlays the first instead of resetting it.
        if (const char16_t* value = ProfileGetString(profile, u"Web", key, nullptr, 0))
            Replace(&s_settings[i], WebSetting(key, value));
    }
    for (unsigned id = 1; id < URL_IDS; ++id) {
        if (s_urls[id].type != 3)
            continue;
        char16_t key[16];
        StrPrintf(key, 16, u"Url%u", id);
        if (const char16_t* value = ProfileGetString(profile, u"Web", key, nullptr, 0))
            Replace(&s_addresses[id], WebSetting(key, value));
    }
}

// A language out of range is stored as 0, English, so that s_languageAbbrev can be indexed without
// a further check. The return value is the argument as passed.
int UrlSetLanguage(int language) {
    s_language = (language >= 0 && language < URL_LANGUAGES) ? language : 0;
    return language;
}

// pageName may be empty but not null. Types 2, 3 and 4 assert that it is empty, type 5 prefers it
// to the row's text, and the others do not use it.
void UrlBuild(unsigned urlId, const char* pageName, unsigned chars, char* buffer) {
    ASSERT(urlId != URL_ID_NONE);
    ASSERT(urlId < URL_IDS);
    ASSERT(pageName);
    ASSERT(buffer);
    ASSERT(chars);
    const urlData& urlData = s_urls[urlId];
    const int language = s_language;
    switch (urlData.type) {
    case 0:
        ASSERT(LANGUAGE_INVALID != language);
        if (urlData.text[0])
            StrPrintf(buffer, chars, "%s/%s/%s", SettingValue(SET_PRODUCT_SITE), urlData.text,
                      s_languageAbbrev[language]);
        else
            StrPrintf(buffer, chars, "%s/%s", SettingValue(SET_PRODUCT_SITE), s_languageAbbrev[language]);
        break;
    case 1:
        StrPrintf(buffer, chars, "%s/%s", SettingValue(SET_ACCOUNT_SITE), urlData.text);
        break;
    case 2:
        ASSERT(!pageName[0]);
        // Type 2 differs from type 7 only in the assertion above. Id 21 in language 3 gives
        // "/news?id=2&lang=de" after the product root.
        [[fallthrough]];
    case 7:
        ASSERT(LANGUAGE_INVALID != language);
        StrPrintf(buffer, chars, "%s/news?id=%s&lang=%s", SettingValue(SET_PRODUCT_SITE), urlData.text,
                  s_languageAbbrev[language]);
        break;
    case 3:
        ASSERT(!pageName[0]);
        // A configured address stands for root and text together. Without one, id 12 is the
        // account root followed by "/password/change".
        if (s_addresses[urlId])
            StrCopy(buffer, s_addresses[urlId], chars);
        else
            StrPrintf(buffer, chars, "%s%s", RootValue(urlData.root), urlData.text);
        break;
    case 4:
        ASSERT(!pageName[0]);
        ASSERT(LANGUAGE_INVALID != language);
        // English is the one language not named by its abbreviation here: id 9 gives
        // "/hc/en-us/new-player-faq" in language 0 and "/hc/fr/new-player-faq" in language 2.
        StrPrintf(buffer, chars, "%s/hc/%s/%s", SettingValue(SET_HELP_CENTRE),
                  language == 0 ? "en-us" : s_languageAbbrev[language], urlData.text);
        break;
    case 5: {
        // The caller's page wins over the row's text, and the front page is the last resort: id 20
        // has no text, so UrlGet yields "Main_Page" for it.
        const char* page = pageName[0] ? pageName : (urlData.text[0] ? urlData.text : "Main_Page");
        StrPrintf(buffer, chars, "%s/wiki/%s", SettingValue(SET_WIKI), page);
        break;
    }
    case 6:
        // Needs no language assertion, as an unset language falls to the default page.
        StrCopy(buffer, PasswordHelpPage(language), chars);
        break;
    default:
        ASSERT_NO_DEFAULT(urlData.type);
    }
}

void UrlGet(unsigned urlId, unsigned chars, char* buffer) { UrlBuild(urlId, "", chars, buffer); }

// Converts to UTF-8 first because UrlEscape works on bytes. The text "red dye" becomes the page
// name "?search=red+dye", which id 20, a wiki row without text, puts after "/wiki/".
void UrlBuildSearch(const char16_t* searchText, unsigned chars, char* buffer) {
    ASSERT(searchText && searchText[0]);
    unsigned utf8Bytes = StrUtf8Bytes(searchText);
    char* utf8 = static_cast<char*>(MEM_ALLOC(utf8Bytes));
    StrToUtf8(utf8, searchText, utf8Bytes);
    unsigned escapedBytes = UrlEscapedSize(utf8);
    char* escaped = static_cast<char*>(MEM_ALLOC(escapedBytes));
    UrlEscape(escaped, utf8, escapedBytes);
    char pageName[256];
    StrPrintf(pageName, 256, "?search=%s", escaped);
    MemFree(escaped);
    MemFree(utf8);
    UrlBuild(20, pageName, chars, buffer);
}

// Stops at the first character that does not fit whole, so an escape is never split, and ends dst
// with a zero unless dstChars is 0. With dstChars 4, "!" just fits as "%21"; with 3 the result is
// empty. A plus sign in the source is escaped, which keeps it distinct from a blank.
void UrlEscape(char* dst, const char* src, unsigned dstChars) {
    if (!dstChars)
        return;
    unsigned out = 0;
    const unsigned room = dstChars - 1;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(src); *p; ++p) {
        unsigned ch = *p;
        bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
        if (plain || ch == ' ') {
            if (out + 1 > room)
                break;
            dst[out++] = plain ? static_cast<char>(ch) : '+';
        } else {
            if (out + 3 > room)
                break;
            dst[out++] = '%';
            dst[out++] = StrHexDigit(ch >> 4);
            dst[out++] = StrHexDigit(ch);
        }
    }
    dst[out] = 0;
}

// The worst case, where every byte becomes a three-character escape, plus the terminator: 10 for a
// text of 3 bytes.
unsigned UrlEscapedSize(const char* text) { return 3 * StrLen(text) + 1; }

// Returns the handler's result, or 0 when none is installed.
int UrlOpenId(unsigned urlId) {
    char url[256];
    UrlGet(urlId, 256, url);
    ASSERT(url[0]);
    return ShellOpen(url);
}

// Takes web addresses alone. The text document paths that UrlOpenW also accepts end here with a
// warning and 0.
int UrlOpen(const char* url) {
    ASSERT(url[0]);
    if (!IsWebAddress(url)) {
        LogMsg(LOG_SEVERITY_WARNING, "Url: not opened: only http and https addresses open");
        return 0;
    }
    return ShellOpen(url);
}

int UrlOpenW(const char16_t* url) {
    ASSERT(url[0]);
    unsigned bytes = StrUtf8Bytes(url);
    char* narrow = static_cast<char*>(MEM_ALLOC(bytes));
    StrToUtf8(narrow, url, bytes);
    int result = 0;
    if (IsWebAddress(narrow) || IsTextDocument(narrow))
        result = ShellOpen(narrow);
    else
        LogMsg(LOG_SEVERITY_WARNING, "Url: not opened: only http and https addresses and the program's text documents open");
    // Freed as soon as the handler returns, so a handler that needs the address later has to copy
    // it.
    MemFree(narrow);
    return result;
}

// Handing back the old handler lets a caller restore it afterwards. Passing null uninstalls the
// handler, and ShellOpen then returns 0.
UrlShellOpenProc UrlSetShellOpen(UrlShellOpenProc proc) {
    UrlShellOpenProc previous = s_shellOpen;
    s_shellOpen = proc;
    return previous;
}
