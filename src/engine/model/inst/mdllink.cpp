// Linking models below the action points of others.
#include "engine/model/inst/mdllink.h"

#include "base/rtl/log/log.h"
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/model/load/mdlapi.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/inst/mdlinst.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/load/mdlname.h"
#include "engine/model/anim/mdlseq.h"

namespace {

constexpr uint32_t LINKED_CHILDREN_CHUNK = 64;
// What an unlink takes from the child; "always updated" and full detail stay.
constexpr uint32_t LINK_FLAGS = MODEL_FLAG_LINKED | MODEL_FLAG_TEMPORARY | MODEL_FLAG_WORLD_PLACED |
                                MODEL_FLAG_FOLLOW_SEQ | MODEL_FLAG_INHERIT_FADE;

// The first action point of the parent's skeleton with the key.
bool FindPoint(const CModel* parent, uint32_t linkKey, uint32_t* index) {
    // Bounded by both counts, because the index found in the skeleton is then used on the
    // instance's own m_actionPoints. With keys A, B, A a search for A gives 0, so a later point
    // with the same key is never linked to.
    const CModelSkeleton& skel = parent->m_skel->m_skel;
    for (uint32_t i = 0; i < skel.actionPointCount && i < parent->m_actionPoints.Count(); ++i)
        if (EndianLoad32(skel.actionPoints.data() + MDL_ACTION_POINT_BYTES * i) == linkKey) {
            *index = i;
            return true;
        }
    return false;
}

}  // namespace

// The refusals all come before the first change, so a refused link leaves both models as they
// were.
void MdlLink(CModel* parent, uint32_t linkKey, CModel* child, uint32_t options) {
    if (child->m_flags & MODEL_FLAG_LINKED) {
        LogMsg(LOG_SEVERITY_ERROR, u"ModelLink(): Trying to link model that is already linked");
        return;
    }
    uint32_t index;
    if (!FindPoint(parent, linkKey, &index)) {
        LogMsgLimited(LOG_SEVERITY_WARNING, __FILE__, __LINE__, u"Model %s missing link location %#x for model %s",
                      MdlNameReference(parent->m_skel->Name()).c_str(), linkKey,
                      MdlNameReference(child->m_skel->Name()).c_str());
        return;
    }
    if ((options & MODEL_LINK_TEMPORARY) && !(child->m_flags & MODEL_FLAG_VALID)) {
        LogMsg(LOG_SEVERITY_ERROR, u"Model %s: invalid model file cannot be linked",
               MdlNameReference(child->m_skel->Name()).c_str());
        return;
    }
    CModelActionPoint& point = parent->m_actionPoints[index];
    // The child list is made at the first link. It stays when emptied by MdlUnlink and is deleted
    // by the parent's destructor.
    if (!point.children)
        point.children = new TArray<CModel*>(LINKED_CHILDREN_CHUNK);
    point.children->Add(child);
    child->m_flags |= MODEL_FLAG_LINKED;
    uint32_t playFlags = MDL_SEQ_CUT;
    if (options & MODEL_LINK_TEMPORARY) {
        child->m_flags |= MODEL_FLAG_TEMPORARY;
        playFlags |= MDL_SEQ_ONCE;
    }
    ++parent->m_linkCount;
    // The link owns this reference. MdlUnlink or the parent's destructor gives it back, so the
    // child outlives a closed handle while linked.
    child->AddRef();
    if (options & MODEL_LINK_ALWAYS_UPDATE)
        child->m_flags |= MODEL_FLAG_ALWAYS_UPDATE;
    if (!(options & MODEL_LINK_NO_FADE)) {
        child->m_flags |= MODEL_FLAG_INHERIT_FADE;
        ModelApplyFade(child, parent->m_fadeTarget, MODEL_FADE_MODE_FADE);
    }
    if (!(options & MODEL_LINK_NO_SEQ)) {
        child->m_flags |= MODEL_FLAG_FOLLOW_SEQ;
        // Passed by animation id, since the child finds the sequence in its own skeleton. A parent
        // that plays nothing leaves the child's sequence alone.
        if (parent->m_seq.seq)
            MdlSeqPlayId(child, parent->m_seq.seq->animationId, playFlags);
    }
    if (options & MODEL_LINK_WORLD_PLACED)
        child->m_flags |= MODEL_FLAG_WORLD_PLACED;
    MdlBindSurfaceEmitters(child, parent, parent);
    parent->m_flags |= MODEL_FLAG_DIRTY;
    if (parent->m_flags & MODEL_CREATE_FULL_DETAIL)
        child->m_flags |= MODEL_CREATE_FULL_DETAIL;
}

// Does nothing unless the child hangs at the point that the key finds, so linkKey must be the one
// given to MdlLink.
void MdlUnlink(CModel* parent, uint32_t linkKey, CModel* child) {
    if (!(child->m_flags & MODEL_FLAG_LINKED))
        return;
    uint32_t index;
    if (!FindPoint(parent, linkKey, &index))
        return;
    TArray<CModel*>* children = parent->m_actionPoints[index].children;
    if (!children)
        return;
    uint32_t at = 0;
    while (at < children->Count() && (*children)[at] != child)
        ++at;
    if (at == children->Count())
        return;
    // The null parent takes the graphics model away from the child's surface emitters. The old
    // parent is still passed for its geoset count, as a count of 0 would return before any emitter
    // is reached.
    MdlBindSurfaceEmitters(child, nullptr, parent);
    // The others keep their order.
    for (uint32_t i = at + 1; i < children->Count(); ++i)
        (*children)[i - 1] = (*children)[i];
    children->SetCount(children->Count() - 1);
    child->m_flags &= ~LINK_FLAGS;
    child->m_flags |= MODEL_FLAG_DIRTY;
    --parent->m_linkCount;
    // Comes last because it may drop the final reference and destroy the child.
    child->Release();
}
