/*
 * Advances critically damped springs by one time step. The factors that depend only on time and dt
 * are computed once per call, then applied to each component's value and velocity.
 */
#include "base/rtl/math/smooth.h"

#include "core/error/error.h"

namespace {

// One component; omega and k are shared by both components of a pair.
void SmoothStep(float omega, float k, float dt, float* current, float target, float* velocity) {
    float change = *current - target;
    // Uses the old velocity, so it has to come before velocity is overwritten.
    float temp = (*velocity + omega * change) * dt;
    *velocity = (*velocity - omega * temp) * k;
    *current = target + (change + temp) * k;
}

void SmoothFactors(float time, float dt, float* omega, float* k) {
    ASSERT(time != 0.0f);
    *omega = 2.0f / time;
    // With time 1 and dt 0.5, omega is 2, x is 1 and k is 1 / 2.6666667, or 0.375.
    float x = *omega * dt;
    *k = 1.0f / (1.0f + x + 0.5f * x * x + 0.16666667f * x * x * x);
}

}  // namespace

void MathSmoothDamp(CMathSmooth* state, float dt) {
    float omega, k;
    SmoothFactors(state->time, dt, &omega, &k);
    SmoothStep(omega, k, dt, &state->current, state->target, &state->velocity);
}

void MathSmoothDamp2(CMathSmooth2* state, float dt) {
    float omega, k;
    SmoothFactors(state->time, dt, &omega, &k);
    SmoothStep(omega, k, dt, &state->currentX, state->targetX, &state->velocityX);
    SmoothStep(omega, k, dt, &state->currentY, state->targetY, &state->velocityY);
}
