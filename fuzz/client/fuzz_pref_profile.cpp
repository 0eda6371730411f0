// The local preferences profile (archive file 3): any bytes load without a
// fault, every enumeration index stays inside its table, every value inside
// its range, every string terminated; and the store writes itself out again.
#include "base/file/file.h"
#include "base/rtl/str/str.h"
#include "base/rtl/str/strfile_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::u16string s_path = [] {
        StrFileFakeInstall();
        char16_t path[3];
        FormatArchiveFileId(3, path);
        return std::u16string(path, 2);
    }();
    StrFileFakeSet(s_path, std::string(reinterpret_cast<const char*>(data), size));
    PrefTestingReset();
    PrefLoad();

    for (uint32_t pref = 0; pref < PREF_ENUMS; ++pref) {
        const PrefEnumInfo* row = PrefGetEnumInfo(pref);
        int32_t value = PrefGetEnum(pref);
        bool found = false;
        for (uint32_t i = 0; i < row->count; ++i)
            found |= row->table[i] == value;
        Check(found);
    }
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref) {
        const PrefValueInfo* row = PrefGetValueInfo(pref);
        if (row->clampProc)
            Check(row->clampProc(pref, PrefGetValue(pref)) == PrefGetValue(pref));
    }
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref)
        Check(StrLen(PrefGetString(pref)) <= 255);
    PrefWriteLocal();
    Check(StrFileFakeOpenCount() == 0);
    return 0;
}
