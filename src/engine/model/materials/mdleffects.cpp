// Reading, checking and loading the model-effects file.
#include "engine/model/materials/mdleffects.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/program/path.h"
#include "base/rtl/str/str.h"
#include "base/services/profile.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/load/mdlname.h"
#include "sys/env/env.h"

namespace {

// Larger files are refused before they are copied: the real one is a few
// hundred kilobytes.
constexpr uint32_t MMET_MAX_BYTES = 64u << 20;

// The two effects tables, the effects file and the art root.
struct CModelEffectsState {
    ModelEffectsTable archiveTable;
    ModelEffectsTable artTable;
    uint32_t fileId = MODEL_EFFECTS_FILE_ID;
    // The configured root is kept apart from artRoot, so that SetArtRoot can fall back to it when
    // the environment gives no ArtRoot.
    char16_t artRootSetting[SYS_MAX_PATH] = u"\\art\\";
    char16_t artRoot[SYS_MAX_PATH] = u"\\art\\";
};

CModelEffectsState s_effects;

// Rebuilds artRoot: a non-empty ArtRoot environment value wins over the setting. A missing final
// separator is added, so "D:\art" becomes "D:\art\", while an empty root stays empty.
void SetArtRoot() {
    char16_t value[SYS_MAX_PATH];
    const uint32_t length = SysGetEnv(u"ArtRoot", value, SYS_MAX_PATH - 1);
    StrCopy(s_effects.artRoot, length ? value : s_effects.artRootSetting, SYS_MAX_PATH - 1);
    const uint32_t end = StrLen(s_effects.artRoot);
    if (end && s_effects.artRoot[end - 1] != u'\\' && s_effects.artRoot[end - 1] != u'/') {
        s_effects.artRoot[end] = u'\\';
        s_effects.artRoot[end + 1] = 0;
    }
}

// Fills the table's texture arrays from its parsed header, which must be set. Slot t matches entry
// t of texIds or texNames, and each color slot matches its entry in colors, so the order must
// hold.
void OpenTextures(ModelEffectsTable* table) {
    const ModelEffectsData& d = *table->header;
    const uint32_t count = d.TexCount();
    table->textures.assign(count, nullptr);
    for (uint32_t t = 0; t < count; ++t) {
        char16_t path[SYS_MAX_PATH];
        // With the flag, the entries are archive file ids; otherwise they are names under the art
        // root, which is why ModelEffectsInitialize runs SetArtRoot before this.
        if (d.flags & MMET_FLAG_ARCHIVE_IDS) {
            FormatArchiveFileId(d.texIds[t], path);
        } else {
            PathCombine(path, s_effects.artRoot, d.texNames[t].c_str(), SYS_MAX_PATH);
        }
        // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair takes four for its
        // two units, so three bytes per unit are enough.
        char narrow[SYS_MAX_PATH * 3];
        StrToUtf8(narrow, path, sizeof(narrow));
        table->textures[t] = GrTextureCreateFromFile(narrow, 0);
    }
    table->colorTextures.assign(d.colors.size(), nullptr);
    for (size_t c = 0; c < d.colors.size(); ++c)
        table->colorTextures[c] = GrTextureCreateSolid(&d.colors[c]);
}

}  // namespace

ModelEffectsTable* ModelEffectsArchiveTable() { return &s_effects.archiveTable; }
ModelEffectsTable* ModelEffectsArtTable() { return &s_effects.artTable; }

ModelEffectsTable* ModelEffectsTableFor(const CModelGeometry* geom) {
    return geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_LOOSE_FILE ? &s_effects.artTable : &s_effects.archiveTable;
}

// Tables already loaded are left alone; a new art root counts from the next
// ModelEffectsInitialize.
void ModelEffectsLoadSettings(HProfile profile) {
    s_effects.fileId = ProfileGetUnsigned(profile, u"Model", u"EffectsFileId", MODEL_EFFECTS_FILE_ID, 0);
    const char16_t* root = ProfileGetString(profile, u"Model", u"ArtRoot", nullptr, 0);
    StrCopy(s_effects.artRootSetting, root && *root ? root : MODEL_ART_ROOT_DEFAULT, SYS_MAX_PATH - 1);
    SetArtRoot();
}

uint32_t ModelEffectsGetFileId() { return s_effects.fileId; }

const char16_t* ModelEffectsArtRoot() { return s_effects.artRoot; }

// Appends the file to data and parses the whole buffer, so data must come in empty, as
// ModelEffectsInitialize ensures by freeing the table first. True means that header is set; on
// false, data may still hold the bytes read.
bool ModelEffectsReadFile(const char16_t* path, std::vector<uint8_t>* data,
                          std::shared_ptr<const ModelEffectsData>* header) {
    ASSERT_MSG(path, "filename");
    ASSERT_MSG(data, "dataBuffer");
    ASSERT_MSG(header, "data");
    header->reset();
    HFile file = FileOpen(path, FILE_OPEN_READ | FILE_OPEN_READ_SHARED, nullptr);
    if (!file)
        return false;
    uint32_t bytes = 0;
    const uint8_t* locked = static_cast<const uint8_t*>(FileLock(file, &bytes));
    if (locked && bytes <= MMET_MAX_BYTES)
        data->insert(data->end(), locked, locked + bytes);
    if (locked)
        FileUnlock(file, locked);
    HandleClose(file);
    const char* why = nullptr;
    *header = ModelEffectsParse(data->data(), uint32_t(data->size()), &why);
    if (why) {
        LogMsg(LOG_SEVERITY_ERROR, u"Model: effects file '%s' refused: %S", MdlNameReference(path).c_str(), why);
    }
    return *header != nullptr;
}

// The clears leave the table empty and ready for reuse, so a second call finds no handles to close
// twice.
void ModelEffectsFree(ModelEffectsTable* table) {
    for (HGrTexture texture : table->textures)
        if (texture)
            HandleClose(texture);
    for (HGrTexture texture : table->colorTextures)
        if (texture)
            HandleClose(texture);
    table->textures.clear();
    table->colorTextures.clear();
    table->header.reset();
    table->data.clear();
}

void ModelEffectsInitialize(ModelEffectsTable* table, const char16_t* path) {
    ModelEffectsFree(table);
    if (!ModelEffectsReadFile(path, &table->data, &table->header)) {
        LogMsg(LOG_SEVERITY_ERROR, u"ModelEffectsInitialize() failed on file '%s'", MdlNameReference(path).c_str());
        // A refused file may have left its bytes in data; dropping them leaves the table as empty
        // as ModelEffectsFree does.
        table->header.reset();
        table->data.clear();
        return;
    }
    SetArtRoot();
    OpenTextures(table);
}

// Both tables are emptied up front, so a zero fileId or a null path leaves its table empty instead
// of keeping the old effects.
void ModelEffectsSetFiles(uint32_t fileId, const char16_t* path) {
    ModelEffectsFree(&s_effects.archiveTable);
    ModelEffectsFree(&s_effects.artTable);
    if (fileId) {
        char16_t archivePath[3];
        FormatArchiveFileId(fileId, archivePath);
        ModelEffectsInitialize(&s_effects.archiveTable, archivePath);
    }
    if (path)
        ModelEffectsInitialize(&s_effects.artTable, path);
}
