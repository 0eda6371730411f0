/*
 * Sorts model file names into archive names and disk paths, and turns a lineage name into the path
 * to open. MdlLineageResolve tries the archive form first, then runs the containment check, and
 * only then joins the name to the folder that MdlDirectoryLength measures. No state is kept
 * between calls.
 */
#include "engine/model/load/mdlname.h"

#include "base/file/file.h"

namespace {

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// A relative disk name that stays inside its folder.
bool IsContainedRelative(const std::u16string& name) {
    if (name.empty() || MdlIsFullDiskPath(name))
        return false;
    size_t start = 0;
    // The bound is <= so that a trailing separator yields one last empty part: "a/" gives "a",
    // then an empty part at start 2, and is refused.
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        const std::u16string part = name.substr(start, end - start);
        if (part.empty() || part == u"." || part == u"..")
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

bool MdlIsArchiveName(const std::u16string& name) { return name.size() && ExtractArchiveFileId(name.c_str()) != 0; }

std::u16string MdlNameReference(const std::u16string& name) { return FileRefFromPath(name.c_str()); }

bool MdlIsFullDiskPath(const std::u16string& name) {
    return (!name.empty() && IsSeparator(name[0])) || (name.size() >= 2 && name[1] == u':');
}

size_t MdlDirectoryLength(const std::u16string& path) {
    size_t at = path.size();
    while (at && !IsSeparator(path[at - 1]))
        --at;
    return at;
}

bool MdlLineageResolve(const std::u16string& from, const std::u16string& name, std::u16string* full) {
    if (MdlIsArchiveName(name)) {
        *full = name;
        return true;
    }
    if (!IsContainedRelative(name) || MdlIsArchiveName(from))
        return false;
    *full = from.substr(0, MdlDirectoryLength(from)) + name;
    return full->size() <= MDL_MAX_PATH;
}
