// The views' system calls beside the frame: cinematics (full opacity, all
// views hidden, plain shadows), the label filters, the floating-number
// flag, the views' one preference and the log's note.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avinterface.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/avshadow.h"

namespace {

constexpr uint32_t CINEMATIC_SHADOWS = 1;
uint32_t s_savedShadows = 0;

}  // namespace

// The current quality is stored before it is overwritten, because AvCinematicEnd restores the
// shadows from s_savedShadows. With the last two lines swapped, the cinematic value 1 would be
// saved in its place.
void AvCinematicBegin() {
    ManagerSetFlags(AV_MANAGER_FULL_OPACITY);
    AvHideAll();
    s_savedShadows = ShadowGetQuality();
    ShadowSetQuality(CINEMATIC_SHADOWS);
}

void AvCinematicEnd() {
    ManagerClearFlags(AV_MANAGER_FULL_OPACITY);
    if (!ManagerIsShown())
        AvShowAll();
    // Ids are gathered into a local array first, then looked up one by one. The cast gives null
    // for a null lookup result as well as for a view that is not a CCharView, so both are skipped.
    TArray<AgentId> ids;
    ManagerCollect(AV_TYPE_CHARACTER, &ids);
    for (AgentId id : ids)
        if (auto* view = dynamic_cast<CCharView*>(AvCharFind(id)))
            view->EndSequenceDirect();
    ShadowSetQuality(s_savedShadows);
}

bool AvIsFullOpacity() { return ManagerTestFlags(AV_MANAGER_FULL_OPACITY) != 0; }
void AvSetFloatNumberFlag(bool on) { ManagerSetFloatNumberFlag(on ? 1 : 0); }
void AvSetLabelFilterA(uint32_t mask) { ManagerSetFilterA(mask); }
void AvSetLabelFilterB(uint32_t mask) { ManagerSetFilterB(mask); }

uint32_t AvGetPref(uint32_t pref) {
    ASSERT_MSG(pref == AV_PREF_SHADOWS, "No valid case for switch variable 'pref'");
    return ShadowGetQuality();
}

// No range check here: ShadowSetQuality takes 0 to 4 and refuses other values with a log line.
void AvSetPref(uint32_t pref, uint32_t value) {
    ASSERT_MSG(pref == AV_PREF_SHADOWS, "No valid case for switch variable 'pref'");
    ShadowSetQuality(value);
}

void AvLogSaved() { LogMsg(LOG_SEVERITY_ERROR, "AgentView log saved to disk"); }
