// Profiles: an in-memory store of sections, keys and value lists, read from
// and written to INI-style UTF-16 text. The form files, the local
// preferences and the chat filter's word lists are profiles.
//
// Text: the mark U+FEFF, then lines ending in CR, LF or both. "[name]"
// starts a section (keys before the first belong to the section with the
// empty name); "key = value, value" sets a key's values; a ';' after a
// blank (or at a line's start) starts a comment. A '"' toggles quoting:
// inside quotes ',' and ';' are ordinary, blanks stay, CR is dropped and LF
// kept. Names compare without regard to the case of A-Z; sections and keys
// keep their creation order. Files added are parsed lazily, at the next
// access of any kind.
//
// Saving quotes every value that needs it, so that what is read back is
// what was set. Text that no profile file can hold is refused (logged) by
// ProfileSetString: a value with '"' or CR, a section name with ']', CR or
// LF, a key name with '=', CR or LF, blanks at either end, a leading '['
// or ';', or a ';' after a blank; and a save leaves out the one kind of key
// a file can give but no line can hold (a name that begins with ';', read
// from "[A];x=1"), logged, rather than let its values loose as lines. Files
// written without quotes load as they always did.
#pragma once

#include <cstdint>

struct HandleRecord;
using HProfile = HandleRecord*;
using HProfSectionEnum = HandleRecord*;
using HProfKeyEnum = HandleRecord*;

HProfile ProfileCreate();
// 1 when the file could be opened; it is parsed at the next access.
int ProfileAddFile(HProfile profile, const char16_t* path);

// The value at index when the section, the key and a non-empty value
// exist, else defaultStr. The result stays valid until that value is
// replaced or the profile closes.
const char16_t* ProfileGetString(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                                 const char16_t* defaultStr, unsigned index);
// Numbers as wcstol / wcstoul (radix 0) / wcstod read them. A missing value
// gives the default silently; a text without a number gives it with a log
// line; a number followed by more than blanks is used, with a log line.
int32_t ProfileGetInt(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr, int32_t defaultValue,
                      unsigned index);
uint32_t ProfileGetUnsigned(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                            uint32_t defaultValue, unsigned index);
float ProfileGetFloat(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr, float defaultValue,
                      unsigned index);

// Creates the section and the key when missing (at the end of their order),
// grows the value list to index + 1 and stores a copy of the value.
void ProfileSetString(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                      const char16_t* valuestr, unsigned index);
void ProfileSetUnsigned(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr, uint32_t value,
                        unsigned index);

// Writes the whole profile as text; 0 when the file cannot be opened or
// written.
int ProfileSave(HProfile prof, const char16_t* path);

// Enumerators hold a reference to their profile; close them with
// HandleClose. Next gives null at the end.
HProfSectionEnum ProfileSectionEnumCreate(HProfile profile);
const char16_t* ProfileSectionEnumNext(HProfSectionEnum enumerator);
HProfKeyEnum ProfileKeyEnumCreate(HProfile profile, const char16_t* sectionStr);
const char16_t* ProfileKeyEnumNext(HProfKeyEnum enumerator);
// The values of the key that ProfileKeyEnumNext gave last, as the Get calls
// above give them for that section and key, without looking either up
// again (a reader that walks every key reads each value once).
const char16_t* ProfileKeyEnumGetString(HProfKeyEnum enumerator, const char16_t* defaultStr, unsigned index);
int32_t ProfileKeyEnumGetInt(HProfKeyEnum enumerator, int32_t defaultValue, unsigned index);
uint32_t ProfileKeyEnumGetUnsigned(HProfKeyEnum enumerator, uint32_t defaultValue, unsigned index);
// StrHashI of the name of the key that ProfileKeyEnumNext gave last (the
// profile keeps it).
uint32_t ProfileKeyEnumGetHash(HProfKeyEnum enumerator);
