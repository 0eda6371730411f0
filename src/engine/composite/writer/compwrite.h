// The sample composite content: every file a character body is assembled
// from, by archive file id. Pieces differ in shape and colour, so that a
// wrong piece shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CompositeWriterFile {
    uint32_t id;
    std::vector<uint8_t> bytes;
    uint32_t stream = 0;   // models are read from their full stream (2)
};
constexpr uint32_t COMPOSITE_SAMPLE_MODEL_STREAM = 2;

constexpr uint32_t COMPOSITE_SAMPLE_SKELETON = 0x50000;
constexpr uint32_t COMPOSITE_SAMPLE_SKELETON_ALT = 0x50001;
constexpr uint32_t COMPOSITE_SAMPLE_FIRST_FILE = 0x50010;
constexpr uint32_t COMPOSITE_SAMPLE_ROWS = 3;
// Composite ids of the sample.
constexpr uint32_t COMPOSITE_SAMPLE_BODY_FIRST = 3;        // types 3..6, ids 3..6
constexpr uint32_t COMPOSITE_SAMPLE_CHEST_FIRST = 13;      // chest armour of professions 1, 2, 3
constexpr uint32_t COMPOSITE_SAMPLE_COSTUME_FIRST = 60;    // the pieces of costume body set 1
constexpr uint32_t COMPOSITE_SAMPLE_EMBLEM = 64;           // a chest plate showing the emblem page
// The second armour set (profession 1): chest, legs, arms, feet, helm.
constexpr uint32_t COMPOSITE_SAMPLE_SET2_FIRST = 65;
// The skeletons' points where the hands' and the off-hand arm's items hang.
constexpr uint32_t COMPOSITE_SAMPLE_KEY_RIGHT_HAND = 0x5F19EA9B;
constexpr uint32_t COMPOSITE_SAMPLE_KEY_LEFT_HAND = 0x0932B878;
constexpr uint32_t COMPOSITE_SAMPLE_KEY_OFF_ARM = 0x002AE38F;
// The class flags (materials) of the three chests' pieces.
constexpr uint32_t COMPOSITE_SAMPLE_CLASS_PLATE = 0x800;
constexpr uint32_t COMPOSITE_SAMPLE_CLASS_LEATHER = 0x10;
constexpr uint32_t COMPOSITE_SAMPLE_CLASS_SCALE = 0x400;

// The sequence events of a foot put down.
constexpr uint32_t COMPOSITE_SAMPLE_EVENT_LEFT_FOOT = 2;
constexpr uint32_t COMPOSITE_SAMPLE_EVENT_RIGHT_FOOT = 6;

// The sound a foot put down makes: the skeletons name path (a sound file)
// under each of the keys, which the footsteps look up by ground and
// profession.
struct CompositeStepSounds {
    std::vector<uint32_t> keys;
    std::u16string path;
};

// The dying sequence: the figure tips over backwards in the first
// COMPOSITE_SAMPLE_FALL_TICKS and lies on its back to the end.
// It plays on the skeletons' clock after the one-second sequences (which
// stand upright there).
constexpr int32_t COMPOSITE_SAMPLE_DYING_START = 200000;
constexpr int32_t COMPOSITE_SAMPLE_DYING_END = 300000;
constexpr int32_t COMPOSITE_SAMPLE_FALL_TICKS = 60000;

// Every file: the data file (13290), the skeletons, the pieces and their
// textures (each texture t with its half-resolution companion t + 1).
// The skeletons get a one-second sequence of each id in stepSequences
// (the walks and runs), a foot put down in each half, and the step sounds;
// and the dying sequence under each id in dyingSequences (a fallen
// character shows its end).
std::vector<CompositeWriterFile> CompositeWriteSample(const std::vector<uint32_t>& stepSequences = {},
                                                      const CompositeStepSounds& stepSounds = {},
                                                      const std::vector<uint32_t>& dyingSequences = {});
