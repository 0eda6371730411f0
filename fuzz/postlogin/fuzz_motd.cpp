// Any bytes as the announcement file: when its size is one the panel
// reads, it goes through the profile reader and the choice of
// announcements for every territory and language; every token list is
// parsed on its own too. Nothing may assert, every chosen announcement
// is bounded, and the built-in ones follow the file's.
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/strfile_testing.h"
#include "base/services/profile.h"
#include "ui/postlogin/actpostlogin.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool installed = [] {
        StrFileFakeInstall();
        return true;
    }();
    (void)installed;
    if (size > 2 * ACT_MOTD_MAX_BYTES)
        size = 2 * ACT_MOTD_MAX_BYTES;
    if (!ActMotdFileUsable(uint32_t(size)))
        return 0;
    StrFileFakeSet(u"motd.ini", std::string(reinterpret_cast<const char*>(data), size));
    HProfile profile = ProfileCreate();
    Check(ProfileAddFile(profile, u"motd.ini") == 1);
    std::vector<ActMotdEntry> entries;
    for (int32_t territory = -1; territory < 8; ++territory) {
        for (uint32_t language : {0u, 3u, 6u, 10u, 11u}) {
            ActMotdCollect(profile, ActMotdFilterMask(territory, language), uint64_t(size) * 977 * 86400 % 900000000,
                           uint32_t(size % 200), uint32_t(size % 97), &entries);
            for (const ActMotdEntry& e : entries) {
                Check(e.header.size() < ACT_MOTD_TEXT_CHARS && e.text.size() < ACT_MOTD_TEXT_CHARS);
                Check(e.headerId == ACT_MOTD_LITERAL || e.headerId < ACT_MOTD_LITERAL);
            }
        }
    }
    HandleClose(profile);

    // The bytes as one token list.
    std::u16string tokens;
    for (size_t i = 0; i + 1 < size; i += 2)
        tokens += char16_t(data[i] | data[i + 1] << 8);
    uint32_t flags = 0;
    if (ActMotdParseFlags(tokens.c_str(), &flags))
        Check((flags & ~0x7F07FFu) == 0);
    return 0;
}
