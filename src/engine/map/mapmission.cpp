#include "engine/map/mapmission.h"

#include "core/error/error.h"
#include "engine/map/mapdata_internal.h"
#include "engine/map/services/mapreader.h"

namespace {

constexpr float MISSION_ANGLE_SCALE = 3.1415927f;

bool ReadVector(CMapReader* reader, CVector3* v) { return reader->F32(&v->x) && reader->F32(&v->y) && reader->F32(&v->z); }

// A list of u16 count and its records. No count left ends the lists
// without failing; a count whose records run past the payload fails.
enum class ListRead { READ, END, BAD };

ListRead ReadPointList(CMapReader* reader, TArray<MapStartPoint>* list) {
    uint16_t count = 0;
    if (!reader->U16(&count))
        return ListRead::END;
    if (!reader->Has(size_t(count) * MAP_MISSION_POINT_BYTES))
        return ListRead::BAD;
    list->GrowBy(count);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t x = 0, y = 0;
        uint8_t angle = 0;
        MapStartPoint point;
        reader->I32(&x);
        reader->I32(&y);
        reader->U8(&angle);
        reader->U32(&point.value);
        point.x = float(x);
        point.y = float(y);
        point.angle = float(int8_t(angle)) * MISSION_ANGLE_SCALE / 127.0f;
        list->Add(point);
    }
    return ListRead::READ;
}

ListRead ReadWordList(CMapReader* reader, TArray<MapStartPoint>* list) {
    uint16_t count = 0;
    if (!reader->U16(&count))
        return ListRead::END;
    if (!reader->Has(size_t(count) * MAP_MISSION_WORD_POINT_BYTES))
        return ListRead::BAD;
    list->GrowBy(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t words[2] = {};
        reader->U32(&words[0]);
        reader->U32(&words[1]);
        list->Add({std::bit_cast<float>(words[0]), std::bit_cast<float>(words[1]), 0.0f, 0});
    }
    return ListRead::READ;
}

}  // namespace

void MapMissionCreate(MapMission* mission) {
    for (TArray<MapStartPoint>& list : mission->startPoints) {
        list.SetCount(0);
        list.Add({0, 0, 0, 0});
    }
    mission->cameraEye = {0, 0, -7000};
    mission->cameraTarget = {0, 1, 0};
}

bool MapMissionLoad(MapMission* mission, uint32_t dataBytes, const void* data) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    CMapReader reader(bytes, bytes + dataBytes);
    CVector3 eye, target;
    if (!reader.Header(MAP_MISSION_SIGNATURE, MAP_MISSION_VERSION) || !ReadVector(&reader, &eye) ||
        !ReadVector(&reader, &target))
        return false;
    mission->cameraEye = eye;
    mission->cameraTarget = target;
    for (TArray<MapStartPoint>& list : mission->startPoints)
        list.SetCount(0);
    for (uint32_t type = 0; type < 2; ++type) {
        ListRead read = ReadPointList(&reader, &mission->startPoints[type]);
        if (read != ListRead::READ)
            return read == ListRead::END;
    }
    return ReadWordList(&reader, &mission->startPoints[2]) != ListRead::BAD;
}

const MapStartPoint* MapGetStartPoint(uint32_t type, uint32_t index) {
    ASSERT(type < MAP_MISSION_START_TYPES);
    MapRecord* map = MapGetCurrent();
    ASSERT(map);
    const TArray<MapStartPoint>& list = map->mission.startPoints[type];
    return index < list.Count() ? &list[index] : nullptr;
}

uint32_t MapGetStartPointCount(uint32_t type) {
    ASSERT(type < MAP_MISSION_START_TYPES);
    MapRecord* map = MapGetCurrent();
    ASSERT(map);
    return map->mission.startPoints[type].Count();
}

void MapGetMissionCamera(CVector3* eye, CVector3* target) {
    MapRecord* map = MapGetCurrent();
    ASSERT(map);
    *eye = map->mission.cameraEye;
    *target = map->mission.cameraTarget;
}

void MapChunkMissionCreate(const MapDims&, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    MapMissionCreate(&map->mission);
}

bool MapChunkMissionLoad(uint32_t, const char16_t*, uint32_t, uintptr_t, uint32_t dataBytes, const uint8_t* data,
                         const char16_t*, MsProgress*, MapRecord* map) {
    return data && MapMissionLoad(&map->mission, dataBytes, data);
}
