/*
 * Runs a carousel of cards as a frame control: it builds each card's models, flips them up,
 * scrolls them along a path and draws them with a camera of its own. CardSelectProc turns messages
 * into calls on CCardSelect. OnRender advances the fades and the scroll, places the cards and
 * finds the hovered ones; OnDraw then submits the cards it marked visible, and Pick tests clicks
 * against the frames it left. A notification to the parent can come back into the control, so code
 * that goes on after one first checks the frame and the cards again.
 */
#include "ui/pregame/uicardselect.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/math/smooth.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/models/grgeoset.h"
#include "engine/gr/transform/grmatrix.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/text/text.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/pregame/uicardhalo.h"
#include "ui/pregame/uicardpath.h"
#include "ui/shell/uiapi.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float PI = 3.14159265358979f;
constexpr int32_t NONE = -1;
constexpr float FACE_SCALE = 0.875f;
// Smaller z is nearer the camera, so the glow and the captions, both at GLOW_Z, stand in front of
// the face.
constexpr float FACE_Z = -0.005f;
constexpr float GLOW_Z = -0.015f;
constexpr float GLOW_INSET = 0.0234375f;
constexpr float HALO_INSET = 0.18036f;
constexpr float FADE_TIME = 0.2f;
constexpr float SCALE_TIME = 0.1f;
constexpr float SCROLL_TIME = 0.5f;
// The spread of the fade-in starts from the first card to the last, whatever their number: three
// cards start at 0, 0.25 and 0.5 on the fade clock.
constexpr float FADE_STAGGER = 0.5f;
// The mouse may scroll once the scroll is this close to its target, so it doesn't fight a running
// bring-into-view.
constexpr float SCROLL_REST = 0.001f;
// Mouse x runs -1..1 across the frame, so the scrolling zones are its outer eighths.
constexpr float SCROLL_EDGE = 0.75f;
constexpr float SCALE_CHOSEN = 1.2f, SCALE_HOVERED = 1.1f;
constexpr float GLOW_SPEED = 0.5f;
constexpr float PICK_TOLERANCE = 0.01f;
// Measured from the face's centre in face heights: a caption's lower edge stands 0.5 - 0.46875, or
// 1/32 of the height, above the face's lower edge.
constexpr float CAPTION_DROP = 0.46875f;
constexpr float VIEW_NEAR = 0.9f, VIEW_FAR = 0.1f;   // bring-into-view bounds of t
// Cards laid out side by side stand this much of a card width apart.
constexpr float LINE_GAP = 1.25f;
constexpr uint32_t LANGUAGE_SIMPLIFIED_CHINESE = 7;
// The carousel keys: 28 and 29 turn it left, 30 and 31 right.
constexpr uint32_t KEY_LEFT_FIRST = 28, KEY_RIGHT_FIRST = 30, KEY_RIGHT_LAST = 31;
constexpr uint32_t KEY_FLAGS = 4;
constexpr uint32_t CLEAR_DEPTH = 2;
constexpr uint32_t COLOR_ENABLED = 0xFFFFFFFF, COLOR_DISABLED = 0xFFA0A0A0;
// The face and glow vertices: position, normal, one texture pair.
constexpr uint32_t QUAD_FVF = 0x105;
constexpr uint32_t GLOW_TEXTURE_FLAGS = 32;
constexpr uint32_t TEXOP_LOAD = 0;
constexpr uint32_t GLOW_TEXOP = 3;
constexpr uint32_t GLOW_FLAGS = 0x300, GLOW_FLAGS_BRIGHT = 0x300 | 0x800;
constexpr uint32_t HALO_TEXTURE_FLAGS = 64;
constexpr uint32_t HALO_STAGE_FLAGS = 0x300;
constexpr uint32_t MATERIAL_FLAGS = 256 | GR_MATERIAL_DISABLE_CULLING;
constexpr uint32_t HALO_SPOT_SIZE = 32;

void DefaultSound(uint32_t fileId) {
    char16_t name[3];
    FormatArchiveFileId(fileId, name);
    UiPlaySound(name, nullptr);
}
// One hook for all carousels. It is never null: CardSelectSetSoundProc puts DefaultSound back in
// place of a null one.
CardSelectSoundProc s_sound = DefaultSound;

struct QuadVertex {
    float position[3];
    float normal[3];
    float uv[2];
};

// The halo shared by every card alive.
HGrModel s_halo = nullptr;
// Cards alive in all carousels together. AddCard raises it and Clear lowers it; the shared halo is
// closed when it reaches 0 and made again for the next card.
uint32_t s_cardCount = 0;

// The halo's second layer: a soft spot, brightest at the centre.
HGrTexture CreateSpotTexture() {
    std::vector<uint32_t> bits(HALO_SPOT_SIZE * HALO_SPOT_SIZE);
    for (uint32_t i = 0; i < HALO_SPOT_SIZE; ++i)
        for (uint32_t j = 0; j < HALO_SPOT_SIZE; ++j) {
            // x and y run from -1 up to 0.9375, with the centre at texel 16. The level falls with
            // the square of the distance left to the rim: 200 at the centre, 50 halfway out (x =
            // 0.5, y = 0) and 0 from radius 1 on.
            const float x = (float(j) / HALO_SPOT_SIZE - 0.5f) * 2.0f, y = (float(i) / HALO_SPOT_SIZE - 0.5f) * 2.0f;
            const float fall = std::max(0.0f, 1.0f - std::sqrt(x * x + y * y));
            const uint32_t level = uint32_t(std::floor(200.0f * fall * fall));
            bits[i * HALO_SPOT_SIZE + j] = 0xFF000000u | level << 16 | level << 8 | level;
        }
    const GrDims dims{HALO_SPOT_SIZE, HALO_SPOT_SIZE};
    const void* levels[1] = {bits.data()};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, &dims, 1, 0);
}

// Builds the model that AddCard clones for each card. Its four groups have a bone each, 0 to 3, so
// that PlaceCard can move every group to its own corner of the face.
HGrModel CreateHalo() {
    const uint32_t bones[UI_CARD_HALO_GROUPS] = {0, 1, 2, 3};
    HGrGeoset geoset = GrGeosetCreateEx(UI_CARD_HALO_VERTICES, UI_CARD_HALO_FVF, UiCardHaloVertices(),
                                        UI_CARD_HALO_INDICES, UiCardHaloIndices(), UI_CARD_HALO_GROUPS, nullptr,
                                        UI_CARD_HALO_GROUPS, bones, 0);
    HGrTexture textures[2] = {GrTextureCreateFromFile(UiArtName(CARD_SELECT_ART_HALO), HALO_TEXTURE_FLAGS),
                              CreateSpotTexture()};
    const uint32_t ops[2] = {TEXOP_LOAD, GLOW_TEXOP};
    const int32_t sets[2] = {0, 0};
    // The spot layer takes texture transform 0, the one PlaceCard loads for the halo; the art
    // layer is given none.
    const int32_t transforms[2] = {-1, 0};
    const uint32_t stages[2] = {HALO_STAGE_FLAGS, HALO_STAGE_FLAGS};
    HGrMaterial material =
        GrMaterialCreateLayered(2, textures, ops, stages, sets, transforms, MATERIAL_FLAGS, GR_SORT_DEFAULT);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    // The model holds what it was made from, so the references taken here are given back. The
    // other builders do the same with the handles they create.
    HandleClose(material);
    HandleClose(textures[0]);
    HandleClose(textures[1]);
    HandleClose(geoset);
    return model;
}

// Builds the textured quad of a card's front. texRect is read as left, top, right, bottom in
// texture coordinates. The material stays the caller's and is not closed here, unlike the geoset
// made here.
HGrModel CreateFace(const FrameRect& face, HGrMaterial material, const float* texRect) {
    // Clockwise as the camera sees it.
    const QuadVertex vertices[4] = {
        {{face.left, face.bottom, FACE_Z}, {0, 0, -1}, {texRect[0], texRect[3]}},
        {{face.left, face.top, FACE_Z}, {0, 0, -1}, {texRect[0], texRect[1]}},
        {{face.right, face.top, FACE_Z}, {0, 0, -1}, {texRect[2], texRect[1]}},
        {{face.right, face.bottom, FACE_Z}, {0, 0, -1}, {texRect[2], texRect[3]}},
    };
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, QUAD_FVF, vertices, 6, indices, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    return model;
}

// The glow: a strip around the face's edge, twice, the second brighter.
HGrModel CreateGlow(const FrameRect& face) {
    // Both rings repeat their first corner as a fifth point: u is 0 at the start and 1 at the end
    // of the lap, so one shared vertex could not serve both.
    const float outer[5][2] = {{face.left, face.bottom}, {face.left, face.top}, {face.right, face.top},
                               {face.right, face.bottom}, {face.left, face.bottom}};
    const float inner[5][2] = {{face.left + GLOW_INSET, face.bottom + GLOW_INSET},
                               {face.left + GLOW_INSET, face.top - GLOW_INSET},
                               {face.right - GLOW_INSET, face.top - GLOW_INSET},
                               {face.right - GLOW_INSET, face.bottom + GLOW_INSET},
                               {face.left + GLOW_INSET, face.bottom + GLOW_INSET}};
    HGrGeoset geosets[2];
    for (uint32_t g = 0; g < 2; ++g) {
        // The two strips lie on the same spot but use different halves of the texture: the first v
        // 0.5 to 1, the second v 0 to 0.5, each from the outer edge inwards.
        const float vOuter = g == 0 ? 0.5f : 0.0f, vInner = g == 0 ? 1.0f : 0.5f;
        QuadVertex vertices[10];
        for (uint32_t i = 0; i < 5; ++i) {
            // Each side takes a quarter of u whatever its length, so on a card that isn't square
            // the pattern is stretched more along the longer sides.
            const float u = 0.25f * float(i);
            vertices[2 * i] = {{outer[i][0], outer[i][1], GLOW_Z}, {0, 0, -1}, {u, vOuter}};
            vertices[2 * i + 1] = {{inner[i][0], inner[i][1], GLOW_Z}, {0, 0, -1}, {u, vInner}};
        }
        uint16_t indices[24];
        for (uint16_t i = 0; i < 4; ++i) {
            // Outer points have even indices and inner ones odd. Side 1, for example, joins 2 and
            // 4 outside with 3 and 5 inside; the last side ends at 8 and 9, the repeated corner.
            const uint16_t o0 = uint16_t(2 * i), i0 = uint16_t(2 * i + 1), o1 = uint16_t(2 * i + 2),
                           i1 = uint16_t(2 * i + 3);
            const uint16_t quad[6] = {o0, o1, i1, o0, i1, i0};
            std::copy(quad, quad + 6, indices + 6 * i);
        }
        geosets[g] = GrGeosetCreate(10, QUAD_FVF, vertices, 24, indices, 0);
    }
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(CARD_SELECT_ART_GLOW), GLOW_TEXTURE_FLAGS);
    const uint32_t op = GLOW_TEXOP;
    const int32_t set = 0, transform = 0;
    const uint32_t flags[2] = {GLOW_FLAGS, GLOW_FLAGS_BRIGHT};
    HGrMaterial materials[2];
    for (uint32_t g = 0; g < 2; ++g)
        materials[g] =
            GrMaterialCreateLayered(1, &texture, &op, &flags[g], &set, &transform, MATERIAL_FLAGS, GR_SORT_DEFAULT);
    HGrModel model = GrModelCreate(2, geosets, materials, nullptr, nullptr);
    for (uint32_t g = 0; g < 2; ++g) {
        HandleClose(materials[g]);
        HandleClose(geosets[g]);
    }
    HandleClose(texture);
    return model;
}

// Turns a card's frame into a world matrix: the columns are the scaled axes, then the origin. A
// local point p goes to origin + scale * (p.x * X + p.y * Y + p.z * Z), so the small depth offsets
// of glow and caption grow with the card too.
GrMatrix CardMatrix(const UiCardFrame& frame) {
    const float s = frame.scale;
    const float rows[3][4] = {
        {frame.axisX.x * s, frame.axisY.x * s, frame.axisZ.x * s, frame.origin.x},
        {frame.axisX.y * s, frame.axisY.y * s, frame.axisZ.y * s, frame.origin.y},
        {frame.axisX.z * s, frame.axisY.z * s, frame.axisZ.z * s, frame.origin.z},
    };
    GrMatrix m;
    GrMatrixFromRows(&m, rows[0], rows[1], rows[2]);
    return m;
}

// One model of a laid-out caption. The card owns the handle, and ReleaseGlyphs closes it.
struct Glyph {
    HGrModel model;
    float x, y;   // where it goes, in caption pixels
};

// A card and the handles it owns. There is no destructor: Clear closes the models, so dropping a
// Card from the vector in another way would leak them. Copies made while the vector grows share
// the same handles, which is why closing is not tied to the struct's lifetime.
struct Card {
    uint32_t flags = 0;
    HGrModel face = nullptr;
    CMathSmooth scale{SCALE_TIME, 1.0f, 1.0f, 0.0f};
    float glowPhase = 0.0f;
    HGrModel glow = nullptr;
    std::u16string text;     // the coded text, then the decoded string from mark on
    // Where the decoded string starts in text, or NONE while no decoded string is there;
    // LayoutCaption does nothing until it is set.
    int32_t mark = NONE;
    std::vector<Glyph> glyphs;
    float captionX = 0.0f, captionY = 0.0f;
    HGrModel halo = nullptr;
    // The path position at the last render. It lies outside 0..1 for a card that is scrolled off
    // the path.
    float t = 0.0f;
    // Set in OnRender for cards on the path and stale for the others, so readers test
    // CARD_SELECT_CARD_VISIBLE first.
    UiCardFrame frame{};
};

void ReleaseGlyphs(Card* card) {
    for (Glyph& glyph : card->glyphs)
        HandleCloseSafe(glyph.model);
    card->glyphs.clear();
}

// The control's state. Cards are addressed by their index, which also serves as the cookie for
// decoded text and as the number told to the parent. m_cards and m_fadeIn run in parallel and must
// grow and shrink together.
class CCardSelect : public CUiFrame {
public:
    ~CCardSelect() override { Clear(); }

    void OnCreate(uintptr_t createParam) override;
    void OnKeyDown(const FrameMsgKey* key) override;
    void OnLanguageChanged(const FrameMsgLanguageChanged* language) override;
    void OnMouseDown(const FrameMsgMouse* mouse) override;
    void OnMouseMove(const FrameMsgMouse* mouse) override;
    void OnRender(const FrameMsgRender* render) override;
    void OnDraw(const FrameMsgDraw* draw) override;
    void OnLayout(const FrameMsgSize* size) override;
    void OnTextDecoded(const FrameMsgTextDecoded* decoded) override;

    void AddCard(const CardSelectAddCard* add);
    void Clear();
    void SetEnabled(uint32_t index, bool enabled);
    void RestartFade();
    void Select(int32_t index);
    void SetMaterial(const CardSelectSetMaterial* set);
    void SetCaption(const CardSelectSetCaption* set);
    uint32_t IsVisible(uint32_t index) const;

    // Tells the curved path from the side-by-side layout. It depends on the number of cards too,
    // so adding a third card can switch the layout.
    bool OnPath() const { return m_params.visibleCards >= UI_CARD_PATH_MIN_VISIBLE && m_cards.size() > 2; }
    float PathPosition(uint32_t index) const;
    void Choose(uint32_t index, uint32_t doubleClick);
    void BringIntoView();
    void LayoutCaption(uint32_t index);
    void PlaceCard(Card* card);
    // Falls back to 1 until a layout gives both sides a size, so that nothing divides by zero.
    float Aspect() const { return m_width > 0.0f && m_height > 0.0f ? m_width / m_height : 1.0f; }
    int32_t Pick(float x, float y) const;

    CardSelectSettings m_params{};
    FrameRect m_cardRect{}, m_faceRect{};
    std::vector<Card> m_cards;
    std::vector<CMathSmooth> m_fadeIn;
    float m_width = 0.0f, m_height = 0.0f;
    UiCardPath m_path;
    float m_mouseX = 0.0f, m_mouseY = 0.0f;
    // The draw list, kept between draws to reuse its storage. It borrows the cards' handles and is
    // emptied after each draw.
    TArray<HGrModel> m_models{64};
    int32_t m_selected = NONE;
    CMathSmooth m_scroll{SCROLL_TIME, 0.0f, 0.0f, 0.0f};
    // Counts the first two renders after creation or RestartFade, 1 then 2, while the fade clock
    // stands still. At 1 the hover sound is held back, so a card selected from the start makes no
    // noise.
    uint32_t m_fadePhase = 0;
    float m_fadeClock = 0.0f;
    // The face's width and height in the pixels captions are laid out in; m_captionUnit turns such
    // pixels back into card units.
    float m_captionPixels[2] = {0.0f, 0.0f};
    float m_captionUnit[3] = {0.0f, 0.0f, 1.0f};
};

// The settings are copied, so the pointer isn't needed after the call. The path is built for a 1 x
// 1 frame here to have a valid field of view before OnLayout supplies the real size.
void CCardSelect::OnCreate(uintptr_t createParam) {
    ASSERT_MSG(createParam, "createParam");
    m_params = *reinterpret_cast<const CardSelectSettings*>(createParam);
    ASSERT_MSG(m_params.visibleCards >= 2, "m_params.visibleCards >= 2");
    m_cardRect = {-m_params.cardWidth * 0.5f, -m_params.cardHeight * 0.5f, m_params.cardWidth * 0.5f,
                  m_params.cardHeight * 0.5f};
    m_faceRect = {m_cardRect.left * FACE_SCALE, m_cardRect.bottom * FACE_SCALE, m_cardRect.right * FACE_SCALE,
                  m_cardRect.top * FACE_SCALE};
    // Two visible cards would make a path of one point: such a carousel
    // lays its cards out side by side, with the camera of a three-card path.
    UiCardPathBuild(&m_path, m_params.cardWidth, m_params.cardHeight, m_params.endsDepth, m_params.middleDepth,
                    std::max(m_params.visibleCards, UI_CARD_PATH_MIN_VISIBLE), 1.0f, 1.0f);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_RENDER);
    // The loop relies on the four keys having consecutive numbers, left ones first; OnKeyDown
    // tests the same range.
    for (uint32_t key = KEY_LEFT_FIRST; key <= KEY_RIGHT_LAST; ++key)
        FrameRegisterKey(m_frameId, key, KEY_FLAGS);
}

float CCardSelect::PathPosition(uint32_t index) const {
    // Side by side there is no scrolling, and 0.5 makes each card pass the 0..1 tests as visible.
    if (!OnPath())
        return 0.5f;
    return UiCardPathPosition(uint32_t(m_cards.size()), m_params.visibleCards, index, m_scroll.current);
}

// Judges by position alone: a card still waiting for its fade-in counts as visible here, though
// CARD_SELECT_CARD_VISIBLE may not be set yet. Both ends of the path count, and an index out of
// range gives 0.
uint32_t CCardSelect::IsVisible(uint32_t index) const {
    if (index >= m_cards.size())
        return 0;
    const float t = PathPosition(index);
    return t >= 0.0f && t <= 1.0f ? 1 : 0;
}

// Appends a card and its fade. A card added once the fade clock has passed FADE_STAGGER begins to
// flip up at the next render instead of waiting its turn. Null is ignored, and cards beyond the
// maximum are dropped with a warning.
void CCardSelect::AddCard(const CardSelectAddCard* add) {
    if (!add)
        return;
    if (m_cards.size() >= CARD_SELECT_MAX_CARDS) {
        LogMsg(LOG_SEVERITY_WARNING, "CardSelect: more than %u cards, the rest are left out", CARD_SELECT_MAX_CARDS);
        return;
    }
    Card card;
    card.flags = add->enabled ? CARD_SELECT_CARD_ENABLED : 0;
    card.face = CreateFace(m_faceRect, add->material, add->texRect);
    card.glow = CreateGlow(m_faceRect);
    if (!s_halo)
        s_halo = CreateHalo();
    ++s_cardCount;
    // A clone for each card, because PlaceCard stores the card's own corner transforms in it.
    card.halo = GrModelClone(s_halo);
    m_cards.push_back(std::move(card));
    m_fadeIn.push_back({FADE_TIME, 0.0f, 1.0f, 0.0f});
    ASSERT_MSG(m_fadeIn.size() == m_cards.size(), "m_fadeIn.Count() == m_cards.Count()");
}

// Closes the handles of all cards and forgets the selection; the destructor uses it too. The fade
// clock and the scroll are left alone, so new cards flip up in a staggered row only after
// RestartFade.
void CCardSelect::Clear() {
    for (Card& card : m_cards) {
        HandleCloseSafe(card.face);
        HandleCloseSafe(card.glow);
        HandleCloseSafe(card.halo);
        ReleaseGlyphs(&card);
        ASSERT_MSG(s_cardCount, "s_cardCount");
        if (!--s_cardCount) {
            HandleCloseSafe(s_halo);
            s_halo = nullptr;
        }
    }
    m_cards.clear();
    m_fadeIn.clear();
    m_selected = NONE;
}

void CCardSelect::SetEnabled(uint32_t index, bool enabled) {
    if (index >= m_cards.size())
        return;
    Card& card = m_cards[index];
    if (enabled)
        card.flags |= CARD_SELECT_CARD_ENABLED;
    else
        card.flags &= ~CARD_SELECT_CARD_ENABLED;
    // The caption's colour is baked into its glyph models, so they have to be made again.
    LayoutCaption(index);
    if (enabled || int32_t(index) != m_selected)
        return;
    // The choice moves on to the next enabled card.
    const uint32_t count = uint32_t(m_cards.size());
    // Steps 1 to count - 1 visit the other cards once, wrapping at the end: with 4 cards and index
    // 3 the order is 0, 1, 2. Choose sounds and notifies as if the user had picked the card. With
    // no other card enabled the selection stays on the disabled one.
    for (uint32_t step = 1; step < count; ++step) {
        const uint32_t next = (index + step) % count;
        if (m_cards[next].flags & CARD_SELECT_CARD_ENABLED) {
            Choose(next, 0);
            return;
        }
    }
}

// Lays the cards flat again and starts the fade over. Clearing CARD_SELECT_CARD_FADED_IN lets each
// card's fade-in sound play once more, and phase 0 makes the next two renders add nothing to the
// clock.
void CCardSelect::RestartFade() {
    m_fadePhase = 0;
    m_fadeClock = 0.0f;
    for (CMathSmooth& fade : m_fadeIn) {
        fade.current = 0.0f;
        fade.target = 1.0f;
    }
    for (Card& card : m_cards)
        card.flags &= ~CARD_SELECT_CARD_FADED_IN;
}

// Moves the selection without sound or notification, unlike Choose. It leaves the chosen flags
// alone too, so a card that wasn't chosen grows only to the hovered size. NONE clears the
// selection; other indices out of range are ignored.
void CCardSelect::Select(int32_t index) {
    if (index != NONE && (index < 0 || uint32_t(index) >= m_cards.size()))
        return;
    m_selected = index;
    BringIntoView();
}

void CCardSelect::SetMaterial(const CardSelectSetMaterial* set) {
    ASSERT_MSG(set && set->index < m_cards.size(), "msg.index < m_cards.Count()");
    GrModelSetMaterial(m_cards[set->index].face, set->material);
}

// Stores the coded text and asks for it to be decoded; the caption appears when OnTextDecoded gets
// the answer. Text, mark and glyphs are reset before the request, so the answer finds no remains
// of the old caption.
void CCardSelect::SetCaption(const CardSelectSetCaption* set) {
    ASSERT_MSG(set && set->index < m_cards.size(), "msg.index < m_cards.Count()");
    Card& card = m_cards[set->index];
    card.text = set->codedText ? set->codedText : u"";
    card.mark = NONE;
    if (set->flags & CARD_SELECT_CAPTION_VERTICAL)
        card.flags |= CARD_SELECT_CARD_VERTICAL;
    else
        card.flags &= ~CARD_SELECT_CARD_VERTICAL;
    ReleaseGlyphs(&card);
    FrameDecodeText(m_frameId, card.text.c_str(), set->index);
}

void CCardSelect::OnTextDecoded(const FrameMsgTextDecoded* decoded) {
    if (!decoded || decoded->cookie >= m_cards.size() || !decoded->string)
        return;
    Card& card = m_cards[decoded->cookie];
    // An earlier decoded string is cut off first, so a second answer replaces it. With 5 units of
    // coded text mark is 5; if 6 decoded units follow, the next answer cuts text from 11 back to 5
    // before it appends.
    if (card.mark != NONE)
        card.text.resize(size_t(card.mark));
    card.mark = int32_t(card.text.size());
    card.text += decoded->string;
    LayoutCaption(decoded->cookie);
}

// Decodes the captions again from the coded text kept in front of mark. The old decoded part must
// go first, or it would be sent along as coded text. The old glyphs stay on show until the answer
// arrives.
void CCardSelect::OnLanguageChanged(const FrameMsgLanguageChanged* /*language*/) {
    for (uint32_t i = 0; i < m_cards.size(); ++i) {
        Card& card = m_cards[i];
        if (card.mark != NONE) {
            card.text.resize(size_t(card.mark));
            card.mark = NONE;
        }
        FrameDecodeText(m_frameId, card.text.c_str(), i);
    }
}

// Makes the caption's glyph models and its offset. It needs both a frame size and a decoded
// string, which can come in either order: OnLayout and OnTextDecoded each call it, and the later
// one does the work. When it returns early, glyphs from before are kept.
void CCardSelect::LayoutCaption(uint32_t index) {
    Card& card = m_cards[index];
    if (m_width <= 0.0f || m_height <= 0.0f || card.mark == NONE)
        return;
    ReleaseGlyphs(&card);
    const char16_t* string = card.text.c_str() + card.mark;
    const uint32_t length = uint32_t(card.text.size()) - uint32_t(card.mark);
    const uint32_t color = (card.flags & CARD_SELECT_CARD_ENABLED) ? COLOR_ENABLED : COLOR_DISABLED;
    const float pw = m_captionPixels[0], ph = m_captionPixels[1];
    const FrameRect rect{0.0f, 0.0f, pw, ph};
    const bool vertical = (card.flags & CARD_SELECT_CARD_VERTICAL) != 0;
    const bool stacked = vertical && TextGetLanguage() == LANGUAGE_SIMPLIFIED_CHINESE;
    FrameRect bounds{};
    FrameTextParams params{FRAME_TEXT_PARAM_BOUNDS, &bounds, nullptr, nullptr, nullptr};
    TArray<HGrModel> models{8};
    if (stacked) {
        // One character at a time, each under the one before.
        bool first = true;
        float y = 0.0f;
        for (uint32_t i = 0; i < length; ++i) {
            FrameRect one{};
            FrameTextParams oneParams{FRAME_TEXT_PARAM_BOUNDS, &one, nullptr, nullptr, nullptr};
            // A character may add no model or several; those from this count on are its own and
            // share its y.
            const uint32_t before = models.Count();
            FrameDrawText(m_frameId, string + i, 1, &rect, FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, color,
                          &oneParams, &models);
            const float height = one.top - one.bottom;
            if (first) {
                // The column starts half the first character's width below zero, then drops by
                // each character's height. With a first character 18 wide and heights of 20, y
                // goes -9, -29, -49.
                y = -0.5f * (one.right - one.left);
                bounds = one;
                first = false;
            }
            for (uint32_t m = before; m < models.Count(); ++m)
                card.glyphs.push_back({models[m], 0.0f, y});
            y -= height;
        }
    } else {
        FrameDrawText(m_frameId, string, length, &rect, FRAME_TEXT_CENTER, FRAME_TEXT_STYLE_DEFAULT, 0, color,
                      &params, &models);
        for (uint32_t m = 0; m < models.Count(); ++m)
            card.glyphs.push_back({models[m], 0.0f, 0.0f});
    }
    if (vertical) {
        // Height and width trade places against the horizontal case, because PlaceCard turns a
        // vertical caption by a quarter and its x then runs along the face's height.
        card.captionX = -CAPTION_DROP * ph - bounds.left;
        card.captionY = -bounds.bottom - CAPTION_DROP * pw;
    } else {
        // Centres the drawn bounds, not the layout rectangle. With bounds of 10 to 90 across, a
        // bottom of 6 and ph = 200, the offset is (-50, -99.75), which puts the lower edge at
        // -93.75 on a face that ends at -100.
        card.captionX = -(bounds.left + bounds.right) * 0.5f;
        card.captionY = -bounds.bottom - CAPTION_DROP * ph;
    }
}

void CCardSelect::OnLayout(const FrameMsgSize* size) {
    if (!size)
        return;
    m_width = size->width;
    m_height = size->height;
    UiCardPathBuild(&m_path, m_params.cardWidth, m_params.cardHeight, m_params.endsDepth, m_params.middleDepth,
                    std::max(m_params.visibleCards, UI_CARD_PATH_MIN_VISIBLE), m_width, m_height);
    // The face at the middle depth, as the camera projects it.
    const float across = std::tan(m_path.fov * 0.5f);
    const float distance = m_params.middleDepth + UI_CARD_EYE_DISTANCE;
    const float faceW = m_faceRect.right - m_faceRect.left, faceH = m_faceRect.top - m_faceRect.bottom;
    // The projected sizes are in halves of the frame, hence the 0.5 below. A face 0.35 square at
    // middle depth 0, with a field of view of 1.308997 in a 1024 x 768 frame, projects to 0.35 and
    // 0.467, which is 179.2 pixels both ways at text scale 1.
    const float projectedW = distance > 0.0f ? faceW / (distance * across) : 0.0f;
    const float projectedH = distance > 0.0f ? faceH * Aspect() / (distance * across) : 0.0f;
    const float textScale = m_params.textScale > 0.0f ? m_params.textScale : 1.0f;
    // A larger text scale gives fewer caption pixels for the same face, so text of a fixed pixel
    // size comes out larger on the card.
    m_captionPixels[0] = projectedW * 0.5f * m_width / textScale;
    m_captionPixels[1] = projectedH * 0.5f * m_height / textScale;
    m_captionUnit[0] = m_captionPixels[0] > 0.0f ? faceW / m_captionPixels[0] : 0.0f;
    m_captionUnit[1] = m_captionPixels[1] > 0.0f ? faceH / m_captionPixels[1] : 0.0f;
    m_captionUnit[2] = 1.0f;
    // Captions were fitted to the old pixel size, so all of them are laid out again.
    for (uint32_t i = 0; i < m_cards.size(); ++i)
        LayoutCaption(i);
}

// Just stores the position. Hovering is worked out in OnRender, because cards also move under a
// mouse that stands still.
void CCardSelect::OnMouseMove(const FrameMsgMouse* mouse) {
    if (!mouse)
        return;
    m_mouseX = mouse->x;
    m_mouseY = mouse->y;
}

// Returns the first visible card in index order whose face the ray hits, not the nearest one. It
// works on the frames of the last render, which are the ones the user sees.
int32_t CCardSelect::Pick(float x, float y) const {
    CVector3 origin, direction;
    UiCardPickRay(x, y, m_path.fov, Aspect(), &origin, &direction);
    for (uint32_t i = 0; i < m_cards.size(); ++i) {
        const Card& card = m_cards[i];
        if (!(card.flags & CARD_SELECT_CARD_VISIBLE))
            continue;
        if (UiCardHitRect(card.frame, m_faceRect.left, m_faceRect.bottom, m_faceRect.right, m_faceRect.top, FACE_Z,
                          PICK_TOLERANCE, origin, direction) >= 0.0f)
            return int32_t(i);
    }
    return NONE;
}

void CCardSelect::OnMouseDown(const FrameMsgMouse* mouse) {
    if (!mouse)
        return;
    m_mouseX = mouse->x;
    m_mouseY = mouse->y;
    const int32_t hit = Pick(mouse->x, mouse->y);
    if (hit == NONE)
        return;
    // A disabled card is not chosen, but the parent is told which one was clicked.
    if (m_cards[uint32_t(hit)].flags & CARD_SELECT_CARD_ENABLED)
        Choose(uint32_t(hit), mouse->doubleClick & 1);
    else
        FrameNotifyParent(m_frameId, CARD_SELECT_NOTIFY_DISABLED_CLICK, uintptr_t(hit), nullptr);
}

void CCardSelect::OnKeyDown(const FrameMsgKey* key) {
    if (!key || key->key < KEY_LEFT_FIRST || key->key > KEY_RIGHT_LAST || m_cards.empty())
        return;
    const uint32_t count = uint32_t(m_cards.size());
    const bool right = key->key >= KEY_RIGHT_FIRST;
    // Without a selection the search starts one place before the wanted end, so the first step
    // lands on card 0 going right and on the last card going left.
    uint32_t at = m_selected == NONE ? (right ? count - 1 : 0) : uint32_t(m_selected);
    for (uint32_t step = 0; step < count; ++step) {
        // Adding count before taking 1 keeps the unsigned index from wrapping below 0: with 5
        // cards, left of 0 is (0 + 4) % 5 = 4. The last of the count steps comes back to the
        // selected card itself.
        at = right ? (at + 1) % count : (at + count - 1) % count;
        if (m_cards[at].flags & CARD_SELECT_CARD_ENABLED) {
            Choose(at, 0);
            return;
        }
    }
}

// The user's choice, also reached from SetEnabled. The selection is set before the parent is
// notified, so a parent that asks for it at once gets the new one. The parent receives a pointer
// to a local, valid just during the notification.
void CCardSelect::Choose(uint32_t index, uint32_t doubleClick) {
    s_sound(CARD_SELECT_SOUND_CHOSEN);
    m_selected = int32_t(index);
    CardSelectChosen chosen{doubleClick, index};
    FrameNotifyParent(m_frameId, CARD_SELECT_NOTIFY_CHOSEN, reinterpret_cast<uintptr_t>(&chosen), nullptr);
    // The parent may have closed the carousel or removed cards while handling the notification. A
    // double click ends here as well, without marking the card as chosen or scrolling to it.
    if (doubleClick || !FrameIsValid(m_frameId) || index >= m_cards.size())
        return;
    for (Card& card : m_cards)
        card.flags &= ~CARD_SELECT_CARD_CHOSEN;
    m_cards[index].flags |= CARD_SELECT_CARD_CHOSEN;
    BringIntoView();
}

// Sets the scroll target so that a selection near or past an end of the path moves to the present
// place of a card further in. OnRender then glides there and keeps the scroll within its limits.
// Between the two bounds nothing moves.
void CCardSelect::BringIntoView() {
    if (m_selected == NONE || !OnPath())
        return;
    const uint32_t count = uint32_t(m_cards.size());
    uint32_t first = 0;
    while (first < count && !IsVisible(first))
        ++first;
    if (first == count)
        return;
    const float t = PathPosition(uint32_t(m_selected));
    uint32_t reference;
    // Example with 8 cards, 4 visible and scroll 0.1: card 2 at 0.1 is the first visible, card 5
    // stands at 1.1, so the reference is 2 + 4 - 3 = 3 at 0.433. The target becomes 0.1 - 0.667 =
    // -0.567, which brings card 5 to 0.433.
    if (t > VIEW_NEAR)
        reference = first + m_params.visibleCards - 3;
    else if (t < VIEW_FAR)
        reference = first + 1;
    else
        return;
    // With few cards the reference can lie past the last one: 5 cards with 8 visible give 0 + 8 -
    // 3 = 5, cut to 4.
    reference = std::min(reference, count - 1);
    m_scroll.target = m_scroll.current - (t - PathPosition(reference));
}

// Stores the card's transforms in its models. Each GrModelSetTransform takes what is on top of the
// stack at that moment, so the pushes and pops must stay balanced, and the card's matrix must
// remain loaded until the captions are done.
void CCardSelect::PlaceCard(Card* card) {
    const GrMatrix world = CardMatrix(card->frame);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoad(GR_TRANSFORM_WORLD, &world);
    GrModelSetTransform(card->face, 0);
    GrModelSetTransform(card->glow, 0);
    // The glow runs around the edge.
    {
        // Shifts u by minus the phase and leaves v alone. The phase wraps at 1, a full lap of u.
        const float a[3] = {1.0f, 0.0f, -card->glowPhase}, b[3] = {0.0f, 1.0f, 0.0f};
        GrMatrix texture;
        GrMatrixFromRows2d(&texture, a, b);
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformLoad(GR_TRANSFORM_TEXTURE, &texture);
        GrModelSetTexTransform(card->glow, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
    // The halo's corners at the face's corners.
    {
        // Maps -1..1 onto 0..1 with v flipped: (-1, 1) goes to (0, 0) and (1, -1) to (1, 1).
        const float a[3] = {0.5f, 0.0f, 0.5f}, b[3] = {0.0f, -0.5f, 0.5f};
        GrMatrix texture;
        GrMatrixFromRows2d(&texture, a, b);
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformLoad(GR_TRANSFORM_TEXTURE, &texture);
        GrModelSetTexTransform(card->halo, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
        const float cornerX = m_faceRect.right - HALO_INSET, cornerY = m_faceRect.top - HALO_INSET;
        const float corners[UI_CARD_HALO_GROUPS][2] = {
            {-cornerX, cornerY}, {cornerX, cornerY}, {-cornerX, -cornerY}, {cornerX, -cornerY}};
        // g is both the corner and the halo's group, in the order upper left, upper right, lower
        // left, lower right.
        for (uint32_t g = 0; g < UI_CARD_HALO_GROUPS; ++g) {
            GrTransformPush(GR_TRANSFORM_WORLD);
            const GrVector3 offset{corners[g][0], corners[g][1], 0.0f};
            GrTransformTranslate(GR_TRANSFORM_WORLD, &offset);
            GrModelSetTransform(card->halo, g);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }
    // The caption, in caption pixels scaled to card units.
    const bool vertical = (card->flags & CARD_SELECT_CARD_VERTICAL) != 0;
    // This must be the same test as in LayoutCaption: stacked characters stay upright, while other
    // vertical captions are turned as a whole.
    const bool stacked = vertical && TextGetLanguage() == LANGUAGE_SIMPLIFIED_CHINESE;
    for (Glyph& glyph : card->glyphs) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        // Scale, then rotation, then offset: the offset is therefore in caption pixels along the
        // caption's own axes. The z unit is 1, which keeps GLOW_Z in card units.
        const GrVector3 unit{m_captionUnit[0], m_captionUnit[1], m_captionUnit[2]};
        GrTransformScaleXyz(GR_TRANSFORM_WORLD, &unit);
        if (vertical && !stacked) {
            const GrVector3 axis{0.0f, 0.0f, 1.0f};
            GrTransformRotate(GR_TRANSFORM_WORLD, -PI * 0.5f, &axis);
        }
        const GrVector3 offset{card->captionX + glyph.x, card->captionY + glyph.y, GLOW_Z};
        GrTransformTranslate(GR_TRANSFORM_WORLD, &offset);
        GrModelSetTransform(glyph.model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Advances the control by one frame. The order matters: the scroll is moved and clamped before
// positions are read from it, and a card's frame is computed before it is placed and tested
// against the mouse.
void CCardSelect::OnRender(const FrameMsgRender* render) {
    const float dt = render ? render->elapsed : 0.0f;
    const uint32_t count = uint32_t(m_cards.size());
    // Fade-in: the cards flip up one after another.
    if (m_fadePhase < 2)
        ++m_fadePhase;
    else
        m_fadeClock += dt;
    for (uint32_t i = 0; i < count; ++i) {
        const float start = count > 1 ? FADE_STAGGER * float(i) / float(count - 1) : 0.0f;
        if (m_fadeClock - start > 0.0f) {
            MathSmoothDamp(&m_fadeIn[i], dt);
            if (!(m_cards[i].flags & CARD_SELECT_CARD_FADED_IN)) {
                m_cards[i].flags |= CARD_SELECT_CARD_FADED_IN;
                s_sound(CARD_SELECT_SOUND_FADE_IN);
                // The sound hook is replaceable and may change the carousel, so the loop ends if
                // the frame or the number of cards is no longer what it started with.
                if (!FrameIsValid(m_frameId) || m_cards.size() != count)
                    return;
            }
        }
    }
    // Scrolling, by the mouse near either side.
    MathSmoothDamp(&m_scroll, dt);
    const bool underMouse = FrameIsUnderMouse(m_frameId) != 0;
    const float v = float(m_params.visibleCards);
    // The step goes to scroll and target alike, so smoothing doesn't pull it back. Speed grows
    // with the square of the depth into the edge zone: with 8 visible cards and the mouse at
    // 0.875, s is 0.5 and the cards move left by 0.25 of the path per unit of time.
    if (OnPath() && underMouse && std::fabs(m_scroll.current - m_scroll.target) < SCROLL_REST) {
        float step = 0.0f;
        if (m_mouseX < -SCROLL_EDGE) {
            const float s = (-SCROLL_EDGE - m_mouseX) * 4.0f;
            step = s * s * 8.0f / v * dt;
        } else if (m_mouseX > SCROLL_EDGE) {
            const float s = (m_mouseX - SCROLL_EDGE) * 4.0f;
            step = -s * s * 8.0f / v * dt;
        }
        m_scroll.current += step;
        m_scroll.target += step;
    }
    const float limit = OnPath() ? UiCardPathScrollLimit(count, m_params.visibleCards) : -1.0f;
    if (limit >= 0.0f) {
        // At a limit the target is set as well, or smoothing would keep pushing against it.
        // Without room to scroll, both go back to 0.
        if (m_scroll.current > limit)
            m_scroll.current = m_scroll.target = limit;
        else if (m_scroll.current < -limit)
            m_scroll.current = m_scroll.target = -limit;
    } else {
        m_scroll.current = m_scroll.target = 0.0f;
    }
    CVector3 origin, direction;
    UiCardPickRay(m_mouseX, m_mouseY, m_path.fov, Aspect(), &origin, &direction);
    for (uint32_t i = 0; i < count; ++i) {
        Card& card = m_cards[i];
        card.t = PathPosition(i);
        // A card off the path keeps its old frame, scale and glow phase; with the visible flag
        // cleared it is neither drawn nor picked.
        if (card.t < 0.0f || card.t > 1.0f) {
            card.flags &= ~CARD_SELECT_CARD_VISIBLE;
            continue;
        }
        const float fade = m_fadeIn[i].current;
        // A card whose fade hasn't begun isn't marked, so it stays out of the picture until it
        // starts to flip up.
        if (fade > 0.0f)
            card.flags |= CARD_SELECT_CARD_VISIBLE;
        // Chosen wins over hovered. The hovered flag is the one found at the previous render,
        // since this render's test needs the frame made below.
        card.scale.target = (card.flags & CARD_SELECT_CARD_CHOSEN)    ? SCALE_CHOSEN
                            : (card.flags & CARD_SELECT_CARD_HOVERED) ? SCALE_HOVERED
                                                                      : 1.0f;
        MathSmoothDamp(&card.scale, dt);
        card.glowPhase = std::fmod(card.glowPhase + GLOW_SPEED * dt, 1.0f);
        CVector3 point, tangent;
        if (OnPath()) {
            UiCardPathPoint(m_path.points, card.t, &point, &tangent);
        } else {
            point = {UiCardLineOffset(count, i, m_params.cardWidth * LINE_GAP), 0.0f, m_params.middleDepth};
            tangent = {1.0f, 0.0f, 0.0f};
        }
        // Fade 0 gives -PI / 2, lying flat; 0.5 gives -PI / 4; 1 gives 0, upright.
        card.frame = UiCardFrameAt(point, tangent, fade * PI * 0.5f - PI * 0.5f, card.scale.current);
        PlaceCard(&card);
        const bool hit = UiCardHitRect(card.frame, m_faceRect.left, m_faceRect.bottom, m_faceRect.right,
                                       m_faceRect.top, FACE_Z, PICK_TOLERANCE, origin, direction) >= 0.0f;
        // The selected card counts as hovered without the mouse; the notification's first field
        // tells the parent whether the mouse is really on it. Notices go out on a change of the
        // flag, so moving the mouse onto a card already selected sends none.
        const bool hovered = (hit && underMouse) || int32_t(i) == m_selected;
        if (hovered != ((card.flags & CARD_SELECT_CARD_HOVERED) != 0)) {
            card.flags ^= CARD_SELECT_CARD_HOVERED;
            CardSelectHover hover{hit && underMouse ? 1u : 0u, i};
            FrameNotifyParent(m_frameId, CARD_SELECT_NOTIFY_HOVER, reinterpret_cast<uintptr_t>(&hover), nullptr);
            if (!FrameIsValid(m_frameId) || m_cards.size() != count)
                return;
            if (m_fadePhase != 1)
                s_sound(CARD_SELECT_SOUND_HOVER);
        }
    }
}

// Collects the visible cards' models and renders them with the control's own view and projection,
// restoring both afterwards. The glow is added for the selected card alone.
void CCardSelect::OnDraw(const FrameMsgDraw* /*draw*/) {
    m_models.SetCount(0);
    for (uint32_t i = 0; i < m_cards.size(); ++i) {
        const Card& card = m_cards[i];
        if (!(card.flags & CARD_SELECT_CARD_VISIBLE))
            continue;
        m_models.Add(card.face);
        for (const Glyph& glyph : card.glyphs)
            m_models.Add(glyph.model);
        if (int32_t(i) == m_selected)
            m_models.Add(card.glow);
        m_models.Add(card.halo);
    }
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    const GrVector3 eye{0.0f, 0.0f, -UI_CARD_EYE_DISTANCE}, target{0.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    // The frustum's rectangle is measured at the near plane: 100 * tan(fov / 2), about 76.7 for a
    // field of view of 1.308997, and 57.5 high at 4:3. It uses the field of view and aspect that
    // UiCardPickRay gets, so that picking agrees with the picture.
    const float halfWidth = UI_CARD_NEAR * std::tan(m_path.fov * 0.5f);
    const float halfHeight = halfWidth / Aspect();
    const GrRect4 frustum{-halfWidth, -halfHeight, halfWidth, halfHeight};
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, &frustum, UI_CARD_NEAR);
    GrModelListSetView(m_models.Count(), m_models.Ptr());
    const uint32_t depth = 0;
    // Clearing the depth first keeps what was drawn before from hiding the cards.
    GrDeviceClear(nullptr, CLEAR_DEPTH, &depth);
    GrDeviceRenderModels(nullptr, m_models.Count(), m_models.Ptr(), 0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    m_models.SetCount(0);
}

// Some messages carry a plain number in place of a pointer. A select message with 0xFFFFFFFF
// becomes -1, which is NONE.
uint32_t ValueOf(const void* msg) { return uint32_t(reinterpret_cast<uintptr_t>(msg)); }

// The state queries of tests and tools: a message of the control's own,
// out of the range its callers use.
constexpr uint32_t MSG_QUERY = 0x7FFF0146;
// Either state or card is set, for the answer to be written to. found stays false if nobody
// answers or the index is out of range.
struct Query {
    uint32_t index;
    CardSelectState* state;
    CardSelectCardState* card;
    bool found;
};

// Fills whichever output the query asks for. The caption text handed out points into the card's
// own string, so it holds only until the caption changes or the card is removed.
void Answer(const CCardSelect* select, Query* query) {
    if (query->state) {
        *query->state = {uint32_t(select->m_cards.size()), select->m_selected, select->m_scroll.current,
                         select->m_scroll.target, select->m_fadePhase, select->m_path.halfWidthFactor,
                         select->m_path.fov, {select->m_captionPixels[0], select->m_captionPixels[1]}};
        query->found = true;
    }
    if (query->card && query->index < select->m_cards.size()) {
        const Card& card = select->m_cards[query->index];
        *query->card = {card.flags,       select->m_fadeIn[query->index].current,
                        card.scale.current, card.t,
                        card.glowPhase,   card.frame.origin,
                        card.mark == NONE ? nullptr : card.text.c_str() + card.mark};
        query->found = true;
    }
}

}  // namespace

// Serves the control's own messages and passes the rest to the instance wrapper, which also
// handles creation and the On... calls. The casts rely on the sender using the struct that belongs
// to the message; the outputs of the two plain queries may be null.
int32_t CardSelectProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    using Inst = UiCtlInstance<CCardSelect>;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        *static_cast<FrameClassInitMsg*>(msg)->styles |= FRAME_STYLE_VIEW;
        return 0;
    case FRAME_MSG_PAINT:
    case FRAME_MSG_PAINT_LAYERS:
        // The cards are the whole picture.
        return 0;
    case CARD_SELECT_MSG_ADD_CARD:
        Inst::Ptr(hdr)->AddCard(static_cast<const CardSelectAddCard*>(msg));
        return 0;
    case CARD_SELECT_MSG_CLEAR:
        Inst::Ptr(hdr)->Clear();
        return 0;
    case CARD_SELECT_MSG_DISABLE_CARD:
        Inst::Ptr(hdr)->SetEnabled(ValueOf(msg), false);
        return 0;
    case CARD_SELECT_MSG_ENABLE_CARD:
        Inst::Ptr(hdr)->SetEnabled(ValueOf(msg), true);
        return 0;
    case CARD_SELECT_MSG_GET_SELECTION:
        if (out)
            *static_cast<int32_t*>(out) = Inst::Ptr(hdr)->m_selected;
        return 0;
    case CARD_SELECT_MSG_IS_CARD_VISIBLE:
        if (out)
            *static_cast<uint32_t*>(out) = Inst::Ptr(hdr)->IsVisible(ValueOf(msg));
        return 0;
    case CARD_SELECT_MSG_RESTART_FADE:
        Inst::Ptr(hdr)->RestartFade();
        return 0;
    case CARD_SELECT_MSG_SELECT:
        Inst::Ptr(hdr)->Select(int32_t(ValueOf(msg)));
        return 0;
    case CARD_SELECT_MSG_SET_MATERIAL:
        Inst::Ptr(hdr)->SetMaterial(static_cast<const CardSelectSetMaterial*>(msg));
        return 0;
    case CARD_SELECT_MSG_SET_CAPTION:
        Inst::Ptr(hdr)->SetCaption(static_cast<const CardSelectSetCaption*>(msg));
        return 0;
    case MSG_QUERY:
        // Without an instance the query goes unanswered, and the caller sees found as false.
        if (hdr->param && *hdr->param)
            Answer(Inst::Ptr(hdr), static_cast<Query*>(msg));
        return 0;
    default:
        break;
    }
    return Inst::Proc(hdr, msg, out);
}

// Applies to all carousels at once; null brings the default sounds back.
void CardSelectSetSoundProc(CardSelectSoundProc proc) { s_sound = proc ? proc : DefaultSound; }

// The query lives on this stack frame and is read right after the send, so it depends on the
// message being handled before FrameSendMsg returns. An invalid frame or a null state gives false.
bool CardSelectGetState(FrameId frameId, CardSelectState* state) {
    Query query{0, state, nullptr, false};
    if (FrameIsValid(frameId))
        FrameSendMsg(frameId, MSG_QUERY, &query, nullptr);
    return query.found;
}

bool CardSelectGetCard(FrameId frameId, uint32_t index, CardSelectCardState* card) {
    Query query{index, nullptr, card, false};
    if (FrameIsValid(frameId))
        FrameSendMsg(frameId, MSG_QUERY, &query, nullptr);
    return query.found;
}
