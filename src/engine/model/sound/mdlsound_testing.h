// A recording sound system for the model engine's tests: installed in place
// of the absent one, it keeps every call and gives each started sound a
// handle of its own, which plays until the test ends it.
#pragma once

#include "engine/model/sound/mdlsound.h"

#include <cstdint>
#include <string>
#include <vector>

struct MdlSoundRecord {
    struct Play {
        std::u16string path;
        uint32_t flags;
        GrVector3 position;
        float argument;
        HSound sound;
    };
    struct Param {
        HSound sound;
        uint32_t key;
        int32_t value;
    };
    struct Move {
        HSound sound;
        GrVector3 position;
    };
    std::vector<Play> plays;
    std::vector<Param> params;
    std::vector<Move> moves;
};

// Installs the recording table over an empty record while it exists; the
// absent system again when it goes.
class MdlSoundRecorder {
public:
    MdlSoundRecorder();
    ~MdlSoundRecorder();
    MdlSoundRecorder(const MdlSoundRecorder&) = delete;
    MdlSoundRecorder& operator=(const MdlSoundRecorder&) = delete;

    const MdlSoundRecord& Record() const;
    void Clear();
    // From now on the sound reports that it no longer plays.
    void End(HSound sound);
    // Sounds started and not yet closed by their holder.
    uint32_t LiveCount() const;
};
