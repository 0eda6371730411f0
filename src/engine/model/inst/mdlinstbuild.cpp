// The build of an instance: the graphics model from the geometry's geosets
// and effect objects in the submodel order every model part relies on, the
// instance's lights and ambient sounds, and the placeholder for a file that
// gives nothing usable.
#include "engine/model/inst/mdlinst_internal.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/anim/mdlanimmodel.h"
#include "engine/model/materials/mdlinstmtl.h"
#include "engine/model/materials/mdlmtlset.h"
#include "engine/model/inst/mdlspawn.h"

namespace {

// Builds run inside builds when a model's spawn event creates another
// (mdlspawn.h keeps them from going deeper than MDL_MAX_BUILD_DEPTH).
uint32_t s_buildDepth;

constexpr uint32_t MDL_WHITE = 0xFFFFFFFF;
// Components and materials are gathered in lists that start with room for
// a model's parts.
constexpr size_t MDL_COMPONENT_CHUNK = 64;

void MakePlaceholder(CModel* model) {
    model->m_flags &= ~MODEL_FLAG_VALID;
    const float center[2] = {0, 0};
    const float z[2] = {-MDL_PLACEHOLDER_HEIGHT, 0};
    HGrMaterial material = GrMaterialCreateSolidPlain(&MDL_WHITE);
    model->m_grModel = GrModelCreateShape(center, MDL_PLACEHOLDER_RADIUS, z, MDL_PLACEHOLDER_RINGS, material);
    HandleClose(material);
}

bool HasContent(const CModelGeometry& geom, const CModelSkeleton& skel) {
    const bool parts = !geom.geosets.empty() || geom.cloudCount || geom.clothCount || geom.lightningCount ||
                       geom.streakSystemCount;
    return parts && !skel.sequences.empty();
}

// Whether the records can be built together; a refusal is logged once per
// pairing. A geometry is checked again only with another skeleton (a
// composite's).
bool Usable(CMdlGeometryRecord* record, CMdlSkeletonRecord* skel) {
    if (record->m_checkedSkel != skel) {
        const char* why = MdlInstCheckWhy(record->m_geom, skel->m_skel, !record->Name()[0]);
        record->m_checkedSkel = skel;
        record->m_refused = why != nullptr;
        if (why)
            LogMsg(LOG_SEVERITY_WARNING, u"Model: '%s' refused: %S", skel->Name(), why);
    }
    return !record->m_refused;
}

void SetContinuousFlags(CModel* model) {
    const CModelGeometry& geom = model->m_geom->m_geom;
    const CModelSkeleton& skel = model->m_skel->m_skel;
    if ((skel.m_skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED) || (geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_EFFECTS) ||
        geom.m_lightCount || geom.lightAnims.Count() || geom.clothCount || skel.texAnims.Count() ||
        geom.m_streakCount)
        model->m_flags |= MODEL_FLAG_CONTINUOUS;
    if (skel.keyLists80.Count())
        model->m_flags |= MODEL_FLAG_CONTINUOUS | MODEL_FLAG_COLOR_TRACKS;
    if (!geom.m_binaryMtls.empty())
        model->m_flags |= MODEL_FLAG_CONTINUOUS | MODEL_FLAG_BINARY_MTLS;
}

// The reserved texture transforms follow the skeleton's texture animations:
// the identity, then the projection that maps clip space onto the texture.
void SetTexTransforms(CModel* model) {
    const uint32_t flags = model->m_geom->m_geom.m_geometryFlags;
    uint32_t slot = model->m_skel->m_skel.texAnims.Count();
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    if (flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) {
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrModelSetTexTransform(model->m_grModel, slot++);
    }
    if (flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM) {
        const GrVector3 half = {0.5f, 0.5f, 0}, flip = {0.5f, -0.5f, 1.0f};
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &half);
        GrTransformScaleXyz(GR_TRANSFORM_TEXTURE, &flip);
        GrModelSetTexTransform(model->m_grModel, slot);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

void SetRootTransform(CModel* model) {
    if (!(model->m_geom->m_geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_ROOT_TRANSFORM))
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model->m_grModel, ModelRootSlot(model));
    GrModelSetTransform(model->m_grModel, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void BuildValid(CModel* model) {
    CMdlGeometryRecord* record = model->m_geom;
    const CModelGeometry& geom = record->m_geom;
    model->m_flags |= MODEL_FLAG_VALID;
    SetContinuousFlags(model);
    if (!record->m_bound) {
        MdlInstBind(record, &model->m_skel->m_skel);
        MdlInstMakeGeosets(record);
    }

    CMdlComponents parts;
    parts.handles.reserve(MDL_COMPONENT_CHUNK);
    for (size_t i = 0; i < geom.geosets.size(); ++i) {
        parts.handles.push_back(record->m_grGeosets[i]);
    }
    if (geom.cloudCount)
        MdlInstMakeClouds(model, &parts);
    MdlInstMakeCloths(model, &parts);
    MdlInstMakeLightnings(model, &parts);
    MdlInstMakeStreaks(model, &parts);
    for (HHandle part : parts.handles)
        if (!part) {
            // The front end checks the effects' data again and may refuse
            // one; the model then shows as the placeholder.
            LogMsg(LOG_SEVERITY_WARNING, u"Model: '%s' refused: the graphics front end refused a part",
                   model->m_skel->Name());
            MdlInstReleaseParts(model);
            MakePlaceholder(model);
            return;
        }

    // Every submodel starts on the plain white material; the material part
    // then gives each its material of the opaque set (or of the fade set
    // while the instance is faded). Materials are made for the graphics
    // device: a program without one (a tool, a test of the animation) draws
    // its models plain white.
    if (!ModelTexIsInitialized())
        ModelTexInit();
    const uint32_t count = uint32_t(parts.handles.size());
    const std::vector<HGrMaterial> materials(count, ModelBuiltinMtl(MODEL_MTL_PLAIN_WHITE));
    const std::vector<uint32_t> colors(count, ModelSubmodelColor(model));
    model->m_grModel = GrModelCreate(count, parts.handles.data(), materials.data(), nullptr, colors.data());
    if (GrDeviceIsCreated())
        ModelInstMtlBuild(model);
    model->m_lodFlags = 1 | ((model->m_flags & MODEL_CREATE_SHOW_AT_ONCE) ? MODEL_LOD_TEX_READY : 0);

    const uint32_t kind = model->m_geom->Name()[0] ? MDL_OWNER_TAG_FILE : MDL_OWNER_TAG_COMPOSITE;
    GrModelSetOwnerTag(model->m_grModel, ExtractArchiveFileId(model->m_skel->Name()) | kind);
    SetTexTransforms(model);
    SetRootTransform(model);
    MdlInstMakeLights(model);
    if (!(model->m_flags & MODEL_CREATE_NO_SOUNDS))
        MdlInstStartAmbientSounds(model);
    SkelPosePrepare(model);
    MdlInstRestoreAfterRebuild(model);
    SpawnAtBuild(model);
}

}  // namespace

void ModelBuild(CModel* model) {
    ASSERT_MSG(!model->m_grModel, "!m_grModel");
    ++s_buildDepth;
    CMdlGeometryRecord* geom = model->m_geom;
    CMdlSkeletonRecord* skel = model->m_skel;
    if (geom && skel && HasContent(geom->m_geom, skel->m_skel) && Usable(geom, skel))
        BuildValid(model);
    else
        MakePlaceholder(model);
    --s_buildDepth;
}

uint32_t ModelBuildDepth() { return s_buildDepth; }
