// Loading model files into the model cache.
//
// A skeleton that fails to read (its own chunk, or a lineage file that has
// no sequences) is expanded once more from the compact form and read again:
// the full form may have been written by an older expansion, or before an
// ancestor it inherits sequences from was there. The model file stays open
// across that expansion: the file layer gives an open reader the rewritten
// stream at its next lock, so the second reading sees the new bytes.
#include "engine/model/load/mdlload.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/services/riff.h"
#include "core/error/error.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/load/mdlname.h"
#include "engine/model/file/mdlrecord.h"
#include "engine/model/model.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The code a model is refused with when a lineage file cannot give it
// sequences, and what the skeleton reading returns then.
constexpr uint32_t LINEAGE_NO_SEQUENCES = 2;
constexpr uint32_t LINEAGE_FAILED = 4;
// A skeleton too small to be worth an impostor: fewer indices than this at
// the lowest detail level, in at most one part.
constexpr uint32_t IMPOSTOR_MIN_INDICES = 300;
constexpr float IMPOSTOR_MIN_CYLINDER_SPAN = 2.0f;

struct CMdlLoadState {
    // The skeletons being read, outermost first. A lineage name that leads
    // back to one of them (a model naming itself, or a loop of models) is
    // refused: its sequences are not all there yet, and holding it would
    // make a cycle of records that never goes.
    std::vector<const CMdlSkeletonRecord*> loading;
    // Lineage records that gave no sequences, destroyed (so that their files
    // are read again once they have content) when the outermost load ends.
    // Not at once: each failed skeleton is read a second time, and a chain
    // of models whose deepest lineage fails would read every file below it
    // again each time, twice as often at each level up.
    std::vector<CMdlSkeletonRecord*> failedLineage;
};

CMdlLoadState s_load;

bool IsLoading(const CMdlFileRecord* record) {
    return std::find(s_load.loading.begin(), s_load.loading.end(), record) != s_load.loading.end();
}

void DestroyFailedLineage() {
    std::vector<CMdlSkeletonRecord*> failed = std::move(s_load.failedLineage);
    s_load.failedLineage.clear();
    // One in use now stays.
    for (CMdlSkeletonRecord* record : failed)
        if (!record->m_instanceCount)
            delete record;
}

void LogLoadFailed(const std::u16string& name, uint32_t code) {
    LogMsg(LOG_SEVERITY_ERROR, u"Model: load failed on '%s' (%u)", MdlNameReference(name).c_str(), code);
}

// Expands the compact form (stream 0) of an archive model into its full
// form, when it has one.
void ExpandFromCompact(uint32_t fileId) {
    HFile compact = ArchiveFileOpen(nullptr, fileId, MDL_STREAM_COMPACT, FILE_OPEN_READ, nullptr);
    if (!compact)
        return;
    uint32_t bytes = 0;
    const void* data = FileLock(compact, &bytes);
    if (bytes)
        MdlBloat(fileId, bytes, static_cast<const uint8_t*>(data), nullptr);
    FileUnlock(compact, data);
    HandleClose(compact);
}

// The model file's bytes as a chunk file, or null when they are none of a
// model file's types.
HRiff OpenModelRiff(const void* data, uint32_t bytes) {
    const uint8_t type = RiffGetType(bytes, data);
    if (type != MDL_RIFF_TYPE && type != MDL_RIFF_TYPE_IMPOSTOR)
        return nullptr;
    return RiffOpen(RIFF_CREATE_NO_COPY, bytes, data);
}

// The skeleton's lineage: the skeleton record of each name, loaded through
// the cache and counted. 0, or LINEAGE_FAILED with the skeleton emptied
// when one cannot be used.
uint32_t ReadLineage(CMdlSkeletonRecord* record) {
    const std::u16string name = record->Name();
    const std::vector<std::u16string> names = record->m_skel.lineage.strings;
    for (size_t i = 0; i < names.size(); ++i) {
        std::u16string full;
        CMdlSkeletonRecord* ancestor = nullptr;
        if (!MdlLineageResolve(name, names[i], &full)) {
            LogMsg(LOG_SEVERITY_ERROR, u"Model: lineage '%s' of '%s' refused", names[i].c_str(),
                   MdlNameReference(name).c_str());
        } else if (IsLoading(MdlCacheFind(MDL_RECORD_SKELETON, full.c_str())) ||
                   s_load.loading.size() >= MDLEXP_MAX_LINEAGE) {
            LogMsg(LOG_SEVERITY_ERROR, u"Model: lineage '%s' of '%s' leads back to itself",
                   MdlNameReference(full).c_str(), MdlNameReference(name).c_str());
        } else {
            ModelFileLoad(full.c_str(), nullptr, &ancestor, nullptr);
        }
        if (!ancestor || ancestor->m_skel.sequences.empty()) {
            LogLoadFailed(name, LINEAGE_NO_SEQUENCES);
            if (ancestor && std::find(s_load.failedLineage.begin(), s_load.failedLineage.end(), ancestor) ==
                                s_load.failedLineage.end())
                s_load.failedLineage.push_back(ancestor);
            MdlSkeletonRecordEmpty(record);
            return LINEAGE_FAILED;
        }
        MdlRecordAddInstance(ancestor);
        record->m_lineage[i] = ancestor;
    }
    return 0;
}

// The skeleton from the model file's chunks: its string lists, its chunk
// (absent: an empty skeleton) and its lineage. 0 or the failure's code,
// the skeleton emptied.
uint32_t ReadSkeleton(CMdlSkeletonRecord* record, HRiff riff) {
    CModelSkeleton& skel = record->m_skel;
    MdlStringListRead(&skel.soundPaths, riff, MDL_CHUNK_SOUND_PATHS);
    MdlStringListRead(&skel.lineage, riff, MDL_CHUNK_LINEAGE);
    MdlStringListRead(&skel.strings, riff, MDL_CHUNK_SKELETON_STRINGS);
    record->m_lineage.assign(skel.lineage.Count(), nullptr);
    unsigned bytes = 0;
    const uint8_t* chunk = RiffChunkLock(riff, MDL_CHUNK_SKELETON, &bytes);
    if (!chunk)
        return 0;
    uint32_t code = MdlSkeletonRead(&skel, chunk, bytes);
    RiffChunkUnlock(riff, MDL_CHUNK_SKELETON);
    if (!code && !MdlValidate(nullptr, &skel, MdlNameReference(record->Name()).c_str()))
        code = MDL_ERR_INVALID;
    if (code) {
        LogLoadFailed(record->Name(), code);
        MdlSkeletonRecordEmpty(record);
        return code;
    }
    return ReadLineage(record);
}

// Whether a model is too plain for an impostor to be worth drawing: little
// geometry in a single part, or a flat bounding cylinder.
bool TooPlainForImpostor(const CModelGeometry& geom, const CModelSkeleton& skel) {
    uint64_t indices = 0;
    for (const CModelGeoset& geoset : geom.geosets)
        indices += geoset.indexCount[2];
    const uint64_t parts = uint64_t(geom.streakSystemCount) + geom.lightningCount + geom.clothCount +
                           geom.cloudCount + geom.geosets.size();
    if (indices < IMPOSTOR_MIN_INDICES && parts <= 1)
        return true;
    return std::fabs(skel.boundingCylinders[0][1] - skel.boundingCylinders[0][2]) < IMPOSTOR_MIN_CYLINDER_SPAN;
}

void ReadGeometry(CMdlGeometryRecord* record, HRiff riff, bool loose, CMdlSkeletonRecord* skel) {
    CModelGeometry& geom = record->m_geom;
    MdlStringListRead(&geom.texturePaths, riff, MDL_CHUNK_TEXTURE_PATHS);
    MdlStringListRead(&geom.materialPaths, riff, MDL_CHUNK_MATERIAL_PATHS);
    unsigned bytes = 0;
    if (const uint8_t* chunk = RiffChunkLock(riff, MDL_CHUNK_GEOMETRY, &bytes)) {
        uint32_t code = MdlGeometryRead(&geom, chunk, bytes);
        RiffChunkUnlock(riff, MDL_CHUNK_GEOMETRY);
        if (!code && !MdlValidate(&geom, nullptr, MdlNameReference(record->Name()).c_str()))
            code = MDL_ERR_INVALID;
        if (code) {
            LogLoadFailed(record->Name(), code);
            geom = CModelGeometry();
        }
    }
    if (loose)
        geom.m_geometryFlags |= MODEL_GEOMETRY_FLAG_LOOSE_FILE;
    if (skel && !geom.geosets.empty() && (skel->m_skel.m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) &&
        TooPlainForImpostor(geom, skel->m_skel))
        skel->m_skel.m_skeletonFlags &= ~MODEL_SKELETON_FLAG_IMPOSTOR;
}

}  // namespace

HHandle ModelFileOpen(const char16_t* name, uint32_t flags) {
    ASSERT_MSG(name, "name");
    uint32_t error = 0;
    HFile file = nullptr;
    if (const uint32_t fileId = ExtractArchiveFileId(name)) {
        file = ArchiveFileOpen(nullptr, fileId, MDL_STREAM_FULL, flags, &error);
        if (!file && !(flags & FILE_OPEN_WRITE)) {
            ExpandFromCompact(fileId);
            file = ArchiveFileOpen(nullptr, fileId, MDL_STREAM_FULL, flags, &error);
        }
    } else {
        file = FileOpen(name, flags, &error);
    }
    if (!file && !(flags & FILE_OPEN_WRITE))
        LogMsg(LOG_SEVERITY_ERROR, u"Model: file '%s' could not be opened (%u)", MdlNameReference(name).c_str(),
               error);
    return file;
}

void ModelFileLoad(const char16_t* name, CMdlGeometryRecord** geomOut, CMdlSkeletonRecord** skelOut,
                   HHandle* fileOut) {
    ASSERT_MSG(name, "name");
    if (fileOut)
        *fileOut = nullptr;
    CMdlGeometryRecord* geom = nullptr;
    CMdlSkeletonRecord* skel = nullptr;
    bool created = false;
    if (geomOut) {
        *geomOut = static_cast<CMdlGeometryRecord*>(MdlCacheFindOrCreate(MDL_RECORD_GEOMETRY, name, &created));
        geom = created ? *geomOut : nullptr;
    }
    if (skelOut) {
        *skelOut = static_cast<CMdlSkeletonRecord*>(MdlCacheFindOrCreate(MDL_RECORD_SKELETON, name, &created));
        skel = created ? *skelOut : nullptr;
    }
    if (!geom && !skel)
        return;

    HFile file = ModelFileOpen(name, FILE_OPEN_READ);
    if (!file)
        return;
    const uint32_t fileId = ExtractArchiveFileId(name);
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    HRiff riff = OpenModelRiff(data, bytes);
    if (!riff)
        LogMsg(LOG_SEVERITY_ERROR, u"Model: invalid model file '%s'", MdlNameReference(name).c_str());
    if (riff && skel) {
        s_load.loading.push_back(skel);
        if (ReadSkeleton(skel, riff)) {
            LogMsg(LOG_SEVERITY_WARNING, u"Model: rebloating '%s'", MdlNameReference(name).c_str());
            MdlSkeletonRecordEmpty(skel);
            HandleClose(riff);
            FileUnlock(file, data);
            if (fileId)
                ExpandFromCompact(fileId);
            data = FileLock(file, &bytes);
            // The second reading stands whatever it gives; new bytes that
            // are no model file give nothing more.
            riff = OpenModelRiff(data, bytes);
            if (riff)
                ReadSkeleton(skel, riff);
        }
        s_load.loading.pop_back();
        if (s_load.loading.empty())
            DestroyFailedLineage();
    }
    if (riff && geom)
        ReadGeometry(geom, riff, !fileId, skel);
    if (riff)
        HandleClose(riff);
    FileUnlock(file, data);
    if (fileOut)
        *fileOut = file;
    else
        HandleClose(file);
}
