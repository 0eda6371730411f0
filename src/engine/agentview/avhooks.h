// What the view manager's frame calls in the modules that come after it
// (effects and triggers, selection, shadows, music, character data and
// actions, item views). Each module fills its entries in its start-up; an
// empty entry does nothing (or answers no), so the frame runs in its fixed
// order whatever has been built.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/mem/array.h"
#include "engine/agent/agent.h"
#include "engine/gr/gr.h"

#include <cstdint>

class CAgentView;
class CCharView;

struct AvHooks {
    // AvFrameUpdate, in its order around the agent model and ManagerUpdate.
    void (*pendingGhostsUpdate)();
    void (*musicUpdate)(float seconds);
    void (*triggersAdvance)(float seconds);
    void (*selectUpdate)(float seconds);
    void (*shadowCompleteTransitions)();

    // ManagerUpdate.
    void (*advanceCharData)(float seconds);
    bool (*actionsStalled)();
    void (*flushDefaultView)();

    // The selection: a view going, the first hide and the last show.
    void (*selectOnViewDestroyed)(AgentId agent, bool isCharacter);
    void (*selectSaveAndClear)();
    void (*selectRestore)();
    // The selection ring under a view: made, moved and closed.
    void* (*selectArtCreate)(uint32_t kind, float radius, float x, float y, uint32_t plane, CVector2 dir,
                             uint32_t argb);
    void (*selectArtMove)(void* art, float x, float y, uint32_t plane, CVector2 dir);
    void (*selectArtClose)(void* art);

    // ManagerRender.
    void (*advanceHealthBarPulse)(float seconds);
    void (*mannequinsRender)(TArray<HGrModel>* pickMeshes);
    // The views' end, once every view has gone: the mannequins and the
    // item lists go.
    void (*objectsShutdown)();

    // The controlled agent and the focus marker.
    void (*charSetCameraFocus)(CAgentView* charView, bool on);
    void (*itemViewsUpdateNameTags)();
    AgentId (*localPlayerAgent)();
    bool (*missionIsObserver)();
    // The four words that follow the marker's id in its record (x and y as
    // float bits, plane, 0); false when there is no such marker.
    bool (*markerGet)(uint32_t markerId, uint32_t words[4]);

    // A character view's trigger of a kind the animation does not handle
    // (the actions' and the footsteps').
    void (*charTrigger)(CAgentView* charView, void* trigger);

    // A character view's actions and effects: its frame step, its flush
    // and its end; and the status word the character client sets.
    void (*charViewUpdate)(CCharView* view, float seconds);
    void (*charViewFlush)(CCharView* view);
    void (*charViewDestroyed)(CCharView* view);
    void (*charSetStatus)(AgentId agent, uint32_t status);

    // The sounds, footprints, projectiles and ghosts of the views: their
    // start and end with the views, their drawing before and after the
    // views', a character view's footstep, its frame step and its end.
    void (*effectsStart)();
    void (*effectsShutdown)();
    void (*drawBeforeViews)(float seconds, TArray<HGrModel>* out);
    // The composites' pending work, first in the draw pass: the views'
    // composite models (bodies, armour, monsters) are built there, and the
    // composite module sits above the views.
    void (*compositeUpdate)();
    void (*drawAfterViews)(float seconds, TArray<HGrModel>* out);
    void (*charFootstep)(CCharView* view, uint32_t foot);
    void (*charViewEffectsUpdate)(CCharView* view, float seconds);
    void (*charViewEffectsEnd)(CCharView* view);
    // A character view drawn for the first time: its team colour shows.
    void (*charTeamColorRefresh)(CCharView* view);

    // The coded name of a skill for its floating number; null: none.
    const char16_t* (*skillNameText)(uint32_t skill);
};

// Every entry empty until its module sets it.
extern AvHooks g_avHooks;
