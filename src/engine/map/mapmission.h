// Mission data (chunk kind 7): start points of three types and the mission
// camera, which the loading screen draws the map from.
#pragma once

#include "engine/map/record/maprecord.h"

#include <cstdint>

constexpr uint32_t MAP_MISSION_SIGNATURE = 0x40010020;
constexpr uint8_t MAP_MISSION_VERSION = 10;
constexpr uint32_t MAP_MISSION_POINT_BYTES = 13;          // types 0 and 1
constexpr uint32_t MAP_MISSION_WORD_POINT_BYTES = 8;      // type 2

// One start point {0, 0, 0, 0} of each type; the camera looks down from
// 7000 units above the origin.
void MapMissionCreate(MapMission* mission);
// False when the header or the camera is missing, or a list's count runs
// past the payload. A payload that ends after the camera (or after any
// whole list) leaves the remaining lists empty.
bool MapMissionLoad(MapMission* mission, uint32_t dataBytes, const void* data);

// Of the current map.
const MapStartPoint* MapGetStartPoint(uint32_t type, uint32_t index);
uint32_t MapGetStartPointCount(uint32_t type);
void MapGetMissionCamera(CVector3* eye, CVector3* target);
