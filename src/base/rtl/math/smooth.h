// A critically damped spring that pulls a value towards its target: camera
// arguments, compass needles and fades glide with it instead of jumping.
// The fields are in this order because callers keep them as plain float
// runs.
#pragma once

#include <cstdint>

struct CMathSmooth {
    float time;       // seconds to about settle (T)
    float current;
    float target;
    float velocity;
};
struct CMathSmooth2 {
    float time;
    float currentX, currentY;
    float targetX, targetY;
    float velocityX, velocityY;
};

// One spring step of dt seconds (T must not be 0). No speed limit and no
// clamp against overshooting: the cubic approximation of exp(-2 dt / T)
// keeps the step stable for any dt >= 0, and dt = 0 changes nothing.
void MathSmoothDamp(CMathSmooth* state, float dt);
// The same step for both components, each with its own velocity.
void MathSmoothDamp2(CMathSmooth2* state, float dt);
