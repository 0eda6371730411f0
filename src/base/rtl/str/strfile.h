// Whole files as text, for the parsers of text files (response files of the
// command line, profiles). The calls have the shape of the file API's open,
// text lock, unlock, write and close, which plugs in here through
// StrFileSetOps; until it does, nothing opens. Tests install the in-memory
// files of strfile_testing.h.
#pragma once

struct StrFileOps {
    // Null when the file cannot be opened.
    void* (*openRead)(const char16_t* path);
    void* (*openWrite)(const char16_t* path);
    // 16-bit text beginning with U+FEFF, bytes counting the mark; two zero
    // bytes follow the data, but bytes may be odd, so readers take
    // bytes / 2 units and never rely on a terminator.
    const char16_t* (*lockText)(void* file, unsigned* bytes);
    void (*unlock)(void* file, const char16_t* text);
    // Replaces the whole content; false when it failed.
    bool (*write)(void* file, const void* data, unsigned bytes);
    void (*close)(void* file);
};

// Returns the previous table; null restores the one where nothing opens.
const StrFileOps* StrFileSetOps(const StrFileOps* ops);
const StrFileOps* StrFileGetOps();

constexpr char16_t STR_FILE_BOM = 0xFEFF;
