// The destroying destructor: everything the instance made or holds goes,
// and its file records learn it is gone.
#include "engine/model/inst/mdlinst_internal.h"
#include "engine/model/materials/mdlinstmtl.h"

namespace {

template <class T>
void CloseAll(TArray<T>* handles) {
    for (T handle : *handles)
        HandleCloseSafe(handle);
    handles->Free();
}

void CloseSounds(TArray<CModelSound>* sounds) {
    for (const CModelSound& sound : *sounds)
        HandleCloseSafe(sound.sound);
    sounds->Free();
}

}  // namespace

void MdlInstReleaseParts(CModel* model) {
    CloseAll(&model->m_iCloths);
    for (uint32_t i = model->m_iClouds.Count(); i-- > 0;)
        HandleCloseSafe(model->m_iClouds[i].cloud);
    model->m_iClouds.Free();
    CloseAll(&model->m_iLightnings);
    CloseAll(&model->m_iStreaks);
    model->m_streakEnds.Free();
    HandleCloseSafe(model->m_grModel);
    model->m_grModel = nullptr;
    HandleCloseSafe(model->m_grEffectModel);
    model->m_grEffectModel = nullptr;
}

CModel::~CModel() {
    ModelInstMtlRelease(this);
    CloseAll(&m_iLights);
    for (HGrTexture& texture : m_blitTexs) {
        HandleCloseSafe(texture);
        texture = nullptr;
    }
    CloseSounds(&m_pathSounds);
    CloseSounds(&m_ambientSounds);

    // The links below this model end with it: each child loses the
    // reference its link held, which may destroy it.
    for (uint32_t i = m_actionPoints.Count(); i-- > 0;) {
        TArray<CModel*>* children = m_actionPoints[i].children;
        if (!children)
            continue;
        for (CModel* child : *children) {
            child->m_flags &= ~MODEL_FLAG_LINKED;
            child->Release();
        }
        delete children;
        m_actionPoints[i].children = nullptr;
    }
    m_actionPoints.Free();

    MdlInstReleaseParts(this);
    ModelImpostorDestroy(m_impostor);
    m_impostor = 0;

    if (m_geom)
        MdlRecordRelease(m_geom, false);
    if (m_skel)
        MdlRecordRelease(m_skel, false);
    MdlLiveModelRemove();
}
