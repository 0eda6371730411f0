/*
 * Checks address building, escaping, the filter in front of the shell and the DNS names by
 * comparing whole strings. The selected language, the hosts, the shell procedure and the DNS
 * domains are process-wide state that outlasts a test. Tests that depend on the language therefore
 * select it themselves, and those that swap the shell or load settings put the earlier state back.
 * Build fetches a table entry as a string, and SettingsProfile turns text into a profile that both
 * settings loaders read through a faked file.
 */
#include "base/services/url.h"

#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log_testing.h"
#include "base/rtl/str/strfile_testing.h"
#include "base/services/dnsname.h"
#include "base/services/profile.h"
#include "testing/zv_test.h"

#include <string>
#include <vector>

namespace {

// An address longer than 255 characters would come back cut and fail the comparison, so expected
// texts must stay below that.
std::string Build(unsigned id, const char* page = "") {
    char buffer[256];
    UrlBuild(id, page, sizeof(buffer), buffer);
    return buffer;
}

TEST(UrlEscape, Table) {
    struct Case {
        const char* src;
        unsigned dstChars;
        const char* expect;
    };
    // The three "ab/" rows bracket the limit: "ab%2F" is 5 characters, so with the terminator 6 is
    // the first size that holds it, and at 5 the escape is still one short.
    const Case cases[] = {
        {"a b/c", 64, "a+b%2Fc"},
        {"\xC3\xA9", 64, "%C3%A9"},
        {"ab/", 4, "ab"},  // the escape does not fit beside the terminator: left out whole
        {"ab/", 5, "ab"},
        {"ab/", 6, "ab%2F"},
        {"Az09_-.~", 64, "Az09_%2D%2E%7E"},
        {"  ", 2, "+"},
        {"", 1, ""},
        {"\x7F\xFF", 64, "%7F%FF"},
    };
    for (const Case& c : cases) {
        char dst[64];
        std::fill(std::begin(dst), std::end(dst), '#');
        UrlEscape(dst, c.src, c.dstChars);
        EXPECT_STREQ(dst, c.expect) << c.src;
        // With dstChars at 64 that index would lie outside dst, so those rows skip the check.
        if (c.dstChars < sizeof(dst)) {
            EXPECT_EQ(dst[c.dstChars], '#');
        }
    }
    EXPECT_EQ(UrlEscapedSize("a b"), 10u);
    EXPECT_EQ(UrlEscapedSize(""), 1u);
}

TEST(UrlTable, LanguageSelection) {
    // 11 is one past the last language; it comes back unchanged although language 0 gets selected.
    EXPECT_EQ(UrlSetLanguage(11), 11);
    EXPECT_EQ(Build(4), "https://www.example.com/en");
    UrlSetLanguage(2);
    EXPECT_EQ(Build(4), "https://www.example.com/fr");
    // French is selected at this point, so "/en" below proves that a bad value resets the language
    // instead of leaving the old one.
    EXPECT_EQ(UrlSetLanguage(-5), -5);
    EXPECT_EQ(Build(4), "https://www.example.com/en");
    UrlSetLanguage(10);
    EXPECT_EQ(Build(4), "https://www.example.com/ru");
}

TEST(UrlTable, EveryTypeBuilds) {
    UrlSetLanguage(0);
    struct Case {
        unsigned id;
        const char* page;
        const char* expect;
    };
    const Case cases[] = {
        {1, "", "https://support.example.com/hc/en-us/3d-init-failure"},  // type 4, language 0: en-us
        {3, "", "https://wiki.example.com/wiki/Fansites"},               // type 5 with its text
        {3, "Some_Page", "https://wiki.example.com/wiki/Some_Page"},     // the page name wins
        {20, "", "https://wiki.example.com/wiki/Main_Page"},              // no page, no text
        {11, "", "https://account.example.com/password-reset"},           // type 1
        {10, "", "https://account.example.com"},                          // type 3, a root
        {17, "", "https://support.example.com/hc"},
        {37, "", "https://partner.example.net/login"},
        {29, "", "https://store.example.com"},
        {48, "", "https://store.example.com"},
        {21, "", "https://www.example.com/news?id=2&lang=en"},  // type 2
        {40, "", "https://www.example.com/news?id=11&lang=en"},  // type 7
        {51, "ignored", "https://www.example.com/news?id=23&lang=en"},
        {18, "", "https://support.example.net/password-help/en"},  // type 6
        {39, "", "https://support.example.com/hc/en-us/articles/error-code-45"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Build(c.id, c.page), c.expect) << c.id;

    // Entry 13 puts the language's own code into the path, while entry 18 picks from a few pages:
    // Polish (9) has none and gets the English one, and Japanese (8) is spelled "ja".
    UrlSetLanguage(2);
    EXPECT_EQ(Build(13), "https://support.example.com/hc/fr/blocked-region");
    EXPECT_EQ(Build(18), "https://support.example.net/password-help/fr");
    UrlSetLanguage(9);
    EXPECT_EQ(Build(18), "https://support.example.net/password-help/en");
    UrlSetLanguage(8);
    EXPECT_EQ(Build(18), "https://support.example.net/password-help/ja");
    UrlSetLanguage(0);
}

TEST(UrlTable, CutsToTheBuffer) {
    UrlSetLanguage(0);
    char buffer[12];
    UrlGet(4, sizeof(buffer), buffer);
    EXPECT_STREQ(buffer, "https://www");
    // The limit passed counts, not the array's size: 6 leaves 5 characters.
    UrlGet(10, 6, buffer);
    EXPECT_STREQ(buffer, "https");
}

TEST(UrlTable, Misuse) {
    char buffer[64];
    EXPECT_ASSERT(UrlGet(URL_ID_NONE, 64, buffer), "urlId != URL_ID_NONE");
    EXPECT_ASSERT(UrlGet(URL_IDS, 64, buffer), "urlId < URL_IDS");
    // Entries 21, 1 and 10 are of types 2, 4 and 3 and assert on a page name, whereas entry 51 in
    // the test above takes one and ignores it.
    EXPECT_ASSERT(UrlBuild(21, "page", 64, buffer), "!pageName[0]");
    EXPECT_ASSERT(UrlBuild(1, "page", 64, buffer), "!pageName[0]");
    EXPECT_ASSERT(UrlBuild(10, "page", 64, buffer), "!pageName[0]");
    EXPECT_ASSERT(UrlGet(4, 0, buffer), "chars");
}

TEST(UrlTable, SearchIsEscapedUtf8) {
    UrlSetLanguage(0);
    char buffer[256];
    // U+00E9 is one UTF-16 unit but two UTF-8 bytes, C3 A9, and each byte gets its own escape.
    UrlBuildSearch(u"caf\u00E9 au lait/2", sizeof(buffer), buffer);
    EXPECT_STREQ(buffer, "https://wiki.example.com/wiki/?search=caf%C3%A9+au+lait%2F2");
    // This character is a surrogate pair in UTF-16; the halves must be joined into one four-byte
    // sequence before escaping.
    UrlBuildSearch(u"\U0001F600", sizeof(buffer), buffer);
    EXPECT_STREQ(buffer, "https://wiki.example.com/wiki/?search=%F0%9F%98%80");
    EXPECT_ASSERT(UrlBuildSearch(u"", sizeof(buffer), buffer), "searchText && searchText[0]");
}

std::vector<std::string> s_opened;
// Stands in for the shell. 42 is above 32, so it reads as success, and it differs from the 0 of a
// refusal, which shows that the shell's result is passed through.
int RecordOpen(const char* address) {
    s_opened.push_back(address);
    return 42;
}

TEST(UrlOpen, OnlyWebAddressesAndOwnDocuments) {
    UrlShellOpenProc previous = UrlSetShellOpen(RecordOpen);
    s_opened.clear();
    UrlSetLanguage(0);
    EXPECT_EQ(UrlOpenId(4), 42);
    EXPECT_EQ(UrlOpen("https://example.org/page?x=1"), 42);
    EXPECT_EQ(UrlOpen("HTTP://example.org"), 42);
    EXPECT_EQ(UrlOpenW(u"https://example.org/\u00E9"), 42);
    EXPECT_EQ(UrlOpenW(u"C:\\Game\\NetworkDiag.log"), 42);
    EXPECT_EQ(UrlOpenW(u"zv001.TXT"), 42);
    // Covers other schemes, a missing host, and blanks, quotes, backticks or line breaks inside an
    // otherwise good address, as well as a leading '-'.
    const char* refused[] = {"file:///etc/passwd", "javascript:alert(1)", "C:\\evil.exe", "ftp://host/x",
                             "http://", "https:///path", "https://host/a b", "-https://x", "http://x\n-y",
                             "https://host/`id`", "smb://host/share", "https://x/\"q\""};
    for (const char* text : refused) {
        EXPECT_EQ(UrlOpen(text), 0) << text;
        // Widening byte by byte is right only because the refused texts are plain ASCII.
        std::u16string wide(text, text + strlen(text));
        EXPECT_EQ(UrlOpenW(wide.c_str()), 0) << text;
    }
    EXPECT_EQ(UrlOpenW(u"notes.desktop"), 0);
    // The ending alone is not enough: a leading '-' or a scheme still gets a .log name refused.
    EXPECT_EQ(UrlOpenW(u"-x.log"), 0);
    EXPECT_EQ(UrlOpenW(u"file://host/x.log"), 0);
    // Exactly the six accepted calls, in order, so no refused text reached the shell; the wide
    // address arrives as UTF-8.
    EXPECT_EQ(s_opened, (std::vector<std::string>{"https://www.example.com/en", "https://example.org/page?x=1",
                                                  "HTTP://example.org", "https://example.org/\xC3\xA9",
                                                  "C:\\Game\\NetworkDiag.log", "zv001.TXT"}));
    EXPECT_ASSERT(UrlOpen(""), "url[0]");
    UrlSetShellOpen(nullptr);
    EXPECT_EQ(UrlOpen("https://example.org"), 0);  // no shell: nothing opens
    UrlSetShellOpen(previous);
}

TEST(DnsName, Table) {
    struct Case {
        int base;
        const char16_t* prefix;
        unsigned number;
        int sub;
        unsigned flags;
        const char16_t* expect;
    };
    // A sub-number of 1 is left out unless DNS_FLAG_SUBNUMBER asks for it, while 2 shows without
    // the flag. DNS_FLAG_ABSOLUTE adds the closing dot.
    const Case cases[] = {
        {0, u"Auth", 1, 1, 0, u"Auth1.game.example.net"},
        {0, u"Auth", 1, 1, DNS_FLAG_ABSOLUTE, u"Auth1.game.example.net."},
        {0, u"File", 12, 2, 0, u"File12.2.game.example.net"},
        {0, u"File", 3, 1, DNS_FLAG_SUBNUMBER, u"File3.1.game.example.net"},
        {1, u"Auth", 1, -4, DNS_FLAG_ABSOLUTE | DNS_FLAG_SUBNUMBER, u"Auth1.-4.partner.example.net."},
    };
    for (const Case& c : cases) {
        char16_t buffer[64];
        int n = DnsBuildName(c.base, c.prefix, c.number, c.sub, 64, buffer, c.flags);
        EXPECT_EQ(std::u16string(buffer), c.expect);
        EXPECT_EQ(n, static_cast<int>(std::u16string(c.expect).size()));
    }
    // Cut after "Auth1" and the terminator; the result is the 5 characters written, not the full
    // name's length.
    char16_t small[6];
    EXPECT_EQ(DnsBuildName(0, u"Auth", 1, 1, 6, small, 0), 5);
    EXPECT_EQ(std::u16string(small), u"Auth1");
    EXPECT_ASSERT(DnsBuildName(2, u"Auth", 1, 1, 6, small, 0), "(unsigned)dnsBase < arrsize(s_dnsBaseNames)");
    // The cast turns -1 into a huge unsigned value, so the one comparison covers both ends of the
    // range.
    EXPECT_ASSERT(DnsBuildName(-1, u"Auth", 1, 1, 6, small, 0), "(unsigned)dnsBase < arrsize(s_dnsBaseNames)");
}

}  // namespace

namespace {

// Encodes the text as UTF-16 with the low byte first behind the FF FE mark and stores it as the
// faked settings file. The caller must close the returned profile.
HProfile SettingsProfile(const std::u16string& text) {
    std::string bytes("\xFF\xFE", 2);
    for (char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    StrFileFakeSet(URL_SETTINGS_FILE, bytes);
    HProfile profile = ProfileCreate();
    EXPECT_EQ(ProfileAddFile(profile, URL_SETTINGS_FILE), 1);
    return profile;
}

TEST(UrlSettings, DeploymentFileSetsHostsAndDomains) {
    StrFileFakeInstall();
    // German, so that PasswordHelpDe is the page entry 18 picks.
    UrlSetLanguage(3);
    HProfile profile = SettingsProfile(
        u"[Web]\r\nProductSite=https://www.zv.test\r\nWiki=https://wiki.zv.test\r\nHelpCentre=https://help.zv.test\r\n"
        u"Url12=https://account.zv.test/pw\r\nPasswordHelpDe=https://partner.zv.test/de/pw\r\n"
        u"WebStore=javascript:alert(1)\r\nAccountSite=file:///etc\r\n"
        u"[Dns]\r\nService=svc.zv.test\r\nPartner=bad name!\r\n");
    LogCapture log;
    UrlLoadSettings(profile);
    DnsLoadSettings(profile);
    EXPECT_EQ(log.Lines().size(), 3u);  // two hosts and one domain ignored
    // Closed before the checks, so the loaded values must outlive the profile.
    HandleClose(profile);

    EXPECT_EQ(Build(4), "https://www.zv.test/de");
    EXPECT_EQ(Build(5), "https://wiki.zv.test/wiki/Guides");
    EXPECT_EQ(Build(13), "https://help.zv.test/hc/de/blocked-region");
    // Entry 12 has its own whole address and follows Url12, although the AccountSite value was
    // refused and entry 11 keeps its old host.
    EXPECT_EQ(Build(12), "https://account.zv.test/pw");
    EXPECT_EQ(Build(18), "https://partner.zv.test/de/pw");
    EXPECT_EQ(Build(29), "https://store.example.com");    // the bad value left the placeholder
    EXPECT_EQ(Build(11), "https://account.example.com/password-reset");
    char16_t name[64];
    DnsBuildName(0, u"Auth", 1, 1, 64, name, 0);
    EXPECT_EQ(std::u16string(name), u"Auth1.svc.zv.test");
    DnsBuildName(1, u"Auth", 1, 1, 64, name, 0);
    EXPECT_EQ(std::u16string(name), u"Auth1.partner.example.net");

    // Back to the placeholders for the other tests.
    profile = SettingsProfile(
        u"[Web]\nProductSite=https://www.example.com\nWiki=https://wiki.example.com\n"
        u"HelpCentre=https://support.example.com\nUrl12=https://account.example.com/password/change\n"
        u"PasswordHelpDe=https://support.example.net/password-help/de\n[Dns]\nService=game.example.net\n");
    // Missing keys keep their value, so the text above has to name each key the first profile
    // changed; a key added there needs its placeholder here.
    UrlLoadSettings(profile);
    DnsLoadSettings(profile);
    HandleClose(profile);
    UrlSetLanguage(0);
    StrFileFakeUninstall();
}

}  // namespace
