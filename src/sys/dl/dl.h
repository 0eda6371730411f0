// Libraries the program loads by name at run time. Nothing is loaded from
// disk: each stand-in that plays a platform library registers its exports
// here once at start-up, and a test can make any of them absent.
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
bool SysFreeLibrary(SysModule module);
// Loads not yet freed of the named library (0 for an unknown name).
uint32_t SysDlLoadCount(const char* fileName);
