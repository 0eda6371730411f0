// The composite data file through the loader, then every list of every row
// and profession, the manifest of every listed id and of all records: a bad
// file is refused with empty tables, a loaded one answers every lookup
// with pointers inside the id pool, ids that name records, and no
// assertion. Files the loader accepts are written again byte for byte.
#include "engine/composite/compdata.h"

#include "core/error/error.h"
#include "testing/fuzz_input.h"

#include <algorithm>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    const bool loaded = CompositeDataLoadBytes(data, size);
    uint32_t records = 0;
    CompositeDataGetRecords(&records);
    uint32_t pooled = 0;
    const uint16_t* pool = CompositeDataGetPool(&pooled);
    if (!loaded && (records || pooled || CompositeDataGetRowCount()))
        FuzzFail("fuzz_composite_data", "refused file left tables", records, pooled);

    std::vector<uint32_t> files;
    // Races past the rows and professions past the tables are asked too.
    for (uint32_t race = 0; race <= CompositeDataGetRowCount() + 1 && race < 4; ++race) {
        for (uint32_t profession = 0; profession < 16; ++profession) {
            for (uint32_t type = 0; type < COMPOSITE_LIST_TYPES; ++type) {
                uint32_t count = 0;
                const uint16_t* ids = CompositeDataGetList(type, race, profession, &count);
                if (!count)
                    continue;
                if (ids < pool || ids + count > pool + pooled)
                    FuzzFail("fuzz_composite_data", "list outside the pool", race, profession);
                std::vector<uint32_t> wide(ids, ids + count);
                for (uint32_t id : wide) {
                    if (id == 0 || id >= records)
                        FuzzFail("fuzz_composite_data", "list names no record", id, records);
                    (void)CompositeDataGetRecord(id);
                    (void)CompositeGetType(id);
                    (void)CompositeIsItem(id);
                    (void)CompositeMatches(id, profession, type);
                }
                files.clear();
                CompositeGetManifest(count, wide.data(), &files);
            }
        }
    }
    files.clear();
    CompositeGetManifestAll(&files);

    if (loaded) {
        CompositeDataContent content;
        if (!CompositeDataRead(data, size, &content))
            FuzzFail("fuzz_composite_data", "loaded but not read", uint32_t(size), 0);
        const std::vector<uint8_t> again = CompositeDataWrite(content);
        // The written file is canonical: the input less its 1-3 trailing bytes.
        if (again.size() > size || size - again.size() > 3 ||
            !std::equal(again.begin(), again.end(), data))
            FuzzFail("fuzz_composite_data", "write(read(b)) differs", uint32_t(size), uint32_t(again.size()));
    }
    CompositeDataClear();
    return 0;
}
