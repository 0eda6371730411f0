// Model files through the loader, as they lie in the archive: any bytes give
// records (filled or empty), never a fault, and every lineage name a file
// carries is resolved, followed or refused: a lineage slot holds a skeleton
// with sequences that is not the loaded one, and nothing of a load stays
// behind once its records are let go. The input is a few files of the
// archive (mdlseeds_testing.h gives the layout); the first is loaded.
#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "core/endian/endian.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/load/mdlload.h"
#include "engine/model/file/mdlrecord.h"
#include "engine/model/writer/mdlseeds_testing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// The run's archive folder, removed when the run ends.
char s_folder[] = "/tmp/fuzz_mdl_load.XXXXXX";

void RemoveFolder() {
    std::error_code error;
    std::filesystem::remove_all(s_folder, error);
}

CMdlTestArchive* Archive() {
    static CMdlTestArchive* s_archive = [] {
        Check(mkdtemp(s_folder) != nullptr);
        std::atexit(RemoveFolder);
        auto* archive = new CMdlTestArchive(s_folder);
        Check(archive->IsOpen());
        std::vector<MdlSeedStream> ancestors;
        MdlBuildLoadAncestors(&ancestors);
        for (const MdlSeedStream& stream : ancestors)
            Check(archive->Put(stream.fileId, stream.stream, stream.bytes));
        return archive;
    }();
    return s_archive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    CMdlTestArchive* archive = Archive();
    // What the last input wrote goes (an expansion writes the full form of
    // a compact file too): what this one names is all there is.
    for (uint32_t i = 0; i < MDL_LOAD_MAX_FILES; ++i)
        ArchiveFileDelete(nullptr, MDL_LOAD_FIRST_ID + i);
    const uint8_t* end = data + size;
    uint32_t files = 0;
    while (files < MDL_LOAD_MAX_FILES && end - data >= 5) {
        const uint32_t stream = data[0] ? MDL_STREAM_FULL : MDL_STREAM_COMPACT;
        const uint32_t bytes = uint32_t(std::min<uint64_t>(EndianLoad32(data + 1), uint64_t(end - data - 5)));
        data += 5;
        archive->Put(MDL_LOAD_FIRST_ID + files++, stream, std::vector<uint8_t>(data, data + bytes));
        data += bytes;
    }
    if (!files)
        return 0;
    const std::u16string name = MdlArchiveName(MDL_LOAD_FIRST_ID);
    CMdlGeometryRecord* geom = nullptr;
    CMdlSkeletonRecord* skel = nullptr;
    HHandle file = nullptr;
    ModelFileLoad(name.c_str(), &geom, &skel, &file);
    Check(geom && skel);
    HandleCloseSafe(file);
    for (CMdlSkeletonRecord* ancestor : skel->m_lineage)
        Check(!ancestor || (ancestor != skel && !ancestor->m_skel.sequences.empty()));
    // Everything goes again: the next input finds nothing cached.
    for (CMdlFileRecord* record : {static_cast<CMdlFileRecord*>(geom), static_cast<CMdlFileRecord*>(skel)}) {
        MdlRecordAddInstance(record);
        MdlRecordRelease(record, true);
    }
    ModelShutdown();
    Check(MdlRecordCount() == 0);
    return 0;
}
