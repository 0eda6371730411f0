// The text form of one registry hive, for the registry itself, its tests and
// its fuzz target.
//
//   zavrenne registry 1
//   "Version"=dword:00000003          values of the hive's root
//   ["Software\\Morwick"]             a key: its path as a quoted string
//   "Path"="C:\\Games\\Morwick"       a text value
//   "Count"=dword:0000000a            a number, eight hex digits
//
// Quoted strings are UTF-8 with the escapes \\ \" \n \r \t \0 and \uXXXX
// (any UTF-16 unit, so that text that is not valid UTF-16 survives). Blank
// lines and lines starting with ";" are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct SysRegHiveValue {
    std::u16string name;
    uint32_t type = 0;       // SYS_REG_SZ or SYS_REG_DWORD
    std::u16string text;     // SYS_REG_SZ, without terminator
    uint32_t number = 0;     // SYS_REG_DWORD
    bool operator==(const SysRegHiveValue&) const = default;
};

struct SysRegHiveKey {
    std::u16string name;     // as created; empty for the root
    std::vector<SysRegHiveValue> values;   // in the order they were first set
    std::map<std::u16string, std::unique_ptr<SysRegHiveKey>> subkeys;   // by folded name
    bool operator==(const SysRegHiveKey& other) const;
};

// A tree, so that memory stays in proportion to the file however deep its
// keys are named.
struct SysRegHive {
    SysRegHiveKey root;
    bool operator==(const SysRegHive& other) const { return root == other.root; }
};

// Case folding of key and value names: A-Z only.
std::u16string SysRegFold(std::u16string_view name);

// Reads a hive file. False when the text is not a whole valid hive: the hive
// then holds what came before the first bad line (empty when the header is
// wrong). Never fails otherwise, whatever the bytes.
bool SysRegHiveParse(const char* text, size_t bytes, SysRegHive* hive);
std::string SysRegHiveWrite(const SysRegHive& hive);

// Splits a path into key names. False for an empty name within it (a
// trailing "\" is allowed), one longer than SYS_REG_MAX_KEY_NAME, or more
// than SYS_REG_MAX_DEPTH names.
bool SysRegSplitPath(std::u16string_view path, std::vector<std::u16string>* names);
// The key at the path below the root, or null.
SysRegHiveKey* SysRegHiveFindKey(SysRegHive* hive, const std::vector<std::u16string>& names);
// Adds the key and its missing parents and returns it; path (when given)
// receives its path in the case its names were first created with.
SysRegHiveKey* SysRegHiveAddKey(SysRegHive* hive, const std::vector<std::u16string>& names,
                                std::u16string* path);
