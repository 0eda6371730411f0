// The character object: one per character agent (definition
// ZV_AGENTDEF_CHAR), made by the definition's factory when the server copy
// appears and deleted by the removal notification. For the character the
// player controls it also runs the client side of movement: keyboard,
// click-to-move and turn input become commands on the predicted copy and
// requests to the server, the rest of a path is walked leg by leg, and two
// timers keep the character facing where it should.
//
// Game context only.
#pragma once

#include "engine/agent/agent.h"
#include "engine/agent/agenttimer.h"
#include "engine/map/record/mappoint.h"

#include <cstdint>

constexpr uint32_t CHAR_PATH_LEGS = 8;
constexpr uint32_t CHAR_VISIBLE_SLOTS = 9;
constexpr uint32_t CHAR_HELD_NONE = 46;
constexpr uint32_t CHAR_HELD_BUNDLE = 6;
// Timing.
constexpr uint32_t CHAR_FACING_DELAY_MS = 250;
constexpr uint32_t CHAR_SAMPLE_DELAY_MS = 100;
constexpr uint32_t CHAR_SAMPLE_IDLE_MS = 2000;
// Runs of the timer within one advance of the server's clock after which
// its periodic updates go on from where the advance ends.
constexpr uint32_t CHAR_TIMER_CATCH_UP_RUNS = 4;
constexpr float CHAR_TURN_RATE = 2.0943952f;   // radians per second
constexpr uint32_t CHAR_RECENT_EVENT_MS = 2500;

class CCharacter : public CAgentTimer {
public:
    // m_flags
    static constexpr uint32_t FLAG_MOVE_LOCKED = 0x1;
    static constexpr uint32_t FLAG_CONTROLLED = 0x2;
    static constexpr uint32_t FLAG_AUTO_FACE = 0x4;
    static constexpr uint32_t FLAG_CLASS_10 = 0x8;
    static constexpr uint32_t FLAG_CLASS_20 = 0x10;
    static constexpr uint32_t FLAG_NO_FACING = 0x20;   // from the class flag 0x1000
    static constexpr uint32_t FLAG_ALLY = 0x40;
    // timer bits
    static constexpr uint32_t TIMER_FACING = 0x1;
    static constexpr uint32_t TIMER_SAMPLE = 0x2;

    CCharacter(AgentId agent, uint32_t classId);
    ~CCharacter() override;

    void OnTimer() override;

    uint32_t MoveInDirection(const AgentPoint& from, const CVector2& direction, const CVector2& vector,
                             uint32_t mode);
    uint32_t WalkToPoint(const AgentPoint& goal);
    void StopMoving();
    void Turn(float input);
    void SetFacingDir(const CVector2& direction);
    void SetAutoFace(uint32_t on);
    void SetStatus(uint32_t status);
    void OnAgentEvent(uint32_t kind, AgentId source, uint32_t value);
    void SetEventFloat(uint32_t kind, float value);
    void SetEquipSlot(uint32_t slot, uint32_t item, uint32_t heldType);
    void Halt();
    void ResetPath();
    void OnNotify(const AgentNotification& notification);

    bool IsPlayer() const;
    bool IsControlled() const { return (m_flags & FLAG_CONTROLLED) != 0; }
    bool IsDead() const;

    AgentId m_agent;
    uint32_t m_classId;
    uint32_t m_displayClassId = 0;
    uint32_t m_eventValue = 0;
    uint32_t m_equip[CHAR_VISIBLE_SLOTS] = {};
    uint32_t m_heldType = CHAR_HELD_NONE;
    CVector2 m_facingDir = {0, 0};
    CVector2 m_moveDir = {0, 0};
    uint32_t m_moveMode = 1;
    uint32_t m_legFacing = 1;
    uint32_t m_flags = 0;
    uint32_t m_moveSequence = 0;
    float m_moveSpeed = 1.0f;
    AgentPoint m_path[CHAR_PATH_LEGS];
    AgentPoint m_eventSource = {{0, 0}, 0, 0};
    float m_turnInput = 0;
    float m_lastSentAngle = 0;
    float m_lastSentRate = 0;
    uint32_t m_status = 0;
    uint32_t m_timerBits = 0;
    uint32_t m_facingDue = 0;
    uint32_t m_sampleDue = 0;
    uint32_t m_eventTime = 0;
    uint32_t m_lastMoveTime = 0;
    float m_eventFloat = 0;
    // The present of the advance the timer last ran in, and its runs in it.
    uint32_t m_runPresent = 0;
    uint32_t m_runsInAdvance = 0;

    void ScheduleFacingUpdate();
    void ScheduleVelocitySample();
    void RestartVelocitySample();
    void UpdateFacing();

private:
    void Reschedule();
    void SendFace(float angle, float rate);
    // Drops the leading points within 1 of from on its plane; the count left.
    static uint32_t DropNearPoints(const AgentPoint& from, PathPoint* points, uint32_t count);
    void StorePath(const PathPoint* points, uint32_t count);
    void FinishMove();
};

// The speed factor of a move mode (1..8).
float CharMoveModeSpeed(uint32_t mode);
// The move mode of a keyboard move from its forward and side signs.
uint32_t CharMoveModeFromSigns(float a, float b);

// The definition's factory and notification callback.
void CharClassFactory(AgentId agent, uint32_t classId, uint32_t serverData, AgentNotifyFunc* func, void** object,
                      float visibilityRadius[AGENT_VISIBILITY_RADII], uint32_t visibilityDefMask[AGENT_VISIBILITY_RADII]);
void CharOnAgentNotify(const AgentNotification& notification);

// The controlled character's messages go through this call; the messages
// module installs the game connection's sender (null: nothing is sent).
using CharSendFunc = void (*)(uint32_t bytes, const void* record);
void CharCliSetSender(CharSendFunc send);
void CharCliSend(uint32_t bytes, const void* record);
