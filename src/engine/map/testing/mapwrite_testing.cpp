/*
 * Builds a RIFF chunk file in memory through a handle the builder owns, and splits a finished
 * image back into its chunks. Data and dependency payloads go to the chunk whose id MapChunkId
 * derives from kind, type and stage, and Image serialises what has been written so far.
 */
#include "engine/map/testing/mapwrite_testing.h"

#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "core/endian/endian.h"
#include "engine/map/services/mappath.h"

CMapBuilder::CMapBuilder(uint8_t riffType) : m_riff(RiffCreate(riffType)) {}

CMapBuilder::~CMapBuilder() { HandleClose(m_riff); }

void CMapBuilder::SetChunk(uint32_t id, const MapBytes& bytes) {
    TArray<uint8_t>* buffer = RiffChunkLockWrite(m_riff, id);
    buffer->Append(bytes.data(), bytes.size());
    RiffChunkUnlockWrite(m_riff, id);
}

void CMapBuilder::SetData(uint32_t kind, uint32_t stage, const MapBytes& payload) {
    SetChunk(MapChunkId(kind, MAP_CHUNK_TYPE_DATA, stage), payload);
}

void CMapBuilder::SetDependencies(uint32_t kind, uint32_t stage, const std::vector<std::u16string>& names) {
    std::u16string list;
    // A terminator follows each name and one more closes the list: names a and b become a, 0, b,
    // 0, 0.
    for (const std::u16string& name : names)
        list += name + u'\0';
    list += u'\0';
    uint32_t id = MapChunkId(kind, MAP_CHUNK_TYPE_DEPENDENCIES, stage);
    MapPathWrite(list.c_str(), RiffChunkLockWrite(m_riff, id));
    RiffChunkUnlockWrite(m_riff, id);
}

MapBytes CMapBuilder::Image() const {
    TArray<uint8_t> buffer;
    RiffWrite(m_riff, &buffer);
    return MapBytes(buffer.Ptr(), buffer.Term());
}

std::vector<MapChunkView> MapReadChunks(const MapBytes& image) {
    std::vector<MapChunkView> chunks;
    size_t at = RIFF_HEADER_BYTES;
    while (at + 8 <= image.size()) {
        uint32_t id = EndianLoad32(&image[at]);
        uint32_t bytes = EndianLoad32(&image[at + 4]);
        at += 8;
        // Comparing with the bytes left avoids a sum that could wrap. A chunk claiming more than
        // remains ends the walk, and those read before it are kept.
        if (bytes > image.size() - at)
            break;
        chunks.push_back({id, MapBytes(image.begin() + at, image.begin() + at + bytes)});
        at += bytes;
    }
    return chunks;
}

std::u16string MapArchiveName(uint32_t fileId) {
    char16_t path[3];
    FormatArchiveFileId(fileId, path);
    return std::u16string(path, 2);
}
