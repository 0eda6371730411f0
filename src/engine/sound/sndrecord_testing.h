// A sound device for the engine's tests: it logs every call and plays
// nothing; the test says which buffers are playing and where.
//
// Buffers are numbered in creation order from 1 (duplicates too) and show in
// the log as #n. Each call adds one line, in the interface's words:
//
//   AddRef #1 -> 2                      Release #1 -> 0
//   CreateSound 0x40000400 1/22050 4096 data -> #1     (channels/rate, bytes,
//                                        "data" or "null"; -> null on failure)
//   Duplicate #1 -> #2                  IsLost -> 0
//   GetPlayPosition #1 -> 1 512         Play #1 0x10 -600 0.25 1.5 (flags,
//                                        attenuation, pan, frequency ratio) -> 1
//   IsPlaying #1 -> 1                   PlayToEnd #1
//   Lock #1 4000 200 -> 1 96 104        Unlock #1 96 104 -> 1
//   SetVolume #1 -600                   SetPan #1 -0.5     SetFrequency #1 11025
//   SetPosition #1 1 2 3                UpdateListener 1 2 3 0 1 0
//   SetRolloff 1 1 1 100                SetEnvironment -1000
//   SetBufferEnvironment #1 -1200 (the occlusion)
//   Start -> 1   Shutdown   FrameWork   ClearLost   SetOptimizeStereo 1
//   SetMaxEaxLevel 5   SetMaxHardwareBuffers 256
//   and the capability queries by name with their answer.
// Floats print with %g. Queries the engine makes every step (IsPlaying,
// GetPlayPosition, FrameWork) are logged too; a test filters what it needs.
//
// Buffers are real memory: Lock hands out the buffer's own bytes in two
// regions around the end, so a test can read back what was decoded. All of
// it may be called from any thread.
#pragma once

#include "engine/sound/snddevice.h"

#include <memory>
#include <string>
#include <vector>

class CSndRecordDevice final : public CSndDevice {
public:
    CSndRecordDevice();
    ~CSndRecordDevice();
    CSndRecordDevice(const CSndRecordDevice&) = delete;
    CSndRecordDevice& operator=(const CSndRecordDevice&) = delete;

    // ---- what the test sees and drives

    std::vector<std::string> Calls() const;
    // The calls whose line starts with prefix (e.g. "SetVolume #3").
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
    void ClearCalls();

    // The buffer numbered n (null when there is none, or it was destroyed),
    // and a buffer's number (0 for one not of this device).
    CSndBuffer* Buffer(uint32_t n) const;
    uint32_t Number(CSndBuffer* buffer) const;
    uint32_t LiveBuffers() const;
    uint32_t RefCount(uint32_t n) const;

    // Playing is set by Play and cleared by the test (a sound has ended);
    // the position is the test's alone.
    void SetPlaying(uint32_t n, bool playing);
    void SetPlayPosition(uint32_t n, uint32_t position);
    bool Looping(uint32_t n) const;   // as Play set it, until PlayToEnd
    int32_t Volume(uint32_t n) const; // the last SetVolume or Play
    std::vector<uint8_t> Data(uint32_t n) const;
    SndWaveFormat Format(uint32_t n) const;
    uint32_t Flags(uint32_t n) const;

    // Failures and answers to make.
    void SetFailCreate(bool fail);
    void SetFailDuplicate(bool fail);
    void SetFailStart(bool fail);
    void SetFailLock(bool fail);
    void SetLost(bool lost);
    void SetEaxLevel(uint32_t level);
    void SetHardwareVoices(uint32_t voices2d, uint32_t voices3d);
    void SetHardwareBufferCount(uint32_t count);
    void SetSpeakerLayout(uint32_t layout);

    // ---- the device

    uint32_t AddRef(CSndBuffer* buffer) override;
    CSndBuffer* CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes, const void* data) override;
    void Shutdown() override;
    CSndBuffer* Duplicate(CSndBuffer* buffer) override;
    bool IsLost() override;
    uint32_t HardwareBufferCount() override;
    const char* Description() override;
    uint32_t EaxLevel() override;
    uint32_t HardwareVoices2d() override;
    uint32_t HardwareVoices3d() override;
    bool GetPlayPosition(CSndBuffer* buffer, uint32_t* position) override;
    uint32_t SpeakerLayout() override;
    const char* Vendor() override;
    bool Start() override;
    bool Lock(CSndBuffer* buffer, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes,
              void** second, uint32_t* secondBytes) override;
    uint32_t Play(const SndInfo* info, const SndWaveFormat* format, CSndBuffer* buffer) override;
    bool IsPlaying(CSndBuffer* buffer) override;
    uint32_t Release(CSndBuffer* buffer) override;
    void SetMaxEaxLevel(uint32_t level) override;
    void SetMaxHardwareBuffers(uint32_t count) override;
    void SetOptimizeStereo(bool on) override;
    void SetRolloff(float rolloff, float minDistanceFactor, float maxDistanceFactor, float defaultDistance) override;
    void ClearLost() override;
    void PlayToEnd(CSndBuffer* buffer) override;
    void FrameWork() override;
    void SetFrequency(CSndBuffer* buffer, uint32_t samplesPerSec) override;
    void UpdateListener(const CVector3& position, const CVector3& front) override;
    void SetEnvironment(const SndEnvironment& environment) override;
    void SetPan(CSndBuffer* buffer, float pan) override;
    void SetPosition(CSndBuffer* buffer, const CVector3& position) override;
    void SetBufferEnvironment(CSndBuffer* buffer, const SndBufferEnvironment& environment) override;
    void SetVolume(CSndBuffer* buffer, int32_t attenuation) override;
    uint32_t Unlock(CSndBuffer* buffer, void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
