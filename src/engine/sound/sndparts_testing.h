// The engine's parts for the API's tests: every call the API makes into the
// instances, the cache, the decode thread and music is logged by name (with
// its arguments), and the test says what they answer. Installed for the
// life of the object; one at a time.
//
// Sounds made by create are numbered from 1 and show as #n; each keeps the
// handle object it was given, so that the test can end it.
#pragma once

#include "engine/sound/sndparts.h"

#include <string>
#include <vector>

class CSndPartsRecorder {
public:
    CSndPartsRecorder();
    ~CSndPartsRecorder();
    CSndPartsRecorder(const CSndPartsRecorder&) = delete;
    CSndPartsRecorder& operator=(const CSndPartsRecorder&) = delete;

    std::vector<std::string> Calls() const;
    // The calls whose line starts with prefix.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
    void ClearCalls();

    // Answers.
    void SetDecodeStartFails(bool fails);
    void SetStat(uint32_t which, uint32_t value);
    void SetEnvironmentSounds(const std::vector<SndEnvironmentSound>& sounds);
    void SetCreateFails(bool fails);
    // The info the last create was given.
    SndInfo LastInfo() const;
    // Sound #n ends: its handle stops reporting it.
    void EndSound(uint32_t n);
};

// Puts the API's state back to what a fresh program has (settings, device,
// preference, values, categories, environments), for a test's start.
void SndTestResetState();
