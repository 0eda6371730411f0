// Screenshot file names: "zv%03u.jpg", numbered across extensions.
#include "ui/screenshot/uiscreenshot.h"

#include "base/os/install/install.h"
#include "base/os/ospath.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"

#include <bitset>

namespace {

// Picks the name for the next shot by scanning "Screens" and going one above the largest number
// found, falling back to the lowest gap once 999 is taken. UiScreenshotMakePath only supplies the
// user's data folder; UiScreenshotMakePathIn does the work and calls NumberOf for each file found.
constexpr const char16_t* FOLDER_NAME = u"Screens";
// The extension is left open so that a BMP and a JPEG never share a number.
constexpr const char16_t* SEARCH_MASK = u"zv???.???";
// Covers 0 to 999, all that three digits can give, so a parsed number always fits the bitset.
constexpr uint32_t NUMBERS = 1000;

// The number in a name of the mask: the three characters before the
// extension, all digits; -1 for a name that does not parse.
int32_t NumberOf(const char16_t* path) {
    char16_t stem[PATH_MAX_NAME] = {};
    PathSplit(path, nullptr, nullptr, stem, nullptr);
    const uint32_t length = StrLen(stem);
    // Without this check, length - 3 would wrap round for a shorter stem, as the length is
    // unsigned.
    if (length <= 2)
        return -1;
    int32_t number = 0;
    for (uint32_t k = length - 3; k < length; ++k) {
        if (stem[k] < u'0' || stem[k] > u'9')
            return -1;
        number = number * 10 + (stem[k] - u'0');
    }
    return number;
}

}  // namespace

bool UiScreenshotMakePathIn(const char16_t* dataFolder, uint32_t chars, char16_t* path) {
    char16_t folder[SYS_MAX_PATH];
    PathCombine(folder, dataFolder, FOLDER_NAME, SYS_MAX_PATH);
    if (PathCreateDirectory(folder, PATH_CREATE_ALL) != PATH_CREATE_OK) {
        LogMsg(LOG_SEVERITY_ERROR, "Screenshot: the folder for screenshots cannot be made");
        return false;
    }
    char16_t mask[SYS_MAX_PATH];
    PathCombine(mask, folder, SEARCH_MASK, SYS_MAX_PATH);
    TArray<PathFileEntry> entries;
    PathFindFiles(&entries, mask, PATH_FIND_FILES);
    std::bitset<NUMBERS> used;
    // Starting at 0 makes an empty folder, or one holding only number 000, lead to 1.
    int32_t largest = 0;
    for (uint32_t i = 0; i < entries.Count(); ++i) {
        const int32_t number = NumberOf(entries[i].path);
        if (number < 0)
            continue;
        largest = number > largest ? number : largest;
        used.set(size_t(number));
    }
    uint32_t next = uint32_t(largest) + 1;
    if (next > UI_SCREENSHOT_NUMBER_LAST) {
        // The numbers ran out at the top: the lowest gap, never a file
        // that is there.
        next = 1;
        // The range test comes first: bitset::test throws for 1000.
        while (next <= UI_SCREENSHOT_NUMBER_LAST && used.test(next))
            ++next;
        if (next > UI_SCREENSHOT_NUMBER_LAST) {
            LogMsg(LOG_SEVERITY_WARNING, "Screenshot: every number up to %u is taken", UI_SCREENSHOT_NUMBER_LAST);
            return false;
        }
    }
    char16_t name[16];
    StrPrintf(name, 16, u"zv%03u.jpg", next);
    char16_t full[SYS_MAX_PATH];
    PathCombine(full, folder, name, SYS_MAX_PATH);
    // The extra one is for the terminator; on false the caller's buffer is left untouched.
    if (StrLen(full) + 1 > chars)
        return false;
    // Nothing is created under the name, so a second call before the file is written gives the
    // same one.
    StrCopy(path, full, chars);
    return true;
}

bool UiScreenshotMakePath(uint32_t chars, char16_t* path) {
    // Cleared first, so the check below finds an empty string if no path is filled in.
    char16_t data[SYS_MAX_PATH] = {};
    InstallGetUserDataPath(data, SYS_MAX_PATH);
    if (!data[0]) {
        LogMsg(LOG_SEVERITY_ERROR, "Screenshot: no user data folder");
        return false;
    }
    return UiScreenshotMakePathIn(data, chars, path);
}
