// The props of the generated world, for tools/mapgen and tests: model
// files written by the model writer in the form a download delivers
// (compact, with their collision outlines), the textures they name, and the
// Stripped Props chunk that stands them on the terrain. Never in the
// product.
#pragma once

#include "base/rtl/math/rect.h"
#include "base/rtl/math/math.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PropsWorldFile {
    uint32_t fileId;
    std::vector<uint8_t> bytes;
};

struct PropsWorld {
    std::vector<PropsWorldFile> files;
    std::vector<uint8_t> chunk;            // the Stripped payload
    std::vector<std::u16string> names;     // its dependency list
    // Dry ground just past each end of a walkable deck: the ground's path
    // map must reach it, though a ridge may part it from the rest.
    std::vector<CVector2> landings;
    // The house's four outer walls as world quads, for occluders.
    std::vector<std::vector<CVector3>> walls;
};

// Prop ids of the interactive props.
constexpr uint16_t PROPS_WORLD_DOOR_ID = 1;
constexpr uint16_t PROPS_WORLD_BANNER_ID = 2;
// The banner's and the door's sequences.
constexpr uint32_t PROPS_WORLD_SEQ_WAVE = 1;
constexpr uint32_t PROPS_WORLD_SEQ_OPEN = 2;
constexpr uint32_t PROPS_WORLD_SEQ_CLOSED = 3;

// The house: its turn code (the one it is placed with), half sides, and its doorway (its middle's y and
// half width) in its west wall, local -x, where the ground beside the house
// is level enough to walk; the house is placement 0, its floor path map 1
// entered through the doorway. The door prop stands closed against the
// south wall.
constexpr uint8_t PROPS_WORLD_HOUSE_TURN = 16;
constexpr float PROPS_WORLD_HOUSE_HALF_X = 260;
constexpr float PROPS_WORLD_HOUSE_HALF_Y = 200;
constexpr float PROPS_WORLD_DOORWAY_Y = -100;
constexpr float PROPS_WORLD_DOORWAY_HALF_WIDTH = 60;
// The world point of a point (x, y) in a prop's own frame, for a prop at
// `at` turned by the code `turn` (a third of the angles, scale 1).
CVector2 PropsWorldPoint(const CVector3& at, uint8_t turn, float x, float y);

// Rocks, trees, a house with a walkable floor, a bridge over the lowest
// water of the map with a walkable deck, a door and a banner, placed around
// the rectangle's centre. Each model carries its solids as plane groups:
// rocks, trunks, the house, the deck and the banner's pole block sight and
// sound, the trees' crowns the camera only, the door both while shut (sight
// state 1)
// the rectangle's centre; heightAt gives the ground's z at a point and
// waterZ the water's level. Files take the ids from firstFileId on.
PropsWorld PropsWriteWorld(uint32_t firstFileId, const CRect& rect, const std::function<float(float, float)>& heightAt,
                           float waterZ, uint32_t seed);

// The ground cover's plants of the generated world, for its Zones chunk:
// two cards (a tuft of grass blades and a clump of flowers: cluster models
// of crossed quads over alpha-tested textures drawn here) and two small
// models (a flower on its stem and a bush), files from firstFileId on
// (four models, then four textures). Model file ids in that order.
constexpr uint32_t PROPS_COVER_GRASS = 0, PROPS_COVER_FLOWERS = 1, PROPS_COVER_FLOWER = 2, PROPS_COVER_BUSH = 3;
constexpr uint32_t PROPS_COVER_MODELS = 4;
constexpr uint32_t PROPS_COVER_CARD_SIDE = 32;   // the cards' textures are 32 x 32
std::vector<PropsWorldFile> PropsWriteCoverFiles(uint32_t firstFileId, uint32_t seed);
