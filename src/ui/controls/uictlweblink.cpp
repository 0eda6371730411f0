/*
 * Turns a web link into an address and an address into the text of its tooltip. Building checks
 * the link first, then either reads a fixed address from the URL table or puts an escaped page
 * name into the wiki's address, and last cuts the result to length. The tooltip text needs only
 * the finished address, and no state is kept between calls.
 */
#include "ui/controls/uictlweblink.h"

#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "base/services/url.h"
#include "game/const/mission.h"
#include "game/const/table.h"

#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t EXPLORABLE_MAP_TYPE = 2;
// Room for any address the URL table and a page name make before it is cut.
constexpr uint32_t BUILD_CHARS = 8192;
// The schemes whose prefix the tooltip leaves out.
constexpr const char* SCHEMES[] = {"http://", "https://"};

// A character that is no hex digit counts as 0, so a malformed escape still gives a byte.
uint8_t HexValue(char c) {
    if (c >= '0' && c <= '9')
        return uint8_t(c - '0');
    if (c >= 'a' && c <= 'f')
        return uint8_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return uint8_t(c - 'A' + 10);
    return 0;
}

// The byte an escape starting at at stands for, or -1 when none starts
// there.
int EscapedByte(const std::string& address, size_t at) {
    // Both digits must lie within the address. "%C3" gives 12 * 16 + 3 = 195.
    if (at + 2 >= address.size() || address[at] != '%')
        return -1;
    return HexValue(address[at + 1]) << 4 | HexValue(address[at + 2]);
}

// The address cut to fit: never inside an escape, never between the bytes
// of one character (escaped or not).
std::string Cut(std::string address) {
    // One place is kept for the terminator, so an address of exactly 255 characters passes
    // unchanged.
    const size_t room = UI_LINK_ADDRESS_CHARS - 1;
    if (address.size() <= room)
        return address;
    size_t cut = room;
    // Inside an escape: back to its '%'.
    for (size_t back = 1; back <= 2 && cut >= back; ++back)
        if (address[cut - back] == '%') {
            // With the '%' at 254 the cut moves there from 255, and the whole escape is dropped.
            cut -= back;
            break;
        }
    // A character's later bytes go with its first.
    for (;;) {
        // Later bytes of a UTF-8 character have the top bits 10. Take "%C3%A9" with its second
        // escape at 255: A9 is a later byte, so the cut goes back to 252, where C3 starts a
        // character and ends the loop. The cut always lies below the length, so reading there is
        // valid.
        const int escaped = EscapedByte(address, cut);
        const uint8_t byte = escaped >= 0 ? uint8_t(escaped) : uint8_t(address[cut]);
        if ((byte & 0xC0) != 0x80 || cut == 0)
            break;
        // The byte before: an escape three back, else a plain byte.
        if (cut >= 3 && address[cut - 3] == '%')
            cut -= 3;
        else
            --cut;
    }
    address.resize(cut);
    return address;
}

std::string PageName(const UiWebLink& link) {
    char page[UI_LINK_ADDRESS_CHARS];
    switch (link.kind) {
    case UI_LINK_QUEST:
        std::snprintf(page, sizeof page, "Link:Quest_%u", link.id);
        return page;
    case UI_LINK_GUILD: {
        // Works on a copy, so the link keeps its name. Spaces become underscores before escaping,
        // or they would be escaped themselves: "My Guild" gives "Guild:My_Guild".
        std::u16string joined = link.guildName;
        for (char16_t& c : joined)
            if (c == u' ')
                c = u'_';
        std::vector<char> utf8(StrUtf8Bytes(joined.c_str()));
        StrToUtf8(utf8.data(), joined.c_str(), uint32_t(utf8.size()));
        std::vector<char> escaped(UrlEscapedSize(utf8.data()));
        UrlEscape(escaped.data(), utf8.data(), unsigned(escaped.size()));
        return std::string("Guild:") + escaped.data();
    }
    case UI_LINK_MAP: {
        const char* form = "Link:Outpost_%u";
        // Only kind 1 looks at the map's table. A map without a row counts as a mission, and kind
        // 0 is an outpost whatever the table says.
        if (link.mapKind == 1) {
            const ConstMissionClientData* row = ConstMissionGetClientData(link.id);
            form = row && row->mapType == EXPLORABLE_MAP_TYPE ? "Link:Explorable_%u" : "Link:Mission_%u";
        }
        std::snprintf(page, sizeof page, form, link.id);
        return page;
    }
    case UI_LINK_SKILL:
        std::snprintf(page, sizeof page, "Link:Skill_%u", link.id);
        return page;
    case UI_LINK_PROFESSION:
        std::snprintf(page, sizeof page, "Link:Skills_for_profession_%u", link.id);
        return page;
    default:
        return "";
    }
}

}  // namespace

bool UiCtlWebLinkIsValid(const UiWebLink& link) {
    switch (link.kind) {
    case UI_LINK_URL:
        return link.id != URL_ID_NONE && link.id < URL_IDS;
    case UI_LINK_QUEST:
        return link.id < UI_LINK_CHALLENGES;
    case UI_LINK_GUILD:
        // A name that starts with a zero character is refused too, because the conversion reads up
        // to the first zero and would see an empty name.
        return !link.guildName.empty() && link.guildName[0];
    case UI_LINK_MAP:
        return link.id < MISSIONS && link.mapKind < UI_LINK_MISSION_MAPS;
    case UI_LINK_SKILL:
        return link.id < CONST_SKILLS;
    case UI_LINK_PROFESSION:
        return link.id < CHAR_PROFESSIONS;
    default:
        return false;
    }
}

std::string UiCtlWebLinkBuildUrl(const UiWebLink& link) {
    // Must come before PageName, which looks up the map's row by the id.
    if (!UiCtlWebLinkIsValid(link)) {
        LogMsg(LOG_SEVERITY_ERROR, "Ui: a web link of kind %u with id %u names no page", link.kind, link.id);
        return "";
    }
    // Built at full length first, because Cut has to see the bytes after the limit to know whether
    // it splits a character.
    std::vector<char> address(BUILD_CHARS);
    if (link.kind == UI_LINK_URL)
        UrlGet(link.id, BUILD_CHARS, address.data());
    else
        UrlBuild(UI_LINK_WIKI_URL_ID, PageName(link).c_str(), BUILD_CHARS, address.data());
    return Cut(address.data());
}

std::u16string UiCtlWebLinkTooltipText(const std::string& address) {
    std::string shown = address;
    for (const char* scheme : SCHEMES) {
        const size_t length = std::char_traits<char>::length(scheme);
        bool same = shown.size() >= length;
        for (size_t k = 0; k < length && same; ++k) {
            char c = shown[k];
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            same = c == scheme[k];
        }
        if (same) {
            shown.erase(0, length);
            break;
        }
    }
    if (shown.find("wiki.") != std::string::npos) {
        const size_t slash = shown.find('/');
        if (slash != std::string::npos)
            shown.resize(slash);
    }
    // UTF-16 never needs more units than UTF-8 needs bytes, so this is room enough with the
    // terminator. The string is then shortened to what was written.
    std::u16string wide(shown.size() + 1, u'\0');
    StrFromUtf8(wide.data(), shown.c_str(), uint32_t(wide.size()));
    wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
    return wide;
}
