// The model engine's detail counters as the map raises and lowers them:
// high-detail mode forces full detail and animation off screen, and a
// snapshot from a camera animates everything and builds textures at once.
// Tests install a recording table in place of the model engine's.
#pragma once

#include <cstdint>

struct MapModelCalls {
    void (*ForceFullDetail)(uint32_t on);
    void (*SetAlwaysAnimate)(uint32_t on);
    void (*SetImmediateTextures)(uint32_t on);
};

// The table in force; never null, no entry null.
const MapModelCalls* MapModel();
// Installs a table (copied); null brings back the model engine's.
void MapModelSet(const MapModelCalls* calls);
