// The loaded sight data: the payload's blobs turned into indices once they
// were checked, so that a query follows no offset from the file.
#pragma once

#include "engine/map/sight/sight.h"

#include <unordered_map>
#include <vector>

namespace ISight {

struct Node {
    uint32_t low = 0, high = 0;   // node indices; 0 none (the root is never a child)
    float split = 0;
    uint32_t first = 0, count = 0;   // into Sight::nodePlacements
};

struct Solid {
    uint32_t flags = 0;
    uint32_t firstPlane = 0, planeCount = 0;
};

struct Model {
    uint32_t firstSolid = 0, solidCount = 0;   // into Sight::modelSolids
};

struct Placement {
    uint32_t model = 0;   // index into Sight::models
    float rows[3][4]{};   // world to model
    uint32_t id = SIGHT_NO_ID;
};

}  // namespace ISight

struct Sight {
    std::vector<ISight::Node> nodes;   // empty: nothing blocks
    std::vector<uint32_t> nodePlacements;
    std::vector<ISight::Placement> placements;
    std::vector<ISight::Model> models;
    std::vector<uint32_t> modelSolids;   // solid indices
    std::vector<ISight::Solid> solids;
    std::vector<CPlane> planes;
    std::unordered_map<uint32_t, uint32_t> idToPlacement;
    std::vector<uint32_t> stamps;
    std::vector<uint32_t> states;
    uint32_t serial = 0;
};
