// The props' records, shared by the layer's files.
#pragma once

#include "engine/map/props/props.h"
#include "engine/services/partition.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One model file's shared record.
struct PropsModelData {
    std::u16string fileName;
    float radius = 0;               // 0 until a model of the file was built
    float bound1 = 0, bound2 = 0;   // height bounds
    uint32_t flags = 0;
};
constexpr uint32_t PROPS_MODEL_DATA_BOUNDS = 0x1;
constexpr uint32_t PROPS_MODEL_DATA_FILE_FLAG = 0x2;   // model file flag 0x40: never faded
constexpr uint32_t PROPS_MODEL_FILE_FLAG_NO_FADE = 0x40;

struct PropsIdRecord {
    uint32_t propId;
    uint32_t propIndex;
};

namespace IProps {

struct Prop {
    uint16_t colorIndex = 0;
    uint16_t callbackIndex = 0;
    uint32_t propIndex = 0;
    CVector3 position{};
    CVector3 vectorA{};
    CVector3 vectorB{};
    float scale = 1;
    PropsModelData* modelData = nullptr;
    HModel model = nullptr;
    uint32_t lastFrame = 0xFFFFFFFF;
    uint32_t epoch = 0;
    uint32_t grIndex = 0, grCount = 0;
    uint32_t sequenceId = 0, sequenceFlags = 0;
    bool hasSequence = false;
    uint32_t flags = 0;
    float opacity = 1.0f;
    float fadeTimer = PROPS_FADE_START_TIMER;
    uint32_t outlineCount = 0, outlineIndex = 0;
    const PropsIdRecord* idRecord = nullptr;
    std::u16string textureName;
    bool hasTexture = false;
    // The partition's record (PartitionItem at the partition's offset).
    PartitionItem partitionItem;
    // The update's epoch marks of the two lists.
    uint32_t listEpoch[2] = {0, 0};
};

}  // namespace IProps

struct PropsColorEntry {
    uint32_t hash;
    PropsColor color;
};
struct PropsCallbackEntry {
    uint32_t key;
    PropsCallback callback;
};
struct PropsFreeRun {
    uint32_t first, count;
};

struct Props {
    CRect rect{};
    std::vector<PropsIdRecord> idRecords;
    std::unordered_map<uint32_t, uint32_t> idHash;   // prop id -> record
    std::unordered_map<std::u16string, std::unique_ptr<PropsModelData>> modelData;
    std::vector<PropsColorEntry> colors;
    std::vector<PropsCallbackEntry> callbacks;
    // Outline vertex store.
    std::vector<CVector2> vertexArray;
    std::vector<PropsFreeRun> freeRuns;
    // View state.
    CVector3 cameraPos{};
    CVector3 cameraVec{};
    float cameraLength = 0;
    CVector3 cameraUnit{};
    float drawDistance = PROPS_DRAW_DISTANCE_UNIT;
    bool fadingOff = false;
    uint32_t visMode = PROPS_VIS_MODE_START;
    std::vector<IProps::Prop*> globals;
    IPartition partition;
    std::vector<std::unique_ptr<IProps::Prop>> propArray;
    std::vector<IProps::Prop*> lists[2];
    uint32_t listEpoch = 0;
    TArray<HGrModel> grModels{256};
    uint32_t frameEpoch = 0;
    HGrTexture postTexture = nullptr;
    // The map's texture at a point, for the props of flag 0x20 (the facade
    // sets it; null gives none).
    HGrTexture (*mapTexture)(void* context, const CVector3& point) = nullptr;
    void* mapTextureContext = nullptr;
    // Kept when imported right after the bloat.
    std::vector<PropsCollisionPoint> collisionPoints;
    std::vector<uint16_t> outlineIndexes;
    std::vector<CVector2> portalPoints;
};

// Positions and radii a map may give a prop: within these every sum of a
// position and a radius stays inside the map rectangle's largest
// coordinates.
constexpr float PROPS_MAX_COORD = 1.0e6f;
constexpr float PROPS_MAX_RADIUS = 1.0e6f;

// Whether the name may be opened: archive paths only.
bool PropsNameIsArchive(const char16_t* name);

// Builds the prop's model when it has none.
void PropsBuildModel(Props* props, IProps::Prop* prop);
// The display mode of the view mode on a built model.
void PropsApplyVisMode(const Props* props, IProps::Prop* prop, uint32_t previousMode);
void PropsApplyColorOrCallback(Props* props, IProps::Prop* prop);
void PropsPartitionPlace(Props* props, IProps::Prop* prop, float radius);

// The outline vertex store: k vertices taken from the first free run that
// holds them, else appended; the index of the first.
uint32_t PropsStoreTake(Props* props, uint32_t count);
void PropsStoreRelease(Props* props, uint32_t first, uint32_t count);

// The collision build of the bloat over the written Bloated records.
struct PropsCollisionOut {
    std::vector<PropsCollisionPoint> points;
    std::vector<uint16_t> outlineIndexes;
    std::vector<CVector2> portalPoints;
};
bool PropsBuildCollision(uint8_t* records, uint32_t recordBytes, uint32_t count, const char16_t* names,
                         MsProgress* progress, PropsCollisionOut* out);
// The Bloated orientation vectors and scale of the Stripped codes.
void PropsVectorsFromAngles(uint8_t a, uint8_t b, uint8_t c, CVector3* vectorA, CVector3* vectorB);
float PropsScaleFromCode(uint8_t code);
