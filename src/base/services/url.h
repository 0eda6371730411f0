// Web pages by URL id, in the language the client runs in, and the opening
// of addresses in the user's browser.
//
// The hosts behind the table (product site, account site, help centre, wiki,
// web store, partner account service, companion site) are settings of the
// deployment, read from the installation's configuration file (section
// [Web] of URL_SETTINGS_FILE, see UrlLoadSettings). Until then neutral
// placeholders under the reserved example domains stand in.
#pragma once

#include <cstdint>

struct HandleRecord;
using HProfile = HandleRecord*;

constexpr unsigned URL_ID_NONE = 0;  // never valid
constexpr unsigned URL_IDS = 52;
constexpr int LANGUAGE_INVALID = -1;
constexpr int URL_LANGUAGES = 11;  // en kr fr de it es cht chs jpn pl ru

// The installation's configuration file of deployment settings (also read
// by DnsLoadSettings), a profile beside the program.
constexpr char16_t URL_SETTINGS_FILE[] = u"Deploy.ini";

// Languages 0 to 10 are taken as they are; any other value selects 0,
// English. Returns its argument.
int UrlSetLanguage(int language);

// The address of an entry into a narrow buffer of chars characters (cut and
// always terminated). pageName is "" except for the wiki entries, which take
// it as the page.
void UrlBuild(unsigned urlId, const char* pageName, unsigned chars, char* buffer);
void UrlGet(unsigned urlId, unsigned chars, char* buffer);  // UrlBuild with ""
// The wiki's search for a (non-empty) text, as UTF-8 escaped for an address.
void UrlBuildSearch(const char16_t* searchText, unsigned chars, char* buffer);

// ASCII letters, digits and '_' stay, a space becomes '+', every other byte
// "%XX" (upper-case hexadecimal). Always terminated; a piece that does not
// fit beside the terminator ends the output before it.
void UrlEscape(char* dst, const char* src, unsigned dstChars);
unsigned UrlEscapedSize(const char* text);  // 3 x length + 1, the worst case

// Open an address with the shell's "open" verb. UrlOpenId opens a table
// entry. UrlOpen takes http and https addresses only; UrlOpenW also a
// ".txt" or ".log" document the program wrote (the diagnostic log, chat
// dumps). Other text is refused and logged: it may come from other players
// or servers, and the shell would launch whatever handler its scheme or
// type names. Returns the shell's result (above 32 is success), 0 when
// refused or when no shell is installed.
int UrlOpenId(unsigned urlId);
int UrlOpen(const char* address);
int UrlOpenW(const char16_t* address);

// The shell's "open" verb, installed by the platform layer at start-up.
using UrlShellOpenProc = int (*)(const char* address);
UrlShellOpenProc UrlSetShellOpen(UrlShellOpenProc proc);

// Reads section [Web] of the deployment settings: the roots ProductSite,
// AccountSite, HelpCentre, Wiki, WebStore, PartnerSite, PartnerSupport and
// CompanionSite, the password-help pages PasswordHelp (every language
// without its own), PasswordHelpFr, -De, -It, -Es and -Ja, and UrlN, the
// whole address of table entry N where the table names a fixed page
// (entries 10, 12, 15, 17, 26 to 38 and 48). Keys that are missing keep
// their value; a value that is no http or https address is ignored and
// logged. Call at start-up, before the table is used.
void UrlLoadSettings(HProfile profile);
