// Character animation data: per model file, the model's sequence ids in
// runs, its special idles and link keys, and a cache of which sequence
// answers each (animation set, character animation) pair. Records are
// shared by file name across the views and kept a while after the last
// user lets go. Game thread only.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/model/model.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t CHAR_ANIMATIONS = 63;
constexpr uint32_t CHAR_ANIM_SETS = 12;
constexpr uint32_t CHAR_ANIM_NONE = 63;   // "no previous animation" for AnimFlagChanges
constexpr uint32_t ANIM_CODE_NONE = 0xFFFFFFFF;
constexpr uint32_t ANIM_CHOICE_SLOTS = CHAR_ANIM_SETS * CHAR_ANIMATIONS;   // 756
// Idle records older than this go at the next purge, and purges are this
// far apart at least.
constexpr uint32_t ANIM_DATA_KEEP_MS = 60000;
constexpr uint32_t ANIM_DATA_PURGE_MS = 15000;

struct CharAnimRow {
    uint32_t code1, code2;   // ANIM_CODE_NONE: none; 0xFFFFFFFE..0xFFFFFFFC: only a sequence the caller names
    uint32_t priority;
    uint32_t firstTry;       // 1: the first attempt tries only the set's own letter
    uint32_t whilePlaying;
    uint32_t start;
    uint32_t keep;
    uint32_t play;
};
extern const CharAnimRow g_charAnims[CHAR_ANIMATIONS];

struct CharAnimSet {
    char letter;
    uint8_t fallbacks[8];
};
extern const CharAnimSet g_charAnimSets[CHAR_ANIM_SETS];

extern const uint32_t g_specialIdles[6];

// The sequence id of an animation code for a set letter.
uint32_t AnimSequenceKey(uint32_t code, char letter);
// The sequence ids the moving animations (walks, runs, sidesteps, backing
// off) look for first, in every set, sorted and without repeats: what a
// character's content gives its foot events to.
std::vector<uint32_t> AnimMoveSequenceKeys();

struct AnimDataEntry {
    uint32_t key;     // the sequence id
    uint32_t first;   // its first sequence index
    uint32_t count;   // consecutive sequences with the id
};

struct AnimData {
    std::atomic<int32_t> refs{0};
    std::u16string name;
    uint32_t hash = 0;
    // Per (set + animation * 12): 0 not chosen yet, ANIM_CHOICE_NONE no
    // sequence, else the data index + 1.
    uint16_t choice[ANIM_CHOICE_SLOTS] = {};
    TArray<AnimDataEntry> data{21};
    TArray<uint32_t> specialIdles{64};
    TArray<int32_t> linkKeys{64};
    uint32_t releaseMs = 0;
    bool idle = false;
};
constexpr uint16_t ANIM_CHOICE_NONE = 0xFFFF;

// Start-up and end of the cache; AnimDataShutdown lets every idle record go
// (each must be held by the cache alone).
void AnimDataInit();
void AnimDataShutdown();

AnimData* AnimDataGet(HModel model, bool withSpecialIdles);
void AnimDataRelease(AnimData* record);
// Records in the cache, idle ones included.
uint32_t AnimDataCount();

bool AnimDataChoose(AnimData* record, uint32_t set, uint32_t animation, uint32_t* outId, uint32_t* outIndex);
bool AnimDataFindSkillSequence(AnimData* record, uint32_t set, uint32_t code, uint32_t* outIndex);
// A special idle's sequence id, or 0xFFFFFFFF.
uint32_t AnimDataRandomSpecialIdle(AnimData* record);
bool AnimDataHasLinkKey(AnimData* record, int32_t key);
void AnimFlagChanges(uint32_t previous, uint32_t next, uint32_t* setBits, uint32_t* clearedBits);
