/*
 * Wraps the system registry so that callers handle no status codes: a failed open gives a null
 * key, and the read, write, delete and close functions accept that null, so they can follow an
 * open without a check. Keys from the open and create functions belong to the caller, who must
 * close them. Required names and buffers are asserted before the key is looked at, so a null one
 * is caught even when the key is null.
 */
#include "base/os/osreg.h"

#include "core/error/error.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"

SysKey* OsRegOpenKey(SysKey* key, const char16_t* keyName, uint32_t access) {
    ASSERT(key);
    ASSERT(keyName);
    SysKey* opened = nullptr;
    if (SysRegOpenKeyEx(key, keyName, access, &opened) != SYS_REG_SUCCESS)
        return nullptr;
    return opened;
}

SysKey* OsRegCreateKey(SysKey* key, const char16_t* keyName, uint32_t access) {
    ASSERT(key);
    ASSERT(keyName);
    SysKey* opened = nullptr;
    if (SysRegCreateKeyEx(key, keyName, access, &opened, nullptr) != SYS_REG_SUCCESS)
        return nullptr;
    return opened;
}

void OsRegCloseKey(SysKey* key) {
    if (key)
        SysRegCloseKey(key);
}

void OsRegDeleteKey(SysKey* key, const char16_t* keyName) {
    ASSERT(keyName);
    if (key)
        SysRegDeleteKey(key, keyName);
}

void OsRegDeleteValue(SysKey* key, const char16_t* name) {
    if (key)
        SysRegDeleteValue(key, name);
}

void OsRegReadString(SysKey* key, const char16_t* name, uint32_t chars, char16_t* dest) {
    ASSERT(dest);
    ASSERT(chars);
    // Emptied first, so that every early return below leaves a terminated string.
    dest[0] = 0;
    if (!key)
        return;
    uint32_t type = 0;
    uint32_t bytes = 0;
    if (SysRegQueryValueEx(key, name, &type, nullptr, &bytes) != SYS_REG_SUCCESS || type != SYS_REG_SZ)
        return;
    // Read whole, then cut: the registry refuses a buffer that is too small.
    char16_t* text = static_cast<char16_t*>(MEM_ALLOC(bytes + sizeof(char16_t)));
    uint32_t got = bytes;
    if (SysRegQueryValueEx(key, name, &type, text, &got) == SYS_REG_SUCCESS && type == SYS_REG_SZ) {
        // The stored text may lack a terminator, so the buffer has one unit more than the data: 10
        // bytes read put the zero at index 5, inside the 12 bytes allocated.
        text[got / sizeof(char16_t)] = 0;
        StrCopy(dest, text, chars);
    }
    MemFree(text);
}

bool OsRegReadDword(SysKey* key, const char16_t* name, uint32_t* result) {
    ASSERT(result);
    *result = 0;
    if (!key)
        return false;
    uint32_t type = 0;
    uint32_t value = 0;
    uint32_t bytes = sizeof(value);
    // bytes goes in as the room available and comes back as the stored size, so a number of
    // another width is refused.
    if (SysRegQueryValueEx(key, name, &type, &value, &bytes) != SYS_REG_SUCCESS || type != SYS_REG_DWORD ||
        bytes != sizeof(value))
        return false;
    *result = value;
    return true;
}

void OsRegWriteString(SysKey* key, const char16_t* name, const char16_t* string) {
    ASSERT(string);
    if (key)
        SysRegSetValueEx(key, name, SYS_REG_SZ, string, StrBytes(string));
}

void OsRegWriteDword(SysKey* key, const char16_t* name, uint32_t value) {
    if (key)
        SysRegSetValueEx(key, name, SYS_REG_DWORD, &value, sizeof(value));
}

void OsRegGetString(const char16_t* programName, const char16_t* valueName, char16_t* dest, uint32_t chars) {
    ASSERT(programName);
    ASSERT(valueName);
    ASSERT(dest);
    ASSERT(chars);
    dest[0] = 0;
    char16_t keyName[SYS_REG_MAX_KEY_NAME * 2];
    StrPrintf(keyName, SYS_REG_MAX_KEY_NAME * 2, u"Software\\%s", programName);
    SysKey* key = OsRegOpenKey(SYS_HKEY_LOCAL_MACHINE, keyName, SYS_KEY_READ);
    // The user's key is tried when the machine's cannot be opened for whatever reason, not when it
    // merely lacks the value.
    if (!key)
        key = OsRegOpenKey(SYS_HKEY_CURRENT_USER, keyName, SYS_KEY_READ);
    if (!key)
        return;
    OsRegReadString(key, valueName, chars, dest);
    OsRegCloseKey(key);
}
