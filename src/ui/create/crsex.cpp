// The sex page (state 2): two cards, each showing the character being made
// in that sex, drawn live into a texture of its own where the device can
// render to textures (a still picture per sex where it cannot).
#include "base/rtl/log/log.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/gr/gr.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/create/crcontext.h"
#include "ui/create/crframe.h"
#include "ui/create/crpages.h"
#include "ui/doll/uicharmodel.h"
#include "ui/pregame/pgcharmodel.h"
#include "ui/pregame/uicardselect.h"

#include <cmath>
#include <iterator>

namespace {

// Keeps one animated model per sex and, on each render message while the page is visible, draws
// each into its own texture, which a card shows through a material. The sex number is also the
// card index and the index of every array here. UpdateModels copies the context's appearance and
// chapter into the models, OnRender watches for device resets and calls DrawPortrait, and Release
// undoes what OnCreate acquired. If render targets are missing or cannot be made, the cards use
// still pictures and nothing is drawn.
constexpr int32_t CHILD_CARDS = 0;
constexpr uint32_t CARDS_TEXT_STYLE = 9;
// The second value works out as 0.4 * 512 / 256 = 0.8, twice the first, the same one to two shape
// as the portrait textures.
constexpr CardSelectSettings CARDS{0.4f, 0.4f * 512 / 256, -0.2f, 0.0f, 1.0f, 4};
constexpr TextStringId s_caption[CHAR_APPEARANCE_SEXES] = {421, 420};
constexpr uint32_t s_fallbackArt[CHAR_APPEARANCE_SEXES] = {164467, 164465};
// One to two. DrawPortrait builds its frustum in the same ratio, so changing one without the other
// would stretch the figures.
constexpr uint32_t PORTRAIT_WIDTH = 256, PORTRAIT_HEIGHT = 512;
constexpr uint32_t ANCHOR_KEY = 36543;
constexpr GrVector3 EYE_OFFSET{0.0f, 67.06707f, 1.401402f};
constexpr GrVector3 TARGET_OFFSET{0.0f, 0.0f, 0.700701f};
constexpr float NEAR_PLANE = 1000.0f;
constexpr float HALF_ANGLE = 0.1563035f;
constexpr uint32_t CLEAR_TARGET = 2;
constexpr uint32_t STAGE_FLAGS = 0x180;
constexpr uint32_t FALLBACK_MATERIAL_FLAGS = 0x1C0;
constexpr uint32_t PORTRAIT_MATERIAL_FLAGS = 0x180;

// Every portrait target and material, shared by the pages (one at a time).
HGrTexture s_portraitTexture[CHAR_APPEARANCE_SEXES];
HGrMaterial s_portraitMaterial[CHAR_APPEARANCE_SEXES];

// Clears the handles after closing them, because MakePortraits takes a handle that is set as a
// portrait already made, and because this can run again on empty ones.
void ReleasePortraits() {
    for (uint32_t sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex) {
        HandleCloseSafe(s_portraitMaterial[sex]);
        HandleCloseSafe(s_portraitTexture[sex]);
        s_portraitMaterial[sex] = nullptr;
        s_portraitTexture[sex] = nullptr;
    }
}

// Makes whatever is missing and returns false when the portraits cannot be used. Calling it with
// everything in place creates nothing new.
bool MakePortraits() {
    const GrDims dims{PORTRAIT_WIDTH, PORTRAIT_HEIGHT};
    for (uint32_t sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex) {
        if (s_portraitTexture[sex])
            continue;
        s_portraitTexture[sex] = GrTextureCreateRenderTarget(&dims, 1);
        // The new texture is bound and flushed once as a trial, to learn now whether the device
        // accepts it as a target. The binding is undone before the result is looked at, so a
        // failure does not leave it set.
        GrDeviceSetRenderTarget(nullptr, s_portraitTexture[sex], 1);
        const bool flushed = s_portraitTexture[sex] && GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, nullptr, 1);
        if (!flushed) {
            // Drops the other sex's portrait too, so a failed trial never leaves one card live and
            // the other still.
            ReleasePortraits();
            return false;
        }
    }
    for (uint32_t sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex) {
        if (s_portraitMaterial[sex])
            continue;
        const uint32_t op = 0, stage = STAGE_FLAGS;
        s_portraitMaterial[sex] = GrMaterialCreateLayered(1, &s_portraitTexture[sex], &op, &stage, nullptr, nullptr,
                                                          PORTRAIT_MATERIAL_FLAGS, GR_SORT_DEFAULT);
    }
    return GrDeviceFlush(nullptr);
}

// The caller owns the result. The page keeps it in m_fallback and closes it in Release.
HGrMaterial FallbackMaterial(uint32_t sex) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(s_fallbackArt[sex]), 0);
    const uint32_t op = 0, stage = STAGE_FLAGS;
    HGrMaterial material = GrMaterialCreateLayered(1, &texture, &op, &stage, nullptr, nullptr,
                                                   FALLBACK_MATERIAL_FLAGS, GR_SORT_DEFAULT);
    HandleCloseSafe(texture);
    return material;
}

// Lives between OnCreate and Release. The portraits are file-wide and not members, so two such
// pages at once would release each other's.
class CSexPage : public CUiFrame {
public:
    ~CSexPage() override { Release(); }
    void OnCreate(uintptr_t createParam) override;
    void OnDestroy() override { Release(); }
    void OnShow(uint32_t shown) override {
        if (!shown)
            return;
        if (FrameId cards = FrameGetChild(m_frameId, CHILD_CARDS))
            FrameSendMsg(cards, CARD_SELECT_MSG_RESTART_FADE, nullptr, nullptr);
    }
    void OnRender(const FrameMsgRender* render) override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;

    void UpdateModels();
    void Release();
    void DrawPortrait(uint32_t sex, float elapsed);

    CCharCreateContext* m_context = nullptr;
    HGrMaterial m_fallback[CHAR_APPEARANCE_SEXES] = {};
    CCharModel* m_models[CHAR_APPEARANCE_SEXES] = {};
    TArray<HGrModel> m_draw{64};
    TArray<GrVector3> m_points{4};
    bool m_renderTargets = false;
    bool m_lights = false;
    bool m_released = false;
    // The device's reset count when the portraits were last made; a different count in OnRender
    // means they must be made again.
    uint32_t m_resetCount = 0;
    uint32_t m_drawn = 0;
};

void CSexPage::OnCreate(uintptr_t createParam) {
    ASSERT_MSG(createParam, "msg.createParam");
    m_context = reinterpret_cast<CCharCreateContext*>(createParam);
    UiCharModelAcquireLights();
    m_lights = true;
    // The capability is tested first, so no target is attempted on a device that does not offer
    // them.
    m_renderTargets = (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGET) && MakePortraits();
    m_resetCount = GrDeviceGetResetCount(nullptr);
    const FrameId cards = FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, CHILD_CARDS, CardSelectProc,
                                      reinterpret_cast<uintptr_t>(&CARDS), nullptr);
    FrameSetTextStyle(cards, CARDS_TEXT_STYLE);
    for (uint32_t sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex) {
        // Made even when the portraits work, because OnRender falls back on it if they cannot be
        // made again after a device reset.
        m_fallback[sex] = FallbackMaterial(sex);
        // The material is not closed after the card is added, unlike on the profession page: the
        // page or the shared array still owns it.
        CardSelectAddCard add{1, m_renderTargets ? s_portraitMaterial[sex] : m_fallback[sex], {0.0f, 0.0f, 1.0f, 1.0f}};
        FrameSendMsg(cards, CARD_SELECT_MSG_ADD_CARD, &add, nullptr);
        CardSelectSetCaption caption{sex, 0, 0, TextEncodeId(s_caption[sex])};
        FrameSendMsg(cards, CARD_SELECT_MSG_SET_CAPTION, &caption, nullptr);
        m_models[sex] = new CCharModel;
        // Paired with the Release call in CSexPage::Release, which is how the page gives the model
        // up.
        m_models[sex]->AddRef();
        m_models[sex]->SetPosition({0, 0, 0}, {0, 1, 0});
        const uint32_t idle = CHAR_MODEL_IDLE_ANIMATION;
        m_models[sex]->SetSequenceList(CHAR_MODEL_SEQUENCE_IDLE, 1, &idle);
        m_models[sex]->RestartIdle();
    }
    // The card index travels by value in the message pointer, and it is the sex itself.
    FrameSendMsg(cards, CARD_SELECT_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(m_context->GetSex())), nullptr);
    // Gives the models their appearance and outfit before the render subscription below lets them
    // be drawn.
    UpdateModels();
    FrameSubscribeMsg(m_frameId, FRAME_MSG_RENDER);
    FrameSubscribeMsg(m_frameId, CHAR_CREATE_MSG_CHAPTER);
    FrameSubscribeMsg(m_frameId, CHAR_CREATE_MSG_PROFESSION);
}

// Reached from both OnDestroy and the destructor. The flag makes the second call do nothing, which
// matters because the portraits are shared and the lights are released once per acquire.
void CSexPage::Release() {
    if (m_released)
        return;
    m_released = true;
    // Walks the array by reference so that the entries themselves become null; UpdateModels and
    // DrawPortrait skip null models.
    for (CCharModel*& model : m_models) {
        if (model)
            model->Release();
        model = nullptr;
    }
    for (HGrMaterial& material : m_fallback) {
        HandleCloseSafe(material);
        material = nullptr;
    }
    ReleasePortraits();
    if (m_lights)
        UiCharModelReleaseLights();
    m_lights = false;
}

void CSexPage::UpdateModels() {
    // The index counts from 0 and the chapter from 1, so a PvP character with index 2 gets chapter
    // 3. Chapter 0, none chosen, is dressed as chapter 1.
    uint32_t chapter = m_context->IsPvp() ? m_context->GetChapterIndex() + 1 : m_context->GetChapter();
    if (chapter == 0)
        chapter = 1;
    const FrameId cards = FrameGetChild(m_frameId, CHILD_CARDS);
    for (uint32_t sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex) {
        if (!m_models[sex])
            continue;
        // Each model takes the appearance the context holds for its own sex, not the chosen one's,
        // since both cards show at once.
        m_models[sex]->SetAppearance(m_context->GetAppearance(sex));
        m_models[sex]->ChooseIdleOutfit(chapter, m_context->GetSlotColor(0));
        if (cards)
            FrameSendMsg(cards, CARD_SELECT_MSG_ENABLE_CARD, reinterpret_cast<void*>(uintptr_t(sex)), nullptr);
    }
}

void CSexPage::OnChildNotify(const FrameNotifyMsg* notify) {
    if (!notify || notify->childCode != CHILD_CARDS || notify->notifyId != CARD_SELECT_NOTIFY_CHOSEN)
        return;
    const auto* chosen = reinterpret_cast<const CardSelectChosen*>(notify->param);
    if (!chosen || chosen->index >= CHAR_APPEARANCE_SEXES)
        return;
    // Set before the parent hears of a double click, so the next page starts from the new sex.
    m_context->SetSex(chosen->index);
    if (chosen->doubleClick)
        FrameNotifyParent(m_frameId, CHAR_CREATE_PAGE_NOTIFY_NEXT, 0, nullptr);
}

void CSexPage::OnRender(const FrameMsgRender* render) {
    // Once m_renderTargets is false this returns every time, so a page that has fallen back to
    // stills keeps them for the rest of its life.
    if (!m_renderTargets || !FrameIsVisible(m_frameId))
        return;
    const uint32_t resets = GrDeviceGetResetCount(nullptr);
    // The count is compared, not awaited as an event, so a reset that happened while the page was
    // hidden is noticed when it is next drawn.
    if (resets != m_resetCount) {
        // A reset lost the targets' contents: make them again.
        m_resetCount = resets;
        ReleasePortraits();
        m_renderTargets = MakePortraits();
        const FrameId cards = FrameGetChild(m_frameId, CHILD_CARDS);
        for (uint32_t sex = 0; cards && sex < CHAR_APPEARANCE_SEXES; ++sex) {
            // The cards still refer to the old materials, so each must be given its new one, or
            // its still picture if the remake failed.
            CardSelectSetMaterial set{sex, m_renderTargets ? s_portraitMaterial[sex] : m_fallback[sex]};
            FrameSendMsg(cards, CARD_SELECT_MSG_SET_MATERIAL, &set, nullptr);
        }
        if (!m_renderTargets)
            return;
    }
    if (!s_portraitTexture[0])
        return;
    // Both sexes are drawn whichever is chosen. Without render data the elapsed time is 0.
    for (uint32_t sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex)
        DrawPortrait(sex, render ? render->elapsed : 0.0f);
}

// Advances one model, aims a camera at it and renders it into its texture. It changes the device's
// target and the transform stacks, and puts both back before returning.
void CSexPage::DrawPortrait(uint32_t sex, float elapsed) {
    CCharModel* model = m_models[sex];
    if (!model || !s_portraitTexture[sex])
        return;
    // The list is shared by both sexes, so it is emptied first; otherwise one portrait would also
    // contain the other figure.
    m_draw.SetCount(0);
    model->Update(elapsed, &m_draw);
    m_points.SetCount(0);
    model->GetActionPoints(ANCHOR_KEY, &m_points, nullptr);
    // With the anchor point, the camera sits at a fixed offset from it, so the framing follows the
    // figure's own build.
    const bool anchored = m_points.Count() != 0;
    const GrVector3 anchor = anchored ? m_points[0] : GrVector3{0, 0, 0};
    GrVector3 eye{anchor.x + EYE_OFFSET.x, anchor.y + EYE_OFFSET.y, anchor.z + EYE_OFFSET.z};
    GrVector3 target{anchor.x + TARGET_OFFSET.x, anchor.y + TARGET_OFFSET.y, anchor.z + TARGET_OFFSET.z};
    if (!anchored && m_draw.Count()) {
        // A figure without the point (the placeholder body): the whole of
        // it, whose top is the lowest z (the scene's z runs downwards).
        const float centre[2] = {0, 0};
        // The range starts inside out. If the extent call finds nothing, the test below fails and
        // the default eye and target stay.
        float reach = 0, z[2] = {INFINITY, -INFINITY};
        GrModelListGetExtent(m_draw.Count(), m_draw.Ptr(), centre, &reach, z);
        if (z[1] > z[0] && std::isfinite(z[0]) && std::isfinite(z[1])) {
            const float h = z[1] - z[0];
            target = {0, 0, z[0] + 0.5f * h};
            // Backs the eye off until the half height in view is 0.55 of the figure's height,
            // which leaves a tenth to spare. For h = 2 the tangent is about 0.1576, the distance
            // 1.1 / 0.3152 = 3.49, and the view reaches 1.1 each way from the middle against the
            // figure's 1.0. The 2 is there because the angle spans the half width and the picture
            // is twice as high.
            eye = {0, 0.55f * h / (2 * std::tan(HALF_ANGLE)), target.z};
        }
    }
    // Up is negative z because z grows downwards in this scene.
    const GrVector3 up{0.0f, 0.0f, -1.0f};
    // The stacks are shared with other drawing, so each one pushed here needs its pop at the end,
    // and an early return in between would leave them unbalanced.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    const float halfWidth = NEAR_PLANE * std::tan(HALF_ANGLE);
    // Twice as high as wide: about 157.6 to each side and 315.2 up and down.
    const GrRect4 frustum{-halfWidth, -2 * halfWidth, halfWidth, 2 * halfWidth};
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, &frustum, NEAR_PLANE);
    GrVector3 centre{};
    // Needs the view and projection set above, since it works a world position back from the
    // screen's centre.
    GrTransformScreenToWorld(&centre, 0.0f, 0.0f, 0);
    GrVector3 ahead{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const float length = std::sqrt(ahead.x * ahead.x + ahead.y * ahead.y + ahead.z * ahead.z);
    // Guards the division: if eye and target coincide, the direction stays zero instead of
    // becoming NaN.
    if (length > 0.0f)
        ahead = {ahead.x / length, ahead.y / length, ahead.z / length};
    ModelViewSet(&centre, &ahead);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    if (anchored && m_draw.Count())
        UiCharModelBindLights(m_draw.Count(), m_draw.Ptr());
    if (m_draw.Count())
        GrModelListSetView(m_draw.Count(), m_draw.Ptr());
    // Flushes before the target changes, so work queued earlier is not mixed with the portrait's.
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, s_portraitTexture[sex], 1);
    const uint32_t clear = 0;
    // Cleared even when there are no models, so the card shows an empty picture and not the last
    // frame's figure.
    GrDeviceClear(nullptr, CLEAR_TARGET, &clear);
    if (m_draw.Count())
        GrDeviceRenderModels(nullptr, m_draw.Count(), m_draw.Ptr(), 0);
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    // Flushes again after the normal target is back and before the transforms are popped.
    GrDeviceFlush(nullptr);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    m_draw.SetCount(0);
    ++m_drawn;
}

}  // namespace

int32_t SexPageProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    // There is no case for a change of sex, because both figures are shown either way and the
    // choice changes neither.
    case CHAR_CREATE_MSG_CHAPTER:
    case CHAR_CREATE_MSG_PROFESSION:
        // Without a page object there are no models to update, so the notice is dropped.
        if (hdr->param && *hdr->param)
            UiCtlInstance<CSexPage>::Ptr(hdr)->UpdateModels();
        return 0;
    case FRAME_MSG_PAINT:
    case FRAME_MSG_PAINT_LAYERS:
        return 0;
    default:
        return UiCtlInstance<CSexPage>::Proc(hdr, msg, out);
    }
}
