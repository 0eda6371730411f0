// File searches with "*" and "?", optionally through every subfolder.
#include "core/error/error.h"
#include "base/os/oscall.h"
#include "base/os/ospath.h"
#include "base/os/ospath_internal.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"

namespace {

constexpr uint32_t kEntryChunk = 64;   // the entry array grows by at least this

// One folder still to search: the pattern with that folder in front.
struct PendingSearch {
    char16_t pattern[SYS_MAX_PATH];
};

bool IsDotName(const char16_t* name) {
    return name[0] == u'.' && (!name[1] || (name[1] == u'.' && !name[2]));
}

// Joins a folder (ending in a separator, or empty) and a name; false when
// the result would not fit a path.
bool Join(char16_t* dst, const char16_t* folder, uint32_t folderLength, const char16_t* name,
          const char16_t* tail = nullptr) {
    uint32_t nameLength = StrLen(name);
    uint32_t tailLength = tail ? 1 + StrLen(tail) : 0;
    if (folderLength + nameLength + tailLength >= SYS_MAX_PATH)
        return false;
    for (uint32_t i = 0; i < folderLength; ++i)
        dst[i] = PathIsSlash(folder[i]) ? u'\\' : folder[i];
    MemCopy(dst + folderLength, name, (nameLength + 1) * sizeof(char16_t));
    if (tail) {
        dst[folderLength + nameLength] = u'\\';
        MemCopy(dst + folderLength + nameLength + 1, tail, tailLength * sizeof(char16_t));
    }
    return true;
}

// Whether the flags let an entry with these attributes through, and the
// entry's flags when they do (0 when not).
uint32_t EntryFlags(uint32_t attributes, uint32_t flags) {
    uint32_t entry = (attributes & SYS_FILE_ATTRIBUTE_DIRECTORY) ? PATH_FIND_DIRS : PATH_FIND_FILES;
    if (attributes & SYS_FILE_ATTRIBUTE_HIDDEN)
        entry |= PATH_FIND_HIDDEN;
    if (attributes & SYS_FILE_ATTRIBUTE_SYSTEM)
        entry |= PATH_FIND_SYSTEM;
    return (entry & flags) == entry ? entry : 0;
}

// Searches one pattern; fills the matches in and, when subfolders are to be
// searched too, the subfolders' patterns (in the order found).
void SearchOne(TArray<PathFileEntry>* entries, const char16_t* pattern, uint32_t flags, bool recurse,
               TArray<PendingSearch>* subfolders) {
    const char16_t* name = PathGetFileName(pattern);
    uint32_t folderLength = uint32_t(name - pattern);

    SysFindData data;
    SysFind* find = OsFindFirstFile(pattern, &data);
    if (!find) {
        uint32_t error = SysGetLastError();
        if (error != SYS_ERROR_FILE_NOT_FOUND && error != SYS_ERROR_PATH_NOT_FOUND) {
            LogMsg(LOG_SEVERITY_ERROR, u"PathFindFiles(%s) failed %#x", pattern, error);
            SysSetLastError(error);
        }
    } else {
        do {
            if (IsDotName(data.name))
                continue;
            uint32_t entryFlags = EntryFlags(data.attributes, flags);
            if (!entryFlags)
                continue;
            PathFileEntry entry;
            if (!Join(entry.path, pattern, folderLength, data.name))
                continue;
            entry.flags = entryFlags;
            entry.size = data.size;
            entry.lastWriteTime = data.lastWriteTime;
            if (entries->Count() == entries->Capacity())
                entries->GrowBy(kEntryChunk);
            entries->Add(entry);
        } while (OsFindNextFile(find, &data));
        SysFindClose(find);
    }
    if (!recurse)
        return;

    char16_t all[SYS_MAX_PATH];
    if (!Join(all, pattern, folderLength, u"*"))
        return;
    uint32_t saved = SysGetLastError();
    find = OsFindFirstFile(all, &data);
    if (!find) {
        SysSetLastError(saved);
        return;
    }
    uint32_t folderFlags = PATH_FIND_DIRS | (flags & (PATH_FIND_HIDDEN | PATH_FIND_SYSTEM));
    do {
        // A link to a folder is not entered: links can lead round in
        // circles, and each turn would multiply the work.
        if (!(data.attributes & SYS_FILE_ATTRIBUTE_DIRECTORY) ||
            (data.attributes & SYS_FILE_ATTRIBUTE_REPARSE_POINT) || IsDotName(data.name) ||
            !EntryFlags(data.attributes, folderFlags))
            continue;
        PendingSearch next;
        if (Join(next.pattern, pattern, folderLength, data.name, name))
            subfolders->Add(next);
    } while (OsFindNextFile(find, &data));
    SysFindClose(find);
    SysSetLastError(saved);
}

}  // namespace

void PathFindFiles(TArray<PathFileEntry>* entries, const char16_t* pattern, uint32_t flags) {
    ASSERT(entries);
    ASSERT(pattern);
    bool recurse = (flags & PATH_FIND_RECURSE) || StrStr(pattern, u"**");

    // Depth first, as a recursive search would go: the subfolders of the
    // folder just searched are pushed last-first, so the first pops next.
    TArray<PendingSearch> stack;
    TArray<PendingSearch> found;
    PendingSearch first;
    StrCopy(first.pattern, pattern, SYS_MAX_PATH);
    if (StrLen(pattern) >= SYS_MAX_PATH) {
        SysSetLastError(SYS_ERROR_FILENAME_EXCED_RANGE);
        LogMsg(LOG_SEVERITY_ERROR, u"PathFindFiles(%s) failed %#x", first.pattern, SYS_ERROR_FILENAME_EXCED_RANGE);
        return;
    }
    stack.Add(first);
    while (stack.Count()) {
        PendingSearch current = stack.Top();
        stack.SetCount(stack.Count() - 1);
        found.SetCount(0);
        SearchOne(entries, current.pattern, flags, recurse, &found);
        for (uint32_t i = found.Count(); i-- > 0;)
            stack.Add(found[i]);
    }
}
