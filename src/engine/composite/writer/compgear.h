// The sample gear: the models a character holds, carries put away or wears
// beside its composite body, the world objects drawn with the characters
// (a chest, dropped items with their drop and glow models, the compass's
// map flags) and the guild tabard's pictures, by the archive file ids the
// agent views and the guild tables name. Shapes and colours differ, so
// that a wrong model shows.
#pragma once

#include "engine/composite/writer/compwrite.h"

#include <cstdint>
#include <vector>

// The sample items' own models (the item scenarios' file ids): a sword for
// the main hand, a shield for the off-hand arm, a bow for the left hand.
constexpr uint32_t COMPOSITE_GEAR_SWORD = 7001;
constexpr uint32_t COMPOSITE_GEAR_SHIELD = 7002;
constexpr uint32_t COMPOSITE_GEAR_BOW = 7007;
// The chest gadget's model.
constexpr uint32_t COMPOSITE_GEAR_CHEST = 7010;
// The first of the gear's own textures (one per colour pair).
constexpr uint32_t COMPOSITE_GEAR_FIRST_TEXTURE = 0x50400;

// The guild tabard's pictures: the background shape 0's two files, the
// first layers and the first emblem images, as the guild tables name them.
constexpr uint32_t COMPOSITE_GEAR_TABARD_BACKGROUND = 0x50480;   // and + 1, the pattern's
constexpr uint32_t COMPOSITE_GEAR_TABARD_LAYER_FIRST = 0x50482;
constexpr uint32_t COMPOSITE_GEAR_TABARD_LAYERS = 4;
constexpr uint32_t COMPOSITE_GEAR_EMBLEM_FIRST = 0x50490;
constexpr uint32_t COMPOSITE_GEAR_EMBLEMS = 4;

// Every model file id the gear holds (models carry stream 0, compact, and
// stream 2, full), for checks that nothing a view names is missing.
std::vector<uint32_t> CompositeGearModelIds();
// Every file of the gear.
std::vector<CompositeWriterFile> CompositeWriteGear();
