// Debug display models: the extra graphics model of an instance that shows
// what is normally invisible (collision hulls and meshes, walking paths,
// bounding cylinders, light presence, sound keys).
#include "engine/model/debug/mdldebug.h"

#include "base/file/file.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/gr/gr.h"
#include "engine/model/collision/mdlcoll.h"
#include "engine/model/inst/mdlinst.h"
#include "engine/model/materials/mdlinstmtl.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/materials/mdlmtlset.h"

#include <bit>
#include <vector>

namespace {

// Builds the debug display of a model instance and keeps it in m_grEffectModel. ModelSetDebugModel
// drops the old display, records the kind and calls ModelDebugModelCreate, which sends the kind to
// one of the Add functions or to BoundingCylinder. The Add functions gather geosets, materials and
// colours in a CSubmodels, whose Create turns them into one graphics model. Hulls and paths are
// read again from the model's files on each build, while the other kinds use the records the
// instance already holds.
constexpr uint32_t MDL_STREAM_FULL_MODEL = 2;
constexpr uint32_t OWNER_TAG_DEBUG = 0xD0000000;
constexpr uint32_t DEBUG_RINGS = 30;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t LIGHT_COLUMN_ARGB = 0xA8FFFF00, LIGHT_COLUMN_FLAGS = 0x100;
constexpr float LIGHT_COLUMN_RADIUS = 100, LIGHT_COLUMN_HALF_HEIGHT = 5000;
constexpr uint32_t SOUND_BOX_ARGB = 0xA80000FF, SOUND_BOX_FLAGS = 0x180;
constexpr uint32_t SOUND_RANGE_ARGB = 0x7F00FF00, SOUND_RANGE_FLAGS = 0x140;
// The box reaches 5 units from the key on each axis, so it is 10 units wide. The default radius
// stands in when a key has no positive one.
constexpr float SOUND_BOX_HALF = 5, SOUND_RANGE_HEIGHT = 50, SOUND_DEFAULT_RADIUS = 1080;
constexpr uint32_t CYLINDER_ARGB = 0x80808080;

// The submodels of a display model; the geosets and the materials made
// here are closed once the model holds them.
class CSubmodels {
public:
    CSubmodels() = default;
    CSubmodels(const CSubmodels&) = delete;
    CSubmodels& operator=(const CSubmodels&) = delete;
    ~CSubmodels() {
        // Runs after Create, when the model has its own hold on the parts, so these are the
        // builder's references only. Built-in materials passed to Add are not in m_owned and stay
        // open.
        for (HGrGeoset geoset : m_geosets)
            HandleClose(geoset);
        for (HGrMaterial material : m_owned)
            HandleClose(material);
    }
    // Takes the geoset (null: nothing to show).
    void Add(HGrGeoset geoset, HGrMaterial material, uint32_t color = WHITE) {
        // A null geoset must add to none of the three lists, since entry i of each describes
        // submodel i.
        if (!geoset)
            return;
        m_geosets.push_back(geoset);
        m_materials.push_back(material);
        m_colors.push_back(color);
    }
    // A one-layer material of one colour that the submodels share.
    HGrMaterial Solid(uint32_t argb, uint32_t flags) {
        // The texture is needed only until the material is made from it, so its handle is closed
        // here. The material's handle goes into m_owned and must not be closed by the caller.
        HGrTexture texture = GrTextureCreateSolid(&argb);
        const uint32_t texOp = 0, texFlags = 0;
        const int32_t texArray = 0, texTransform = 0;
        HGrMaterial material = GrMaterialCreateLayered(1, &texture, &texOp, &texFlags, &texArray, &texTransform, flags, 0);
        HandleClose(texture);
        m_owned.push_back(material);
        return material;
    }
    HGrModel Create() const {
        // With nothing collected the caller gets null and the instance stays without a display
        // model.
        if (m_geosets.empty())
            return nullptr;
        return GrModelCreate(uint32_t(m_geosets.size()), m_geosets.data(), m_materials.data(), nullptr,
                             m_colors.data());
    }

private:
    // These three run in parallel and are passed to GrModelCreate as plain arrays of the same
    // length.
    std::vector<HGrGeoset> m_geosets;
    std::vector<HGrMaterial> m_materials;
    std::vector<uint32_t> m_colors;
    std::vector<HGrMaterial> m_owned;
};

// Gives an empty string, not null, when there is no skeleton record or no name, so callers can
// test the first character directly.
const char16_t* SkeletonName(const CModel* model) {
    return model->m_skel && model->m_skel->Name() ? model->m_skel->Name() : u"";
}

// The paths of the model's collision file (its shape records).
void ReadPaths(const CModel* model, TArray<MdlCollisionRecord>* paths) {
    const char16_t* name = SkeletonName(model);
    if (!*name)
        return;
    // When the file cannot be opened, paths stays empty and the mesh builders simply get zero
    // records.
    if (HFile file = ModelOpenCollisionFile(name, nullptr)) {
        ModelReadCollision(file, nullptr, nullptr, paths, nullptr);
        HandleClose(file);
    }
}

// The convex shapes: the plane groups of the model file.
void ReadShapes(const CModel* model, TArray<uint32_t>* kinds, TArray<uint32_t>* counts, TArray<CPlane>* planes) {
    const char16_t* name = SkeletonName(model);
    if (!*name)
        return;
    // A name that yields an archive id is opened from the archive as the full model stream. Id 0
    // means the name is an ordinary path.
    const uint32_t fileId = ExtractArchiveFileId(name);
    HFile file = fileId ? ArchiveFileOpen(nullptr, fileId, MDL_STREAM_FULL_MODEL, FILE_OPEN_READ, nullptr)
                        : FileOpen(name, FILE_OPEN_READ, nullptr);
    if (!file)
        return;
    ModelReadPlanes(file, kinds, counts, planes);
    HandleClose(file);
}

// The planes of all hulls lie in one flat array, and counts says how many belong to each. With
// counts 6 and 4 the first hull takes planes 0 to 5 and the second starts at plane 6.
void AddHulls(const CModel* model, CSubmodels* out) {
    TArray<uint32_t> kinds, counts;
    TArray<CPlane> planes;
    ReadShapes(model, &kinds, &counts, &planes);
    uint32_t first = 0;
    for (uint32_t i = 0; i < kinds.Count(); ++i) {
        MdlDebugMesh hull;
        if (MdlDebugBuildHull(counts[i], planes.Ptr() + first, &hull))
            out->Add(MdlDebugMeshCreate(hull), ModelBuiltinMtl(MODEL_MTL_PLAIN_WHITE), MdlDebugShapeColor(kinds[i]));
        // Advances even when no hull could be built from the group, otherwise the later hulls
        // would read the wrong planes.
        first += counts[i];
    }
}

void AddCollisionAndWalls(const CModel* model, CSubmodels* out) {
    // The collision meshes belong to the geometry record. Each is duplicated because CSubmodels
    // closes what it is given, and closing the record's own handle would take the mesh from the
    // instance.
    if (model->m_geom)
        for (HGrGeoset mesh : MdlCollisionGeosets(model->m_geom))
            if (mesh)
                out->Add(HandleDuplicate(mesh), ModelBuiltinMtl(MODEL_MTL_TRANSLUCENT_BLUE));
    TArray<MdlCollisionRecord> paths;
    ReadPaths(model, &paths);
    // The builder sorts the walls into two meshes so that each can have its own colour. A model
    // may have just one sort, and the mesh left empty then adds no submodel.
    MdlDebugMesh wide, narrow;
    MdlDebugBuildPathWalls(paths.Count(), paths.Ptr(), &wide, &narrow);
    out->Add(MdlDebugMeshCreate(wide), ModelBuiltinMtl(MODEL_MTL_TRANSLUCENT_RED));
    out->Add(MdlDebugMeshCreate(narrow), ModelBuiltinMtl(MODEL_MTL_TRANSLUCENT_GREEN));
}

// Shows the same records as the path walls, but as flat strips in solid colours, with single
// points as a third mesh.
void AddFloors(const CModel* model, CSubmodels* out) {
    TArray<MdlCollisionRecord> paths;
    ReadPaths(model, &paths);
    MdlDebugMesh wide, narrow, points;
    MdlDebugBuildPathFloors(paths.Count(), paths.Ptr(), &wide, &narrow, &points);
    out->Add(MdlDebugMeshCreate(wide), ModelBuiltinMtl(MODEL_MTL_SOLID_RED));
    out->Add(MdlDebugMeshCreate(narrow), ModelBuiltinMtl(MODEL_MTL_SOLID_GREEN));
    out->Add(MdlDebugMeshCreate(points), ModelBuiltinMtl(MODEL_MTL_SOLID_WHITE));
}

void AddLightColumn(const CModel* model, CSubmodels* out) {
    // Only the number of lights matters here. The column stands at the model's origin and says
    // that lights exist, not where they are.
    if (!model->m_geom || !model->m_geom->m_geom.m_lightCount)
        return;
    const float center[2] = {0, 0};
    const float z[2] = {-LIGHT_COLUMN_HALF_HEIGHT, LIGHT_COLUMN_HALF_HEIGHT};
    out->Add(GrGeosetCreateCylinder(center, LIGHT_COLUMN_RADIUS, z, DEBUG_RINGS),
             out->Solid(LIGHT_COLUMN_ARGB, LIGHT_COLUMN_FLAGS));
}

void AddSoundKeys(const CModel* model, CSubmodels* out) {
    if (!model->m_skel)
        return;
    const CModelSkeleton& skel = model->m_skel->m_skel;
    // The sound block starts with 4 bytes per key, and the key records follow. With two keys the
    // first record is at byte 8.
    const uint64_t keysAt = 4ull * skel.soundKeyCount;
    // The sizes are computed in 64 bits, so a huge key count cannot wrap and pass the check. The
    // loop below relies on it and reads without further tests.
    if (!skel.soundKeyCount || skel.sounds.size() < keysAt + uint64_t(MDL_SOUND_KEY_BYTES) * skel.soundKeyCount)
        return;
    // Made once before the loop, so all keys share two materials however many boxes and ranges are
    // added.
    HGrMaterial box = out->Solid(SOUND_BOX_ARGB, SOUND_BOX_FLAGS);
    HGrMaterial range = out->Solid(SOUND_RANGE_ARGB, SOUND_RANGE_FLAGS);
    for (uint32_t k = 0; k < skel.soundKeyCount; ++k) {
        const uint8_t* key = skel.sounds.data() + keysAt + uint64_t(MDL_SOUND_KEY_BYTES) * k;
        const float radius = std::bit_cast<float>(EndianLoad32(key + 8));
        // The coordinates are signed 16-bit whole numbers. The cast to int16_t keeps negatives:
        // 0xFFF6 becomes -10, not 65526.
        const GrVector3 p = {float(int16_t(EndianLoad16(key + 12))), float(int16_t(EndianLoad16(key + 14))),
                             float(int16_t(EndianLoad16(key + 16)))};
        const GrVector3 low = {p.x - SOUND_BOX_HALF, p.y - SOUND_BOX_HALF, p.z - SOUND_BOX_HALF};
        const GrVector3 high = {p.x + SOUND_BOX_HALF, p.y + SOUND_BOX_HALF, p.z + SOUND_BOX_HALF};
        out->Add(GrGeosetCreateBox(&low, &high), box);
        const float center[2] = {p.x, p.y};
        // The range cylinder ends at the key's height and starts 50 below it, so a key at z -10
        // spans -60 to -10.
        const float z[2] = {p.z - SOUND_RANGE_HEIGHT, p.z};
        // A radius from the file that is no positive number gets the default.
        out->Add(GrGeosetCreateCylinder(center, radius > 0 ? radius : SOUND_DEFAULT_RADIUS, z, DEBUG_RINGS), range);
    }
}

// Kinds 5 and 6: the instance's own submodels, each geoset shown by its
// derived mesh where one can be made; the display follows the pose.
void AddDerived(CModel* model, uint32_t kind, CSubmodels* out) {
    if (!(model->m_flags & MODEL_FLAG_VALID) || !model->m_geom)
        return;
    const CMdlGeometryRecord& record = *model->m_geom;
    const CModelGeometry& geom = record.m_geom;
    // The fade materials are used only when the instance has them, its alpha is below full and it
    // is not flagged to keep the opaque ones.
    const ModelMtlSet* set = (model->m_flags & MODEL_FLAG_KEEP_OPAQUE_MTLS) || model->m_alpha == 255 ||
                                     !model->m_iFadeMtls
                                 ? model->m_iOpaqueMtls
                                 : model->m_iFadeMtls;
    std::vector<uint32_t> indices;
    ModelSubmodelMaterials(geom, &indices);
    // Falls back to plain white when the submodel has no material index, the index lies outside
    // the set or the set's entry is null.
    auto material = [&](uint32_t submodel) {
        const uint32_t index = submodel < indices.size() ? indices[submodel] : MODEL_NO_MATERIAL;
        if (set && index < set->mtls.size() && set->mtls[index])
            return set->mtls[index];
        return ModelBuiltinMtl(MODEL_MTL_PLAIN_WHITE);
    };
    // The order geosets, clouds, cloths, lightnings, streaks is the submodel numbering that
    // material() looks up. A new sort of part must take the place it has in
    // ModelSubmodelMaterials.
    std::vector<HHandle> parts;
    for (size_t i = 0; i < geom.geosets.size() && i < record.m_grGeosets.size(); ++i)
        parts.push_back(record.m_grGeosets[i]);
    for (const CModelCloud& cloud : model->m_iClouds)
        parts.push_back(cloud.cloud);
    for (HGrCloth cloth : model->m_iCloths)
        parts.push_back(cloth);
    for (HGrLightning lightning : model->m_iLightnings)
        parts.push_back(lightning);
    for (HGrStreak streak : model->m_iStreaks)
        parts.push_back(streak);
    const uint32_t color = ModelSubmodelColor(model);
    for (uint32_t i = 0; i < parts.size(); ++i) {
        // Null parts are skipped here and not when the list is filled, so that the later parts
        // keep their numbers.
        if (!parts[i])
            continue;
        // Only geosets have source data in the geometry record to derive a mesh from. Effects and
        // cloths go straight to the plain copy below.
        if (i < geom.geosets.size()) {
            MdlDebugMesh mesh;
            const bool made = kind == MDL_DEBUG_NORMALS ? MdlDebugBuildNormals(geom.geosets[i], &mesh)
                                                        : MdlDebugBuildSkinGroups(geom.geosets[i], &mesh);
            if (HGrGeoset derived = made ? MdlDebugMeshCreateSkinned(mesh, geom.geosets[i]) : nullptr) {
                out->Add(derived, ModelBuiltinMtl(kind == MDL_DEBUG_NORMALS ? MODEL_MTL_LINE_WHITE : MODEL_MTL_ERROR));
                continue;
            }
        }
        // Reached by the effects and by geosets without a derived mesh. The handle is duplicated
        // because the instance keeps its own, and the part is shown in its usual material and
        // colour.
        out->Add(HandleDuplicate(parts[i]), material(i), color);
    }
    // ModelSetDebugModel clears this flag before each build, so it stays set only while a derived
    // kind is shown.
    model->m_flags |= MODEL_FLAG_EFFECT_POSE;
}

HGrModel BoundingCylinder(const CModel* model, uint32_t slot) {
    // A model without a skeleton record has the default cylinders.
    const CModelSkeleton defaults;
    // values points into the skeleton record or into defaults, so defaults has to live until the
    // last use below. Entry 0 is the radius, and entries 1 and 2 give the two heights.
    const float* values = (model->m_skel ? model->m_skel->m_skel : defaults).boundingCylinders[slot];
    float z[2];
    MdlDebugCylinderHeights(values[1], values[2], z);
    const float center[2] = {0, 0};
    const uint32_t argb = CYLINDER_ARGB;
    HGrTexture texture = GrTextureCreateSolid(&argb);
    const uint32_t texOp = 0, texFlags = 0;
    const int32_t texArray = 0, texTransform = 0;
    HGrMaterial material = GrMaterialCreateLayered(1, &texture, &texOp, &texFlags, &texArray, &texTransform, 0, 0);
    HandleClose(texture);
    HGrModel shape = GrModelCreateShape(center, values[0], z, DEBUG_RINGS, material);
    HandleClose(material);
    // The shape is placed with an identity world transform. The push and pop leave the caller's
    // current transform as it was.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(shape, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return shape;
}

}  // namespace

// Expects the slot to be empty. To replace a display, go through ModelSetDebugModel, which closes
// the old one first.
void ModelDebugModelCreate(CModel* model, uint32_t kind) {
    ASSERT_MSG(!model->m_grEffectModel, "!m_grEffectModel");
    if (!ModelTexIsInitialized())
        ModelTexInit();
    CSubmodels submodels;
    switch (kind) {
        case MDL_DEBUG_COLLISION_HULLS: AddHulls(model, &submodels); break;
        case MDL_DEBUG_COLLISION: AddCollisionAndWalls(model, &submodels); break;
        case MDL_DEBUG_COLLISION_AND_HULLS:
            AddCollisionAndWalls(model, &submodels);
            AddHulls(model, &submodels);
            break;
        case MDL_DEBUG_PATH_FLOORS: AddFloors(model, &submodels); break;
        case MDL_DEBUG_NORMALS:
        case MDL_DEBUG_SKIN_GROUPS: AddDerived(model, kind, &submodels); break;
        case MDL_DEBUG_CYLINDER_0:
        case MDL_DEBUG_CYLINDER_1:
            // The cylinder is a finished model of its own and bypasses the submodel list, hence
            // the null test before Create below.
            model->m_grEffectModel = BoundingCylinder(model, kind - MDL_DEBUG_CYLINDER_0);
            ASSERT_MSG(model->m_grEffectModel, "m_grEffectModel");
            break;
        case MDL_DEBUG_LIGHTS: AddLightColumn(model, &submodels); break;
        case MDL_DEBUG_SOUND_KEYS: AddSoundKeys(model, &submodels); break;
        // Kind 0 and unknown kinds end here with no display model, and the dirty flag is left
        // alone.
        default: return;
    }
    if (!model->m_grEffectModel)
        model->m_grEffectModel = submodels.Create();
    if (!model->m_grEffectModel)
        return;
    model->m_flags |= MODEL_FLAG_DIRTY;
    // The tag combines the archive id of the skeleton's file with the debug bits. A model loaded
    // by path has id 0 and gets 0xD0000000.
    GrModelSetOwnerTag(model->m_grEffectModel, ExtractArchiveFileId(SkeletonName(model)) | OWNER_TAG_DEBUG);
}

// The old model is closed and the pose flag cleared before the build, which asserts an empty slot
// and sets the flag again only for derived kinds. The kind is stored even if nothing can be shown,
// so a later rebuild tries it again.
void ModelSetDebugModel(CModel* model, uint32_t kind) {
    if (model->m_grEffectModel) {
        HandleClose(model->m_grEffectModel);
        model->m_grEffectModel = nullptr;
    }
    model->m_flags &= ~MODEL_FLAG_EFFECT_POSE;
    model->m_effect = kind;
    ModelDebugModelCreate(model, kind);
}

void ModelRebuildDebugModel(CModel* model) {
    // Kind 0 means no display was asked for, so there is nothing to rebuild.
    if (model->m_effect)
        ModelSetDebugModel(model, model->m_effect);
}
