/*
 * Converts dependency lists between their in-memory form, zero-ended names closed by an empty
 * name, and the chunk form, a five-byte header followed by the names alone. Writing and reading
 * apply the same name check, but a bad name is an assert for the writer and a logged failure for
 * the reader. The reader appends to the caller's array and undoes its additions when it fails.
 */
#include "engine/map/services/mappath.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "core/endian/endian.h"

#include <cstring>

bool MapPathValidName(const char16_t* filename, uint32_t* strLen) {
    ASSERT(filename);
    ASSERT(strLen);
    // Counts no further than one past the limit: a name from a download may
    // be very long, and its length beyond the limit does not matter.
    uint32_t chars = 0;
    // The bound is tested before the character, so nothing past index 259 is read; a name of 300
    // characters reports 260.
    while (chars <= MAP_PATH_MAX_CHARS && filename[chars])
        ++chars;
    *strLen = chars;
    if (chars >= 1 && chars <= MAP_PATH_MAX_CHARS)
        return true;
    // A nonzero id means the name encodes an archive file, which is logged by that id; other names
    // are logged as text.
    if (uint32_t fileId = ExtractArchiveFileId(filename))
        LogMsg(LOG_SEVERITY_ERROR, "MapPath: Invalid filename '%#08x'", fileId);
    else
        LogMsg(LOG_SEVERITY_ERROR, u"MapPath: Invalid filename '%s'", filename);
    return false;
}

void MapPathWrite(const char16_t* filenames, TArray<uint8_t>* buffer) {
    ASSERT(filenames);
    ASSERT(buffer);
    uint8_t header[MAP_PATH_HEADER_BYTES];
    EndianStore32(header, MAP_PATH_SIGNATURE);
    header[4] = MAP_PATH_VERSION;
    buffer->Append(header, sizeof(header));
    for (const char16_t* name = filenames; *name;) {
        uint32_t chars = 0;
        bool pathValid = MapPathValidName(name, &chars);
        ASSERT(pathValid);
        // Runs through index chars, so the name's zero character is written too.
        for (uint32_t i = 0; i <= chars; ++i) {
            uint8_t unit[2];
            EndianStore16(unit, uint16_t(name[i]));
            buffer->Append(unit, 2);
        }
        name += chars + 1;
    }
}

bool MapPathRead(uint32_t dataLength, const void* data, TArray<char16_t>* filenames) {
    ASSERT(dataLength);
    ASSERT(data);
    ASSERT(filenames);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (dataLength < MAP_PATH_HEADER_BYTES) {
        LogMsg(LOG_SEVERITY_ERROR, "MapPath: Invalid size");
        return false;
    }
    uint32_t signature = EndianLoad32(bytes);
    if (signature != MAP_PATH_SIGNATURE && signature != MAP_PATH_SIGNATURE_OLD) {
        LogMsg(LOG_SEVERITY_ERROR, "MapPath: Invalid signature (expected %x, found %x)", MAP_PATH_SIGNATURE,
               signature);
        return false;
    }
    if (bytes[4] != MAP_PATH_VERSION) {
        LogMsg(LOG_SEVERITY_ERROR, "MapPath: Invalid version (found %u, expected %u)", unsigned(bytes[4]),
               unsigned(MAP_PATH_VERSION));
        return false;
    }

    // The names start at an odd offset of the chunk: they are read from an
    // aligned copy of the whole units (a last odd byte cannot end a name).
    uint32_t units = (dataLength - MAP_PATH_HEADER_BYTES) / 2;
    TArray<char16_t> copy;
    copy.SetCountAlloc(units, units);
    for (uint32_t i = 0; i < units; ++i)
        copy[i] = char16_t(EndianLoad16(bytes + MAP_PATH_HEADER_BYTES + 2 * i));

    // Marks where the caller's own content ends, so that a bad name later in the list can take
    // back the valid ones appended before it.
    uint32_t before = filenames->Count();
    const char16_t* cursor = copy.Ptr();
    const char16_t* end = cursor + units;
    // A chunk that is only a header has no units and yields an empty list without calling
    // StrBlockNext.
    while (const char16_t* name = units ? StrBlockNext(&cursor, end) : nullptr) {
        uint32_t chars = 0;
        if (!MapPathValidName(name, &chars)) {
            filenames->SetCount(before);
            return false;
        }
        filenames->Append(name, chars + 1);
    }
    return true;
}

// The pointers refer into filenames, so they hold only while that list stays in place and
// unchanged.
void MapPathIndexNames(const char16_t* filenames, std::vector<const char16_t*>* out) {
    out->clear();
    if (!filenames)
        return;
    while (*filenames) {
        out->push_back(filenames);
        while (*filenames)
            ++filenames;
        ++filenames;
    }
}
