// Animated model effects: what rides a model besides its skinned mesh —
// lights, particle clouds, cloth, lightning, streaks, the action points that
// other models and emitters hang on, submodel colours, animated material
// constants and visibility switches — brought up to date each time the
// model is animated. The graphics objects were made by the build
// (mdlinst.h); here they only receive positions, matrices, colours,
// switches and time steps. Times are model-time units (1/100000 s); the
// front end gets seconds.
//
// The model's update (ModelAnimate) calls the per-frame steps in this order
// after the pose: ColorsUpdate, MtlConstsUpdate, VisTracksUpdate,
// CloudsStep, ClothStep, LightningStep, StreaksStep, LightAnimUpdate. The
// pose walk calls GeoanimLightPlace and ActionPointsPlace for the geo anims
// that carry a light or action points, with that geo anim's frame current
// (before its pivot comes off). Content that names an action point, light,
// submodel or track that is not there is skipped and logged (at most once
// per model and ten seconds), never read past.
#pragma once

#include "engine/gr/gr.h"
#include "engine/model/model.h"

#include <cstdint>

class CModel;

// Where the pose walk stands in the lists that follow the geo anims: the
// next action point, the next particle emitter and the next streak emitter
// to place. Starts at zero for each pose.
struct MdlFxRunning {
    uint32_t actionPoint = 0;
    uint32_t emitter = 0;
    uint32_t streakEmitter = 0;
};

// The light'th geometry light (the one riding this geo anim) goes to the
// front end in the current world space: its direction for a directional
// light, else its position.
void GeoanimLightPlace(CModel* model, uint32_t light);
// The next count action points of the walk: the models linked there get
// their frame, the point its world position, direction and key, and the
// particle emitters and streak emitters on it their matrix and end vectors.
void ActionPointsPlace(CModel* model, uint32_t count, MdlFxRunning* running);

// Submodel colours from the colour tracks (and the base colour when the
// model's colour changed); only while the model has colour tracks or a
// changed colour.
void ColorsUpdate(CModel* model);
// Animated material constants into the submodels that use them; only
// while the model has material constant tracks.
void MtlConstsUpdate(CModel* model);
// Visibility tracks of the playing sequence switch submodels, lights,
// particle systems and action points.
void VisTracksUpdate(CModel* model);
// Gathers dt and steps the clouds once at least 5 ms have gathered; 1
// while anything emits or lives (the model's MODEL_FLAG_CLOUDS_ALIVE
// follows it). A model whose emitters are stopping emits nothing.
uint32_t CloudsStep(CModel* model, int32_t dt);
// Steps the cloths under gravity and the wind; with allowLodChange the
// cloths follow the model's detail level into and out of their reduced
// level.
void ClothStep(CModel* model, int32_t dt, uint32_t allowLodChange);
void LightningStep(CModel* model, int32_t dt);
void StreaksStep(CModel* model, int32_t dt);
// Light animations at time t (the primary sequence's time).
void LightAnimUpdate(CModel* model, int32_t t);

// ModelStopEmitters (model.h) on the instance, for the update step.
float ModelStopEmitters(CModel* model, uint32_t stop);
// The wind that ModelSetWind set.
const GrVector3& ModelGetWind();
