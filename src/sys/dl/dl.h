// Libraries the program loads by name at run time. The platform libraries
// are never loaded from disk: each stand-in that plays one registers its
// exports here once at start-up, and a test can make any of them absent.
// An optional module of the program's own (SysLoadLibraryFile) is loaded
// from disk, only from inside a folder the caller names.
#pragma once

#include <cstdint>

struct SysModuleTag;
using SysModule = SysModuleTag*;
using SysFarProc = void (*)();

struct SysDlExport {
    const char* name;
    SysFarProc proc;
};

// Registers (or replaces) a library; the exports must outlive the program.
// A new library is present.
void SysDlRegister(const char* fileName, const SysDlExport* exports, uint32_t count);
// Makes a registered library present or absent for loads from now on;
// false for a name never registered.
bool SysDlSetPresent(const char* fileName, bool present);

// Names compare ignoring the case of A-Z, as the platform's loader does.
// Null for a library that is absent or unknown. Every load counts; the
// library is unloaded when the loads are freed.
SysModule SysLoadLibrary(const char* fileName);
// Null for an export the library lacks (or a null module).
SysFarProc SysGetProcAddress(SysModule module, const char* name);
// An export by its ordinal: a registered library lists it under the name
// "#<ordinal>" ("#1"); a module loaded from disk has none.
SysFarProc SysGetProcAddressOrdinal(SysModule module, uint32_t ordinal);
bool SysFreeLibrary(SysModule module);
// Loads not yet freed of the named library (0 for an unknown name).
uint32_t SysDlLoadCount(const char* fileName);

// The file extension of a loadable module.
constexpr const char* SYS_DL_MODULE_EXTENSION = ".so";

// Why SysLoadLibraryFile loaded nothing.
constexpr uint32_t SYS_DL_OK = 0;
constexpr uint32_t SYS_DL_OUTSIDE = 1;       // the file (links followed) is not inside the root
constexpr uint32_t SYS_DL_NOT_FOUND = 2;
constexpr uint32_t SYS_DL_NOT_LOADABLE = 3;  // no module, or one that does not load

// Loads a module file (a path in the program's form) only when it lies
// inside the folder root, every link followed and ".." resolved. A library
// registered under the path's text answers first (tests register stand-ins
// so); its path must lie inside root as text. Null with the reason.
SysModule SysLoadLibraryFile(const char16_t* path, const char16_t* root, uint32_t* error);
