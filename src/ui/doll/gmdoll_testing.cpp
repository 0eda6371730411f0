/*
 * Builds a box model and its texture in memory, stores both in the archive, and supplies a figure
 * object that loads the model back by its archive id. Installing writes the files first and then
 * registers the factory, so a figure made afterwards finds its model there. The writing half and
 * the loading half meet only in the file id and the idle animation id, which must stay the same on
 * both sides.
 */
#include "ui/doll/gmdoll_testing.h"

#include "base/file/file.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/model.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "ui/pregame/pgcharmodel.h"

#include <cmath>

namespace {

// The doll's figure: the model of the file above, its pose point at its feet.
class CBoxFigure final : public CGmDollFigure {
public:
    CBoxFigure() {
        char16_t path[3];
        FormatArchiveFileId(GM_DOLL_TESTING_FIGURE_FILE, path);
        const GrVector3 origin{0, 0, 0};
        m_model = ModelCreate(path, &origin, MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_SHOW_AT_ONCE, nullptr);
        ModelSeqPlay(m_model, CHAR_MODEL_IDLE_ANIMATION, MODEL_SEQ_PLAY_CUT);
    }
    // The figure owns its model handle from construction and gives it up here.
    ~CBoxFigure() override { HandleClose(m_model); }
    bool SetAppearance(uint32_t) override { return true; }
    void ApplyLook(bool, const GmDollLook*, uint32_t) override {}
    void SetPartMask(int32_t) override {}
    void PlayAnimation(uint32_t, uint32_t, uint32_t) override {}
    void SetSlotItem(uint32_t, uint32_t, uint32_t) override {}
    HModel Model() override { return m_model; }
    bool IsReady() override { return ModelIsReady(m_model) != 0; }
    void Animate(float seconds, TArray<HGrModel>* list) override { ModelAnimate(m_model, seconds, list, 0); }
    void Restart(float phase) override {
        ModelSeqPlay(m_model, CHAR_MODEL_IDLE_ANIMATION, MODEL_SEQ_PLAY_CUT);
        // A zero, negative or non-finite phase leaves the sequence at its start. The finite test
        // has to come first, because fmin would turn a NaN into 10. A phase of 1000 advances the
        // model by 10 seconds.
        if (std::isfinite(phase) && phase > 0)
            ModelAnimate(m_model, std::fmin(phase, 10.0f), nullptr, 0);
    }
    void GetActionPoints(uint32_t, TArray<GrVector3>* points) override { points->Add(GrVector3{0, 0, 0}); }
    float GetScale() override { return 1.0f; }
    void SetScale(float scale) override { ModelSetScale(m_model, scale); }
    float GetExtent(uint32_t axis) override {
        // The extent is 0 until the model is ready; after that it is the span between the
        // cylinder's two ends, and the radius is not used.
        if (!IsReady())
            return 0;
        float radius = 0, high = 0, low = 0;
        ModelGetBoundingCylinder(m_model, axis, &radius, &high, &low);
        return high - low;
    }
    void SetFade(uint8_t fade) override { ModelSetFade(m_model, fade); }

private:
    HModel m_model = nullptr;
};

bool Put(uint32_t fileId, uint32_t stream, const std::vector<uint8_t>& bytes) {
    HFile out = ArchiveFileOpen(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
    if (!out)
        return false;
    FileWrite(out, bytes.data(), uint32_t(bytes.size()));
    HandleClose(out);
    return true;
}

}  // namespace

// A figure of boxes 70 units tall.
std::vector<uint8_t> GmDollTestingFigureFile() {
    // Up is negative z, and the fifth and sixth numbers stack: the legs rise 30 from 0, the body
    // 26 from -30, the head 13 from -56, so the top is at -69.
    const std::vector<MdlFigureBox> boxes = {
        {-4, 0, 3, 3, 0, 30, 0.5f, 1},     {4, 0, 3, 3, 0, 30, 0.5f, 1},      // legs
        {0, 0, 9, 5, -30, 26, 0.5f, 1},                                       // body
        {0, 0, 5, 5, -56, 13, 0, 0.5f},                                       // head
        {-12, 0, 2.5f, 2.5f, -30, 24, 0.5f, 1}, {12, 0, 2.5f, 2.5f, -30, 24, 0.5f, 1},   // arms
        {0, 7, 6, 2, -34, 20, 0, 0.5f},                                       // pack
        {-15.5f, -3, 1, 7, -31, 18, 0, 0.5f},                                 // shield
    };
    char16_t texture[3];
    // The model refers to its texture by archive id, so the texture must be stored under this same
    // id.
    FormatArchiveFileId(GM_DOLL_TESTING_FIGURE_TEXTURE, texture);
    CModelFile file;
    MdlBuildBoxFigure(&file, texture, boxes, {CHAR_MODEL_IDLE_ANIMATION});
    std::vector<uint8_t> bytes;
    MdlWriteFile(file, CMdlFileExtras(), &bytes);
    return bytes;
}

std::vector<uint8_t> GmDollTestingFigureTexture() { return MdlBuildTwoToneTga(0xFF8A4F2A, 0xFFE0B890, 8); }

// The arguments are ignored, and the caller receives ownership of the new figure.
CGmDollFigure* GmDollTestingMakeFigure(uint32_t, uint32_t, uint32_t) { return new CBoxFigure; }

bool GmDollTestingInstallFigure() {
    // The texture is not written when the model file fails.
    const bool written = Put(GM_DOLL_TESTING_FIGURE_FILE, MDL_STREAM_FULL, GmDollTestingFigureFile()) &&
                         Put(GM_DOLL_TESTING_FIGURE_TEXTURE, 0, GmDollTestingFigureTexture());
    // The factory is set even after a failed write, so a caller that gets false still has to
    // remove it.
    GmDollSetFigureFactory(GmDollTestingMakeFigure);
    return written;
}

// The two archive files stay in place; only the factory is cleared.
void GmDollTestingRemoveFigure() { GmDollSetFigureFactory(nullptr); }
