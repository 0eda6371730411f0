// The platform layer's path functions on arbitrary text: every result stays
// inside its buffer and is terminated, the file name and extension lie
// inside the path, a full path is absolute, and a relative path, followed
// from where it starts, leads where it was made to lead. A path resolved
// against a folder is absolute, or empty when it cannot be made.
//
// Input: a room byte, then `from`, a 0xFF byte, and `to`. Bytes below 0x80
// are those characters (0 is skipped); the others become units from U+0100.
#include "base/os/ospath.h"

#include "core/error/error.h"
#include "base/rtl/str/str.h"
#include "sys/fs/fs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_path.cpp:%d: check failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

bool IsSlash(char16_t c) { return c == u'\\' || c == u'/'; }

std::u16string Decode(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i < size && text.size() < 600; ++i) {
        if (!data[i])
            continue;
        text += data[i] < 0x80 ? char16_t(data[i]) : char16_t(0x100 + data[i]);
    }
    return text;
}

bool Terminated(const std::vector<char16_t>& buffer) {
    for (char16_t c : buffer)
        if (!c)
            return true;
    return false;
}


void Parts(const std::u16string& path) {
    const char16_t* name = PathGetFileName(path.c_str());
    const char16_t* extension = PathGetExt(path.c_str());
    const char16_t* end = path.c_str() + path.size();
    Check(name >= path.c_str() && name <= end && extension >= name && extension <= end);
    Check(extension == end || *extension == u'.');
    for (const char16_t* p = name; p < end; ++p)
        Check(!IsSlash(*p));
    PathIsRelative(path.c_str());
}

// A path of plain components under a root: "\a\b" or "C:\a\b".
bool IsPlain(const std::u16string& path) {
    size_t i = 0;
    if (path.size() >= 2 && path[1] == u':')
        i = 2;
    if (i >= path.size() || path[i] != u'\\' || path.size() > 200)
        return false;
    std::u16string component;
    for (size_t k = i + 1; k <= path.size(); ++k) {
        if (k == path.size() || path[k] == u'\\') {
            if (component.empty() || component == u"." || component == u"..")
                return false;
            component.clear();
        } else if (path[k] == u'/' || path[k] == u':') {
            return false;
        } else {
            component += path[k];
        }
    }
    return true;
}

std::u16string Full(const std::u16string& path) {
    std::vector<char16_t> full(SYS_MAX_PATH);
    if (!PathFromString(full.data(), path.c_str(), SYS_MAX_PATH))
        return u"<none>";
    return full.data();
}

void Relative(const std::u16string& from, const std::u16string& to, unsigned room, bool fromIsDir) {
    uint32_t flags = fromIsDir ? PATH_RELATIVE_FROM_DIR : 0;
    std::vector<char16_t> dst(room ? room : 1, u'#');
    if (room) {
        bool ok = PathGetRelative(dst.data(), from.c_str(), flags, to.c_str(), 0, room);
        Check(Terminated(dst) && (ok || dst[0] == 0));
    }
    if (!IsPlain(from) || !IsPlain(to))
        return;
    std::vector<char16_t> relative(SYS_MAX_PATH * 2);
    if (!PathGetRelative(relative.data(), from.c_str(), flags, to.c_str(), 0, relative.size()))
        return;
    std::u16string folder = from;
    if (!fromIsDir)
        folder = folder.substr(0, folder.rfind(u'\\'));
    std::u16string followed = Full(folder + u"\\" + relative.data());
    std::u16string target = Full(to);
    if (followed != u"<none>" && target != u"<none>")
        Check(StrCmpI(followed.c_str(), target.c_str()) == 0);
}

// src resolved against a folder: against the arbitrary text itself (which
// rarely names a folder) and against the temporary folder, which exists.
void AgainstFolder(const std::u16string& src, const std::u16string& baseDir, unsigned room) {
    static const std::u16string s_temp = [] {
        std::vector<char16_t> temp(SYS_MAX_PATH);
        PathGetTempDir(temp.data(), SYS_MAX_PATH);
        return std::u16string(temp.data());
    }();
    for (const std::u16string* base : {&baseDir, &s_temp}) {
        std::vector<char16_t> dst(room ? room : 1, u'#');
        if (!room)
            continue;
        bool ok = PathFromStringRelative(dst.data(), src.c_str(), room, base->c_str());
        Check(Terminated(dst));
        Check(ok ? !PathIsRelative(dst.data()) : dst[0] == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        ErrorSetAssertHandler([](const char*, const char*, int) { std::abort(); });
        return true;
    }();
    (void)once;
    if (!size)
        return 0;
    unsigned room = data[0] % 64;
    ++data;
    --size;
    size_t split = 0;
    while (split < size && data[split] != 0xFF)
        ++split;
    std::u16string from = Decode(data, split);
    std::u16string to = split < size ? Decode(data + split + 1, size - split - 1) : u"";

    Parts(from);
    Parts(to);
    Relative(from, to, room, true);
    Relative(from, to, room, false);
    AgainstFolder(to, from, room);

    std::vector<char16_t> full(room ? room : 1, u'#');
    if (room && !from.empty()) {
        bool ok = PathFromString(full.data(), from.c_str(), room);
        Check(Terminated(full) && (!ok || !PathIsRelative(full.data())));
    }
    return 0;
}
