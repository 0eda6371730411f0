// The path helpers on arbitrary UTF-16 text (two bytes a unit), as paths
// from the command line, archives and servers reach them: no write past a
// destination, no assertion (a drive from PathSplit never ends in a
// separator), and splitting then making gives the path back, with "\" for
// "/", whenever no part had to be cut.
#include "base/rtl/program/path.h"
#include "base/rtl/str/str.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char16_t> text(size / 2 + 1, 0);
    for (size_t i = 0; i + 1 < size; i += 2) {
        char16_t unit = char16_t(data[i] | (data[i + 1] << 8));
        text[i / 2] = unit;
    }
    const char16_t* path = text.data();
    unsigned length = StrLen(path);

    char16_t drive[SYS_MAX_PATH], dir[SYS_MAX_PATH], fname[PATH_MAX_NAME], ext[PATH_MAX_NAME];
    PathSplit(path, drive, dir, fname, ext);
    unsigned parts = StrLen(drive) + StrLen(dir) + StrLen(fname) + StrLen(ext);
    Check(parts <= length);
    if (parts == length && length < SYS_MAX_PATH) {
        char16_t made[SYS_MAX_PATH];
        PathMake(made, SYS_MAX_PATH, drive, dir, fname, ext);
        Check(StrLen(made) == length);
        for (unsigned i = 0; i < length; ++i)
            Check(made[i] == (path[i] == u'/' ? u'\\' : path[i]));
    }

    // Every operation into a destination of exactly its room, so that ASan
    // sees an overflow; the room comes from the first byte.
    unsigned room = size ? 1 + data[0] % 300 : 1;
    std::vector<char16_t> dst(room);
    const char16_t* second = path + length / 2;
    PathGetDir(dst.data(), path, room);
    Check(StrLen(dst.data()) < room);
    PathStripDir(dst.data(), path, room);
    PathRemoveExt(dst.data(), path, room);
    PathSetExt(dst.data(), path, second, room);
    PathSetDefaultExt(dst.data(), path, second, room);
    PathCombine(dst.data(), path, second, room);
    Check(StrLen(dst.data()) < room);
    // In place.
    std::vector<char16_t> same(text);
    PathRemoveExt(same.data(), same.data(), unsigned(same.size()));
    PathCombine(same.data(), same.data(), path, unsigned(same.size()));
    return 0;
}
