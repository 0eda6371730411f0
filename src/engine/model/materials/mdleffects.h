// The model-effects file (MMET) and the two effects tables read from it.
//
// Material modifiers are not stored in the model files: the effects file
// says, per effect key, which texture layers a layered material gains and
// which material file replaces each binary material. The archive table
// serves models loaded by archive file id, the art table models loaded by
// path from an art tree (geometry flag MODEL_GEOMETRY_FLAG_LOOSE_FILE).
//
// The file comes from the archive (downloaded content): loading checks
// every offset, count and string of it and turns it into the plain records
// below, so that the lookups index only what was checked. A file that fails
// any check leaves its table empty, and every lookup in it then fails.
// Everything here runs on the game context's thread.
#pragma once

#include "engine/gr/gr.h"
#include "engine/model/model.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CModelGeometry;

// Header flag: names and textures are archive file ids, else strings.
constexpr uint32_t MMET_FLAG_ARCHIVE_IDS = 0x1;
// Layer effect flags and what they add to an instance's flag word.
constexpr uint32_t MMET_LAYERS_OPAQUE_TINT = 0x1;       // the opaque set while faded, with tint
constexpr uint32_t MMET_LAYERS_PROJECTION = 0x2;        // added layers use the transform base
constexpr uint32_t MODEL_OUT_FLAG_OPAQUE_TINT = 0x1000;
constexpr uint32_t MODEL_OUT_FLAG_PROJECTION = 0x800;
// Layer texture types.
constexpr uint32_t MMET_TEX_COLOR = 0;
constexpr uint32_t MMET_TEX_TABLE = 1;
constexpr uint32_t MMET_TEX_NONE = 2;
// Replacement texture types.
constexpr uint32_t MMET_SLOT_TABLE = 1;
constexpr uint32_t MMET_SLOT_MODEL = 2;
// Constant item types.
constexpr uint32_t MMET_ITEM_NAMED = 3;
constexpr uint32_t MMET_ITEM_ANIMATED = 4;
// A material gets no more layers than this, effect layers included.
constexpr uint32_t MODEL_MAX_LAYERS = 16;

// The archive file id the start-up loads the archive table from, and the
// folder the art table's names resolve against when "ArtRoot" is unset:
// both settings ([Model] EffectsFileId and ArtRoot, see
// ModelEffectsLoadSettings) with these defaults.
constexpr uint32_t MODEL_EFFECTS_FILE_ID = 206255;
constexpr char16_t MODEL_ART_ROOT_DEFAULT[] = u"\\art\\";

struct ModelEffectLayer {
    uint32_t texOp;        // the graphics operation
    uint32_t texType;      // MMET_TEX_*
    uint32_t texIndex;     // into the colours or the textures
    uint32_t texFlags;     // converted as a model file's layer flags
    int32_t texArray;
};

// One key's layer effect.
struct ModelEffectLayers {
    uint32_t flags;        // MMET_LAYERS_*
    uint32_t first, count; // into ModelEffectsData::layers
};

struct ModelEffectItem {
    uint32_t name;         // into the constant names (checked for MMET_ITEM_NAMED)
    uint32_t type;         // MMET_ITEM_*, others ignored
    uint32_t value;        // a constant value (named) or a constant of the material (animated)
};

// One key's replacement of one binary material.
struct ModelEffectEntry {
    uint32_t fileId;           // archive mode: the replacement's file id, 0 none
    std::u16string fileName;   // path mode: relative to the art root, empty none
    std::vector<uint32_t> texType, texIndex;
    std::vector<ModelEffectItem> items;
};

// A checked file.
struct ModelEffectsData {
    uint32_t flags = 0;                          // MMET_FLAG_*
    std::vector<uint32_t> keys;                  // ascending
    std::vector<ModelEffectLayers> layerEffects; // per key
    std::vector<ModelEffectLayer> layers;
    std::vector<uint32_t> nameIds;               // archive mode: material file ids
    std::vector<std::u16string> names;           // path mode: material names
    std::vector<ModelEffectEntry> entries;       // key k, name n at k * names + n
    std::vector<std::string> constNames;         // the ones named items use
    std::vector<std::array<float, 4>> constValues;
    std::vector<uint32_t> texIds;                // archive mode
    std::vector<std::u16string> texNames;        // path mode
    std::vector<uint32_t> colors;                // ARGB

    uint32_t NameCount() const {
        return uint32_t(flags & MMET_FLAG_ARCHIVE_IDS ? nameIds.size() : names.size());
    }
    uint32_t TexCount() const { return uint32_t(flags & MMET_FLAG_ARCHIVE_IDS ? texIds.size() : texNames.size()); }
};

struct ModelEffectsTable {
    std::vector<uint8_t> data;                   // the whole file
    // Null until a file is accepted; the material sets built from it hold
    // it too, so that their effect entries outlive a reload.
    std::shared_ptr<const ModelEffectsData> header;
    std::vector<HGrTexture> textures;            // per texture entry
    std::vector<HGrTexture> colorTextures;       // per colour, solid
};

// The two tables.
ModelEffectsTable* ModelEffectsArchiveTable();
ModelEffectsTable* ModelEffectsArtTable();
// The table for a geometry: the art table for one loaded by path.
ModelEffectsTable* ModelEffectsTableFor(const CModelGeometry* geom);

// ModelEffectsLoadSettings, ModelEffectsGetFileId and ModelEffectsSetFiles,
// which the start-up calls, are in model.h.
// Loads one table (freed first); a refused file leaves it empty, logged.
void ModelEffectsInitialize(ModelEffectsTable* table, const char16_t* path);
// Reads and checks a file: false (logged under path) when it cannot be read
// or is refused. data receives the file's bytes either way.
bool ModelEffectsReadFile(const char16_t* path, std::vector<uint8_t>* data,
                          std::shared_ptr<const ModelEffectsData>* header);
// Checks and converts a whole file in memory: null when it is refused, with
// why (a static text) when asked for.
std::unique_ptr<ModelEffectsData> ModelEffectsParse(const uint8_t* bytes, uint32_t size, const char** why = nullptr);
// Closes the textures, drops the header and empties the data.
void ModelEffectsFree(ModelEffectsTable* table);

// The art root: "ArtRoot" from the environment at each load, else the
// setting; it always ends in a separator.
const char16_t* ModelEffectsArtRoot();

// Appends the key's layer effect to a layered material's layers (count in
// *layerCount, arrays of MODEL_MAX_LAYERS) while it has fewer than
// MODEL_MAX_LAYERS; each added layer's transform is texTransformBase when
// the effect asks for it, else 0. Adds MODEL_OUT_FLAG_* to *outFlags. False
// when the table has no such key.
struct ModelMtlLayerArrays {
    uint32_t* layerCount;
    HGrTexture* textures;
    uint32_t* texOps;
    uint32_t* texFlags;
    int32_t* texArray;
    int32_t* texTransform;
};
bool ModelEffectsAddLayers(const ModelEffectsTable* table, uint32_t effectKey, const ModelMtlLayerArrays& layers,
                           uint32_t texTransformBase, uint32_t* outFlags, const ModelEffectLayers** record);

// The replacement of binary material `binaryIndex` of geom under the key:
// the file to load (an archive path, or a path under the art root) into
// file, its textures into textures (slotTexture gives the model's texture
// of a slot of the material, relative to its first one), and the entry.
// False, logged, when there is none or the entry cannot be used.
using ModelSlotTextureFn = HGrTexture (*)(void* context, uint32_t slot);
bool ModelEffectsFindReplacement(const ModelEffectsTable* table, uint32_t effectKey, const CModelGeometry* geom,
                                 uint32_t binaryIndex, const char16_t* modelFileName, char16_t* file,
                                 uint32_t fileChars, std::vector<HGrTexture>* textures, ModelSlotTextureFn slotTexture,
                                 void* context, const ModelEffectEntry** entry);
// The name of a binary material's material file among the geometry's
// material paths (null when it names none).
const char16_t* ModelBinaryMtlFileName(const CModelGeometry* geom, uint32_t binaryIndex);
// The texture slot count of a binary material.
uint32_t ModelBinaryMtlSlotCount(const CModelGeometry* geom, uint32_t binaryIndex);
