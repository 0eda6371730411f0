// The four looks of the game's progress bars.
#include "ui/controls/uictlprogress.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctlutil.h"
#include "game/const/color.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlprogress_internal.h"
#include "ui/controls/uictlskin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Draws four looks of progress bar on top of the engine's progress control. A message to one of
// the four procedures at the end goes first to the shared handler, then to the look's own switch,
// and what neither answers goes to the instance holder. Registering a class builds the file-level
// sources that its bars draw from until the class is unregistered. Setters change a bar's state
// and invalidate layers, and a later draw message rebuilds the dirty ones. Time steps change the
// alpha or colour of models the bar kept. The thin look instead makes two models at create and
// just moves and recolours them.
constexpr uint32_t Bit(uint32_t layer) { return 1u << layer; }

// These are content layer indices, which Bit turns into the masks used for dirty tests and
// invalidation. What a layer holds depends on the look: the stat bar puts its frame on LAYER_TEXT
// and its text on LAYER_FRAME, and the mission bar puts its arrows on LAYER_TEXT.
constexpr uint32_t LAYER_BAR = 4;
// Holds the previous skin's bar during a fade, but also the mission bar's marker and the stat
// bar's secondary value.
constexpr uint32_t LAYER_OLD = 5;
constexpr uint32_t LAYER_TEXT = 6;
constexpr uint32_t LAYER_FRAME = 8;
constexpr uint32_t LAYER_TOP = 9;
constexpr uint32_t TEXT_LAYOUT = 21;
constexpr uint32_t TEXT_ARGB = 0xFFF0F0F0;
constexpr uint32_t ART_KIND = 7;
constexpr uint32_t ART_FLAGS = 26;
constexpr uint32_t FILL_TEXOP = 7;
// As the frame system makes the layer of its art quads drawn with flags 26,
// so that the model's colour tints the texture.
constexpr uint32_t FILL_LAYER_FLAGS = 26 | 0x192;
// The share of the style's text height that must fit in the bar: a height of 20 needs a bar at
// least 17 tall.
constexpr float TEXT_FIT = 0.85f;

// Turns an opacity into an alpha byte. Input outside 0 to 1 is clamped first, so the result stays
// within 0 to 255; 0.5 gives 127.5, which rounds to 128.
uint32_t Alpha(float x) { return uint32_t(std::lround(std::clamp(x, 0.0f, 1.0f) * 255.0f)); }

// Whether a text of the frame's style fits in the bar's height.
bool TextFits(FrameId frameId, const FrameRect& rect) {
    // The y axis points up, so top minus bottom is the height.
    return TEXT_FIT * FrameGetTextStyleHeight(frameId) <= rect.top - rect.bottom;
}

// A nine-part art over rect with the models kept.
HGrModel Nine(FrameId frameId, const FrameRect& rect, uint32_t art, GrDims dims, uint32_t kind, uint32_t layer) {
    // Stays null for an empty or inverted rectangle, so callers must test the result before they
    // use it.
    HGrModel model = nullptr;
    if (rect.right > rect.left && rect.top > rect.bottom)
        FrameSetContentArtNine(frameId, &rect, UiArtName(art), dims, kind, ART_FLAGS, layer, &model);
    return model;
}

// Adds a model the caller keeps to a layer; null adds nothing.
HGrModel AddModel(FrameId frameId, HGrModel model, uint32_t layer, std::vector<HGrModel>* made) {
    // A bar that could not be built passes through here as null, which lets callers nest the build
    // call without a test of their own.
    if (!model)
        return nullptr;
    FrameSetContentModels(frameId, 1, &model, layer);
    // The list is a record of what this draw made, used for the later turn or alpha passes. It
    // takes no extra handle: the same one is returned to the caller.
    made->push_back(model);
    return model;
}

int32_t NameBase(void* msg) {
    // Gives the engine's progress control as the base procedure of the look's class, which is
    // where FrameCallBaseProc leads in TimeStep.
    UiSkinNameBase(msg, CtlProgressProc);
    return 0;
}

// The frame and value messages of the class procedures: the object part
// first answers create, after which the base control exists.
template <class T>
int32_t CreateThenSetUp(const FrameMsgHdr* hdr, void* msg, void* out) {
    const int32_t result = UiCtlInstance<T>::Proc(hdr, msg, out);
    UiCtlInstance<T>::Ptr(hdr)->SetUp();
    return result;
}

// Time steps go on to the base, which runs the engine's own increments
// and drops the frame's subscription when it has none; a look that is
// still animating takes it again.
template <class T>
int32_t TimeStep(const FrameMsgHdr* hdr, void* msg, void* out) {
    T* bar = UiCtlInstance<T>::Ptr(hdr);
    bar->Step(static_cast<const FrameMsgTick*>(msg)->smoothed);
    // The id is copied out before the base call, because handling the step may end the frame and
    // with it the bar object.
    const FrameId frameId = hdr->frameId;
    const int32_t result = FrameCallBaseProc(hdr, msg, out);
    // The validity test must come first: bar is touched only if the frame outlived the base call.
    // Subscribing after that call matters too, since the base may just have dropped the
    // subscription.
    if (FrameIsValid(frameId) && bar->Animating())
        FrameSubscribeMsg(frameId, FRAME_MSG_TICK);
    return result;
}

// The messages every bar answers alike. False leaves the message to the
// bar's own procedure; opacity is only taken by the looks that fade.
template <class T>
bool BarCommonMsg(const FrameMsgHdr* hdr, void* msg, void* out, int32_t* result) {
    T* bar = nullptr;
    *result = 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        *result = NameBase(msg);
        return true;
    case FRAME_MSG_CREATE:
        *result = CreateThenSetUp<T>(hdr, msg, out);
        return true;
    case FRAME_MSG_TICK:
        *result = TimeStep<T>(hdr, msg, out);
        return true;
    case CTL_PROGRESS_MSG_DRAW:
        bar = UiCtlInstance<T>::Ptr(hdr);
        bar->Draw(static_cast<const CtlProgressDrawMsg*>(msg));
        return true;
    case CTL_PROGRESS_MSG_INVALIDATE:
        bar = UiCtlInstance<T>::Ptr(hdr);
        bar->Invalidate(CtlMsgValue(msg));
        return true;
    case FRAME_MSG_OPACITY:
        // Decided at compile time by whether the class has a SetOpacity. For a class without one
        // the message is reported as unhandled and goes on to the look's own procedure.
        if constexpr (requires(T* t) { t->SetOpacity(0.0f); }) {
            bar = UiCtlInstance<T>::Ptr(hdr);
            bar->SetOpacity(*static_cast<const float*>(msg));
            return true;
        }
        return false;
    default:
        return false;
    }
}

// ---- The action bar
// ------------------------------------------------------------------

constexpr uint32_t ACTION_FILL_NONE = 4;
constexpr float ACTION_SKIN_FADE = 0.3f;
// One past the two running pulse states, which double as indices into ACTION_PULSE_ART.
constexpr uint32_t ACTION_PULSE_NONE = 2;
constexpr uint32_t ACTION_FRAME_ART = 205424;
constexpr uint32_t ACTION_PULSE_ART[2] = {205423, 205425};
// Indexed by skin number: skin 2 is drawn with the third art.
constexpr uint32_t ACTION_ARTS[4] = {205419, 205420, 205421, 205422};
constexpr uint32_t ACTION_TEXT_FLAGS = 64;

// Shared by the bars of this class, so it must stay filled as long as one of them can draw. An
// entry without a material makes Bar fall back to the placeholder.
std::array<UiCtlProgressFillSource, 4> s_actionSources{};

void ActionRegister() {
    HFrameImageList list = FrameImageListCreateEmpty(0, 7, 18, {256, 16});
    // Without a list the sources stay empty, and the bars still work with placeholder fills.
    if (!list)
        return;
    // Image index, source index and skin number are kept the same, so SetSkin can use the skin
    // directly as the fill.
    for (uint32_t i = 0; i < ACTION_FILL_NONE; ++i) {
        UiCtlProgressDrawArtImage(list, i, ACTION_ARTS[i]);
        UiCtlProgressSourceFromImage(&s_actionSources[i], list, i, {256, 16}, 180, 186);
    }
    // Gives up the local list handle only; the sources stay in use until ActionUnregister releases
    // them.
    HandleClose(list);
}

void ActionUnregister() {
    for (UiCtlProgressFillSource& source : s_actionSources)
        UiCtlProgressReleaseSource(&source);
}

// The bar owns handles to the models it draws so that it can change their alpha without a rebuild.
// Models that follow the plain opacity sit in m_kept by layer. The fading old bar and the pulse
// have fields of their own, because their alpha is the opacity times a second factor.
class CActionBar : public CUiFrame {
public:
    void SetUp() { FrameSetOwnOpacity(m_frameId, 1); }
    void OnDestroy() override {
        for (std::vector<HGrModel>& kept : m_kept)
            UiCtlProgressCloseModels(&kept);
        UiCtlProgressCloseModel(&m_oldModel);
        UiCtlProgressCloseModel(&m_pulseModel);
    }

    // Needs no redraw: the new opacity is written straight to the models the bar kept.
    void SetOpacity(float opacity) {
        if (opacity == m_opacity)
            return;
        m_opacity = opacity;
        ApplyAlphas();
    }

    // Starts a crossfade from the present fill to the new one. Setting the skin the bar already
    // has does nothing, so a fade in progress is not restarted by a repeated message.
    void SetSkin(uint32_t skin) {
        ASSERT_MSG(skin <= UI_CTL_PROGRESS_ACTION_SKINS, "skin <= UI_CTL_PROGRESS_ACTION_SKINS");
        if (skin == m_skin)
            return;
        m_skin = skin;
        // Must be saved before m_fill is overwritten, as the fade draws the old bar from it.
        m_prevFill = m_fill;
        m_fill = skin;
        // A fade needs art on both sides. The first skin set on a new bar finds m_prevFill at 4
        // and appears at once, while a change from skin 1 to skin 2 fades for 0.3.
        if (m_fill == ACTION_FILL_NONE || m_prevFill == ACTION_FILL_NONE) {
            m_fade = 0;
        } else {
            m_fade = ACTION_SKIN_FADE;
            FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
        }
        // The old layer is redrawn even without a fade, so that an old model left from an earlier,
        // unfinished fade is dropped.
        FrameInvalidateLayers(m_frameId, Bit(LAYER_BAR) | Bit(LAYER_OLD));
    }

    // Starts or restarts a pulse; state picks the art. Strength begins at 0, so the model drawn
    // for the new state is invisible until the first step raises it.
    void StartPulse(uint32_t state) {
        m_pulseState = state;
        m_pulseTime = 0;
        m_pulseStrength = 0;
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
        FrameInvalidateLayers(m_frameId, Bit(LAYER_TOP));
    }

    void Invalidate(uint32_t parts) {
        uint32_t layers = 0;
        if (parts & CTL_PROGRESS_PART_FILL)
            layers |= Bit(LAYER_BAR) | Bit(LAYER_OLD);
        if (parts & CTL_PROGRESS_PART_TEXT)
            layers |= Bit(LAYER_TEXT);
        if (layers)
            FrameInvalidateLayers(m_frameId, layers);
    }

    // Advances the skin fade and the pulse independently by dt. Both normally act on alpha alone,
    // and a layer is invalidated just when its extra model has to go.
    void Step(float dt) {
        if (m_fade > 0) {
            m_fade = std::max(0.0f, m_fade - dt);
            // The clamp above makes the end exactly 0, so this comparison is reliable. Drawing
            // again with no fade left removes the old bar's model.
            if (m_fade == 0)
                FrameInvalidateLayers(m_frameId, Bit(LAYER_BAR) | Bit(LAYER_OLD));
            else
                ApplyAlphas();
        }
        switch (m_pulseState) {
        case 0:
        case 1:
            m_pulseTime += dt;
            // The pulse rises over the first 0.2 and falls over the next 1.0. The smoothing gets
            // the time left while rising and the time passed while falling: at 0.05 it is called
            // with 0.15 of 0.2, and at 0.7 with 0.5 of 1.0.
            if (m_pulseTime < 0.2f) {
                m_pulseStrength = UiCtlProgressSmoothStep(0.2f - m_pulseTime, 0.2f);
            } else if (m_pulseTime < 1.2f) {
                m_pulseStrength = UiCtlProgressSmoothStep(m_pulseTime - 0.2f, 1.0f);
            } else {
                // Leaving the running states makes Animating false, so the tick subscription is
                // not renewed for the pulse. The redraw of the top layer then drops its model.
                m_pulseState = ACTION_PULSE_NONE;
                m_pulseStrength = 0;
                FrameInvalidateLayers(m_frameId, Bit(LAYER_TOP));
            }
            ApplyAlphas();
            break;
        case ACTION_PULSE_NONE:
            break;
        default:
            ASSERT_MSG(false, "No valid case for switch variable '\"\"'");
        }
    }
    // Asked by TimeStep after each step; false lets the tick subscription lapse until SetSkin or
    // StartPulse takes it again.
    bool Animating() const { return m_fade > 0 || m_pulseState != ACTION_PULSE_NONE; }

    void Draw(const CtlProgressDrawMsg* draw) {
        const uint32_t dirty = draw->layers;
        // Handles kept for the layers about to be rebuilt are closed first, or they would pile up
        // with each redraw. Layers that are not dirty keep their models.
        for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
            if (dirty & Bit(layer))
                UiCtlProgressCloseModels(&m_kept[layer]);
        FrameRect rect = draw->client;
        // A vertical bar is laid out as a horizontal one in a rotated rectangle, and the finished
        // models are turned back at the end. A model must therefore be in made, or it would stay
        // unturned.
        const bool vertical = CtlProgressRectIsVertical(rect);
        if (vertical)
            CtlProgressRotateRect(&rect);
        std::vector<HGrModel> made;
        if (dirty & Bit(LAYER_BAR))
            Keep(AddModel(m_frameId, Bar(m_fill, rect, draw), LAYER_BAR, &made), LAYER_BAR);
        if (dirty & Bit(LAYER_OLD)) {
            // Closed whether or not a fade is running, which is how the old bar disappears once
            // m_fade has reached 0.
            UiCtlProgressCloseModel(&m_oldModel);
            if (m_fade > 0)
                m_oldModel = AddModel(m_frameId, Bar(m_prevFill, rect, draw), LAYER_OLD, &made);
        }
        // Text is left out of vertical bars and of bars too low for the frame's text style.
        if ((dirty & Bit(LAYER_TEXT)) && draw->text && !vertical && TextFits(m_frameId, rect)) {
            const FrameRect textRect{rect.left, rect.bottom - 1, rect.right, rect.top - 1};
            TArray<HGrModel> lines;
            FrameAddTextContent(m_frameId, draw->text, StrLen(draw->text), &textRect, TEXT_LAYOUT, ACTION_TEXT_FLAGS,
                                TEXT_ARGB, nullptr, &lines, LAYER_TEXT);
            for (HGrModel line : lines) {
                made.push_back(line);
                // The bar takes over the handles of the text lines, so they follow its opacity and
                // are closed on the next redraw of this layer.
                m_kept[LAYER_TEXT].push_back(line);
            }
        }
        // The frame reaches past the bar by uneven amounts. A client from 0 to 100 across and 0 to
        // 16 up gives -3 to 104 and -3 to 18.
        const FrameRect around{rect.left - 3, rect.bottom - 3, rect.right + 4, rect.top + 2};
        if (dirty & Bit(LAYER_FRAME))
            Keep(Tiled(around, ACTION_FRAME_ART, ART_KIND, LAYER_FRAME, &made), LAYER_FRAME);
        if (dirty & Bit(LAYER_TOP)) {
            UiCtlProgressCloseModel(&m_pulseModel);
            // Only states 0 and 1 index the art table; at rest the model stays null after the
            // close above.
            if (m_pulseState < ACTION_PULSE_NONE)
                m_pulseModel = Tiled(around, ACTION_PULSE_ART[m_pulseState], 4, LAYER_TOP, &made);
        }
        if (vertical)
            UiCtlProgressTurnBack(made);
        // Must come last: models just built do not yet carry the bar's opacity, fade or pulse
        // strength.
        ApplyAlphas();
    }

private:
    // Falls back to the placeholder when no skin is set or the skin's source has no material, so
    // the value is still shown.
    HGrModel Bar(uint32_t fill, const FrameRect& rect, const CtlProgressDrawMsg* draw) const {
        if (fill < ACTION_FILL_NONE && s_actionSources[fill].material)
            return UiCtlProgressBuildBar(rect, s_actionSources[fill], draw->curr, draw->max);
        return UiCtlProgressBuildPlaceholder(rect, draw->curr, draw->max);
    }
    HGrModel Tiled(const FrameRect& rect, uint32_t art, uint32_t kind, uint32_t layer, std::vector<HGrModel>* made) {
        static const FrameRect s_borders{16, 16, 16, 16};
        HGrModel model = nullptr;
        FrameSetContentArtTiled(m_frameId, &rect, &s_borders, UiArtName(art), {32, 32}, kind, ART_FLAGS, layer, &model);
        if (model)
            made->push_back(model);
        return model;
    }
    // Leaves null out, because ApplyAlphas uses the kept models without testing them.
    void Keep(HGrModel model, uint32_t layer) {
        if (model)
            m_kept[layer].push_back(model);
    }

    // Brings the alphas in line with the current state and may be called at any time, as it skips
    // the two extra models when they are missing. With opacity 0.5 and pulse strength 0.5 the
    // pulse gets 0.25, an alpha of 64.
    void ApplyAlphas() {
        const uint32_t alpha = Alpha(m_opacity);
        for (const std::vector<HGrModel>& kept : m_kept)
            for (HGrModel model : kept)
                GrModelSetAlpha(model, alpha);
        if (m_oldModel)
            GrModelSetAlpha(m_oldModel, Alpha(m_opacity * (1 - UiCtlProgressSmoothStep(m_fade, ACTION_SKIN_FADE))));
        if (m_pulseModel)
            GrModelSetAlpha(m_pulseModel, Alpha(m_opacity * m_pulseStrength));
    }

    std::array<std::vector<HGrModel>, FRAME_CONTENT_LAYERS> m_kept;
    float m_opacity = 1;
    // Time left in the skin crossfade; 0 means none is running.
    float m_fade = 0;
    uint32_t m_prevFill = ACTION_FILL_NONE;
    uint32_t m_fill = ACTION_FILL_NONE;
    HGrModel m_oldModel = nullptr;
    float m_pulseTime = 0;
    HGrModel m_pulseModel = nullptr;
    float m_pulseStrength = 0;
    uint32_t m_pulseState = ACTION_PULSE_NONE;
    // Starts at the skin count, the highest value SetSkin accepts, which stands for no skin
    // chosen.
    uint32_t m_skin = UI_CTL_PROGRESS_ACTION_SKINS;
};

// ---- The mission bar
// -----------------------------------------------------------------

constexpr float COLOR_FADE = 0.5f;
constexpr uint32_t FILL_FRAME_ART = 198583;

// Both sources are shared by the mission bars. Unlike the other looks there is no placeholder
// here: without a material the layer is left empty.
UiCtlProgressFillSource s_fillBase{};
UiCtlProgressFillSource s_fillMarker{};

// An art file as a whole texture in a material of its own.
void SourceFromArt(UiCtlProgressFillSource* source, uint32_t artId, const char* name) {
    // A source must be released before it is filled again, or its earlier material would be lost
    // without being closed.
    ASSERT_MSG(!source->material, name);
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(artId), 48);
    if (!texture)
        return;
    source->material =
        GrMaterialCreateLayered(1, &texture, &FILL_TEXOP, &FILL_LAYER_FLAGS, nullptr, nullptr, FRAME_MATERIAL_FLAGS, 0);
    // The local texture handle is no longer needed once the material has been made from it.
    HandleClose(texture);
    *source = {source->material, 0, 0, 1, 1, 16, 16, 6, 5};
}

// A colour change spread over time. The owner counts left down to 0 and asks Shown for the present
// colour; from and to stay fixed until the next Start.
struct ColorFade {
    float left = 0;
    uint32_t from = 0xFFFFFFFF;
    uint32_t to = 0xFFFFFFFF;

    uint32_t Shown() const { return UiCtlProgressBlendColor(left, from, to); }
    void Start(uint32_t color) {
        // Has to be read before to and left change, since Shown depends on both. A change in the
        // middle of a fade thus starts from the blended colour on show, not from the earlier
        // target.
        from = Shown();
        to = color;
        left = COLOR_FADE;
    }
};

// Keeps handles to the fill and the frame, because these two are tinted on each step. The marker
// and the arrows are handed over at draw time and not changed afterwards.
class CFillBar : public CUiFrame {
public:
    // Subscribes once here; since Animating is constantly true, TimeStep renews the subscription
    // after each tick.
    void SetUp() { FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK); }
    void OnDestroy() override {
        UiCtlProgressCloseModel(&m_frameModel);
        UiCtlProgressCloseModel(&m_fillModel);
    }

    void SetBorderColor(const uint32_t* argb) {
        ASSERT_MSG(argb, "borderColor");
        m_border.Start(*argb);
        Tint();
    }
    void SetFillColor(const uint32_t* argb) {
        ASSERT_MSG(argb, "fillColor");
        m_fill.Start(*argb);
        Tint();
    }
    // A value of 0 draws no arrows. The invalidated layer is the text layer, where this look puts
    // its arrows as it draws no text.
    void SetArrows(int32_t arrows) {
        if (arrows == m_arrows)
            return;
        m_arrows = arrows;
        FrameInvalidateLayers(m_frameId, Bit(LAYER_TEXT));
    }
    // The marker is built from the same value as the fill, so both layers are redrawn together. A
    // change of text alone is ignored.
    void Invalidate(uint32_t parts) {
        if (parts & CTL_PROGRESS_PART_FILL)
            FrameInvalidateLayers(m_frameId, Bit(LAYER_BAR) | Bit(LAYER_OLD));
    }

    void Step(float dt) {
        m_border.left = std::max(0.0f, m_border.left - dt);
        m_fill.left = std::max(0.0f, m_fill.left - dt);
        Tint();
    }
    static bool Animating() { return true; }

    void Draw(const CtlProgressDrawMsg* draw) {
        const uint32_t dirty = draw->layers;
        FrameRect rect = draw->client;
        const bool vertical = CtlProgressRectIsVertical(rect);
        if (vertical)
            CtlProgressRotateRect(&rect);
        std::vector<HGrModel> made;
        // The old fill is closed even if no new one can be made; Tint copes with the null.
        if (dirty & Bit(LAYER_BAR)) {
            UiCtlProgressCloseModel(&m_fillModel);
            if (s_fillBase.material)
                m_fillModel = AddModel(m_frameId, UiCtlProgressBuildBar(rect, s_fillBase, draw->curr, draw->max),
                                       LAYER_BAR, &made);
        }
        // Models whose handles are needed just for this draw. They are kept apart from made, whose
        // handles stay with the bar.
        std::vector<HGrModel> passOnly;
        if ((dirty & Bit(LAYER_OLD)) && s_fillMarker.material)
            AddModel(m_frameId, UiCtlProgressBuildBar(rect, s_fillMarker, draw->curr, draw->max), LAYER_OLD, &passOnly);
        if ((dirty & Bit(LAYER_TEXT)) && m_arrows)
            UiCtlProgressDrawRateArrows(m_frameId, LAYER_TEXT, rect, m_arrows, FrameGetTextStyleHeight(m_frameId), 0);
        if (dirty & Bit(LAYER_FRAME)) {
            UiCtlProgressCloseModel(&m_frameModel);
            const FrameRect around{rect.left - 3, rect.bottom - 3, rect.right + 3, rect.top + 3};
            m_frameModel = Nine(m_frameId, around, FILL_FRAME_ART, {16, 16}, ART_KIND, LAYER_FRAME);
            if (m_frameModel)
                made.push_back(m_frameModel);
        }
        if (vertical) {
            // The arrows are drawn by the frame system: only the bar's
            // own models are turned.
            UiCtlProgressTurnBack(made);
            UiCtlProgressTurnBack(passOnly);
        }
        // The handles are closed only now because the turn above still needed them.
        for (HGrModel& model : passOnly)
            UiCtlProgressCloseModel(&model);
        // Freshly built models must be given the colours of the fades in progress.
        Tint();
    }

private:
    void Tint() {
        if (m_fillModel) {
            const uint32_t color = m_fill.Shown();
            UiCtlProgressGr().setModelColor(m_fillModel, &color);
        }
        if (m_frameModel) {
            const uint32_t color = m_border.Shown();
            UiCtlProgressGr().setModelColor(m_frameModel, &color);
        }
    }

    int32_t m_arrows = 0;
    HGrModel m_frameModel = nullptr;
    ColorFade m_border;
    HGrModel m_fillModel = nullptr;
    ColorFade m_fill;
};

// ---- The thin bar
// --------------------------------------------------------------------

constexpr float THIN_SMOOTH_TIME = 0.5f;

// The unit square (0, 0)-(1, 1) in solid white that both rectangles of
// every thin bar are made of.
struct WhiteRectangle {
    HGrGeoset geoset = nullptr;
    HGrMaterial material = nullptr;
};
// One geometry and one material serve the thin bars together; what differs between bars is the
// transform and colour on their own models.
WhiteRectangle s_whiteRectangle;

void ThinRegister() {
    // Registering twice without ThinUnregister between would overwrite handles that are still
    // open.
    ASSERT_MSG(!s_whiteRectangle.geoset, "!sm_whiteRectangleModel");
    // Corners run from (0, 0) to (1, 1), so the scale given in PlaceQuad is directly the width and
    // height of the result.
    const GrVertexXyzUv vertices[4] = {{0, 0, 0, 0, 1}, {1, 0, 0, 1, 1}, {0, 1, 0, 0, 0}, {1, 1, 0, 1, 0}};
    // Two triangles sharing the edge from corner 1 to corner 2, both wound the same way.
    static const uint16_t s_indices[6] = {0, 2, 1, 1, 2, 3};
    s_whiteRectangle.geoset = GrGeosetCreate(4, GR_VERTEX_FORMAT_XYZ_UV, vertices, 6, s_indices, 0);
    const uint32_t white = 0xFFFFFFFF;
    // A white texture that the model's colour tints.
    HGrTexture texture = GrTextureCreateSolidEx(&white, 0);
    s_whiteRectangle.material = GrMaterialCreateLayered(1, &texture, &FILL_TEXOP, &FILL_LAYER_FLAGS, nullptr, nullptr,
                                                        FRAME_MATERIAL_FLAGS, 0);
    HandleClose(texture);
}

void ThinUnregister() {
    if (s_whiteRectangle.geoset)
        HandleClose(s_whiteRectangle.geoset);
    if (s_whiteRectangle.material)
        HandleClose(s_whiteRectangle.material);
    // Clearing the handles lets the class be registered again, as ThinRegister requires an empty
    // geoset.
    s_whiteRectangle = {};
}

// Makes a new model that its caller owns. The class must have been registered before, as the
// shared geoset and material come from there.
HGrModel WhiteRectangleModel() {
    ASSERT_MSG(s_whiteRectangle.geoset, "sm_whiteRectangleModel");
    HGrModel model = GrModelCreate(1, &s_whiteRectangle.geoset, &s_whiteRectangle.material, nullptr, nullptr);
    GrModelSetLayer(model, 6);
    return model;
}

// One step of a critically damped spring that pulls value toward 0.
void SpringToZero(float* value, float* velocity, float smoothTime, float dt) {
    // A smooth time of 0.5 gives 4. The value then decays as a critically damped spring does, so a
    // longer smooth time means a slower return.
    const float omega = 2 / smoothTime;
    const float x = omega * dt;
    // Approximates exp(-x) by the inverse of its series up to the cubic term, so the step stays
    // stable for large dt. With value 1, velocity 0, omega 4 and dt 0.05, x is 0.2 and k about
    // 0.819; value becomes 1.2 * k, about 0.983, and velocity -0.8 * k, about -0.655.
    const float k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const float change = *value;
    // Computed from the old value and old velocity; both results below depend on it.
    const float temp = (*velocity + omega * change) * dt;
    *value = (change + temp) * k;
    *velocity = (*velocity - omega * temp) * k;
}

// Stretches the unit square to w by h with its lower left corner at (x, y). The world transform
// stack serves as scratch space: the push and pop leave it as it was, and the identity keeps the
// placement free of what was on it.
void PlaceQuad(HGrModel model, float x, float y, float w, float h) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const GrVector3 scale{w, h, 1};
    const GrVector3 offset{x, y, 0};
    GrTransformScaleTranslate(GR_TRANSFORM_WORLD, &scale, &offset);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Its two rectangles live from SetUp to OnDestroy. A value or size change goes through Layout, and
// a colour, opacity or flash change through Recolor, so neither needs the layers redrawn.
class CThinBar : public CUiFrame {
public:
    void SetUp() {
        // The models come first, because Recolor passes them on untested and Layout returns early
        // without them.
        m_background = WhiteRectangleModel();
        m_foreground = WhiteRectangleModel();
        FrameSetOwnOpacity(m_frameId, 1);
        Recolor();
        Layout();
    }
    void OnDestroy() override {
        ASSERT_MSG(m_background, "m_backgroundModel");
        ASSERT_MSG(m_foreground, "m_foregroundModel");
        UiCtlProgressCloseModel(&m_background);
        UiCtlProgressCloseModel(&m_foreground);
    }
    void OnLayout(const FrameMsgSize* /*size*/) override { Layout(); }

    void SetOpacity(float opacity) {
        if (opacity == m_opacity)
            return;
        m_opacity = opacity;
        Recolor();
    }
    void SetColor(const uint32_t* argb) {
        ASSERT_MSG(argb, "color");
        if (*argb == m_color)
            return;
        m_color = *argb;
        Recolor();
    }
    // Jumps to full white and lets the spring bring the colour back. Clearing the velocity makes a
    // flash during an earlier one run its full course.
    void Flash() {
        m_flash = 1;
        m_flashVelocity = 0;
        Recolor();
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
    }
    void Invalidate(uint32_t parts) {
        if (parts & CTL_PROGRESS_PART_FILL)
            Layout();
    }
    void Step(float dt) {
        SpringToZero(&m_flash, &m_flashVelocity, m_smoothTime, dt);
        Recolor();
    }
    // Below 1/512 the flash can move a colour channel by at most 255/512, less than half a step,
    // so rounding hides the rest. The velocity must be small as well before the steps stop.
    bool Animating() const { return std::fabs(m_flash) >= 1.0f / 512 || std::fabs(m_flashVelocity) >= 1.0f / 512; }

    // This look uses layers 0 and 1 instead of the shared layer numbers. The same two models are
    // handed over again on each draw, in the place and colour they already have.
    void Draw(const CtlProgressDrawMsg* draw) {
        if (draw->layers & Bit(0))
            FrameSetContentModels(m_frameId, 1, &m_background, 0);
        if (draw->layers & Bit(1))
            FrameSetContentModels(m_frameId, 1, &m_foreground, 1);
    }

private:
    void Layout() {
        // A layout that arrives before SetUp has nothing to place; SetUp calls Layout itself once
        // the models exist.
        if (!m_background)
            return;
        FrameSize size{};
        FrameGetRects(m_frameId, nullptr, &size, nullptr, nullptr);
        // A frame without area leaves the rectangles where they were.
        if (size.width == 0 || size.height == 0)
            return;
        const float p = FrameGetPixelScale();
        // Width and height are rounded to whole screen pixels, so that the one-pixel border comes
        // out even on all sides.
        const float w = std::round(size.width / p) * p;
        const float h = std::round(size.height / p) * p;
        const float ratio = UiCtlProgressRatio(CtlProgressGetCurrent(m_frameId), CtlProgressGetMax(m_frameId));
        // The filled length in whole pixels, inside a border of one pixel at each end. With a
        // pixel scale of 1, a width of 102 and a ratio of 0.25 it is 25. The lower limit keeps the
        // quad from being scaled to zero width.
        const float n = std::max(0.001f, std::round((w - 2 * p) * ratio / p));
        // The background covers the whole frame and the foreground lies one pixel inside it, so
        // the background serves as both the border and the empty part.
        PlaceQuad(m_background, 0, 0, w, h);
        PlaceQuad(m_foreground, p, p, n * p, h - 2 * p);
    }
    void Recolor() {
        // The opacity is squared, so the bar fades faster than its frame's value: 0.5 gives 0.25,
        // an alpha of 64.
        const uint32_t alpha = Alpha(m_opacity * m_opacity);
        const uint32_t back = UiCtlProgressWithAlpha(0, alpha);
        uint32_t fore = 0;
        // Goes through the three low bytes only. The top byte of m_color is not used, since alpha
        // comes from the opacity.
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            const float c = float(m_color >> shift & 0xFF);
            // Moves the channel toward 255 by the flash: 100 at a flash of 0.5 becomes 177.5,
            // rounded to 178.
            fore |= uint32_t(std::clamp(std::lround(c + m_flash * (255 - c)), 0L, 255L)) << shift;
        }
        fore = UiCtlProgressWithAlpha(fore, alpha);
        UiCtlProgressGr().setModelColor(m_background, &back);
        UiCtlProgressGr().setModelColor(m_foreground, &fore);
    }

    float m_smoothTime = THIN_SMOOTH_TIME;
    float m_flash = 0;
    float m_flashVelocity = 0;
    float m_opacity = 1;
    HGrModel m_background = nullptr;
    HGrModel m_foreground = nullptr;
    uint32_t m_color = 0xFFFFFFFF;
};

// ---- The stat bar
// --------------------------------------------------------------------

constexpr uint32_t FILL_SOURCE_INDICES = 18;
// Sources 0 to 8 come from the run of nine arts, 9 from the single art after them, and 10 to 17
// are the team health texture in eight team colours.
constexpr uint32_t FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST = 10;
constexpr uint32_t FILL_SOURCE_INDEX_TEAM_HEALTH_TERM = 18;
constexpr uint32_t FILL_SOURCE_NONE = FILL_SOURCE_INDICES;
// Reserved for the secondary value: StatFillIndex passes over 7 when it maps skins to sources.
constexpr uint32_t FILL_SOURCE_SECONDARY = 7;
constexpr uint32_t TEAM_HEALTH_ART = 205435;
constexpr uint32_t TEAM_TEXTURE_FLAGS = 48 | 0x40;
constexpr float STAT_SKIN_FADE = 0.2f;
constexpr uint32_t STAT_TEXT_FLAGS = 16;
constexpr uint32_t FAINT_ALPHA = 60;
// The overlay flags are bits that can be set together; the combination chooses the overlay's art.
constexpr uint32_t OVERLAY_FLAG = 1;
constexpr uint32_t OVERLAY_FLAG_ALT = 2;

// The order must match both StatRegister, which fills it, and StatFillIndex, which picks from it.
std::array<UiCtlProgressFillSource, FILL_SOURCE_INDICES> s_statSources{};

void StatRegister() {
    HFrameImageList list = FrameImageListCreateEmpty(0, 7, 18, {16, 16});
    if (!list)
        return;
    uint32_t index = 0;
    // Fills images 0 to 8. The art number left out before the next call is the team health
    // texture, which is drawn once per colour further down.
    for (uint32_t art = 205426; art <= 205434; ++art, ++index)
        UiCtlProgressDrawArtImage(list, index, art);
    UiCtlProgressDrawArtImage(list, index++, 205436);
    // Recoloured per team: the texture must allow modification.
    HGrTexture team = GrTextureCreateFromFile(UiArtName(TEAM_HEALTH_ART), TEAM_TEXTURE_FLAGS);
    for (uint32_t color = 0; color < FILL_SOURCE_INDEX_TEAM_HEALTH_TERM - FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST;
         ++color, ++index) {
        // An image is allocated even when the team texture failed to load, so the list still has
        // an image for each of the 18 sources.
        const uint32_t got = FrameImageListAllocIndex(list);
        // The source loop below takes image and source numbers as equal, which holds only if the
        // list hands out indices in sequence.
        ASSERT_MSG(got == index, "imageIndexToFillSourceIndexLut.Count() == imageIndex");
        if (!team)
            continue;
        // Team colour 0 is drawn as the last team's colour.
        const ConstColorRecord& tint = ConstColorGetTeamColor(color ? color : COLOR_TEAM_LAST);
        HGrTexture shared = GrTextureCreateShared(team);
        UiCtlProgressGr().adjustTexture(shared, tint.c[0], tint.c[1], tint.c[2], tint.c[3], tint.c[4]);
        FrameImageListDraw(list, index, shared, {0, 0}, 0, 0);
        HandleClose(shared);
    }
    if (team)
        HandleClose(team);
    for (uint32_t i = 0; i < FILL_SOURCE_INDICES; ++i)
        UiCtlProgressSourceFromImage(&s_statSources[i], list, i, {16, 16}, 5, 4);
    HandleClose(list);
}

void StatUnregister() {
    for (UiCtlProgressFillSource& source : s_statSources)
        UiCtlProgressReleaseSource(&source);
}

// Turns skin and team colour into a source index. Without a colour, skins 0 to 6 map to
// themselves, 7 to 8 and 8 to 9. With a colour, only the team health skin has art: colour 3 gives
// 13. Other combinations give FILL_SOURCE_NONE, which is drawn as the placeholder.
uint32_t StatFillIndex(uint32_t skin, uint32_t colorId) {
    if (colorId == UI_CTL_PROGRESS_NO_COLOR_ID) {
        if (skin <= 6)
            return skin;
        if (skin == 7)
            return 8;
        if (skin == 8)
            return 9;
        return FILL_SOURCE_NONE;
    }
    if (skin != UI_CTL_PROGRESS_STAT_TEAM_HEALTH)
        return FILL_SOURCE_NONE;
    ASSERT_MSG(colorId < FILL_SOURCE_INDEX_TEAM_HEALTH_TERM - FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST,
               "m_teamColorId < (FILL_SOURCE_INDEX_TEAM_HEALTH_TERM - "
               "FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST)");
    return FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST + colorId;
}

// Keeps just the old bar's model between draws, since its alpha changes on each step of a skin
// fade. Handles to its other models are closed at the end of Draw, so changing them takes a redraw
// of their layer.
class CStatBar : public CUiFrame {
public:
    // Nothing to prepare, but CreateThenSetUp calls it for each look.
    void SetUp() {}
    void OnDestroy() override { UiCtlProgressCloseModel(&m_oldModel); }

    void Invalidate(uint32_t parts) {
        uint32_t layers = 0;
        // This part also reaches the old layer, where the secondary bar is measured against the
        // same maximum and the fading bar against the same value.
        if (parts & 2)
            layers = Bit(LAYER_BAR) | Bit(LAYER_OLD);
        else if (parts & 1)
            layers = Bit(LAYER_BAR);
        if (parts & CTL_PROGRESS_PART_TEXT)
            layers |= Bit(LAYER_FRAME);
        if (layers)
            FrameInvalidateLayers(m_frameId, layers);
    }
    void SetOverlay(uint32_t flag, bool on) {
        // Sets or clears one flag and leaves the other as it is, so the two overlay messages can
        // be sent in either order.
        const uint32_t flags = on ? (m_overlay | flag) : (m_overlay & ~flag);
        if (flags == m_overlay)
            return;
        m_overlay = flags;
        FrameInvalidateLayers(m_frameId, Bit(LAYER_TOP));
    }
    void SetSecondary(uint32_t value) {
        if (value == m_secondary)
            return;
        m_secondary = value;
        FrameInvalidateLayers(m_frameId, Bit(LAYER_OLD));
    }
    void SetArrows(int32_t arrows) {
        if (arrows == m_arrows)
            return;
        m_arrows = arrows;
        FrameInvalidateLayers(m_frameId, Bit(LAYER_FRAME));
    }
    void SetSkin(uint32_t skin) {
        ASSERT_MSG(skin <= UI_CTL_PROGRESS_STAT_SKINS, "skin <= UI_CTL_PROGRESS_STAT_SKINS");
        if (skin == m_skin)
            return;
        m_skin = skin;
        ChangeSkin();
    }
    void SetColorId(uint32_t colorId) {
        ASSERT_MSG(colorId <= UI_CTL_PROGRESS_NO_COLOR_ID, "colorId <= COLOR_IDS");
        if (colorId == m_colorId)
            return;
        m_colorId = colorId;
        ChangeSkin();
    }

    void Step(float dt) {
        if (m_fade <= 0)
            return;
        m_fade = std::max(0.0f, m_fade - dt);
        // There may be no old model during a fade, for instance while a secondary value occupies
        // its layer.
        if (m_oldModel)
            GrModelSetAlpha(m_oldModel, OldAlpha());
        if (m_fade == 0)
            FrameInvalidateLayers(m_frameId, Bit(LAYER_BAR) | Bit(LAYER_OLD));
    }
    bool Animating() const { return m_fade > 0; }

    void Draw(const CtlProgressDrawMsg* draw) {
        const uint32_t dirty = draw->layers;
        // Testing against a full mask returns the frame's styles, from which the frame art and the
        // faint look are chosen below.
        const uint32_t styles = FrameTestStyles(m_frameId, 0xFFFFFFFF);
        FrameRect rect = draw->client;
        const bool vertical = CtlProgressRectIsVertical(rect);
        if (vertical)
            CtlProgressRotateRect(&rect);
        std::vector<HGrModel> made;
        if (dirty & Bit(LAYER_BAR))
            AddModel(m_frameId, Bar(m_fill, rect, draw->curr, draw->max), LAYER_BAR, &made);
        if (dirty & Bit(LAYER_OLD)) {
            UiCtlProgressCloseModel(&m_oldModel);
            // A secondary value below the maximum takes over the layer, and the outgoing skin is
            // then not shown even if a fade is running.
            if (m_secondary < draw->max) {
                AddModel(m_frameId, Bar(FILL_SOURCE_SECONDARY, rect, m_secondary, draw->max), LAYER_OLD, &made);
            } else if (m_fade > 0) {
                m_oldModel = Bar(m_prevFill, rect, draw->curr, draw->max);
                if (m_oldModel) {
                    GrModelSetAlpha(m_oldModel, OldAlpha());
                    FrameSetContentModels(m_frameId, 1, &m_oldModel, LAYER_OLD);
                    // The list gets a handle of its own, because the handles in it are closed at
                    // the end of this method while m_oldModel must survive for Step.
                    made.push_back(HandleDuplicate(m_oldModel));
                }
            }
        }
        if (dirty & Bit(LAYER_TEXT)) {
            HGrModel frame = (styles & UI_CTL_PROGRESS_STYLE_WIDE_FRAME)
                ? Nine(m_frameId, {rect.left - 7, rect.bottom - 2, rect.right + 7, rect.top + 2}, 205437, {32, 32},
                       ART_KIND, LAYER_TEXT)
                : Nine(m_frameId, {rect.left - 2, rect.bottom - 2, rect.right + 2, rect.top + 2}, 205438, {16, 16},
                       ART_KIND, LAYER_TEXT);
            if (frame)
                made.push_back(frame);
        }
        if (dirty & Bit(LAYER_FRAME))
            DrawTextAndArrows(draw, rect, vertical, &made);
        if ((dirty & Bit(LAYER_TOP)) && m_overlay) {
            // The first flag alone gives 205439, the alternate flag alone 205440, and both
            // together 205441.
            uint32_t art = 205439;
            if (m_overlay & OVERLAY_FLAG_ALT)
                art = (m_overlay & OVERLAY_FLAG) ? 205441 : 205440;
            HGrModel overlay = Nine(m_frameId, {rect.left - 2, rect.bottom - 2, rect.right + 2, rect.top + 2}, art,
                                    {16, 16}, ART_KIND, LAYER_TOP);
            if (overlay)
                made.push_back(overlay);
        }
        if (vertical)
            UiCtlProgressTurnBack(made);
        // One fixed alpha replaces whatever the models had, including that of a fading bar. This
        // fits with ChangeSkin, which starts no fade in this style.
        if (styles & UI_CTL_PROGRESS_STYLE_FAINT)
            for (HGrModel model : made)
                GrModelSetAlpha(model, FAINT_ALPHA);
        // Closed last, after the turn and the alpha pass have used the handles. The layers go on
        // showing the models.
        for (HGrModel& model : made)
            UiCtlProgressCloseModel(&model);
    }

private:
    // Called after m_skin or m_colorId has changed. It crossfades only if both fills have art and
    // the bar is not faint; otherwise the new fill shows at once.
    void ChangeSkin() {
        m_prevFill = m_fill;
        m_fill = StatFillIndex(m_skin, m_colorId);
        if (m_fill == FILL_SOURCE_NONE || m_prevFill == FILL_SOURCE_NONE ||
            FrameTestStyles(m_frameId, UI_CTL_PROGRESS_STYLE_FAINT)) {
            m_fade = 0;
        } else {
            m_fade = STAT_SKIN_FADE;
            FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
        }
        FrameInvalidateLayers(m_frameId, Bit(LAYER_BAR) | Bit(LAYER_OLD));
    }
    uint32_t OldAlpha() const { return Alpha(1 - UiCtlProgressSmoothStep(m_fade, STAT_SKIN_FADE)); }

    static HGrModel Bar(uint32_t fill, const FrameRect& rect, uint32_t value, uint32_t max) {
        // An index equal to the count is allowed: it is FILL_SOURCE_NONE and leads to the
        // placeholder.
        ASSERT_MSG(fill <= FILL_SOURCE_INDICES, "fillSourceIndex < FILL_SOURCE_INDICES");
        if (fill < FILL_SOURCE_INDICES && s_statSources[fill].material)
            return UiCtlProgressBuildBar(rect, s_statSources[fill], value, max);
        return UiCtlProgressBuildPlaceholder(rect, value, max);
    }

    void DrawTextAndArrows(const CtlProgressDrawMsg* draw, const FrameRect& rect, bool vertical,
                           std::vector<HGrModel>* made) {
        // With this style the text is drawn even on vertical bars and on bars too low for it.
        const bool always = FrameTestStyles(m_frameId, UI_CTL_PROGRESS_STYLE_TEXT_ALWAYS);
        const bool drawText = draw->text && (always || (!vertical && TextFits(m_frameId, rect)));
        if (drawText) {
            // Widening by the same amount on both sides lets long text run past the bar's ends
            // while the middle of the rectangle stays put.
            const float widen = always ? 5000 : 0;
            const FrameRect textRect{rect.left - widen, rect.bottom - 1, rect.right + widen, rect.top - 1};
            FrameRect bounds{};
            FrameTextParams params{FRAME_TEXT_PARAM_BOUNDS, &bounds, nullptr, nullptr, nullptr};
            TArray<HGrModel> lines;
            FrameAddTextContent(m_frameId, draw->text, StrLen(draw->text), &textRect, TEXT_LAYOUT, STAT_TEXT_FLAGS,
                                TEXT_ARGB, &params, &lines, LAYER_FRAME);
            for (HGrModel line : lines)
                made->push_back(line);
            // The width only grows, so the arrows do not shift as the text gets shorter: after a
            // text 40 wide, one of 36 still leaves them placed for 40.
            m_widestText = std::max(m_widestText, bounds.right - bounds.left);
        }
        // Arrows do not depend on the text; when none is drawn they get a width of 0. They are not
        // added to made, so the turn and the faint alpha do not reach them.
        if (m_arrows)
            UiCtlProgressDrawRateArrows(m_frameId, LAYER_FRAME, rect, m_arrows, FrameGetTextStyleHeight(m_frameId),
                                        drawText ? m_widestText : 0);
    }

    float m_fade = 0;
    uint32_t m_prevFill = FILL_SOURCE_NONE;
    uint32_t m_fill = FILL_SOURCE_NONE;
    HGrModel m_oldModel = nullptr;
    uint32_t m_secondary = UI_CTL_PROGRESS_NO_SECONDARY;
    int32_t m_arrows = 0;
    uint32_t m_skin = UI_CTL_PROGRESS_STAT_SKINS;
    uint32_t m_colorId = UI_CTL_PROGRESS_NO_COLOR_ID;
    // The widest text drawn since the bar was created; redraws and skin changes do not reset it.
    float m_widestText = 0;
    uint32_t m_overlay = 0;
};

// Accepts the width offered in the message and fixes the height alone.
void Measure(FrameId frameId, void* msg, float height) {
    const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
    *measure->size = {measure->width, height};
    (void)frameId;
}

void Margins(void* out, const FrameRect& margins) {
    ASSERT_MSG(out, "clientBorder");
    *static_cast<FrameRect*>(out) = margins;
}

// Reads the message value as signed, so 0xFFFFFFFF arrives as -1; rate arrows can thus have a
// direction.
int32_t ValueOf(const void* msg) { return int32_t(CtlMsgValue(msg)); }

}   // namespace

int32_t UiCtlProgressActionProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    using Inst = UiCtlInstance<CActionBar>;
    int32_t result;
    // When this returns false, result is not used and the message goes on to the switch below.
    if (BarCommonMsg<CActionBar>(hdr, msg, out, &result))
        return result;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ActionRegister();
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        ActionUnregister();
        return 0;
    case FRAME_MSG_MEASURE:
        Measure(hdr->frameId, msg, FrameGetTextStyleHeight(hdr->frameId) + 2);
        return 0;
    case FRAME_MSG_GET_MARGINS:
        Margins(out, {4, 2, 4, 2});
        return 0;
    // The two pulse messages differ only in the art they show; either one replaces a pulse that is
    // still running.
    case UI_CTL_PROGRESS_ACTION_MSG_PULSE:
        Inst::Ptr(hdr)->StartPulse(0);
        return 0;
    case UI_CTL_PROGRESS_ACTION_MSG_PULSE_ALT:
        Inst::Ptr(hdr)->StartPulse(1);
        return 0;
    case UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN:
        Inst::Ptr(hdr)->SetSkin(CtlMsgValue(msg));
        return 0;
    default:
        break;
    }
    return Inst::Proc(hdr, msg, out);
}

int32_t UiCtlProgressFillProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    using Inst = UiCtlInstance<CFillBar>;
    int32_t result;
    if (BarCommonMsg<CFillBar>(hdr, msg, out, &result))
        return result;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        SourceFromArt(&s_fillBase, 198581, "!sm_fillBaseFillSource.material");
        SourceFromArt(&s_fillMarker, 198582, "!sm_fillMarkerFillSource.material");
        // The stat bar's class registers the same arrow art, so each class has to pair this with
        // its own unregister call.
        UiClassArtRegister(&UiCtlProgressRateArrowArt());
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiCtlProgressReleaseSource(&s_fillBase);
        UiCtlProgressReleaseSource(&s_fillMarker);
        UiClassArtUnregister(&UiCtlProgressRateArrowArt());
        return 0;
    case FRAME_MSG_MEASURE:
        Measure(hdr->frameId, msg, FrameGetTextStyleHeight(hdr->frameId) + 2);
        return 0;
    case FRAME_MSG_GET_MARGINS:
        Margins(out, {2, 2, 2, 2});
        return 0;
    case UI_CTL_PROGRESS_FILL_MSG_SET_BORDER_COLOR:
        Inst::Ptr(hdr)->SetBorderColor(static_cast<const uint32_t*>(msg));
        return 0;
    case UI_CTL_PROGRESS_FILL_MSG_SET_FILL_COLOR:
        Inst::Ptr(hdr)->SetFillColor(static_cast<const uint32_t*>(msg));
        return 0;
    case UI_CTL_PROGRESS_FILL_MSG_SET_RATE_ARROWS:
        Inst::Ptr(hdr)->SetArrows(ValueOf(msg));
        return 0;
    default:
        break;
    }
    return Inst::Proc(hdr, msg, out);
}

int32_t UiCtlProgressThinProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    using Inst = UiCtlInstance<CThinBar>;
    int32_t result;
    if (BarCommonMsg<CThinBar>(hdr, msg, out, &result))
        return result;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ThinRegister();
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        ThinUnregister();
        return 0;
    case FRAME_MSG_MEASURE:
        // Three screen pixels: one for the border above, one for the bar itself and one for the
        // border below, as Layout divides them.
        Measure(hdr->frameId, msg, 3 * FrameGetPixelScale());
        return 0;
    case FRAME_MSG_GET_MARGINS:
        // No margins, because Layout draws the border inside the frame's own area.
        Margins(out, {0, 0, 0, 0});
        return 0;
    case UI_CTL_PROGRESS_THIN_MSG_FLASH:
        Inst::Ptr(hdr)->Flash();
        return 0;
    case UI_CTL_PROGRESS_THIN_MSG_SET_COLOR:
        Inst::Ptr(hdr)->SetColor(static_cast<const uint32_t*>(msg));
        return 0;
    default:
        break;
    }
    return Inst::Proc(hdr, msg, out);
}

int32_t UiCtlProgressProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    using Inst = UiCtlInstance<CStatBar>;
    int32_t result;
    if (BarCommonMsg<CStatBar>(hdr, msg, out, &result))
        return result;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        StatRegister();
        UiClassArtRegister(&UiCtlProgressRateArrowArt());
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        StatUnregister();
        UiClassArtUnregister(&UiCtlProgressRateArrowArt());
        return 0;
    case FRAME_MSG_MEASURE:
        Measure(hdr->frameId, msg, FrameGetTextStyleHeight(hdr->frameId) + 2);
        return 0;
    case FRAME_MSG_GET_MARGINS:
        // With the wide frame the margins are left as the sender set them.
        if (!(hdr->styles & UI_CTL_PROGRESS_STYLE_WIDE_FRAME))
            Margins(out, {2, 2, 2, 2});
        return 0;
    case UI_CTL_PROGRESS_MSG_SET_OVERLAY:
        // Any value other than 0 turns the overlay on; the alternate message further down does the
        // same for the other flag.
        Inst::Ptr(hdr)->SetOverlay(OVERLAY_FLAG, CtlMsgValue(msg) != 0);
        return 0;
    case UI_CTL_PROGRESS_MSG_SET_SECONDARY:
        Inst::Ptr(hdr)->SetSecondary(CtlMsgValue(msg));
        return 0;
    case UI_CTL_PROGRESS_MSG_SET_RATE_ARROWS:
        Inst::Ptr(hdr)->SetArrows(ValueOf(msg));
        return 0;
    case UI_CTL_PROGRESS_MSG_SET_OVERLAY_ALT:
        Inst::Ptr(hdr)->SetOverlay(OVERLAY_FLAG_ALT, CtlMsgValue(msg) != 0);
        return 0;
    case UI_CTL_PROGRESS_MSG_SET_SKIN:
        Inst::Ptr(hdr)->SetSkin(CtlMsgValue(msg));
        return 0;
    case UI_CTL_PROGRESS_MSG_SET_COLOR_ID:
        Inst::Ptr(hdr)->SetColorId(CtlMsgValue(msg));
        return 0;
    default:
        break;
    }
    return Inst::Proc(hdr, msg, out);
}
