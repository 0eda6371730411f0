// The system registry: a tree of keys holding named values, in two hives.
//
// Each hive is one text file: the current user's under $XDG_CONFIG_HOME/
// zavrenne (or ~/.config/zavrenne), the machine's under a folder that is
// /etc/zavrenne unless set otherwise. Every change rewrites the file whole
// (a new file renamed over the old one, under a lock shared with other
// processes), so a reader never sees half a change. Key and value names
// compare without regard to the case of A-Z and keep the case they were
// created with.
//
// A hive that this user cannot write (the machine hive of a user who is not
// the administrator) refuses write access with SYS_REG_ACCESS_DENIED, which
// is how the program learns that it may not install for every user.
#pragma once

#include <cstddef>
#include <cstdint>

struct SysKey;   // an open key; closed with SysRegCloseKey

// The hive roots: always open with full access; closing them does nothing.
extern SysKey* const SYS_HKEY_CURRENT_USER;
extern SysKey* const SYS_HKEY_LOCAL_MACHINE;

// Result codes, with the numbers of the platform's error codes.
constexpr uint32_t SYS_REG_SUCCESS = 0;
constexpr uint32_t SYS_REG_NOT_FOUND = 2;            // no such key or value
constexpr uint32_t SYS_REG_ACCESS_DENIED = 5;        // hive not writable, handle lacks the access,
                                                     // or the key to delete has subkeys
constexpr uint32_t SYS_REG_INVALID_HANDLE = 6;
constexpr uint32_t SYS_REG_INVALID_PARAMETER = 87;
constexpr uint32_t SYS_REG_BAD_PATHNAME = 161;       // empty or over-long key name, or too deep
constexpr uint32_t SYS_REG_MORE_DATA = 234;          // buffer too small; *bytes says how much
constexpr uint32_t SYS_REG_IO_FAILED = 1016;         // the hive file could not be written
constexpr uint32_t SYS_REG_KEY_DELETED = 1018;       // the open key no longer exists

// Value types.
constexpr uint32_t SYS_REG_SZ = 1;      // UTF-16 text; read back with its terminator
constexpr uint32_t SYS_REG_DWORD = 4;   // 32-bit number, 4 bytes

// Access rights of an open key.
constexpr uint32_t SYS_KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t SYS_KEY_SET_VALUE = 0x0002;
constexpr uint32_t SYS_KEY_CREATE_SUB_KEY = 0x0004;
constexpr uint32_t SYS_KEY_READ = 0x20019;
constexpr uint32_t SYS_KEY_WRITE = 0x20006;
constexpr uint32_t SYS_KEY_ALL_ACCESS = 0xF003F;

// What SysRegCreateKeyEx did.
constexpr uint32_t SYS_REG_CREATED_NEW_KEY = 1;
constexpr uint32_t SYS_REG_OPENED_EXISTING_KEY = 2;

// Longest key name (one path component) and value name, in UTF-16 units.
constexpr size_t SYS_REG_MAX_KEY_NAME = 255;
constexpr size_t SYS_REG_MAX_VALUE_NAME = 16383;
// Most key names in one path: keys nest at most this deep.
constexpr size_t SYS_REG_MAX_DEPTH = 512;

// Paths are relative to key, with "\" between key names; null or empty
// names the key itself. A null or empty value name is the key's default value.

// Opens an existing key. Asking for set-value or create-subkey access on a
// hive this user cannot write gives SYS_REG_ACCESS_DENIED. *result is null
// on failure.
uint32_t SysRegOpenKeyEx(SysKey* key, const char16_t* subKey, uint32_t access, SysKey** result);
// Opens the key, creating it and any missing parents. disposition may be null.
uint32_t SysRegCreateKeyEx(SysKey* key, const char16_t* subKey, uint32_t access, SysKey** result,
                           uint32_t* disposition);
uint32_t SysRegCloseKey(SysKey* key);

// Reads a value: its type (type may be null) and its bytes into data, which
// holds *bytes. With a null data only the size is reported. A buffer that is
// too small gives SYS_REG_MORE_DATA with the size needed in *bytes.
uint32_t SysRegQueryValueEx(SysKey* key, const char16_t* name, uint32_t* type, void* data,
                            uint32_t* bytes);
// Writes a value. SYS_REG_SZ takes bytes / 2 units up to the first 0 unit;
// SYS_REG_DWORD takes exactly 4 bytes. Other types are not stored.
uint32_t SysRegSetValueEx(SysKey* key, const char16_t* name, uint32_t type, const void* data,
                          uint32_t bytes);
uint32_t SysRegDeleteValue(SysKey* key, const char16_t* name);
// Deletes a key that has no subkeys; one that has some is refused with
// SYS_REG_ACCESS_DENIED and stays as it was.
uint32_t SysRegDeleteKey(SysKey* key, const char16_t* subKey);

// Where the hives live. A null folder restores its default (read from the
// environment at each call). Tests point both at scratch folders.
void SysRegSetHiveFolders(const char* userFolder, const char* machineFolder);
// The folder of a root's hive file. False when it cannot be told (no home
// folder) or does not fit.
bool SysRegGetHiveFolder(SysKey* root, char* dst, size_t dstBytes);

constexpr const char* SYS_REG_HIVE_FILE = "registry.txt";
// A hive file that could not be read whole is copied here before the first
// change rewrites it, so that nothing of it is lost.
constexpr const char* SYS_REG_DAMAGED_FILE = "registry.txt.bad";
constexpr const char* SYS_REG_MACHINE_FOLDER = "/etc/zavrenne";
