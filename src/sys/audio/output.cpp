// The outputs "null" and "capture", and the choice among those linked in.
#include "sys/audio/audio_internal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace ISysAudio {

namespace {

// ---------------------------------------------------------------------------
// "capture": the test's clock, and the WAV file it may keep.

struct Capture {
    // Held through mixing and writing as well as opening and closing, so a file can't be closed in
    // the middle of a render.
    std::mutex lock;
    FILE* file = nullptr;
    // Bytes of samples after the header, which CloseFileLocked turns into the header's sizes.
    uint64_t dataBytes = 0;
};

// Never freed, so the lock stays usable even while static objects are being destroyed.
Capture& C() {
    static Capture* s_capture = new Capture;
    return *s_capture;
}

// Writes the low byte first whatever the host's order: 44100 (0xAC44) in two bytes gives 0x44,
// 0xAC. bytes must not exceed 4.
void PutLe(uint8_t* p, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void WavHeader(uint8_t* h, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36 of header plus the data,
    // so 800 bytes give 836. dataBytes above 0xffffffff - 36 would overflow.
    PutLe(h + 4, 36 + dataBytes, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe(h + 16, 16, 4);
    PutLe(h + 20, 1, 2);   // PCM
    PutLe(h + 22, SYS_AUDIO_CHANNELS, 2);
    PutLe(h + 24, SYS_AUDIO_RATE, 4);
    PutLe(h + 28, SYS_AUDIO_RATE * SYS_AUDIO_CHANNELS * 2, 4);
    PutLe(h + 32, SYS_AUDIO_CHANNELS * 2, 2);
    PutLe(h + 34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    PutLe(h + 40, dataBytes, 4);
}

// Writes the sizes into the header and closes the file; under C().lock.
void CloseFileLocked() {
    Capture& c = C();
    if (!c.file)
        return;
    uint8_t header[44];
    // A file that outgrows what RIFF can count keeps the largest count.
    const uint32_t bytes = c.dataBytes > 0xffffffffull - 36 ? 0xffffffffu - 36 : uint32_t(c.dataBytes);
    WavHeader(header, bytes);
    // The header written at opening holds zero sizes; the real ones are known only now. The file
    // is closed even if the seek fails.
    if (std::fseek(c.file, 0, SEEK_SET) == 0)
        std::fwrite(header, 1, sizeof header, c.file);
    std::fclose(c.file);
    c.file = nullptr;
    c.dataBytes = 0;
}

// Waiting for the lock lets a render that is under way finish before its file is closed.
void StopCapture() {
    std::lock_guard<std::mutex> hold(C().lock);
    CloseFileLocked();
}

const SysAudioOutput s_null = {"null", nullptr, nullptr};
const SysAudioOutput s_capture = {"capture", nullptr, StopCapture};

// Never null, so readers use it without a check; being atomic, it can be read without
// s_registryLock.
std::atomic<const SysAudioOutput*> s_current{&s_null};

// Guards the registry and also lets only one switch of outputs run at a time.
std::mutex s_registryLock;
std::vector<const SysAudioOutput*>& Registry() {
    static auto* s_registry = new std::vector<const SysAudioOutput*>{&s_null, &s_capture, &g_sdlOutput};
    return *s_registry;
}

}  // namespace

}  // namespace ISysAudio

using namespace ISysAudio;

bool SysAudioUseOutput(const char* name) {
    if (!name)
        return false;
    std::lock_guard<std::mutex> hold(s_registryLock);
    // The first entry with the name wins, so registering a name that is already taken doesn't
    // replace the earlier output.
    for (const SysAudioOutput* output : Registry()) {
        if (std::strcmp(output->name, name) != 0)
            continue;
        const SysAudioOutput* current = s_current.load();
        if (output == current)
            return true;
        // The new output starts before the old one stops, so a refusal leaves the old one current
        // and undisturbed.
        if (output->start && !output->start())
            return false;
        s_current.store(output);
        if (current->stop)
            current->stop();
        // Only now, with the previous output silent: from here on the clock
        // moves the voices, or the new output does.
        SetClockDriven(output == &s_null);
        return true;
    }
    return false;
}

// Stores the pointer and offers no way to remove it, so the struct must live as long as outputs
// can be chosen.
void SysAudioRegisterOutput(const SysAudioOutput* output) {
    if (!output || !output->name)
        return;
    std::lock_guard<std::mutex> hold(s_registryLock);
    Registry().push_back(output);
}

const char* SysAudioOutputName() { return s_current.load()->name; }

namespace {

// Unset, empty and "auto" all mean "sdl"; other values are passed on as output names.
std::string SettingChoice() {
    const char* setting = std::getenv("ZV_AUDIO");
    std::string choice = setting && *setting ? setting : "auto";
    return choice == "auto" ? "sdl" : choice;
}

std::atomic<bool> s_silentNoted{false};

}  // namespace

bool SysAudioTakeSilentNote() {
    if (s_current.load() != &s_null || SettingChoice() == "null" || s_silentNoted.load())
        return false;
    // Two callers may both get past the load above, but exchange returns false to just one of
    // them, so the note is given once per process.
    return !s_silentNoted.exchange(true);
}

const char* SysAudioChooseOutput() {
    const std::string choice = SettingChoice();
    // An unknown name or an output that can't start ends on "null", which has no start function
    // and so can't refuse.
    if (!SysAudioUseOutput(choice.c_str()))
        SysAudioUseOutput("null");
    return SysAudioOutputName();
}

void SysAudioEndOutput() { SysAudioUseOutput("null"); }

void SysAudioMixOut(int16_t* out, uint32_t frames) {
    if (out && frames)
        Mix(out, frames);
}

uint32_t SysAudioRender(int16_t* out, uint32_t frames) {
    if (s_current.load() != &s_capture || frames == 0)
        return 0;
    Capture& c = C();
    std::lock_guard<std::mutex> hold(c.lock);
    if (!c.file) {
        if (out) {
            Mix(out, frames);
        } else {
            Mix(nullptr, frames);
        }
        return frames;
    }
    // The file needs the samples even when the caller passes no buffer.
    std::vector<int16_t> scratch;
    int16_t* target = out;
    if (!target) {
        scratch.resize(size_t(frames) * SYS_AUDIO_CHANNELS);
        target = scratch.data();
    }
    Mix(target, frames);
    // WAV is little-endian, as this machine is.
    const size_t bytes = size_t(frames) * SYS_AUDIO_CHANNELS * 2;
    // Only a complete write is counted, so the header never claims more than was written.
    if (std::fwrite(target, 1, bytes, c.file) == bytes)
        c.dataBytes += bytes;
    return frames;
}

// Finishes the file in progress before anything else; a null path does only that. If the new file
// can't be opened, rendering goes on without one.
bool SysAudioCaptureToFile(const char* path) {
    Capture& c = C();
    std::lock_guard<std::mutex> hold(c.lock);
    CloseFileLocked();
    if (!path)
        return true;
    c.file = std::fopen(path, "wb");
    if (!c.file)
        return false;
    uint8_t header[44];
    // Zero sizes hold the place until CloseFileLocked writes the real ones.
    WavHeader(header, 0);
    if (std::fwrite(header, 1, sizeof header, c.file) != sizeof header) {
        std::fclose(c.file);
        c.file = nullptr;
        return false;
    }
    return true;
}
