// The recording model engine of the props' tests: the props' model calls
// (prmodelcalls.h) answered from models configured per file name, and every
// call logged. Each model draws as upright cylinders of the graphics front
// end (its bound set's radius and heights, placed and scaled), which the
// fade and intersection tests hit. Never in the product.
#pragma once

#include "engine/map/props/prmodelcalls.h"

#include <cstdint>
#include <string>
#include <vector>

struct PropsTestModel {
    float radius = 36, bound1 = 72, bound2 = 0;   // bound set 0
    uint32_t fileFlags = 0;
    uint32_t grModels = 1;                        // cylinders drawn
    bool exists = true;                           // the file is in the archive
    std::vector<uint8_t> outline;                 // 16-byte outline vertices
    std::vector<uint8_t> shapes;                  // 16-byte shapes {kind, radius, 0, 0}
    // Walkable layers (1-based in the engine's calls): a disc of the radius
    // at model height z, in model space.
    struct Layer {
        float z, radius;
    };
    std::vector<Layer> layers;
};

// Installs the recording engine (and forgets every model and the log);
// PropsTestModelsEnd brings back the model engine's calls.
void PropsTestModelsBegin();
void PropsTestModelsEnd();
void PropsTestSetModel(const std::u16string& fileName, const PropsTestModel& model);
// An outline vertex and a shape record as collision files hold them.
void PropsTestAddVertex(PropsTestModel* model, uint8_t outline, uint8_t flags, uint8_t portal, float x, float y,
                        float z = 0);
void PropsTestAddShape(PropsTestModel* model, uint32_t kind, float radius);

// The log: one line a call, "Create <n> <flags>", "Animate <n> <seconds>",
// "SeqPlay <n> <id> <flags>", "SetFade <n> <fade>", "Display <n> <mode>",
// "DebugView <n> <value>", "ViewDistance <n> <distance>", "Scale <n> <s>",
// "Layer <n> <layer>", "UpdateBlit <n> <id>", "SetBlit <n> <slot>",
// "ReadCollision <name id>", "CollectCollision <n> <layer>", "Close <n>";
// models numbered from 1.
const std::vector<std::string>& PropsTestLog();
std::vector<std::string> PropsTestLogOf(const std::string& call);
void PropsTestClearLog();
uint32_t PropsTestLiveModels();
// The display mode, debug view and fade last given to model n.
uint32_t PropsTestDisplayMode(uint32_t model);
uint32_t PropsTestDebugView(uint32_t model);
uint32_t PropsTestFade(uint32_t model);
uint32_t PropsTestModelNumber(HModel model);

// The fuzz target's world: models 0..3 (a rock with an outline, a tree, a
// house with a floor layer and portals, a banner) under the names
// PropsTestFuzzNames lists, and one missing from the archive (name 4).
void PropsTestSetFuzzModels();
std::u16string PropsTestFuzzNames();
// The fuzz target's seeds: Stripped payloads (first byte 0) and the
// Bloated ones of them (first byte 1).
std::vector<std::vector<uint8_t>> PropsTestSeeds();
