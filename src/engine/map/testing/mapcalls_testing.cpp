/*
 * Replaces the map's sound and model call tables with functions that append one line per call to a
 * shared log. The functions capture nothing, so the log sits at file scope rather than in the
 * recorder, and only one recorder may exist at a time. The constructor empties the log and
 * installs both tables; the destructor passes null for both and empties it again.
 */
#include "engine/map/testing/mapcalls_testing.h"

#include "core/error/error.h"
#include "engine/map/mapmodelcalls.h"
#include "engine/map/services/mapsnd.h"

namespace {

std::vector<MapCallLine> s_lines;
bool s_installed = false;

void Add(const char* call, uint32_t value = 0, const CVector3* a = nullptr, const CVector3* b = nullptr) {
    MapCallLine line;
    line.call = call;
    line.value = value;
    if (a)
        line.a = *a;
    if (b)
        line.b = *b;
    s_lines.push_back(line);
}

const MapSndServices RECORD_SOUND = {
    [](uint32_t value) { Add("SndStopAll", value); },
    [](const CVector3* position, const CVector3* forward) { Add("SndSetListener", 0, position, forward); },
    [] { Add("SndUpdate"); },
    [](const char16_t*, uint32_t flags) -> HSound {
        // Only the flags are logged; the sound's name is dropped.
        Add("SndPlay", flags);
        return nullptr;
    },
    [](HSound, uint32_t fade) { Add("SndStop", fade); },
    [](HSound, float) { Add("SndSetHandleVolume"); },
};

const MapModelCalls RECORD_MODEL = {
    [](uint32_t on) { Add("ModelForceFullDetail", on); },
    [](uint32_t on) { Add("ModelSetAlwaysAnimate", on); },
    [](uint32_t on) { Add("ModelSetImmediateTextures", on); },
};

}  // namespace

MapCallRecorder::MapCallRecorder() {
    ASSERT(!s_installed);
    s_installed = true;
    s_lines.clear();
    MapSndSet(&RECORD_SOUND);
    MapModelSet(&RECORD_MODEL);
}

MapCallRecorder::~MapCallRecorder() {
    MapSndSet(nullptr);
    MapModelSet(nullptr);
    s_lines.clear();
    s_installed = false;
}

// Refers to the live log, so later calls, Clear or the recorder's end change it; Calls returns
// copies.
const std::vector<MapCallLine>& MapCallRecorder::Lines() const { return s_lines; }

std::vector<std::string> MapCallRecorder::Calls() const {
    std::vector<std::string> calls;
    for (const MapCallLine& line : s_lines)
        calls.push_back(line.call);
    return calls;
}

void MapCallRecorder::Clear() { s_lines.clear(); }
