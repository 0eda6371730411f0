// The frame system as the fuzz targets that drive frames turn by turn run
// it: on the graphics front end over the recording back end with the test
// font, on the fake clock and input layer, in manual event
// mode, with a 1024 x 768 screen so that frames are laid out, drawn and hit.
#pragma once

#include "engine/event/event_testing.h"
#include "engine/gr/gr.h"
#include "sys/time/sysclock_testing.h"

#include <cstdint>
#include <optional>

class CFrameFuzzSession {
public:
    // Starts the game context and the frame system; fails the run (the
    // target's name in the message) when the context does not start.
    explicit CFrameFuzzSession(const char* target);
    ~CFrameFuzzSession();
    CFrameFuzzSession(const CFrameFuzzSession&) = delete;
    CFrameFuzzSession& operator=(const CFrameFuzzSession&) = delete;

    // Runs one turn of the game context after ms of fake time.
    void Turn(uint32_t ms = 16);
    // An event for the next turn; a refused post fails the run.
    void Post(uint32_t id, const void* payload, uint32_t bytes);
    // Shuts the frame system down inside a turn, with the context current,
    // and fails the run when a frame or a graphics object is left.
    void Finish();

private:
    const char* m_target;
    // Made in the constructor's body, after the resets.
    std::optional<SysFakeClock> m_clock;
    std::optional<EventManualMode> m_mode;
};

// For the targets that do all their work inside the game context's start, on
// the same graphics, clock and input layer: start runs as the context's start handler, initialises the
// frame system on FrameFuzzDevice() and shuts it down itself. The run fails
// (the target's name in the message) when the context does not start or a
// frame or a graphics object is left.
void FrameFuzzRunAtStart(const char* target, void (*start)());
HGrDevice FrameFuzzDevice();
