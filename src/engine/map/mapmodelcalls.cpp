/*
 * Keeps the one table through which the map calls the model engine, starting with the engine's own
 * functions.
 */
#include "engine/map/mapmodelcalls.h"

#include "engine/model/model.h"

namespace {

constexpr MapModelCalls ENGINE = {ModelForceFullDetail, ModelSetAlwaysAnimate, ModelSetMaterialsImmediate};

MapModelCalls s_calls = ENGINE;

}  // namespace

const MapModelCalls* MapModel() { return &s_calls; }

void MapModelSet(const MapModelCalls* calls) {
    const MapModelCalls& given = calls ? *calls : ENGINE;
    // Entries fall back one by one, so a table may fill only those it needs.
    s_calls.ForceFullDetail = given.ForceFullDetail ? given.ForceFullDetail : ENGINE.ForceFullDetail;
    s_calls.SetAlwaysAnimate = given.SetAlwaysAnimate ? given.SetAlwaysAnimate : ENGINE.SetAlwaysAnimate;
    s_calls.SetImmediateTextures =
        given.SetImmediateTextures ? given.SetImmediateTextures : ENGINE.SetImmediateTextures;
}
