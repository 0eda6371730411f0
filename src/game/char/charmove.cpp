// The controlled character's movement requests: what the player's input
// asks of the character object, and what the server is told.
#include "core/error/error.h"
#include "engine/map/map.h"
#include "engine/map/record/maprecord.h"
#include "game/char/charaction.h"
#include "game/char/character.h"
#include "game/char/charcli.h"
#include "game/char/charcontext.h"
#include "game/char/charmsgs.h"

#include <cmath>

namespace {

// Turns the player's input into local movement of the controlled character and into messages to
// the server. Each request looks the character up afresh through the client context; moves, turns,
// facing changes and pings do nothing when there is none or it is dead. The two walk calls start
// the local move first and fall back to Recover when it fails, which does not hold back their
// message. The position report compares against the last one kept in the context, so small shifts
// send nothing.
CCharacter* Controlled() {
    CharCliContext* context = CharCliGetContext();
    return context ? context->playerControlledChar : nullptr;
}

// The controlled character when it may move.
CCharacter* ControlledAlive() {
    CCharacter* character = Controlled();
    return character && !character->IsDead() ? character : nullptr;
}

// A move that found no path point: stop, and when the character stands
// where it cannot walk, let every predicted copy take the server's again.
void Recover(CCharacter* character, const AgentPoint& position) {
    character->StopMoving();
    // The map test comes first, so the path query is made only while a map exists; without one the
    // character just stops.
    if (MapIsCreated() && !MapPathIsValid({position.position.x, position.position.y, position.plane, PATH_NO_TRAPEZOID}))
        AgentResyncAll();
}

// NaN and infinity are refused before any range test. With a map the rectangle is half open: for
// x0 = 0 and x1 = 100, x = 0 passes and x = 100 fails. Without a map AgentIsInWorld decides.
bool InMapRect(float x, float y) {
    if (!(std::isfinite(x) && std::isfinite(y)))
        return false;
    if (!MapIsCreated())
        return AgentIsInWorld({x, y});
    CRect rect;
    MapGetRect(&rect);
    return x >= rect.x0 && x < rect.x1 && y >= rect.y0 && y < rect.y1;
}

}  // namespace

void CharCliWalkDirection(const CVector2& direction, float length, float a, float b, uint32_t send) {
    CCharacter* character = ControlledAlive();
    if (!character)
        return;
    const uint32_t mode = CharMoveModeFromSigns(a, b);
    const CVector2 vector = {direction.x * length, direction.y * length};
    // Read before the move starts, so the message carries the point the move began from.
    const AgentPoint position = AgentGetPosition(character->m_agent);
    if (!character->MoveInDirection(position, direction, vector, mode))
        Recover(character, position);
    // With send at 0 the move stays local. Otherwise the message goes out even after Recover has
    // stopped the character.
    if (send) {
        CharSendMoveToPoint msg;
        msg.position[0] = position.position.x;
        msg.position[1] = position.position.y;
        msg.plane = position.plane;
        msg.vector[0] = vector.x;
        msg.vector[1] = vector.y;
        msg.mode = mode;
        CharCliSend(sizeof msg, &msg);
    }
}

void CharCliWalkToPoint(float x, float y, uint32_t plane) {
    CCharacter* character = ControlledAlive();
    if (!character || !InMapRect(x, y))
        return;
    const AgentPoint goal = {{x, y}, plane, 0};
    if (!character->WalkToPoint(goal))
        Recover(character, AgentGetPosition(character->m_agent));
    CharSendMoveWalk msg;
    msg.point[0] = x;
    msg.point[1] = y;
    msg.plane = plane;
    CharCliSend(sizeof msg, &msg);
}

void CharCliTurn(float input) {
    // NaN fails both comparisons, so it trips this check too, whether or not there is a character
    // to turn.
    ASSERT_MSG(input >= -1.0f && input <= 1.0f, "(rotation >= -1.0f) && (rotation <= 1.0f)");
    if (CCharacter* character = ControlledAlive())
        character->Turn(input);
}

void CharCliReportPosition() {
    CCharacter* character = ControlledAlive();
    if (!character)
        return;
    // Needs no null test: ControlledAlive has just found the character through this context.
    CharCliContext* context = CharCliGetContext();
    const AgentPoint position = AgentGetPosition(character->m_agent);
    const AgentPoint& last = context->positionReport;
    // The limit holds per axis. After a report at (10, 10), (11, 9) on the same plane sends
    // nothing, while (11.5, 10) or a change of plane does. As last refers into the context, the
    // comparison must come before the new position is stored.
    if (std::fabs(position.position.x - last.position.x) <= 1.0f &&
        std::fabs(position.position.y - last.position.y) <= 1.0f && position.plane == last.plane)
        return;
    context->positionReport = position;
    character->Halt();
    CharSendMoveStop msg;
    msg.point[0] = position.position.x;
    msg.point[1] = position.position.y;
    msg.plane = position.plane;
    CharCliSend(sizeof msg, &msg);
}

void CharCliSetFacingDir(const CVector2& direction) {
    if (CCharacter* character = ControlledAlive())
        character->SetFacingDir(direction);
}

CVector2 CharCliGetFacingDir() {
    // A dead character still answers here, unlike in the setter. With no character the result is a
    // zero vector, so callers cannot count on a unit length.
    const CCharacter* character = Controlled();
    return character ? character->m_facingDir : CVector2{0, 0};
}

void CharCliSetAutoFace(uint32_t on) {
    if (CCharacter* character = Controlled())
        character->SetAutoFace(on);
}

void CharCliMapPingSend(float x, float y, uint32_t value) {
    if (!InMapRect(x, y) || !ControlledAlive())
        return;
    CharSendMapPing msg;
    msg.point[0] = x;
    msg.point[1] = y;
    msg.value = value;
    CharCliSend(sizeof msg, &msg);
}
