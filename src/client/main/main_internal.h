// Shared by the start-up's files and its test support.
#pragma once

#include <cstdint>

// The start-up's steps that a test can make fail, in the order they run.
// A failing step takes the way out the start-up has at that point: the steps
// with a failure of their own take it, the others end the run as if it had
// been asked for there.
enum MainStep : uint32_t {
    MAIN_STEP_NONE = 0,
    // MainStartup, on the main thread.
    MAIN_STEP_INSTALL_CHECK,
    MAIN_STEP_DOWNLOAD_INIT,
    MAIN_STEP_PREF_LOAD,
    MAIN_STEP_CONTEXT_CREATE,
    // The game context's start handler.
    MAIN_STEP_HANDLERS,
    MAIN_STEP_STRING_CACHE,
    MAIN_STEP_MODEL_CACHE,
    MAIN_STEP_CONTENT_CHECK,
    MAIN_STEP_COMPOSITE,
    MAIN_STEP_PORTAL,
    MAIN_STEP_UI_CREATE,
    MAIN_STEP_INPUT_METHOD,
    MAIN_STEP_SOUND,
    MAIN_STEP_UI_START,
    MAIN_STEP_COUNT,
};

namespace IMain {

// The step a test made fail; MAIN_STEP_NONE in the product.
bool StepFails(MainStep step);
void SetFailStep(MainStep step);
// Back to the state before any start-up, for the next one in the same test.
void Reset();
void ResetInstall();

}  // namespace IMain
