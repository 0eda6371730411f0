/*
 * Formats a file id as a name of at most two UTF-16 units, the third being the terminator.
 */
#include "engine/model/writer/mdlmemarchive_testing.h"

#include "base/file/file.h"

std::u16string MdlArchiveName(uint32_t fileId) {
    char16_t chars[3];
    FormatArchiveFileId(fileId, chars);
    return chars;
}
