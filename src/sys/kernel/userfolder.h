// The user's own folder for the program's lock files and the other small
// files its processes share: $XDG_RUNTIME_DIR/zavrenne, else
// $XDG_CONFIG_HOME/zavrenne/locks or ~/.config/zavrenne/locks.
#pragma once

#include <string>

// The folder, with "/" + sub appended when sub is given; false when the
// environment names no home.
bool SysUserFolder(const char* sub, std::string* folder);

// Opens folder as a directory descriptor, creating missing levels for the
// user alone (0700). Fails with -1 and SYS_ERROR_ACCESS_DENIED (or the
// error of the open) when it is a link, not a folder, not this user's, or
// has any of the forbiddenModeBits (e.g. 022: writable by others).
int SysOpenUserFolder(const std::string& folder, unsigned forbiddenModeBits);
