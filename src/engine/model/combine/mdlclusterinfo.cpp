// ModelGetClusterInfo: the raw pieces of a list of cluster models, their
// loaded records dropped again at once.
#include "engine/model/combine/mdlcluster.h"

#include "base/file/file.h"
#include "base/os/ospath.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/gr/gr.h"
#include "engine/model/inst/mdlinst_internal.h"
#include "engine/model/load/mdlload.h"
#include "engine/model/materials/mdlmtlset.h"
#include "engine/model/load/mdlname.h"
#include "engine/model/file/mdlrecord.h"
#include "engine/model/model.h"

#include <vector>

namespace {

constexpr uint32_t CLUSTER_TEXTURE_FLAGS = 2;

// A record without any of these is dropped like a missing file, with no error logged. One that
// holds only clouds, cloth, lightning or streaks passes here and is judged by MdlClusterWhyNot.
bool HasContent(const CModelGeometry& geom) {
    return !geom.geosets.empty() || geom.cloudCount || geom.clothCount || geom.lightningCount ||
           geom.streakSystemCount;
}

// The texture of a distinct entry. Names from an archive model open only
// archive files, as the model's own textures do.
HGrTexture OpenTexture(const MdlClusterTextures& list, uint32_t index, const char16_t* fileName) {
    const std::u16string& texture = list.entries[index].path;
    char16_t path[SYS_MAX_PATH];
    // The path is resolved against the model that named the texture first, since only a new entry
    // is opened.
    if (!ModelResolveContentPath(fileName, texture.c_str(), path, SYS_MAX_PATH)) {
        LogMsg(LOG_SEVERITY_WARNING, u"Model: texture '%s' may not be opened", texture.c_str());
        return nullptr;
    }
    // One UTF-16 unit takes at most three bytes in UTF-8, so the buffer fits the longest path.
    char narrow[SYS_MAX_PATH * 3];
    StrToUtf8(narrow, path, sizeof(narrow));
    return GrTextureCreateFromFile(narrow, CLUSTER_TEXTURE_FLAGS);
}

}  // namespace

// Each output array needs fileNameCount slots, textures included, because every file may add a
// texture of its own. A file that is missing, empty or refused gets a null geoset, texture index 0
// and no flags; index 0 is also a real index, so look at the geoset first.
void ModelGetClusterInfo(uint32_t fileNameCount, const char16_t* const* fileNames, HGrGeoset* geosets,
                         uint32_t* textureCount, uint32_t* textureIndices, HGrTexture* textures,
                         uint32_t* clusterFlags) {
    ASSERT_MSG(fileNameCount, "fileNameCount");
    ASSERT_MSG(fileNames, "fileNames");
    ASSERT_MSG(geosets, "geosets");
    ASSERT_MSG(textureIndices, "textureIndices");
    ASSERT_MSG(textures, "textures");
    ASSERT_MSG(clusterFlags, "clusterFlags");
    ASSERT_MSG(textureCount, "textureCount");

    // Every file is opened before any is loaded, so that their reads run
    // side by side.
    std::vector<HHandle> files(fileNameCount, nullptr);
    for (uint32_t i = 0; i < fileNameCount; ++i)
        files[i] = ModelFileOpen(fileNames[i], FILE_OPEN_READ);
    std::vector<CMdlGeometryRecord*> records(fileNameCount, nullptr);
    for (uint32_t i = 0; i < fileNameCount; ++i) {
        if (!files[i])
            continue;
        CMdlGeometryRecord* geom = nullptr;
        ModelFileLoad(fileNames[i], &geom, nullptr, nullptr);
        // This call counts as one user of the record, which holds it until the matching
        // MdlRecordRelease, just below or in the last loop.
        MdlRecordAddInstance(geom);
        HandleClose(files[i]);
        if (!HasContent(geom->m_geom)) {
            MdlRecordRelease(geom, true);
            continue;
        }
        records[i] = geom;
    }

    MdlClusterTextures list;
    std::vector<bool> madeGeosets(fileNameCount, false);
    for (uint32_t i = 0; i < fileNameCount; ++i) {
        geosets[i] = nullptr;
        textureIndices[i] = 0;
        clusterFlags[i] = 0;
        CMdlGeometryRecord* record = records[i];
        if (!record)
            continue;
        const CModelGeometry& geom = record->m_geom;
        if (MdlClusterWhyNot(geom)) {
            LogMsg(LOG_SEVERITY_ERROR, u"Model: GetClusterInfo failed on '%s' %S",
                   MdlNameReference(fileNames[i]).c_str(), "(undefined)");
            // The record stays in the list, so the last loop still releases it.
            continue;
        }
        if (!geom.m_layeredMtls.empty() && !(geom.m_layeredMtls[0].renderFlags & GR_MATERIAL_DISABLE_CULLING))
            LogMsg(LOG_SEVERITY_WARNING, u"ClusterModel '%s' doesn't use GR_MATERIAL_DISABLE_CULLING", fileNames[i]);
        ASSERT_MSG(geom.geosets.size() == 1, "m_geoCount == 1");
        // A record that instances use has its geosets already.
        if (record->m_grGeosets.empty()) {
            MdlInstMakeGeosets(record);
            // Remembers that the geosets exist only because of this call, which decides below
            // whether they are taken back.
            madeGeosets[i] = true;
        }
        // The caller gets a handle of its own, which stays valid when the record closes its
        // handles or goes away.
        if (record->m_grGeosets[0])
            geosets[i] = HandleDuplicate(record->m_grGeosets[0]);

        bool added = false;
        const uint32_t index = list.FindOrAdd(fileNames[i], geom.texturePaths.strings[0], &added);
        textureIndices[i] = index;
        // A texture is opened once, by the first model that names it. If that fails, the slot
        // stays null and later models with the same texture share the null without another try.
        if (added)
            textures[index] = OpenTexture(list, index, fileNames[i]);
        clusterFlags[i] = MdlClusterFlags(geom);
    }

    *textureCount = uint32_t(list.entries.size());
    // With three files on two textures, slots 0 and 1 are filled above and slot 2 is cleared here.
    for (uint32_t t = *textureCount; t < fileNameCount; ++t)
        textures[t] = nullptr;
    for (uint32_t i = 0; i < fileNameCount; ++i) {
        CMdlGeometryRecord* record = records[i];
        if (!record)
            continue;
        // A record that lives on for others gets its geosets from its first
        // build, which makes them all.
        if (madeGeosets[i] && record->m_instanceCount > 1) {
            // A count above 1 means that somebody besides this call holds the record. Only the
            // record's own handles are closed; the caller's duplicates are untouched.
            for (HHandle geoset : record->m_grGeosets)
                HandleCloseSafe(geoset);
            record->m_grGeosets.clear();
        }
        MdlRecordRelease(record, true);
    }
}
