// The impostor manager's state, shared by its records and target sets
// (mdlimpostor.cpp) and its sheets and pictures (mdlimpostorsheet.cpp).
#pragma once

#include "engine/gr/gr.h"
#include "engine/model/anim/mdlanim.h"
#include "engine/model/post/mdlimpostor.h"

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

class CMdlGeometryRecord;
class CMdlSkeletonRecord;

// One picture of a target set.
struct CImpostorTarget {
    GrVector3 camera{};
    int32_t requestStamp = 0;
    uint32_t requestCount = 0;
    uint32_t width = 0, height = 0;
    HGrMaterial mtl = nullptr;
    HGrTexture renderTarget = nullptr;   // a rectangle of a sheet
    uint32_t status = IMP_STATUS_NOT_AVAILABLE;
    float left = 0, top = 0, right = 0, bottom = 0;   // in the sheet, 0..1
};

struct CImpostorTargetSet {
    CMdlGeometryRecord* geom = nullptr;
    CMdlSkeletonRecord* skel = nullptr;
    uint32_t octant = 0;
    uint32_t option = 0;
    bool allBinary = false;
    uint32_t count = 0;   // impostors bound
    uint32_t index = 0;
    uint32_t numAngles = 0;
    GrVector3 origin{};
    GrVector3 facing{};
    float left = 0, top = 0, right = 0, bottom = 0, depth = 0;
    float farthest = 0;   // the view depth of the farthest corner of the bounds
    CImpostorTarget targets[MODEL_IMPOSTOR_ANGLES];
};

struct CImpostor {
    HGrModel quad = nullptr;
    HGrMaterial mtl = nullptr;   // the quad's current material (held by the quad)
    uint32_t numAngles = 0;
    uint32_t alpha = 255;
    uint32_t targetId = 0;
    GrVector3 position{};
    int32_t lastTime = -1;
    int32_t weight = -1;
    MdlQuat tiltA{0, 0, 0, 1};
    MdlQuat tiltB{0, 0, 0, 1};
    uint32_t index = 0;
};

using ImpostorSetKey = std::tuple<const void*, const void*, uint32_t, uint32_t>;

template <class T>
std::vector<std::unique_ptr<T>> Empty() {
    std::vector<std::unique_ptr<T>> table;
    table.emplace_back();
    return table;
}

struct CImpostorManager {
    bool active = false;
    std::vector<HGrTextureSheet> freeSheets;
    std::vector<HGrTextureSheet> fullSheets;
    GrDims sheetDims{};
    bool dirty = false;
    int32_t lastRefresh = 0;
    uint32_t lastGeneration = 0;
    // Index 0 stays empty in both tables; freed entries are reused.
    std::vector<std::unique_ptr<CImpostor>> impostors = Empty<CImpostor>();
    std::vector<uint32_t> freeImpostors;
    std::vector<std::unique_ptr<CImpostorTargetSet>> targetSets = Empty<CImpostorTargetSet>();
    std::vector<uint32_t> freeTargetSets;
    std::map<ImpostorSetKey, uint32_t> setHash;
    uint32_t renders = 0;
    // What a picture shows until it is drawn (mdlimpostorsheet.cpp).
    HGrMaterial dummyMtl = nullptr;
    uint32_t pictureTargets = 0;   // IMP_COUNTER_TARGETS: pictures holding a render target
};

extern CImpostorManager g_impostors;

CImpostor* ImpostorRecord(uint32_t id);
CImpostorTargetSet* ImpostorTargetSet(uint32_t id);

// Sheets and pictures (mdlimpostorsheet.cpp).
bool ImpostorSheetsCanAlloc(uint32_t width, uint32_t height);
void ImpostorSheetsToFree();   // sheets with room again go to the free list
void ImpostorSheetsToFull();   // full sheets go to the full list
bool ImpostorAllocatePicture(uint32_t targetId, uint32_t angle);
void ImpostorRenderPicture(uint32_t targetId, uint32_t angle);
void ImpostorReleasePicture(uint32_t targetId, uint32_t angle);
void ImpostorRefresh(int32_t time);
