// What the character messages make the character views do: the views are
// a module above the character client, so the program (or a test) hands
// their entry points in here. An empty entry does nothing.
#pragma once

#include "engine/agent/agent.h"

#include <cstdint>

// The character view commands the agent events, the visible items and the
// pass-through messages reach, named by the view operation each stands for.
enum class CharViewCmd : uint32_t {
    RefreshComposite,   // a: appearance word
    Action0,
    Action1,
    Action2,
    Attack,             // other, a: variant
    Effect0,            // a: aura, b: on
    Effect1,
    SetNpcMarker,       // a
    ClearNpcMarker,
    Action15,
    MarkNextAttack,
    Effect9,            // other, a: effect
    Action6,            // a, b
    Action7,            // a: sequence, b: level
    Action8,            // a: sequence, b: level
    Emote,              // a: sequence, b: variant, c: flags
    SetGlow,            // a
    SetDataWord,        // a
    SetDataWordQuiet,   // a
    SetStatRegen,       // a: stat, f
    SetStatFraction,    // a: stat, f
    KnockDownFor,       // f: seconds
    SetLevel,           // a
    SetLevelEffect,     // a
    Effect7,            // other, a: kind
    Action13,           // a
    SetStatMax,         // a: stat, b: maximum
    Exists,
    Action17,
    Action18,
    SkillInstant,       // a: skill (a UI message, not a view command)
    KnockDown,
    SkillFinish,        // other, a: skill
    Effect13,           // a, b: number
    Action22,
    Action23,
    SkillUse,           // other, a: skill
    SetDataByte5,       // a
    SetDataByte7,       // a
    Damage,             // other, f: amount, a: kind, b: pending source
    StatEffect11,       // other, a: stat, f: amount, b: pending source, c: flags
    Action24,           // f: seconds
    SetEnergy,          // a: stat, f: delta
    Equip,              // a: view slot, b: item (the view's action 9)
    EmptySlot,          // a: view slot (the view's action 27)
    SetHideTeamColours, // a: on
    SetProfessions,     // a: primary, b: secondary
    PlayVoice,          // a: sound file id
    Effect4,            // a: number (the view's effect 4: a statistic's rise)
    Effect5,            // a: kind, b: number
    SetStatus,          // a: status word (the view's status effect)
    SetStatus2,         // a: status word (the view's second status operation)
    SetStatRates,       // f: energy-cap fraction, a: the rate fraction's bits
};
struct CharViewCommand {
    CharViewCmd cmd;
    AgentId agent;
    AgentId other;
    uint32_t a;
    uint32_t b;
    uint32_t c;
    float f;
};

struct CharViewCalls {
    void (*setAttackSpeed)(AgentId agent, float interval, float modifier);
    // The status dot over an agent (0 clears it).
    void (*statusDot)(AgentId agent, uint32_t value);
    // A character's projectile toward a point of a plane, flying that long.
    void (*skillEffect)(AgentId agent, const float point[2], uint32_t plane, float flightTime, uint32_t effectId,
                        uint32_t projectileId);
    // The arrival of a projectile the view waits for.
    void (*projectileHit)(AgentId agent, uint32_t projectileId, uint32_t value);
    // Runs the callback once the views' action sequence reaches it (at once
    // when it is empty; at once, too, without views).
    void (*runWhenActionsDone)(void (*callback)(void* context), void* context);
    // The observer's view: the agent it follows, or a map marker.
    void (*setControlledAgent)(AgentId agent);
    void (*setObserveMarker)(uint32_t marker);
    // The manual target (0: none).
    void (*selectSetTarget)(AgentId agent);
    AgentId (*selectGetManualTarget)();
    // Loads an effect's model ahead of its use.
    void (*preloadEffect)(uint32_t effectId);
    // One view command of an agent event or of a message passed through.
    void (*command)(const CharViewCommand& command);
    // What the visible items need of the item client: an item's type and
    // model word; false for an item it does not know.
    bool (*itemData)(uint32_t item, uint32_t* type, uint32_t* modelWord);
    // The aura a costume of view slot 7 (body) or 8 (headgear) with this
    // model word shows (CHAR_AURA_NONE: none), and the loading of the aura's
    // model ahead of its use.
    uint32_t (*costumeAura)(uint32_t viewSlot, uint32_t modelWord);
    void (*preloadAura)(uint32_t aura);
    // A sound file played once in 3-D at a map point; its handle (0: none),
    // stopped with a fade when the game's state goes.
    uintptr_t (*playSoundAt)(float x, float y, uint32_t fileId);
    void (*stopSound)(uintptr_t handle, uint32_t fadeMs);
    // The mannequins of the character window: the mannequin and its
    // seventeen words as the server sent them.
    void (*mannequinCreate)(uint32_t mannequin, const uint32_t words[17]);
    void (*mannequinDestroy)(uint32_t mannequin);
    void (*mannequinPlace)(uint32_t mannequin, const float position[3], const float facing[2]);
    // The effect every view of a point shares: the point's words, two
    // values, a count (at most 255) and a byte.
    void (*sharedEffect)(const float point[2], uint32_t plane, AgentId agent, uint32_t value, uint32_t count,
                         uint32_t flag);
};
constexpr uint32_t CHAR_AURA_NONE = 44;
// The calls installed (empty members when none).
const CharViewCalls& CharCliGetViewCalls();
void CharCliSetViewCalls(const CharViewCalls* calls);
