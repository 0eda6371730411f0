/*
 * Stands in for a sound device so that callers can make every device call without testing for a
 * missing one. The methods ignore their arguments and keep no state, so calls need no order and no
 * lock, and one static object serves everybody. CreateSound gives null, so no buffer of this
 * device exists to be passed to the other calls.
 */
#include "engine/sound/nulldev.h"

namespace {

class CNullDevice final : public CSndDevice {
public:
    uint32_t AddRef(CSndBuffer*) override { return 0; }
    CSndBuffer* CreateSound(uint32_t, const SndWaveFormat*, uint32_t, const void*) override { return nullptr; }
    void Shutdown() override {}
    CSndBuffer* Duplicate(CSndBuffer*) override { return nullptr; }
    bool IsLost() override { return false; }
    uint32_t HardwareBufferCount() override { return 0; }
    const char* Description() override { return "Unknown Device"; }
    uint32_t EaxLevel() override { return 0; }
    uint32_t HardwareVoices2d() override { return 0; }
    uint32_t HardwareVoices3d() override { return 0; }
    // Leaves the position unwritten, so a caller must test the result before reading it.
    bool GetPlayPosition(CSndBuffer*, uint32_t*) override { return false; }
    uint32_t SpeakerLayout() override { return SND_SPEAKERS_OTHER; }
    const char* Vendor() override { return "Unknown Vendor"; }
    bool Start() override { return false; }
    // The output pointers and sizes stay as the caller left them, so they hold nothing usable
    // after this false.
    bool Lock(CSndBuffer*, uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*) override { return false; }
    uint32_t Play(const SndInfo*, const SndWaveFormat*, CSndBuffer*) override { return 0; }
    bool IsPlaying(CSndBuffer*) override { return false; }
    uint32_t Release(CSndBuffer*) override { return 0; }
    void SetMaxEaxLevel(uint32_t) override {}
    void SetMaxHardwareBuffers(uint32_t) override {}
    void SetOptimizeStereo(bool) override {}
    void SetRolloff(float, float, float, float) override {}
    void ClearLost() override {}
    void PlayToEnd(CSndBuffer*) override {}
    void FrameWork() override {}
    void SetFrequency(CSndBuffer*, uint32_t) override {}
    void UpdateListener(const CVector3&, const CVector3&) override {}
    void SetEnvironment(const SndEnvironment&) override {}
    void SetPan(CSndBuffer*, float) override {}
    void SetPosition(CSndBuffer*, const CVector3&) override {}
    void SetBufferEnvironment(CSndBuffer*, const SndBufferEnvironment&) override {}
    void SetVolume(CSndBuffer*, int32_t) override {}
    uint32_t Unlock(CSndBuffer*, void*, uint32_t, void*, uint32_t) override { return 0; }
};

CNullDevice s_nullDevice;

}  // namespace

// Hands out the same static object each time; the caller must not delete it.
CSndDevice* SndNullDevice() { return &s_nullDevice; }
