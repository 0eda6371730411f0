// The agent views' sound tests: real character views on the actions'
// fixture, the sound engine started on its recording device under a fake
// clock (music values and keyed values are the engine's own), and the
// sounds the views play recorded on their way to the engine: file, flags,
// place, distance factor and script values.
#pragma once

#include "base/file/file.h"
#include "core/endian/endian.h"
#include "engine/agentview/action/avaction_fixture.h"
#include "engine/agentview/sound/avsound.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/sound/sndengine_testing.h"
#include "engine/sound/sndparts_testing.h"
#include "engine/sound/sndthread.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

struct AvSoundPlayed {
    uint32_t file;        // the archive file id; 0 for a named path
    std::u16string path;  // the named path
    uint32_t flags;
    CVector3 at;
    float factor;
    std::vector<std::pair<uint32_t, int32_t>> params;
};

// A handle the recorder gives for sounds that keep one.
class CAvSoundRecHandle : public CRefObject {};

inline std::vector<AvSoundPlayed>* g_avSoundPlayed = nullptr;

class AvSoundFixture : public AvActionFixture {
protected:
    static HSound RecPlay(const char16_t* path, uint32_t flags, const CVector3* at, float factor) {
        AvSoundPlayed played{ExtractArchiveFileId(path), path, flags, *at, factor, {}};
        g_avSoundPlayed->push_back(played);
        if (flags & SND_FLAG_NO_HANDLE)
            return nullptr;
        HSound handle = HandleCreate(new CAvSoundRecHandle, "HSound", SND_HANDLE_TAG, nullptr, nullptr);
        m_handles.push_back(handle);
        return handle;
    }
    static void RecParam(HSound sound, uint32_t key, int32_t value) {
        for (size_t i = 0; i < m_handles.size(); ++i)
            if (m_handles[i] == sound && !g_avSoundPlayed->empty())
                g_avSoundPlayed->back().params.push_back({key, value});
    }
    static inline std::vector<HSound> m_handles;

    void SetUp() override {
        AvActionFixture::SetUp();
        SndTestResetState();
        m_clock.SetTickMs(0xFFFFF000u);
        SndDecodeSetThreadless(true);
        SndRegisterDevice(SND_DEVICE_NAME_FMOD, &m_device);
        SndInit(1);
        m_handles.clear();
        g_avSoundPlayed = &m_played;
        const AvSoundCalls calls{RecPlay, RecParam};
        AvSoundSetCalls(&calls);
        AvSoundSetRandom(ScriptedRandom);
        s_random.clear();
        AvSoundInit();
    }
    void TearDown() override {
        AvSoundShutdown();
        AvSoundSetCalls(nullptr);
        AvSoundSetRandom(nullptr);
        g_avSoundPlayed = nullptr;
        for (HModel model : m_models)
            HandleClose(model);
        SndShutdown();
        SndRegisterDevice(SND_DEVICE_NAME_FMOD, nullptr);
        SndDecodeSetThreadless(false);
        SndTestResetState();
        AvActionFixture::TearDown();
    }

    // The random numbers the choices take, in order (then 0).
    static uint32_t ScriptedRandom() {
        if (s_random.empty())
            return 0;
        const uint32_t value = s_random.front();
        s_random.erase(s_random.begin());
        return value;
    }
    static inline std::vector<uint32_t> s_random;

    // A model file whose sound lists hold the named paths under their keys
    // (a character figure with an action point per key of points, when
    // there are any); its path.
    std::u16string SoundModelFile(const std::vector<std::pair<uint32_t, std::vector<std::u16string>>>& lists,
                                  const std::vector<uint32_t>& points = {}) {
        CModelFile file;
        if (points.empty())
            MdlBuildMinimal(&file);
        else
            MdlBuildCharacter(&file, u"figure.dds", {0xF60D3909}, points);
        std::vector<std::pair<uint32_t, uint32_t>> entries;
        for (const auto& [key, paths] : lists) {
            for (const std::u16string& path : paths) {
                entries.push_back({key, uint32_t(file.skel.soundPaths.strings.size())});
                file.skel.soundPaths.strings.push_back(path);
            }
        }
        // The file keeps its entries sorted by key.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        file.skel.soundKeyCount = 0;
        file.skel.soundEntryCount = uint32_t(entries.size());
        file.skel.sounds.assign(entries.size() * MDL_SOUND_ENTRY_BYTES, 0);
        for (size_t i = 0; i < entries.size(); ++i) {
            EndianStore32(file.skel.sounds.data() + MDL_SOUND_ENTRY_BYTES * i, entries[i].first);
            EndianStore32(file.skel.sounds.data() + MDL_SOUND_ENTRY_BYTES * i + 4, entries[i].second);
        }
        std::vector<uint8_t> bytes;
        MdlWriteFile(file, CMdlFileExtras{}, &bytes);
        const std::string name = ZvTestTempDir() + "/sounds" + std::to_string(m_files++) + ".mdl";
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return MdlProgramPath(name);
    }
    // A model of such a file.
    HModel SoundModel(const std::vector<std::pair<uint32_t, std::vector<std::u16string>>>& lists,
                      const std::vector<uint32_t>& points = {}) {
        const std::u16string path = SoundModelFile(lists, points);
        const GrVector3 at{0, 0, 0};
        HModel model = ModelCreate(path.c_str(), &at, 0, nullptr);
        m_models.push_back(model);
        EXPECT_EQ(ModelIsReady(model), 1u);
        return model;
    }

    std::vector<uint32_t> Files() const {
        std::vector<uint32_t> files;
        for (const AvSoundPlayed& p : m_played)
            files.push_back(p.file);
        return files;
    }

    SysFakeClock m_clock;
    CSndRecordDevice m_device;
    std::vector<AvSoundPlayed> m_played;
    std::vector<HModel> m_models;
    uint32_t m_files = 0;
};
