/*
 * Implements the recorder over file-wide state: the table's functions append each call to one
 * record, and each sound is a handle on an object whose constructor and destructor keep the live
 * count.
 */
#include "engine/model/sound/mdlsound_testing.h"

#include "core/error/error.h"

#include <algorithm>

namespace {

MdlSoundRecord s_record;
std::vector<HSound> s_ended;
uint32_t s_live;
bool s_installed;

class CRecordedSound : public CRefObject {
public:
    CRecordedSound() { ++s_live; }
    ~CRecordedSound() override { --s_live; }
};

HSound Play3d(const char16_t* path, uint32_t flags, const GrVector3* position, float argument) {
    HSound sound = HandleCreate(new CRecordedSound, "HSound", HandleTag("asnd"), nullptr, nullptr);
    s_record.plays.push_back({path, flags, *position, argument, sound});
    return sound;
}

void SetScriptParam(HSound sound, uint32_t key, int32_t value) { s_record.params.push_back({sound, key, value}); }

uint32_t SetPosition(HSound sound, const GrVector3* position) {
    s_record.moves.push_back({sound, *position});
    // Gives 1 until End has listed the handle, then 0, on which the model's update closes and
    // drops the sound.
    return std::find(s_ended.begin(), s_ended.end(), sound) == s_ended.end();
}

const MdlSoundServices s_recording = {Play3d, SetScriptParam, SetPosition};

}  // namespace

MdlSoundRecorder::MdlSoundRecorder() {
    // A second recorder would empty the first one's record, and its destructor would take the
    // table away from both.
    ASSERT_MSG(!s_installed, "one MdlSoundRecorder at a time");
    s_installed = true;
    Clear();
    MdlSoundSet(&s_recording);
}

MdlSoundRecorder::~MdlSoundRecorder() {
    MdlSoundSet(nullptr);
    Clear();
    s_installed = false;
}

const MdlSoundRecord& MdlSoundRecorder::Record() const { return s_record; }

void MdlSoundRecorder::Clear() {
    s_record = MdlSoundRecord();
    // Handles ended earlier are forgotten too; s_live stays, as holders may still have sounds
    // open.
    s_ended.clear();
}

void MdlSoundRecorder::End(HSound sound) { s_ended.push_back(sound); }

uint32_t MdlSoundRecorder::LiveCount() const { return s_live; }
