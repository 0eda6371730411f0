// What the controllers' files share.
#pragma once

#include "ui/game/camera/gmcamctl.h"

#include <memory>

// The followed agent's look-at point: raised and ahead in the high view,
// raised in the low view, else at its eye level.
CVector3 GmCamAgentLookAt(uint32_t agent, bool highView, bool lowView);
void GmCamSetLimits(GmCamState* state, float minDistance, float maxDistance);
// [1, 2] while latched in first person (latch), [400, 550] in the high
// view, else [25, 900].
void GmCamApplyZoomLimits(GmCamState* state, bool highView, bool latch);
float GmCamWrap(float angle);
// The target yaw is within a degree of the character's walking direction.
bool GmCamAligned(const GmCamState& state);
// The character walks where the camera looks.
void GmCamTurnCharacter(const GmCamState& state);
void GmCamTurnCharacterInput(GmCamState* state, uint32_t kind, const CVector2& delta);
bool GmCamMouseSteering(const GmCamState& state);
bool GmCamWalking(const GmCamState& state);
// The yaw of the smoothed view (target - eye; a part that is no number
// counts as minus infinity).
float GmCamViewYaw(const GmCamState& state);
// The wheel of the following controllers: zoom and turn the character,
// latching first person at 25 (latch); while latched, zoom-out notches
// are saved up.
void GmCamFirstPersonWheel(CGmCamController* controller, GmCamState* state, int32_t notches, bool latch);
// Three saved notches leave first person by one notch out; the credit
// fades by half a notch a second.
void GmCamLatchStep(CGmCamController* controller, GmCamState* state, float elapsed, bool highView);
// Long idle far out: the camera comes in slowly to 275.
void GmCamIdleZoom(GmCamState* state, float elapsed);
// Remember view on; the remembered yaw and distance become the targets.
void GmCamPresetFollow(GmCamState* state);
void GmCamFlyReset();

std::unique_ptr<CGmCamController> GmCamNewDefault(GmCamState* state, const GmCamControllerArgs& args);
std::unique_ptr<CGmCamController> GmCamNewBehindFacing(GmCamState* state, const GmCamControllerArgs& args);
std::unique_ptr<CGmCamController> GmCamNewBehindMovement(GmCamState* state, const GmCamControllerArgs& args);
std::unique_ptr<CGmCamController> GmCamNewSlowFacing(GmCamState* state, const GmCamControllerArgs& args);
std::unique_ptr<CGmCamController> GmCamNewPair(GmCamState* state, const GmCamControllerArgs& args);
std::unique_ptr<CGmCamController> GmCamNewCinematic(GmCamState* state, const GmCamControllerArgs& args);
std::unique_ptr<CGmCamController> GmCamNewOrbit(GmCamState* state, const GmCamControllerArgs& args);
std::unique_ptr<CGmCamController> GmCamNewFly(GmCamState* state, const GmCamControllerArgs& args);
std::unique_ptr<CGmCamController> GmCamNewSpectate(GmCamState* state, const GmCamControllerArgs& args,
                                                   bool director);
