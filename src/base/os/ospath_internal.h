// Shared by the path functions of this folder only.
#pragma once

#include <cstddef>

inline bool PathIsSlash(char16_t c) { return c == u'\\' || c == u'/'; }

// Units of a network prefix "\\server\share" ("\\server" without a share
// name) at the start of path; 0 when there is none.
size_t PathPrefixLength(const char16_t* path);
// The network prefix, else a drive "X:" (2), else 0.
size_t PathDriveLength(const char16_t* path);
