// The agent views' sound tables and the rules that pick from them.
#include "engine/agentview/sound/avsound.h"

#include "base/file/file.h"
#include "base/rtl/context/pseudorandom.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/array.h"
#include "core/error/error.h"
#include "engine/agentview/avtrigger.h"

#include <bit>
#include <cmath>

namespace {

// ---- tables ----------------------------------------------------------------

constexpr uint32_t IMPACT_FILES[AV_IMPACT_CLASSES][AV_IMPACT_MATERIALS] = {
    {79815, 87269, 79822, 79828, 175198, 89729, 79839, 79840, 175204, 79839},
    {78310, 111855, 78332, 78343, 175210, 111855, 78354, 78522, 175214, 78354},
    {78959, 78970, 78981, 78986, 175220, 111856, 79008, 79019, 175221, 79008},
    {175238, 175249, 175260, 175271, 175272, 175283, 175294, 175300, 175311, 175294},
    {205556, 205567, 205578, 205589, 205590, 205601, 205612, 205623, 205634, 205612},
    {205645, 205656, 205667, 205678, 205679, 205690, 205701, 205712, 205723, 205701},
    {80405, 79041, 79050, 79504, 175316, 111857, 79085, 79096, 175320, 79085},
};

// Both tables below have this size, and the lookups use it as their bound.
constexpr uint32_t WEAPON_SOUND_CLASSES = 15;
constexpr uint32_t DEFAULT_IMPACTS[WEAPON_SOUND_CLASSES] = {0,      0,      0,      0,      0,
                                                            0,      0,      0,      111858, 107746,
                                                            111859, 107738, 111861, 107742, 111860};
constexpr uint32_t BATTLE_DINS[WEAPON_SOUND_CLASSES] = {0, 0, 78952, 78953, 175227, 205545, 0, 35027,
                                                        0, 0, 0,     0,     0,      0,      0};

// The attacker's own impact sounds of each material (class 0), tried in
// order, then the common key.
constexpr uint32_t OWN_IMPACT_KEYS[AV_IMPACT_MATERIALS][2] = {
    {0x301369CE, 0x314AC299}, {0x34BCBF43, 0x33D97C67}, {0x3002959E, 0x314AC299}, {0x32F8E42D, 0x4C0EC2AB},
    {0x3732DB6D, 0x32F8E42D}, {0x33D97C67, 0x34BCBF43}, {0x4C0EC2AB, 0x32F8E42D}, {0x314AC299, 0x301369CE},
    {0x300F55E9, 0x314AC299}, {0x4C0EC2AB, 0x32F8E42D},
};
constexpr uint32_t OWN_IMPACT_COMMON_KEY = 0x371374D6;

constexpr uint32_t FOOTSTEP_TILES = 12;
constexpr uint32_t FOOTSTEP_BASE[FOOTSTEP_TILES] = {0xD5197425, 0x3634EAA8, 0x9F2F07C6, 0xC645F321,
                                                    0x3179E5CB, 0x4F1652C4, 0x4FB099FD, 0x36EB9990,
                                                    0x5475D4DB, 0x36FB0255, 0xE5AC3288, 0x3634EAA8};
// Added to a base with unsigned wraparound, so the negative offsets simply count down. Twelve
// tiles by these 20 offsets give the 240 keys up to AV_FOOTSTEP_INDEX_MAX.
constexpr int32_t FOOTSTEP_OFFSET[20] = {0,     138,   529,   667,   -529, -391, -4232, -4094, -4761, -4623,
                                         -3703, -3565, -5819, -5681, 3703, 3841, 2116,  2254,  3174,  3312};

constexpr uint32_t MODEL_SOUND_KEYS[AV_MODEL_SOUND_KINDS] = {0x300F0AA8, 0xC0933155, 0x9D240AA8,
                                                             0x4FA575C2, 0x7F99CF5D, 0x3282286F};

struct ArmourStep {
    uint32_t flag;
    uint32_t file;
};
// The order is the priority, since only the first matching flag sounds: armour flags 0x22 play
// 230139, not 230040.
constexpr ArmourStep ARMOUR_STEPS[] = {{0x20, 230139}, {0x2, 230040}, {0x200, 230106}, {0x40, 230073}};

constexpr uint32_t EFFECT_FILES[SOUND_EFFECTS] = {230194};

// ---- the impact hash -------------------------------------------------------

// Open addressing over a power of two twice the entries.
constexpr uint32_t IMPACT_SLOTS = 128;
struct ImpactSlot {
    uint32_t key;   // 0: empty
    uint32_t file;
};
// The table's 70 entries leave free slots, which the probing relies on to end. Key 0 can mark an
// empty slot because each stored key has a class of at least 1 in its upper half.
ImpactSlot s_impacts[IMPACT_SLOTS];

// The product wraps to 32 bits and the shift keeps its top 7, giving 0 to 127. A change of
// IMPACT_SLOTS needs a matching shift.
uint32_t ImpactHash(uint32_t key) { return (key * 0x9E3779B1u) >> 25; }

// Probes onward until it meets a free slot or the same key, whose file it replaces. There is no
// other stop, so the table must never be full.
void ImpactInsert(uint32_t key, uint32_t file) {
    for (uint32_t i = ImpactHash(key);; i = (i + 1) & (IMPACT_SLOTS - 1)) {
        if (!s_impacts[i].key || s_impacts[i].key == key) {
            s_impacts[i] = {key, file};
            return;
        }
    }
}

uint32_t ImpactFind(uint32_t key) {
    for (uint32_t i = ImpactHash(key), n = 0; n < IMPACT_SLOTS; i = (i + 1) & (IMPACT_SLOTS - 1), ++n) {
        // Entries are never removed one by one, so an empty slot proves that the key isn't further
        // along.
        if (!s_impacts[i].key)
            return 0;
        if (s_impacts[i].key == key)
            return s_impacts[i].file;
    }
    return 0;
}

// ---- the battle din --------------------------------------------------------

constexpr uint32_t DIN_BUCKETS = 4;
constexpr double DIN_BUCKET_SECONDS = 1.5;
// The inverse of DIN_BUCKET_SECONDS; the two must change together.
constexpr float DIN_BUCKET_INVERSE = 0.6666667f;
constexpr uint32_t DIN_HEAVY = 16;

// A ring of time buckets: head is the oldest, headStart the time it began, and total the sum of
// all buckets, kept in step so that no call has to add them up.
struct BattleDin {
    uint32_t buckets[DIN_BUCKETS];
    uint32_t head;
    double headStart;
    uint32_t total;
};
BattleDin s_din;

// Counts one impact now; whether the fight is heavy.
bool CountImpact(double now) {
    const double elapsed = now - s_din.headStart;
    uint32_t current;
    // After 12 seconds or more, a clock that ran backwards or a time that is no number, the old
    // counts mean nothing and the window starts afresh.
    if (!(elapsed < DIN_BUCKETS * 2 * DIN_BUCKET_SECONDS) || elapsed < 0) {
        s_din = BattleDin{};
        s_din.headStart = now;
        current = 0;
    } else {
        const auto g = uint32_t(float(elapsed) * DIN_BUCKET_INVERSE);
        if (g >= DIN_BUCKETS) {
            // Drops the oldest buckets until now falls in the last one. At 7.0 seconds elapsed g
            // is 4, so one bucket goes, headStart moves on by 1.5 and the impact lands in bucket
            // 3, now 5.5 seconds after the head.
            for (uint32_t step = 0; step < g - (DIN_BUCKETS - 1); ++step) {
                s_din.total -= s_din.buckets[s_din.head];
                s_din.buckets[s_din.head] = 0;
                s_din.head = (s_din.head + 1) % DIN_BUCKETS;
                s_din.headStart += DIN_BUCKET_SECONDS;
            }
            current = DIN_BUCKETS - 1;
        } else {
            current = g;
        }
    }
    ++s_din.buckets[(s_din.head + current) % DIN_BUCKETS];
    ++s_din.total;
    // The present impact is already counted, so the sixteenth in the window is the first to report
    // a heavy fight.
    return s_din.total >= DIN_HEAVY;
}

// ---- playing ---------------------------------------------------------------

AvSoundCalls s_calls{SndPlay3d, SndSetScriptParam};

void SetParam(HSound sound, uint32_t key, int32_t value) { s_calls.setScriptParam(sound, key, value); }

uint32_t (*s_random)() = nullptr;
uint32_t Rand() { return s_random ? s_random() : Random(); }

// Scratch list of AvSoundPickModelSound, empty between calls and freed at shutdown.
TArray<const char16_t*> s_reusableFileArray;

HSound PlayPath(const char16_t* path, uint32_t flags, const CVector3& position, float factor) {
    if (!path)
        return nullptr;
    return s_calls.play3d(path, flags, &position, factor);
}

// File 0 stands for no sound throughout the tables, so callers can pass a lookup's result straight
// in and get a null handle.
HSound PlayFile(uint32_t file, uint32_t flags, const CVector3& position, float factor) {
    if (!file)
        return nullptr;
    char16_t path[3];
    FormatArchiveFileId(file, path);
    return s_calls.play3d(path, flags, &position, factor);
}

uint32_t Flags(bool focus) { return focus ? AV_SOUND_FLAGS_FOCUS : AV_SOUND_FLAGS; }
uint32_t ScriptedFlags(bool focus) { return focus ? AV_SOUND_FLAGS_SCRIPTED_FOCUS : AV_SOUND_FLAGS_SCRIPTED; }

// The script values of a sound that keeps its handle, then the handle goes
// (the sound plays on).
void LetGo(HSound sound) {
    if (sound)
        HandleClose(sound);
}

// The sound engine's own distances (the rolloff's default); a boost moves
// them out. One that is no number plays at the default.
constexpr float DEFAULT_DISTANCE = 0.0f;
float Factor(float boost) { return std::isfinite(boost) && boost > 0 ? boost : DEFAULT_DISTANCE; }

}  // namespace

void AvSoundInit() {
    for (ImpactSlot& slot : s_impacts)
        slot = {};
    for (uint32_t c = 0; c < AV_IMPACT_CLASSES; ++c)
        for (uint32_t m = 0; m < AV_IMPACT_MATERIALS; ++m)
            ImpactInsert(((c + 1) << 16) | (1u << m), IMPACT_FILES[c][m]);
    s_din = BattleDin{};
    s_din.headStart = TriggersClock();
}

void AvSoundShutdown() {
    for (ImpactSlot& slot : s_impacts)
        slot = {};
    s_reusableFileArray.Free();
    s_din = BattleDin{};
}

uint32_t AvSoundFootstepKeyAt(uint32_t index) {
    if (index > AV_FOOTSTEP_INDEX_MAX)
        return 0;
    // Each tile owns 20 consecutive indices: index 25 takes base 1 and offset 5, so 0x3634EAA8 -
    // 391 = 0x3634E921.
    return FOOTSTEP_BASE[index / 20] + uint32_t(FOOTSTEP_OFFSET[index % 20]);
}

uint32_t AvSoundImpactFile(uint32_t weaponClass, uint32_t materialBit) {
    // Only single material bits are stored, so a mask of several materials finds nothing;
    // AvSoundPlayImpact picks one bit first.
    return ImpactFind((weaponClass << 16) | materialBit);
}

uint32_t AvSoundDefaultImpact(uint32_t weaponClass) {
    return weaponClass < WEAPON_SOUND_CLASSES ? DEFAULT_IMPACTS[weaponClass] : 0;
}

uint32_t AvSoundBattleDin(uint32_t weaponClass) {
    return weaponClass < WEAPON_SOUND_CLASSES ? BATTLE_DINS[weaponClass] : 0;
}

const char16_t* AvSoundPickModelSound(HModel model, uint32_t key) {
    if (!model)
        return nullptr;
    // Leftover entries would be counted with this model's files and could be picked for it.
    ASSERT_MSG(!s_reusableFileArray.Count(), "!s_reusableFileArray.Count()");
    ModelGetSoundFiles(model, key, &s_reusableFileArray);
    const uint32_t count = s_reusableFileArray.Count();
    const char16_t* file = nullptr;
    if (count == 1)
        file = s_reusableFileArray[0];
    else if (count > 1)
        file = s_reusableFileArray[Rand() % count];
    // Clears only the list of pointers; the chosen path is already held in file.
    s_reusableFileArray.SetCount(0);
    return file;
}

void AvSoundPlayAt(uint32_t file, const CVector3& position, bool focus) {
    PlayFile(file, Flags(focus), position, DEFAULT_DISTANCE);
}

void AvSoundPlayFootstep(HModel model, uint32_t foot, uint32_t profession, uint32_t tileType,
                         const CVector3& position, bool focus) {
    // Tile types come from the map's surface kinds; a zero tile is the
    // caller's fault, but a step is no reason to stop the game.
    if (!tileType) {
        LogMsg(LOG_SEVERITY_WARNING, "Footstep without a tile type");
        return;
    }
    // Without a profession the step sounds like profession 2.
    if (!profession)
        profession = 2;
    // Computed in 64 bits so that huge arguments can't wrap into the valid range. Foot 1, tile 3
    // and profession 4 give 1 + 60 + 8 = 69, less 22 is index 47: base 2, offset 7.
    const uint64_t index = uint64_t(foot) + 20ull * tileType + 2ull * profession;
    if (index < 22 || index - 22 > AV_FOOTSTEP_INDEX_MAX)
        return;
    const char16_t* path = AvSoundPickModelSound(model, AvSoundFootstepKeyAt(uint32_t(index - 22)));
    PlayPath(path, Flags(focus), position, DEFAULT_DISTANCE);
}

void AvSoundPlayArmourStep(uint32_t armourFlags, const CVector3& position, bool focus) {
    const uint32_t quality = SndGetQualityLevel();
    // Quality 0 silences moving armour, quality 1 keeps it for the focus agent alone, and from 2
    // on everyone is heard.
    if (quality < 1 || (!focus && quality < 2))
        return;
    for (const ArmourStep& step : ARMOUR_STEPS) {
        if (armourFlags & step.flag) {
            PlayFile(step.file, Flags(focus), position, DEFAULT_DISTANCE);
            return;
        }
    }
}

void AvSoundPlayImpact(HModel model, uint32_t weaponClass, uint32_t materialBits, const CVector3& position,
                       float boost, bool critical, bool final, bool focus) {
    // Each impact is counted before the material check, so one without a material still adds to
    // the din. In a heavy fight a class that has a din file plays it about one time in six, on top
    // of the impact itself.
    if (CountImpact(TriggersClock())) {
        const uint32_t din = AvSoundBattleDin(weaponClass);
        if (din && Rand() % 6 == 0)
            PlayFile(din, AV_SOUND_FLAGS, position, Factor(boost));
    }
    // The struck body's materials come from its armour; none means the
    // caller found no body, and nothing is heard.
    if (!materialBits) {
        LogMsg(LOG_SEVERITY_WARNING, "Impact sound without a struck material");
        return;
    }
    uint32_t bits = materialBits;
    const auto n = uint32_t(std::popcount(bits));
    // Picks one of the set bits at random by clearing the lowest r of them. For 0b10110 n is 3; r
    // = 2 clears two bits and leaves 0b10000.
    if (n > 1) {
        for (uint32_t r = Rand() % n; r; --r)
            bits &= bits - 1;
    }
    // Isolates the lowest bit still set, which is the chosen material.
    const uint32_t m = bits & (~bits + 1);
    const auto bitIndex = uint32_t(std::countr_zero(m));
    HSound sound = nullptr;
    if (weaponClass) {
        uint32_t file = AvSoundImpactFile(weaponClass, m);
        // The impact table covers classes 1 to 7, so a higher class falls back to its default:
        // class 8 plays 111858.
        if (!file)
            file = AvSoundDefaultImpact(weaponClass);
        sound = PlayFile(file, ScriptedFlags(focus), position, Factor(boost));
    } else {
        const char16_t* path = nullptr;
        // A material bit beyond the table has no row of its own and goes straight to the common
        // key.
        if (bitIndex < AV_IMPACT_MATERIALS) {
            for (uint32_t key : OWN_IMPACT_KEYS[bitIndex])
                if (!path)
                    path = AvSoundPickModelSound(model, key);
        }
        if (!path)
            path = AvSoundPickModelSound(model, OWN_IMPACT_COMMON_KEY);
        if (path) {
            sound = PlayPath(path, ScriptedFlags(focus), position, Factor(boost));
        } else {
            // When the model names no sound of its own, class 0 borrows the table's class 3. The
            // default of class 0 is 0, so a material missing there too stays silent.
            uint32_t file = AvSoundImpactFile(3, m);
            if (!file)
                file = AvSoundDefaultImpact(0);
            sound = PlayFile(file, ScriptedFlags(focus), position, Factor(boost));
        }
    }
    if (!sound)
        return;
    // The script values need the open handle, so they are set before LetGo closes it.
    if (critical)
        SetParam(sound, AV_SOUND_KEY_CRITICAL, 1);
    if (final)
        SetParam(sound, AV_SOUND_KEY_FINAL, 1);
    LetGo(sound);
}

void AvSoundPlayHitScript(uint32_t weaponClass, uint32_t materialBits, uint32_t outcome, const CVector3& position,
                          bool focus) {
    HSound sound = PlayFile(AV_SOUND_FILE_HIT_SCRIPT, ScriptedFlags(focus), position, DEFAULT_DISTANCE);
    if (!sound)
        return;
    SetParam(sound, AV_SOUND_KEY_WEAPON_CLASS, int32_t(weaponClass));
    SetParam(sound, AV_SOUND_KEY_OUTCOME, int32_t(outcome));
    // Sends the index of the highest set bit, not a random one as the impact does: 0x12 gives 4.
    // Zero is caught first, as 32 leading zeros would yield -1.
    SetParam(sound, AV_SOUND_KEY_MATERIAL, materialBits ? int32_t(31 - std::countl_zero(materialBits)) : 0);
    LetGo(sound);
}

void AvSoundPlayProjectile(float flightTime, const CVector3& start, const CVector3& end, bool focus) {
    if (!std::isfinite(flightTime))
        return;
    // The sound is placed nine tenths of the way from start to end, close to the target.
    const CVector3 at{start.x + (end.x - start.x) * 0.9f, start.y + (end.y - start.y) * 0.9f,
                      start.z + (end.z - start.z) * 0.9f};
    // Catches bad input coordinates as well as finite ones whose difference overflows.
    if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z))
        return;
    HSound sound = PlayFile(AV_SOUND_FILE_PROJECTILE, ScriptedFlags(focus), at, DEFAULT_DISTANCE);
    if (!sound)
        return;
    // The flight time less 0.22 seconds, in milliseconds and at least 100: a flight of 1.0 seconds
    // gives about 780, one of 0.3 would give 80 and is raised to 100.
    const float ms = std::fmax(100.0f, (flightTime - 0.22f) * 1000.0f);
    // Converting a float too large for int32_t is undefined, so long flights are capped before the
    // cast.
    SetParam(sound, AV_SOUND_KEY_FLIGHT_MS, ms < 2.0e9f ? int32_t(ms) : int32_t(2000000000));
    LetGo(sound);
}

HSound AvSoundPlayModelSound(HModel model, uint32_t kind, const CVector3& position, bool focus) {
    // The kind indexes MODEL_SOUND_KEYS, so one out of range returns null instead of reading past
    // the table.
    if (!model || kind >= AV_MODEL_SOUND_KINDS)
        return nullptr;
    return PlayPath(AvSoundPickModelSound(model, MODEL_SOUND_KEYS[kind]), Flags(focus), position, DEFAULT_DISTANCE);
}

void AvSoundPlayEffect(uint32_t effect, const CVector3& position, bool focus) {
    // The effect is an index into EFFECT_FILES and has to be below SOUND_EFFECTS.
    ASSERT_MSG(effect < SOUND_EFFECTS, "effect < SOUND_EFFECTS");
    PlayFile(EFFECT_FILES[effect], Flags(focus), position, DEFAULT_DISTANCE);
}

// Buckets age only inside CountImpact, so this figure stands still until the next impact.
uint32_t AvSoundBattleDinTotal() { return s_din.total; }

void AvSoundSetRandom(uint32_t (*random)()) { s_random = random; }

void AvSoundSetCalls(const AvSoundCalls* calls) {
    // Starting from the engine's calls means a null argument restores both, and a recorder that
    // fills one entry doesn't inherit the other from an earlier recorder.
    s_calls = {SndPlay3d, SndSetScriptParam};
    if (calls && calls->play3d)
        s_calls.play3d = calls->play3d;
    if (calls && calls->setScriptParam)
        s_calls.setScriptParam = calls->setScriptParam;
}
