// Spawn events: models made by a skeleton's events and linked below the
// model that fires them.
#include "engine/model/inst/mdlspawn.h"

#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log.h"
#include "core/endian/endian.h"
#include "engine/model/anim/mdlanim.h"
#include "engine/model/load/mdlapi.h"
#include "engine/model/inst/mdlinst.h"
#include "engine/model/inst/mdllink.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/load/mdlname.h"
#include "engine/model/anim/mdlseq.h"

#include <string>

namespace {

// The events a skeleton holds: its paired tables' times with a record each.
uint32_t EventCount(const CModelSkeleton& skel) {
    // Integer division drops an incomplete record at the end, and the smaller count keeps an index
    // valid in both tables.
    const size_t records = skel.pairedValues.size() / MDL_SPAWN_EVENT_BYTES;
    return uint32_t(skel.pairedKeys.size() < records ? skel.pairedKeys.size() : records);
}

const uint8_t* EventRecord(const CModelSkeleton& skel, uint32_t i) {
    return skel.pairedValues.data() + MDL_SPAWN_EVENT_BYTES * i;
}

}  // namespace

// Fires the model events with from <= time < to. The open end lets back-to-back steps share a
// boundary without firing twice: with keys 100, 200 and 300, the step 200 to 300 fires only 200.
void SpawnEvents(CModel* model, const SeqState* state, int32_t from, int32_t to) {
    if (!state->seq || from >= to)
        return;
    const CModelSkeleton& skel = MdlSeqSkeleton(model, state->seq);
    const uint32_t count = EventCount(skel);
    if (!count)
        return;
    // The search is used only with two or more keys; a single key is simply tested by the loop.
    uint32_t i = count >= 2 ? KeyIndex(skel.pairedKeys.data(), count, from) : 0;
    for (; i < count; ++i) {
        const int32_t time = int32_t(skel.pairedKeys[i]);
        // Stopping here relies on the keys being in ascending order.
        if (time >= to)
            break;
        const uint8_t* event = EventRecord(skel, i);
        // The start index may lie on a key before the window, so the lower bound is tested again.
        if (time >= from && EndianLoad32(event) == MDL_SPAWN_TYPE_MODEL)
            SpawnEvent(model, time, event);
    }
}

void SpawnEvent(CModel* model, int32_t time, const uint8_t* event) {
    const CMdlSkeletonRecord* own = model->m_skel;
    const std::u16string ownName = own->Name();
    // The second word of the record is an index into the model's own string list; it comes from
    // file data, hence the range check before use.
    const uint32_t nameIndex = EndianLoad32(event + 4);
    const CMdlStringList& names = own->m_skel.strings;
    if (nameIndex >= names.Count()) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, u"Model: '%s' spawns a model it does not name (%u)",
                      MdlNameReference(ownName).c_str(), nameIndex);
        return;
    }
    // A model that spawns itself at build (or a ring of models that spawn
    // each other) would build without end.
    if (ModelBuildDepth() >= MDL_MAX_BUILD_DEPTH) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, u"Model: '%s' spawns models without end",
                      MdlNameReference(ownName).c_str());
        return;
    }
    std::u16string full;
    // The name is resolved relative to the spawning model's own name, and a refusal ends the event
    // before anything is created.
    if (!MdlLineageResolve(ownName, names.strings[nameIndex], &full)) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, u"Model: spawn '%s' of '%s' refused",
                      names.strings[nameIndex].c_str(), MdlNameReference(ownName).c_str());
        return;
    }
    const GrVector3 origin{0, 0, 0};
    HModel spawned = ModelCreate(full.c_str(), &origin, 0, nullptr);
    // Without a link key no link is made, and the close below gives up the handle from
    // ModelCreate. A model spawned at build stays linked, while one from a timed event is
    // temporary and is unlinked when it ends.
    if (const uint32_t linkKey = ModelGetLinkKey(spawned))
        MdlLink(model, linkKey, ModelObject(spawned), time == MDL_SPAWN_AT_BUILD ? 0 : MODEL_LINK_TEMPORARY);
    // The link holds the model from here.
    HandleClose(spawned);
}

void SpawnAtBuild(CModel* model) {
    const CModelSkeleton& skel = model->m_skel->m_skel;
    const uint32_t count = EventCount(skel);
    // Only the last entry is looked at, so at most one model is spawned here. The count test comes
    // first because count - 1 would wrap on an empty table.
    if (count && int32_t(skel.pairedKeys[count - 1]) == MDL_SPAWN_AT_BUILD)
        SpawnEvent(model, MDL_SPAWN_AT_BUILD, EventRecord(skel, count - 1));
}
