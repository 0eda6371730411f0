// Stripped client maps, as the file server sends them, through the
// conversion to the Bloated stage and then the loader: a map converts and
// loads, or fails with its chunk report; never a fault. The models and
// textures the full world names are in the target's archive, so that the
// props' and the ground cover's bloat read real files.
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
    TArray<uint8_t> bloated(256);
    const bool converted = MapConvert(name, uint32_t(image.size()), image.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOATED,
                                      &progress, &bloated, nullptr, nullptr);
    if (progress.m_tasks.Count() != 1)
        std::abort();
    if (!converted || !bloated.Count())
        return 0;
    MapRecord* map = MapLoadData(MAP_TYPE_CLIENT, name, 0, bloated.Count(), bloated.Ptr(), &progress);
    if (progress.m_tasks.Count() != 1)
        std::abort();
    if (map)
        MapDestroy(map);
    return 0;
}
