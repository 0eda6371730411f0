// Spawn events: the models a skeleton makes at points of its time line (a
// spark at a footfall, a trail when a blade swings) and hangs on the action
// points of the model that plays it.
//
// A skeleton's paired tables are its events: their times (absolute skeleton
// time, ascending) and per event {u32 type, u32 name index}, the name being
// an entry of the string list kept with the model's own skeleton.
#pragma once

#include <cstdint>

class CModel;
struct SeqState;

// The event that fires once when a model is built rather than when a
// sequence crosses it.
constexpr int32_t MDL_SPAWN_AT_BUILD = 0x7FFFFFFF;
// The one kind of event a sequence fires: a model made and linked.
constexpr uint32_t MDL_SPAWN_TYPE_MODEL = 0;
constexpr uint32_t MDL_SPAWN_EVENT_BYTES = 8;

// Fires, in time order, the model events of the skeleton that the state's
// sequence plays (the own one or one of its lineage) whose times lie in
// [from, to).
void SpawnEvents(CModel* model, const SeqState* state, int32_t from, int32_t to);
// One event (its 8-byte record): the model its name gives, created at the
// origin and linked below this one at the action point of the new model's
// link key; temporary unless the event fires at build. The name is resolved
// as lineage names are: an archive name as it stands, a disk name only
// inside the folder of a model on disk. A name that cannot be used, and a
// spawn nested deeper than builds may go (a model that spawns itself), is
// logged and makes nothing.
void SpawnEvent(CModel* model, int32_t time, const uint8_t* event);
// Build step: the skeleton's last event, when it stands at
// MDL_SPAWN_AT_BUILD, fires once.
void SpawnAtBuild(CModel* model);
