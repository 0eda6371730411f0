// Sound categories: named groups of sounds with a play limit that follows
// the free voices, a volume and reverb level of their own, a sound type and
// a 3-D mode, read from the category file (INI-style: one section per
// category, named by up to seven characters).
//
// The engine's game thread owns them; they live from their first use to the
// engine's shutdown. Reloading the file updates existing ones in place.
#pragma once

#include <cstdint>

// Every sound without a category, and every id without a record, plays
// under the default one; every music track under the music one.
constexpr uint32_t SND_CATEGORY_DEFAULT = 0xD2FA8D3F;
constexpr uint32_t SND_CATEGORY_MUSIC = 0x300A2B5B;

// The start-up's archive file of the categories.
constexpr uint32_t SND_CATEGORY_FILE_ID = 175192;

// MinSounds and MaxSounds are play counts: the file's values are held to
// this (the engine's instance cap).
constexpr int32_t SND_CATEGORY_MAX_COUNT = 256;

struct SndCategory {
    char name[8];          // up to seven characters, terminated
    uint32_t id;
    int32_t volume;        // added to every sound of the category
    int32_t effects;       // the room level of its 3-D sounds
    int32_t maxSounds;
    int32_t playLimit;     // the current limit
    int32_t minSounds;
    int32_t playing;       // sounds of the category playing now
    uint32_t soundType;    // 0..4
    uint32_t mode3d;       // 0..2
    uint32_t solo;
    uint32_t mute;
};

// The category of the id, else the default category (made when missing).
SndCategory* SndCategoryLookup(uint32_t id);
// The category of the id, made when missing: zero limits, volume and flags,
// or 4..12 sounds with the limit 8 while no category file has been read.
SndCategory* SndCategoryGetOrCreate(uint32_t id);
// Null when the id has no record.
SndCategory* SndCategoryFind(uint32_t id);

void SndCategoryAddPlaying(SndCategory* category);
void SndCategoryRemovePlaying(SndCategory* category);

// The flags a script sound of the category takes: 0, 0x1400 or 0x1C00.
uint32_t SndCategory3dFlags(const SndCategory* category);

// Recomputes the play limit from the free-voice fraction (0..1): 0 for a
// muted category or, while some category is soloed, for every other one;
// else MinSounds + (MaxSounds - MinSounds) × fraction rounded to even, taken
// only when it differs from the current limit by more than 1.
void SndCategoryUpdateLimit(SndCategory* category, float freeFraction);
void SndCategoryUpdateAllLimits(float freeFraction);

// Reads the category file (an archive path, or a disk path for tools and
// tests). An empty path, or one that cannot be read, leaves the
// missing-file state (logged). Bad numbers and missing keys take the
// defaults; a 3DMode or SoundType outside its range takes 0.
void SndLoadCategories(const char16_t* path);
bool SndCategoryFileMissing();

uint32_t SndCategoryCount();
// Frees every category and forgets the file.
void SndCategoriesDestroy();
