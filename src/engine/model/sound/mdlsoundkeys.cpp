// The model's sounds: key sounds started as sequences cross them, moved
// with the model while they play, and the script values every sound of the
// model gets.
#include "base/rtl/mem/array.h"
#include "base/rtl/log/log.h"
#include "core/endian/endian.h"
#include "engine/gr/transform/grmatrix.h"
#include "engine/model/load/mdlapi.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/materials/mdlmtlset.h"
#include "engine/model/inst/mdlplace.h"
#include "engine/model/sound/mdlsound.h"
#include "sys/fs/fs.h"

#include <bit>

namespace {

// A key record: time (i32, relative to the sequence start), sound path
// index (u32), argument (f32), local position (three i16).
constexpr uint32_t KEY_TIME = 0;
constexpr uint32_t KEY_PATH = 4;
constexpr uint32_t KEY_ARGUMENT = 8;
constexpr uint32_t KEY_POSITION = 12;

// The model's placement without its scale.
struct Placement {
    GrMatrix matrix;
    explicit Placement(const CModel* model) {
        float rows[3][4];
        MdlPlacementAxes(model, 1.0f, rows[0], rows[1], rows[2]);
        GrMatrixFromRows(&matrix, rows[0], rows[1], rows[2]);
    }
    GrVector3 operator()(const GrVector3& p) const {
        GrVector3 world;
        GrMatrixTransformPoint(&world, &matrix, &p);
        return world;
    }
};

// Moves each sound to its place; those that have ended are closed and
// taken out (the last entry fills the hole). True while any remains.
bool Follow(TArray<CModelSound>* sounds, const Placement& place) {
    for (uint32_t i = 0; i < sounds->Count();) {
        CModelSound& entry = (*sounds)[i];
        const GrVector3 world = place(entry.position);
        if (entry.sound && MdlSound()->SndSetPosition(entry.sound, &world)) {
            ++i;
            continue;
        }
        HandleCloseSafe(entry.sound);
        entry = sounds->Top();
        sounds->SetCount(sounds->Count() - 1);
    }
    return sounds->Count() != 0;
}

void GiveParams(const CModel* model, HSound sound) {
    if (!sound)
        return;
    for (const CModelSoundParam& param : model->m_soundParams)
        MdlSound()->SndSetScriptParam(sound, param.key, param.value);
}

}  // namespace

void SoundKeysFire(CModel* model, const SeqState* state, int32_t from, int32_t to) {
    const CModelSkeleton& skel = model->m_skel->m_skel;
    const uint32_t keys = skel.soundKeyCount;
    if (!keys || (model->m_flags & MODEL_CREATE_NO_SOUNDS) || !state->seq)
        return;
    // The state's sequence is one of the model's own skeleton; the keys are
    // kept by its index there.
    const CModelSequence* first = skel.sequences.data();
    if (state->seq < first || state->seq >= first + skel.sequences.size())
        return;
    const uint32_t s = uint32_t(state->seq - first);
    if (skel.sounds.size() < uint64_t(keys) * (4 + MDL_SOUND_KEY_BYTES))
        return;
    const uint8_t* sequenceIndexes = skel.sounds.data();
    const uint8_t* records = sequenceIndexes + 4 * uint64_t(keys);
    uint32_t lo = 0, hi = keys;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (EndianLoad32(sequenceIndexes + 4 * uint64_t(mid)) < s)
            lo = mid + 1;
        else
            hi = mid;
    }
    const uint32_t flags = MDL_KEY_SOUND_FLAGS | ((model->m_flags & MODEL_CREATE_SOUND_FLAG) ? MDL_KEY_SOUND_EXTRA_FLAG : 0);
    for (uint32_t k = lo; k < keys && EndianLoad32(sequenceIndexes + 4 * uint64_t(k)) == s; ++k) {
        const uint8_t* key = records + uint64_t(MDL_SOUND_KEY_BYTES) * k;
        const int32_t time = int32_t(EndianLoad32(key + KEY_TIME));
        if (time >= to)
            break;
        if (time < from)
            continue;
        // The path index comes from the file: one past the table skips the
        // key rather than ending the program.
        const uint32_t pathIndex = EndianLoad32(key + KEY_PATH);
        if (pathIndex >= skel.SoundPathCount()) {
            LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__,
                          u"Model: '%s' sound key %u names sound path %u of %u", model->m_skel->Name(), k, pathIndex,
                          skel.SoundPathCount());
            continue;
        }
        // A model read from a disk path finds its sounds beside it; an
        // archive model names archive content only.
        char16_t path[SYS_MAX_PATH];
        if (!ModelResolveContentPath(model->m_skel->Name(), skel.soundPaths.strings[pathIndex].c_str(), path,
                                     SYS_MAX_PATH))
            continue;
        const GrVector3 local = {float(int16_t(EndianLoad16(key + KEY_POSITION))),
                                 float(int16_t(EndianLoad16(key + KEY_POSITION + 2))),
                                 float(int16_t(EndianLoad16(key + KEY_POSITION + 4)))};
        const GrVector3 world = Placement(model)(local);
        const HSound sound =
            MdlSound()->SndPlay3d(path, flags, &world, std::bit_cast<float>(EndianLoad32(key + KEY_ARGUMENT)));
        model->m_pathSounds.Add({sound, local});
        GiveParams(model, sound);
        model->m_flags |= MODEL_FLAG_SOUNDS_PLAYING;
    }
}

void ModelSoundsUpdate(CModel* model) {
    model->m_flags &= ~MODEL_FLAG_SOUNDS_PLAYING;
    if (!model->m_pathSounds.Count() && !model->m_ambientSounds.Count())
        return;
    const Placement place(model);
    if (model->m_pathSounds.Count() && Follow(&model->m_pathSounds, place))
        model->m_flags |= MODEL_FLAG_SOUNDS_PLAYING;
    if (model->m_ambientSounds.Count()) {
        model->m_flags |= MODEL_FLAG_SOUNDS_PLAYING;
        Follow(&model->m_ambientSounds, place);
    }
}

void ModelSetSoundParam(HModel handle, uint32_t key, int32_t value) {
    CModel* model = ModelObject(handle);
    uint32_t at;
    if (CModelSoundParam* param = SortArrayFind(model->m_soundParams, key, &at)) {
        if (param->value == value)
            return;
        param->value = value;
    } else {
        model->m_soundParams.Insert(at, {key, value});
    }
    for (const TArray<CModelSound>* sounds : {&model->m_pathSounds, &model->m_ambientSounds})
        for (const CModelSound& entry : *sounds)
            if (entry.sound)
                MdlSound()->SndSetScriptParam(entry.sound, key, value);
}
