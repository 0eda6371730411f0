// Thin registry access for the platform layer and the installation.
//
// Failures are not reported: reads give empty text or 0, and writes and
// deletes on a null key, or that the registry refuses, do nothing.
#pragma once

#include "sys/registry/registry.h"

#include <cstdint>

// Opens an existing key, or opens or creates one (and its missing parents),
// under key (a root key or an open key), with the access asked (SYS_KEY_*).
// Null when that is not possible.
SysKey* OsRegOpenKey(SysKey* key, const char16_t* keyName, uint32_t access);
SysKey* OsRegCreateKey(SysKey* key, const char16_t* keyName, uint32_t access);
// A null key is ignored.
void OsRegCloseKey(SysKey* key);
// Deletes a key that has no subkeys.
void OsRegDeleteKey(SysKey* key, const char16_t* keyName);
void OsRegDeleteValue(SysKey* key, const char16_t* name);

// The value when it is text, cut to chars - 1 units; empty when the key is
// null, the value is missing or is no text.
void OsRegReadString(SysKey* key, const char16_t* name, uint32_t chars, char16_t* dest);
// True with the value when it is a 32-bit number; else false with 0.
bool OsRegReadDword(SysKey* key, const char16_t* name, uint32_t* result);
void OsRegWriteString(SysKey* key, const char16_t* name, const char16_t* string);
void OsRegWriteDword(SysKey* key, const char16_t* name, uint32_t value);

// A text value of the key "Software\<programName>", read from the machine's
// key when that exists, else from the user's; empty when neither exists.
void OsRegGetString(const char16_t* programName, const char16_t* valueName, char16_t* dest, uint32_t chars);
