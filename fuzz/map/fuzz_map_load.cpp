// Bloated client maps through the loader, with every chunk-table row that
// exists: a map loads and is destroyed, or fails with its chunk report;
// never a fault, and nothing of a failed load survives.
#include "base/file/file.h"
#include "engine/map/mapdata.h"
#include "fuzz_map_archive.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > (4u << 20))
        return 0;
    MapFuzzEnsureArchive();
    // The name the seeds' map parameters were scrambled under.
    char16_t name[3];
    FormatArchiveFileId(MAP_FUZZ_FILE_ID, name);
    std::vector<uint8_t> image(data, data + size);
    MsProgress progress;
    MapRecord* map = MapLoadData(MAP_TYPE_CLIENT, name, 0, uint32_t(image.size()), image.data(), &progress);
    if (progress.m_tasks.Count() != 1)
        std::abort();
    if (map)
        MapDestroy(map);
    return 0;
}
