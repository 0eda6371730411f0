// Profile files: any bytes parse without a fault; saving and reading back
// gives the same sections, the same keys (but for names no file can hold:
// a key that begins with ';' reads back as a comment) and the same values,
// and never a section or key that was not there.
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "base/rtl/str/strfile_testing.h"
#include "base/services/profile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

std::vector<std::u16string> Sections(HProfile p) {
    std::vector<std::u16string> names;
    HProfSectionEnum e = ProfileSectionEnumCreate(p);
    while (const char16_t* name = ProfileSectionEnumNext(e))
        names.push_back(name);
    HandleClose(e);
    return names;
}

std::vector<std::u16string> Keys(HProfile p, const std::u16string& section) {
    std::vector<std::u16string> names;
    HProfKeyEnum e = ProfileKeyEnumCreate(p, section.c_str());
    while (const char16_t* name = ProfileKeyEnumNext(e))
        names.push_back(name);
    HandleClose(e);
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool installed = [] {
        StrFileFakeInstall();
        return true;
    }();
    (void)installed;
    StrFileFakeSet(u"in.ini", std::string(reinterpret_cast<const char*>(data), size));
    HProfile p = ProfileCreate();
    Check(ProfileAddFile(p, u"in.ini") == 1);
    std::vector<std::u16string> sections = Sections(p);
    Check(ProfileSave(p, u"out.ini") == 1);

    HProfile q = ProfileCreate();
    Check(ProfileAddFile(q, u"out.ini") == 1);
    Check(Sections(q) == sections);
    for (const std::u16string& s : sections) {
        std::vector<std::u16string> keys = Keys(p, s);
        std::vector<std::u16string> kept;
        for (const std::u16string& k : keys)
            if (k.empty() || k[0] != u';')
                kept.push_back(k);
        Check(Keys(q, s) == kept);
        for (const std::u16string& k : kept)
            for (unsigned i = 0; i < 6; ++i)
                Check(!StrCmp(ProfileGetString(p, s.c_str(), k.c_str(), u"\x01", i),
                              ProfileGetString(q, s.c_str(), k.c_str(), u"\x01", i)));
    }
    // The numeric readers on whatever the values hold.
    for (const std::u16string& s : sections)
        for (const std::u16string& k : Keys(q, s)) {
            ProfileGetInt(q, s.c_str(), k.c_str(), 0, 0);
            ProfileGetFloat(q, s.c_str(), k.c_str(), 0, 1);
        }
    HandleClose(q);
    HandleClose(p);
    Check(StrFileFakeOpenCount() == 0);
    return 0;
}
