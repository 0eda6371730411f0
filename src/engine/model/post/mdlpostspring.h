// Critically damped springs: the smoothly changing values of
// post-processing, in one to three components.
#pragma once

#include <cstdint>

template <uint32_t N>
struct TPostSpring {
    float smoothTime = 1.0f;   // seconds
    float current[N] = {};
    float target[N] = {};
    float velocity[N] = {};
};

// One step of dt seconds of one component. A smooth time of 0 or less
// reaches the target at once with no velocity left: 2 / 0 would make the
// value NaN, and it would stay NaN.
void PostSpringStep(float smoothTime, float dt, float* current, float target, float* velocity);

template <uint32_t N>
void PostSpringStep(TPostSpring<N>* spring, float dt) {
    for (uint32_t i = 0; i < N; ++i)
        PostSpringStep(spring->smoothTime, dt, &spring->current[i], spring->target[i], &spring->velocity[i]);
}
