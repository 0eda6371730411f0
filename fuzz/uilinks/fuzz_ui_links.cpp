// Web links from any link kind, ids and guild name: the address is empty
// or an http(s) address of at most 255 characters with no blank, quote or
// control character and every escape whole, and the tooltip's text is made
// from it without a fault.
//
// Input: the kind byte, the map kind byte, the id (4 bytes, little-endian),
// then the guild name as UTF-16 units (2 bytes each, little-endian; lone
// surrogates and all).
#include "base/services/url.h"
#include "testing/fuzz_input.h"
#include "ui/controls/uictlweblink.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Fail(const char* what, const std::string& address) {
    std::fprintf(stderr, "fuzz_ui_links: %s: %s\n", what, address.c_str());
    std::abort();
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_language = [] {
        UrlSetLanguage(0);
        return true;
    }();
    (void)s_language;
    FuzzReader in{data, size};
    UiWebLink link;
    link.kind = in.Byte() % (UI_LINK_TYPES + 1);
    link.mapKind = in.Byte() % (UI_LINK_MISSION_MAPS + 1);
    link.id = in.Word32();
    while (in.More())
        link.guildName += char16_t(in.Word16());
    // The name ends at its first terminator, as a wide string does.
    link.guildName.resize(std::char_traits<char16_t>::length(link.guildName.c_str()));

    const std::string address = UiCtlWebLinkBuildUrl(link);
    if (UiCtlWebLinkIsValid(link) != !address.empty())
        Fail("an address for no page, or none for a page", address);
    if (address.size() > UI_LINK_ADDRESS_CHARS - 1)
        Fail("too long", address);
    if (!address.empty() && address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0)
        Fail("not a web address", address);
    for (size_t at = 0; at < address.size(); ++at) {
        const unsigned char c = uint8_t(address[at]);
        if (c <= 0x20 || c == 0x7F || c == '"' || c == '\'' || c >= 0x80)
            Fail("a character an address must not hold", address);
        if (c == '%' && (at + 2 >= address.size() || !IsHex(address[at + 1]) || !IsHex(address[at + 2])))
            Fail("an escape cut", address);
    }
    const std::u16string shown = UiCtlWebLinkTooltipText(address);
    if (shown.size() > address.size())
        Fail("a tooltip longer than its address", address);
    return 0;
}
