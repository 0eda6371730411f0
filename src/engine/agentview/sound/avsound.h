// The sounds of the world's characters and objects and the music that
// follows the fight: footsteps by ground and profession, moving armour,
// weapon impacts by weapon class and the armour struck (with the battle din
// of a heavy fight), the sounds a model names in its own sound list, the
// projectile's flight, and the combat and location music. Everything goes
// through the sound engine: played from an archive file at a position,
// given its script values, and let go. Game thread only.
#pragma once

#include "base/rtl/math/math.h"
#include "engine/model/model.h"
#include "engine/sound/sndmain.h"

#include <cstdint>

// Play flags: a positional sound without a handle, and the sound of the
// camera-focus agent; the sounds that take script values keep a handle.
constexpr uint32_t AV_SOUND_FLAGS = 0x41;
constexpr uint32_t AV_SOUND_FLAGS_FOCUS = 0x2041;
constexpr uint32_t AV_SOUND_FLAGS_SCRIPTED = 0x1;
constexpr uint32_t AV_SOUND_FLAGS_SCRIPTED_FOCUS = 0x2001;

// Model sound kinds (AvSoundPlayModelSound); 5 is the weapon swing.
constexpr uint32_t AV_MODEL_SOUND_KINDS = 6;
constexpr uint32_t AV_MODEL_SOUND_SWING = 5;
// The effect sounds (AvSoundPlayEffect).
constexpr uint32_t SOUND_EFFECTS = 1;
// The last footstep index the key table covers.
constexpr uint32_t AV_FOOTSTEP_INDEX_MAX = 239;

// The files the tables name.
constexpr uint32_t AV_SOUND_FILE_HIT_SCRIPT = 276806;
constexpr uint32_t AV_SOUND_FILE_PROJECTILE = 301114;

// Script value keys.
constexpr uint32_t AV_SOUND_KEY_WEAPON_CLASS = 0x590BA63D;
constexpr uint32_t AV_SOUND_KEY_OUTCOME = 0x590BC47E;
constexpr uint32_t AV_SOUND_KEY_MATERIAL = 0x590BC668;
constexpr uint32_t AV_SOUND_KEY_FLIGHT_MS = 0xF604410C;
constexpr uint32_t AV_SOUND_KEY_CRITICAL = 0xD2064289;
constexpr uint32_t AV_SOUND_KEY_FINAL = 0xD204D98E;

// The impact table's entries: 7 weapon classes by 10 armour materials.
constexpr uint32_t AV_IMPACT_CLASSES = 7;
constexpr uint32_t AV_IMPACT_MATERIALS = 10;

void AvSoundInit();
void AvSoundShutdown();

// The footstep's model sound key of a tile type (1..12), a profession
// (1..10) and a foot (0..1), by its index foot + 20 tile + 2 profession - 22.
uint32_t AvSoundFootstepKeyAt(uint32_t index);
// The impact table's file of a weapon class (1..7) and one material bit;
// 0 when it has none.
uint32_t AvSoundImpactFile(uint32_t weaponClass, uint32_t materialBit);
// The default impact and the battle din of a weapon sound class (0..14);
// 0 for none.
uint32_t AvSoundDefaultImpact(uint32_t weaponClass);
uint32_t AvSoundBattleDin(uint32_t weaponClass);

// The sound list of a model's key: its only entry or a random one; null
// when the model is null or the list is empty.
const char16_t* AvSoundPickModelSound(HModel model, uint32_t key);

void AvSoundPlayAt(uint32_t file, const CVector3& position, bool focus);
void AvSoundPlayFootstep(HModel model, uint32_t foot, uint32_t profession, uint32_t tileType,
                         const CVector3& position, bool focus);
void AvSoundPlayArmourStep(uint32_t armourFlags, const CVector3& position, bool focus);
void AvSoundPlayImpact(HModel model, uint32_t weaponClass, uint32_t materialBits, const CVector3& position,
                       float boost, bool critical, bool final, bool focus);
void AvSoundPlayHitScript(uint32_t weaponClass, uint32_t materialBits, uint32_t outcome, const CVector3& position,
                          bool focus);
void AvSoundPlayProjectile(float flightTime, const CVector3& start, const CVector3& end, bool focus);
// The sound's handle (the caller closes it), or 0.
HSound AvSoundPlayModelSound(HModel model, uint32_t kind, const CVector3& position, bool focus);
void AvSoundPlayEffect(uint32_t effect, const CVector3& position, bool focus);

// Where the sounds go: the sound engine's calls by default; tests put a
// recorder in (null entries: the engine's).
struct AvSoundCalls {
    HSound (*play3d)(const char16_t* path, uint32_t flags, const CVector3* position, float distanceFactor);
    void (*setScriptParam)(HSound sound, uint32_t key, int32_t value);
};
void AvSoundSetCalls(const AvSoundCalls* calls);

// The battle din's count of the last 6 seconds' impacts.
uint32_t AvSoundBattleDinTotal();
// The random numbers the choices take (null: the context's generator), for
// tests.
void AvSoundSetRandom(uint32_t (*random)());

// ---- music

constexpr uint32_t AV_MUSIC_CALLBACK_KEY = 0x4F262824;
constexpr uint32_t AV_MUSIC_KEY_STRONG = 0xCCBDD8BD;
constexpr uint32_t AV_MUSIC_KEY_INTENSE = 0x44F40CE5;
constexpr uint32_t AV_MUSIC_KEY_COMBAT = 0x8F249BB0;
constexpr uint32_t AV_MUSIC_VALUE_NONE = 0;
constexpr uint32_t AV_MUSIC_VALUE_COMBAT = 2;
// Seconds without a hostile action that end the combat music.
constexpr float AV_MUSIC_CALM_SECONDS = 30.0f;

void AvMusicInit();
void AvMusicShutdown();
void AvMusicUpdate(float seconds);
void AvMusicHostileAction();
void AvMusicPlayLocation(uint32_t type);
void AvMusicCallback(uintptr_t user);

struct AvMusicState {
    float timer;
    float intensity;
    bool combat;
    bool strong;
    float sinceHostile;
};
AvMusicState AvMusicGetState();
