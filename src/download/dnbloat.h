// The expansion service: turns a downloaded file into the form the archive
// stores, by file type, for the archive writer.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

// Expansion types.
enum EDnBloatType : uint32_t {
    DN_BLOAT_NONE = 0,
    DN_BLOAT_TEXTURE = 1,           // "MTEX": the texture expansion, in steps
    DN_BLOAT_SERVER_MAP = 2,        // chunk type 1: never sent to clients
    DN_BLOAT_MAP = 3,               // chunk type 3: map conversion, on the client context
    DN_BLOAT_MODEL = 4,             // chunk type 2: model expansion, in steps
    DN_BLOAT_MODEL_2 = 5,           // chunk type 5: the same
    DN_BLOAT_TERRAIN_TEXTURE = 6,   // "MTTX": terrain-texture conversion
    DN_BLOAT_PLAIN_CHUNKS = 7,      // chunk type 8: none
    DN_BLOAT_INVALID = 8,           // chunk types 4, 6 and 7: no client content
};

uint32_t DnBloatGetType(uint32_t bytes, const void* data);
// Bit 0 the expansion runs on the client context, bit 1 it may be deferred.
uint32_t DnBloatGetKind(uint32_t bytes, const void* data);
// failed is set when the file cannot become archive content (the writer
// fetches it again). newData receives the archive form when it differs from
// the download; stepState (null: finish in one call) is non-null on return
// while an expansion in steps is under way.
void DnBloat(uint32_t fileId, uint32_t outputBytes, const uint8_t* data, bool* failed, TArray<uint8_t>* newData,
             void** stepState);

// The expanders of the graphics, model and map subsystems. Each answers
// success; a step expander keeps its state in *stepState (null when done).
// Until a subsystem registers its expander, files of its type are stored as
// they were downloaded; models are expanded into the open archive by the
// model engine unless an expander of their own is registered.
struct DnBloatExpanders {
    bool (*texture)(uint32_t fileId, uint32_t bytes, const uint8_t* data, TArray<uint8_t>* newData, void** stepState);
    bool (*map)(uint32_t fileId, uint32_t bytes, const uint8_t* data);
    bool (*model)(uint32_t fileId, uint32_t bytes, const uint8_t* data, void** stepState);
    bool (*terrainTexture)(uint32_t fileId, uint32_t bytes, const uint8_t* data, TArray<uint8_t>* newData);
};
void DnBloatSetExpanders(const DnBloatExpanders* expanders);
