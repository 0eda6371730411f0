// In-memory files behind the text-file calls, for tests and fuzz targets.
// Text is handed out as the file API does: data with the mark U+FEFF as
// it is (odd lengths included), byte-swapped UTF-16 swapped, anything else
// taken as UTF-8 and widened behind a mark; always two zero bytes after.
#pragma once

#include <string>

void StrFileFakeInstall();    // installs the fake with no files
void StrFileFakeUninstall();  // back to the previous table
void StrFileFakeSet(const std::u16string& path, const std::string& bytes);
void StrFileFakeRemove(const std::u16string& path);
bool StrFileFakeGet(const std::u16string& path, std::string* bytes);
// Writes to this path fail from now on (an empty path: none fail).
void StrFileFakeFailWrites(const std::u16string& path);
int StrFileFakeOpenCount();  // files open now
