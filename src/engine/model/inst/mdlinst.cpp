/*
 * Sets up a model instance from a geometry and a skeleton record, then builds it and wraps it in a
 * handle. Construction fills in the defaults, counts the instance in its records and chooses
 * between an impostor and an infinite impostor distance. The blit textures go in between
 * construction and the build. Two small queries derive the packed submodel colour and the root's
 * transform slot from the instance.
 */
#include "engine/model/inst/mdlinst.h"

#include "core/error/error.h"
#include "engine/model/post/mdlimpostor.h"

#include <cmath>
#include <limits>

namespace {

const float INFINITE_DIST = std::numeric_limits<float>::infinity();

}  // namespace

void ModelConstruct(CModel* model, CMdlSkeletonRecord* skel, CMdlGeometryRecord* geom, uint32_t flags,
                    const GrVector3* position) {
    // A second construction would raise the live count and the records' instance counts twice.
    ASSERT_MSG(!model->m_geom, "!m_geom");
    model->m_position = *position;
    model->m_forward = {0, 1, 0};
    model->m_up = {0, 0, -1};   // negative z is up
    model->m_scale = 1.0f;
    model->m_impostor = 0;
    model->m_visMask = 0xFFFFFFFF;
    model->m_fadeTarget = 255;
    model->m_alpha = 255;
    model->m_flags = flags | MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED;

    MdlLiveModelAdd();
    model->m_geom = geom;
    model->m_skel = skel;
    if (geom)
        MdlRecordAddInstance(geom);
    if (skel)
        MdlRecordAddInstance(skel);

    if (skel && skel->m_skel.actionPointCount) {
        const uint32_t count = skel->m_skel.actionPointCount;
        model->m_actionPoints.SetCountAlloc(count, count);
        for (uint32_t i = 0; i < count; ++i) {
            CModelActionPoint& point = model->m_actionPoints[i];
            point.position = {INFINITE_DIST, INFINITE_DIST, INFINITE_DIST};
            point.direction = {0, 0, 0};
            point.on = 1;
            point.key = 0;
            point.children = nullptr;
        }
    }

    if (skel && !skel->m_skel.sequences.empty()) {
        // The sequence record's word at 5 is its start time.
        const CModelSequence& first = skel->m_skel.sequences[0];
        // Points into the skeleton record's own sequence array, so that array must not be resized
        // while the instance uses it.
        model->m_seq.seq = &first;
        model->m_seq.time = int32_t(first.word5);
    }

    if ((flags & MODEL_CREATE_NO_IMPOSTOR) || !skel || !geom ||
        !(skel->m_skel.m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR)) {
        model->m_impostorDist = INFINITE_DIST;
    } else {
        // The orientation is passed by address, so it has to be set before this call.
        model->m_impostor = ImpostorCreate(geom, skel, position, &model->m_forward, &model->m_up,
                                           MODEL_IMPOSTOR_ANGLES, flags & MODEL_CREATE_IMPOSTOR_FLAG);
        model->m_flags |= MODEL_FLAG_HAS_IMPOSTOR;
        const float distance = skel->m_skel.impostorDistance;
        // Kept squared: a distance of 50 is stored as 2500.
        model->m_impostorDist = distance * distance;
    }

    model->m_params[MODEL_PARAM_COLOR][0] = 0.4f;
    model->m_params[MODEL_PARAM_COLOR][1] = 0.4f;
    model->m_params[MODEL_PARAM_COLOR][2] = 0.5f;
    model->m_params[MODEL_PARAM_COLOR][3] = 1.0f;
}

HModel ModelCreateFromRecords(CMdlGeometryRecord* geom, CMdlSkeletonRecord* skel, const GrVector3* position,
                              uint32_t flags, const HGrTexture* blitTextures) {
    auto* model = new CModel;
    ModelConstruct(model, skel, geom, flags & MODEL_FLAG_CREATE_MASK, position);
    // The model gets its own duplicate of each texture handle; null entries are skipped.
    if (blitTextures)
        for (uint32_t i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i)
            if (blitTextures[i])
                model->m_blitTexs[i] = HandleDuplicate(blitTextures[i]);
    ModelBuild(model);
    return HandleCreate(model, "HModel", MODEL_HANDLE_TAG, nullptr, nullptr);
}

uint32_t ModelSubmodelColor(const CModel* model) {
    const float* color = model->m_params[MODEL_PARAM_COLOR];
    auto byte = [](float value) -> uint32_t {
        // Truncated as the colour is; values outside 0..1 are clamped rather
        // than wrapped into the neighbouring byte.
        const float scaled = 255.0f * value;
        // Written as a negation so that NaN gives 0 too, as zero and negative values do.
        if (!(scaled > 0))
            return 0;
        return scaled >= 255.0f ? 255u : uint32_t(scaled);
    };
    // The default colour 0.4, 0.4, 0.5 at alpha 255 gives 0xFF66667F, since 127.5 truncates to
    // 127. The parameter's fourth component is not used.
    return (model->m_alpha & 0xFF) << 24 | byte(color[0]) << 16 | byte(color[1]) << 8 | byte(color[2]);
}

uint32_t ModelRootSlot(const CModel* model) {
    // One past the counted slots: with a count of 5, the root is slot 5.
    return model->m_geom ? model->m_geom->m_geom.m_neededTransformCount : 0;
}
