// A recording stand-in for the model engine's creation, animation and
// sequence calls, for tests of owners that take those calls through a table
// of their own (the 3-D model view: engine/controls/ctl3dmodelcalls.h). Its
// models are real handles (key 'mdl ') and every call is logged, so that a
// test can check what its owner created, animated, played and released. It
// defines nothing of model.h. Linked as engine_model_fake; never in the
// product.
//
// Each model holds graphics models of the graphics front end (one by
// default, or as many as ModelFakeSetGraphicsModels asked for its file),
// each a white unit square, made at creation and released with the model;
// ModelFakeAnimate appends them to the caller's list after giving each the
// current world transform, as the engine's update does. Models are numbered
// from 1 in creation order since the last reset, so a test reads the log
// without handles.
#pragma once

#include "engine/model/model.h"

#include <cstdint>
#include <string>
#include <vector>

enum ModelFakeOp : uint32_t {
    MODEL_FAKE_CREATE,
    MODEL_FAKE_ANIMATE,
    MODEL_FAKE_SEQ_PLAY,
    MODEL_FAKE_DESTROY,
};

struct ModelFakeCall {
    ModelFakeOp op;
    uint32_t model;              // the model's number
    std::u16string fileName;     // create
    GrVector3 position{};        // create
    uint32_t blitTextures = 0;   // create: how many slots were given
    uint32_t flags = 0;          // create, animate and seq play: the call's flags
    float seconds = 0;           // animate
    bool list = false;           // animate: a list was given
    uint32_t animationId = 0;    // seq play
};

// Every call since the last reset, in order.
const std::vector<ModelFakeCall>& ModelFakeCalls();
// The calls of one kind.
std::vector<ModelFakeCall> ModelFakeCallsOf(ModelFakeOp op);
// Forgets the log and the settings and numbers new models from 1 again
// (live models keep their numbers).
void ModelFakeReset();

// Models alive now; 0 when every created model was released.
uint32_t ModelFakeLiveCount();
uint32_t ModelFakeNumber(HModel model);
// The graphics models made for the model.
std::vector<HGrModel> ModelFakeGraphicsModels(HModel model);

// Models created from fileName from now on hold count graphics models
// (0: a file that yields nothing to draw).
void ModelFakeSetGraphicsModels(const char16_t* fileName, uint32_t count);

// ModelCreate, ModelAnimate and ModelSeqPlay as the stand-in answers them.
HModel ModelFakeCreate(const char16_t* fileName, const GrVector3* position, uint32_t flags,
                       const HGrTexture* blitTextures);
void ModelFakeAnimate(HModel model, float seconds, TArray<HGrModel>* list, uint32_t flags);
void ModelFakeSeqPlay(HModel model, uint32_t animationId, uint32_t flags);
