// The program's identity: names for registry paths, window titles and file
// names, and the numbers the crash report and the servers see.
#pragma once

#include <cstdint>

inline const char16_t* ProgramGetName() { return u"Zavrenne"; }
inline const char16_t* ProgramGetShortName() { return u"Zv"; }
inline const char16_t* ProgramGetIdString() { return u"zv1"; }
inline uint32_t ProgramGetId() { return 1; }
inline uint32_t ProgramGetBuild() { return 36981; }

// The extension of the program's own file on this system, "." included:
// none. Code that tells the installed program from a patch image or a
// download by its extension compares with this, never with a literal.
constexpr char16_t PROGRAM_EXT[] = u"";
