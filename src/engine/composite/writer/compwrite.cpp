#include "engine/composite/writer/compwrite.h"
#include "engine/composite/writer/comptexfile.h"

#include "core/error/error.h"
#include "engine/composite/compdata.h"
#include "engine/composite/comptexture.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgreg.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "game/const/composite.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace {

// The head's place on the skin page is shared by the face and the hair: its
// first half of columns is the face, which the head's front (+y, where the
// figures look) shows; the rest is the back of the head, which its other
// sides and the hair's cap show. The hair is clear over the face below a
// fringe, so that the face painted under it shows there.
constexpr float HEAD_FRONT = 0.5f;

bool IsFace(uint32_t type) { return type == 10 || type == 11; }
bool IsHair(uint32_t type) { return type == 12 || type == 13; }

// A piece's shape: its boxes per sex (sex 1 a little narrower).
struct PieceShape {
    std::vector<MdlPartBox> boxes;
};

PieceShape ShapeOf(uint32_t type, uint32_t sex) {
    const float narrow = sex ? 0.85f : 1.0f;
    switch (type) {
    case 3: case 15:   // torso, chest armour
        return {{{(type == 15 ? 13.0f : 12.0f) * narrow, type == 15 ? 9.0f : 8.0f, type == 15 ? -25.0f : -26.0f,
                  type == 15 ? 26.0f : 24.0f, 0}}};
    case 4: case 14:   // legs
        return {{{type == 14 ? 6.0f : 5.0f, 5, -4, 22, -6 * narrow}, {type == 14 ? 6.0f : 5.0f, 5, -4, 22, 6 * narrow}}};
    case 5: case 16:   // arms
        return {{{type == 16 ? 4.0f : 3.0f, 4, -28, 22, -16 * narrow}, {type == 16 ? 4.0f : 3.0f, 4, -28, 22, 16 * narrow}}};
    case 6: case 18:   // feet
        return {{{6, 7, 0, 4, -6 * narrow}, {6, 7, 0, 4, 6 * narrow}}};
    case 10: case 11:   // faces
        return {{{7 * narrow, 7, -50, 14, 0, HEAD_FRONT}}};
    case 12: case 13:   // hair
        return {{{8 * narrow, 8, -62, sex ? 8.0f : 5.0f, 0}}};
    case 17:   // a helm over the hair
        return {{{9, 9, -60, 9, 0}}};
    default:
        return {{{4, 4, -30, 4, 0}}};
    }
}

struct Texel {
    uint32_t base, stripe;
};

// The face's eyes and mouth, in the face's half of the head (fractions of
// the texture's width and height), drawn in its second colour.
bool IsFeature(uint32_t x, uint32_t y, Coord2u dims) {
    const float u = (float(x) + 0.5f) / float(dims.x), v = (float(y) + 0.5f) / float(dims.y);
    const bool eyes = v >= 0.3f && v < 0.45f && ((u >= 0.1f && u < 0.2f) || (u >= 0.3f && u < 0.4f));
    const bool mouth = v >= 0.7f && v < 0.78f && u >= 0.16f && u < 0.34f;
    return eyes || mouth;
}

// Pixels of a piece texture: its colour, with a stripe every eight rows;
// a mask's alpha is clear on the left quarter (untinted there). A face is
// its colour with its features (untinted); a hair is clear over the face
// below its fringe, and so is its mask, so that no tint covers the face.
std::vector<uint32_t> PiecePixels(uint32_t type, Coord2u dims, Texel colours, bool mask) {
    std::vector<uint32_t> pixels(size_t(dims.x) * dims.y);
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x) {
            uint32_t p = (y / 4) % 2 ? colours.stripe : colours.base;
            if (mask)
                p = x < dims.x / 4 ? 0x00FFFFFF : 0xFFFFFFFF;
            if (IsFace(type)) {
                const bool feature = IsFeature(x, y, dims);
                p = mask ? (feature ? 0x00FFFFFF : 0xFFFFFFFF) : (feature ? colours.stripe : colours.base);
            } else if (IsHair(type) && float(x) < HEAD_FRONT * float(dims.x) && y >= dims.y / 4) {
                p = 0;
            }
            pixels[size_t(y) * dims.x + x] = p;
        }
    return pixels;
}


uint32_t NextPow2(uint32_t v) { return std::max(8u, std::bit_ceil(v)); }

class CSampleWriter {
public:
    std::vector<CompositeWriterFile> files;
    CompositeDataContent content;
    uint32_t nextFile = COMPOSITE_SAMPLE_FIRST_FILE;

    uint32_t Geometry(uint32_t type, uint32_t sex, uint32_t profession, uint32_t page, uint32_t classFlags = 0) {
        const uint32_t component = ConstCompositeGetComponent(type);
        GrRect b = CompositeRegionBounds(profession, sex, page, component < COMPOSITE_COMPONENTS ? component : 0);
        const GrDims dims = ConstCompositeGetDims(page);
        if (b.right <= b.left)
            b = GrRect{0, 0, 8, 8};
        // The hair's cap shows the back of the head all round.
        if (IsHair(type))
            b.left += int32_t(HEAD_FRONT * float(b.right - b.left));
        CModelFile file;
        MdlBuildCharacterPart(&file, ShapeOf(type, sex).boxes, page, float(b.left) / float(dims.x),
                              float(b.top) / float(dims.y), float(b.right) / float(dims.x),
                              float(b.bottom) / float(dims.y));
        file.geom.classFlags = classFlags;
        std::vector<uint8_t> bytes;
        MdlWriteFile(file, CMdlFileExtras(), &bytes);
        const uint32_t id = nextFile++;
        files.push_back({id, std::move(bytes), COMPOSITE_SAMPLE_MODEL_STREAM});
        return id;
    }
    // A texture and its half-resolution companion; 0 when the component
    // paints nothing on the page.
    uint32_t Texture(uint32_t type, uint32_t sex, uint32_t profession, uint32_t page, Texel colours, bool mask) {
        const uint32_t component = ConstCompositeGetComponent(type);
        if (component >= COMPOSITE_COMPONENTS)
            return 0;
        const GrRect b = CompositeRegionBounds(profession, sex, page, component);
        if (b.right <= b.left || b.bottom <= b.top)
            return 0;
        const Coord2u dims{NextPow2(uint32_t(b.right - b.left)), NextPow2(uint32_t(b.bottom - b.top))};
        const uint32_t format = mask ? GR_FORMAT_DXT5 : ConstCompositeGetFormat(page);
        const uint32_t id = nextFile;
        nextFile += 2;
        files.push_back({id, CompositeTextureFile(format, dims, PiecePixels(type, dims, colours, mask))});
        const Coord2u half{dims.x / 2, dims.y / 2};
        files.push_back({id + 1, CompositeTextureFile(format, half, PiecePixels(type, half, colours, mask))});
        return id;
    }
    // A record of the type: geometry and textures for the sexes given.
    // classFlags: the pieces' material (what a blow on them sounds like).
    uint32_t Record(uint32_t type, uint32_t profession, std::initializer_list<uint32_t> sexes, Texel colours,
                    uint32_t bits = 0, uint32_t classFlags = 0) {
        CompositeRecord r{};
        r.header = CompositeMakeHeader(type, profession, 0, bits);
        const bool item = type >= COMPOSITE_TYPE_ITEM_FIRST;
        const uint32_t page = item ? COMPOSITE_BLIT_ARMOR : COMPOSITE_BLIT_SKIN;
        const uint32_t layoutProfession = profession ? profession : 1;
        for (uint32_t sex : sexes) {
            const uint32_t g = sex ? COMPOSITE_GROUP_SEX1 : 0;
            r.file[g] = Geometry(type, sex, layoutProfession, page, classFlags);
            const uint32_t texSlot = item ? g + 1 : g + 3;
            r.file[texSlot] = Texture(type, sex, layoutProfession, page, colours, false);
            if (r.file[texSlot])
                r.file[texSlot + 1] = Texture(type, sex, layoutProfession, page, colours, true);
        }
        for (uint32_t slot = 0; slot < COMPOSITE_FILES; ++slot)
            if (r.file[slot])
                r.header |= 1u << slot;
        content.records.push_back(r);
        return uint32_t(content.records.size() - 1);
    }
    std::vector<uint16_t>& List(uint32_t row, uint32_t profession, uint32_t type) {
        return content.lists[(size_t(row) * COMPOSITE_LIST_PROFESSIONS + profession) * COMPOSITE_LIST_TYPES + type];
    }
};

// The sound entries of the skeleton: one per key, sorted by key as the
// model's look-up expects, each naming the one sound path.
void StepSounds(const CompositeStepSounds& sounds, CModelSkeleton* skel) {
    std::vector<uint32_t> keys = sounds.keys;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.empty() || sounds.path.empty())
        return;
    skel->soundPaths.strings = {sounds.path};
    skel->soundKeyCount = 0;
    skel->soundEntryCount = uint32_t(keys.size());
    for (uint32_t key : keys) {
        uint8_t entry[MDL_SOUND_ENTRY_BYTES] = {};
        for (uint32_t b = 0; b < 4; ++b)
            entry[b] = uint8_t(key >> (8 * b));   // the key; the path index (4) and the rest 0
        skel->sounds.insert(skel->sounds.end(), std::begin(entry), std::end(entry));
    }
}

void AppendU16(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}
void AppendU32(std::vector<uint8_t>* out, uint32_t v) {
    for (uint32_t b = 0; b < 4; ++b)
        out->push_back(uint8_t(v >> (8 * b)));
}

// The figure's one bone: upright on the clock of the one-second sequences,
// then, in the dying sequence's span, turned a quarter backwards about the
// x axis (the head goes to -y) and raised by half the body's depth, so that
// the figure comes to lie on its back on the ground (up is -z).
void DyingTrack(CModelSkeleton* skel) {
    constexpr float LIFT = -9;
    const float half = 0.70710678f;
    const struct {
        int32_t t;
        float x, w, z;
    } keys[] = {{0, 0, 1, 0},
                {COMPOSITE_SAMPLE_DYING_START, 0, 1, 0},
                {COMPOSITE_SAMPLE_DYING_START + COMPOSITE_SAMPLE_FALL_TICKS, half, half, LIFT},
                {COMPOSITE_SAMPLE_DYING_END, half, half, LIFT}};
    std::vector<uint8_t> track;
    AppendU16(&track, uint32_t(std::size(keys)));
    AppendU16(&track, uint32_t(std::size(keys)));
    AppendU16(&track, 0);
    for (const auto& key : keys)
        AppendU32(&track, uint32_t(key.t));
    for (const auto& key : keys)
        for (float v : {0.0f, 0.0f, key.z})
            AppendU32(&track, std::bit_cast<uint32_t>(v));
    for (const auto& key : keys)
        AppendU32(&track, uint32_t(key.t));
    for (const auto& key : keys)
        for (float v : {key.x, 0.0f, 0.0f, key.w})
            AppendU32(&track, std::bit_cast<uint32_t>(v));
    skel->geoAnims.keys.bytes = std::move(track);
    skel->geoAnims.keys.offsets = {0};
}

void SkeletonFile(uint32_t id, float scale, const std::vector<uint32_t>& stepSequences,
                  const CompositeStepSounds& stepSounds, const std::vector<uint32_t>& dyingSequences,
                  std::vector<CompositeWriterFile>* files) {
    CModelFile file;
    // A composite needs a skeleton that plays something: sequence 1, which
    // every animation without its own sequence falls back to (it has no
    // events, so standing still makes no steps).
    std::vector<uint32_t> ids{1};
    for (uint32_t step : stepSequences)
        if (step > 1)
            ids.push_back(step);
    for (uint32_t dying : dyingSequences)
        if (dying > 1)
            ids.push_back(dying);
    MdlBuildCharacter(&file, u"skeleton", ids, {});
    // The moving sequences put a foot down a quarter in (event 2, the left)
    // and three quarters in (event 6, the right): what starts the steps'
    // sounds and prints. They share the two times: a sequence names its
    // times by byte indexes, and a pair each for hundreds of walks and runs
    // ran past 255, which the reader refuses (the whole skeleton, so every
    // body stood as a placeholder).
    CModelSkeleton& skel = file.skel;
    if (!stepSequences.empty())
        skel.seqTimes = {{COMPOSITE_SAMPLE_EVENT_LEFT_FOOT, 0.25f}, {COMPOSITE_SAMPLE_EVENT_RIGHT_FOOT, 0.75f}};
    for (CModelSequence& seq : skel.sequences) {
        const bool steps =
            std::find(stepSequences.begin(), stepSequences.end(), seq.animationId) != stepSequences.end();
        seq.firstTime = 0;
        seq.timeCount = steps ? 2 : 0;
        if (!steps && std::find(dyingSequences.begin(), dyingSequences.end(), seq.animationId) != dyingSequences.end()) {
            seq.word5 = uint32_t(COMPOSITE_SAMPLE_DYING_START);
            seq.word9 = uint32_t(COMPOSITE_SAMPLE_DYING_END);
        }
    }
    if (!dyingSequences.empty())
        DyingTrack(&skel);
    StepSounds(stepSounds, &skel);
    // The hands' points at the arms' ends and the off-hand arm's half-way
    // up the left arm (the pieces' arms hang at x = ±16 from z = -50 down
    // to -28), where held items, shields and put-away weapons hang.
    MdlBuildSetActionPoints(&file, {{COMPOSITE_SAMPLE_KEY_LEFT_HAND, -16, 0, -28},
                                    {COMPOSITE_SAMPLE_KEY_RIGHT_HAND, 16, 0, -28},
                                    {MDL_HEAD_LINK_KEY, 0, 0, MDL_CHARACTER_HEAD_Z},
                                    {COMPOSITE_SAMPLE_KEY_OFF_ARM, -19, 0, -38}});
    file.skel.headerFlags |= 0x1;   // the composite flag of the file's header
    file.skel.m_skeletonFlags |= MODEL_SKELETON_FLAG_COMPOSITED;
    for (float* cylinder : file.skel.boundingCylinders)
        cylinder[1] *= scale;
    std::vector<uint8_t> bytes;
    MdlWriteFile(file, CMdlFileExtras(), &bytes);
    files->push_back({id, std::move(bytes), COMPOSITE_SAMPLE_MODEL_STREAM});
}

}  // namespace

std::vector<CompositeWriterFile> CompositeWriteSample(const std::vector<uint32_t>& stepSequences,
                                                      const CompositeStepSounds& stepSounds,
                                                      const std::vector<uint32_t>& dyingSequences) {
    ImgRegisterAll();
    CSampleWriter w;
    w.content.rows = COMPOSITE_SAMPLE_ROWS;
    w.content.lists.resize(size_t(COMPOSITE_SAMPLE_ROWS) * COMPOSITE_LISTS_PER_ROW);
    SkeletonFile(COMPOSITE_SAMPLE_SKELETON, 1.0f, stepSequences, stepSounds, dyingSequences, &w.files);
    SkeletonFile(COMPOSITE_SAMPLE_SKELETON_ALT, 1.2f, stepSequences, stepSounds, dyingSequences, &w.files);

    w.content.records.push_back(CompositeRecord{});   // id 0
    CompositeRecord skeleton{};
    skeleton.header = CompositeMakeHeader(COMPOSITE_TYPE_SKELETON, 0, 0x21);
    skeleton.file[0] = skeleton.file[5] = COMPOSITE_SAMPLE_SKELETON;
    w.content.records.push_back(skeleton);   // 1
    skeleton.header = CompositeMakeHeader(COMPOSITE_TYPE_SKELETON_ALT, 0, 0x21);
    skeleton.file[0] = skeleton.file[5] = COMPOSITE_SAMPLE_SKELETON_ALT;
    w.content.records.push_back(skeleton);   // 2
    const Texel skin{0xFFE0E0E0, 0xFFB8B8B8};
    for (uint32_t type = COMPOSITE_TYPE_BODY_FIRST; type <= COMPOSITE_TYPE_BODY_LAST; ++type)
        w.Record(type, 0, {0, 1}, skin);                                          // 3..6
    const uint32_t face0a = w.Record(COMPOSITE_TYPE_FACE_SEX0, 0, {0}, {0xFFE8D0C0, 0xFF303030});   // 7
    const uint32_t face0b = w.Record(COMPOSITE_TYPE_FACE_SEX0, 0, {0}, {0xFFE8D0C0, 0xFF2040A0});   // 8
    const uint32_t face1a = w.Record(COMPOSITE_TYPE_FACE_SEX1, 0, {1}, {0xFFF0D8C8, 0xFF602020});   // 9
    const uint32_t face1b = w.Record(COMPOSITE_TYPE_FACE_SEX1, 0, {1}, {0xFFF0D8C8, 0xFF208020});   // 10
    const uint32_t hair0 = w.Record(COMPOSITE_TYPE_HAIR_SEX0, 0, {0}, {0xFF604020, 0xFF503018}, COMPOSITE_HEADER_SKIN_TINT);
    const uint32_t hair1 = w.Record(COMPOSITE_TYPE_HAIR_SEX1, 0, {1}, {0xFFC09040, 0xFFA07830}, COMPOSITE_HEADER_SKIN_TINT);
    const Texel chest[3] = {{0xFFB03020, 0xFF802010}, {0xFF2050C0, 0xFF103080}, {0xFF40A040, 0xFF207020}};
    // Plate, leather and scale: each chest sounds of its own material.
    const uint32_t chestMaterial[3] = {COMPOSITE_SAMPLE_CLASS_PLATE, COMPOSITE_SAMPLE_CLASS_LEATHER,
                                       COMPOSITE_SAMPLE_CLASS_SCALE};
    uint32_t chestIds[3];
    for (uint32_t p = 0; p < 3; ++p)
        chestIds[p] = w.Record(15, p + 1, {0, 1}, chest[p], 0, chestMaterial[p]);   // 13..15
    const uint32_t arms = w.Record(16, 1, {0, 1}, {0xFF808080, 0xFF606060});    // 16
    const uint32_t helm = w.Record(17, 0, {0, 1}, {0xFFC0C0C0, 0xFF909090}, COMPOSITE_HEADER_OVERLAY);   // 17
    ASSERT(chestIds[0] == COMPOSITE_SAMPLE_CHEST_FIRST);
    while (w.content.records.size() < COMPOSITE_SAMPLE_COSTUME_FIRST)
        w.content.records.push_back(CompositeRecord{});
    // Costume body set 1: pieces 0..3 for slots 5, 3, 6 and 2.
    const Texel costume{0xFFA020C0, 0xFFF0E040};
    for (uint32_t type : {18u, 15u, 14u, 17u})
        w.Record(type, 0, {0, 1}, costume);                                     // 60..63
    // The emblem: a plate on the chest showing the whole emblem page.
    CompositeRecord emblem{};
    emblem.header = CompositeMakeHeader(COMPOSITE_TYPE_EMBLEM, 0, 0x21);
    for (uint32_t sex : {0u, 1u}) {
        CModelFile file;
        MdlBuildCharacterPart(&file, {{sex ? 6.0f : 7.0f, 9.6f, -32, 14, 0}}, COMPOSITE_BLIT_EMBLEM, 0, 0, 1, 1);
        std::vector<uint8_t> bytes;
        MdlWriteFile(file, CMdlFileExtras(), &bytes);
        emblem.file[sex ? COMPOSITE_GROUP_SEX1 : 0] = w.nextFile;
        w.files.push_back({w.nextFile++, std::move(bytes), COMPOSITE_SAMPLE_MODEL_STREAM});
    }
    w.content.records.push_back(emblem);                                        // 64
    ASSERT(w.content.records.size() - 1 == COMPOSITE_SAMPLE_EMBLEM);
    // The second armour set, plate of profession 1: chest, legs, arms,
    // feet and a helm over the hair, dark steel trimmed with gold.
    const Texel plate{0xFF485060, 0xFFC8A040};
    for (uint32_t type : {15u, 14u, 16u, 18u, 17u})
        w.Record(type, 1, {0, 1}, plate, type == 17 ? COMPOSITE_HEADER_OVERLAY : 0, COMPOSITE_SAMPLE_CLASS_PLATE);   // 65..69
    ASSERT(w.content.records.size() - 1 == COMPOSITE_SAMPLE_SET2_FIRST + 4);

    // Every profession in the first race's row; the campaign professions
    // (7 and 8 of the second, 9 and 10 of the third) in their own rows too,
    // with the faces in another order, so that the other races find them.
    auto fill = [&](uint32_t row, uint32_t p, bool swapFaces) {
        w.List(row, p, COMPOSITE_TYPE_SKELETON) = {1};
        w.List(row, p, COMPOSITE_TYPE_SKELETON_ALT) = {2};
        for (uint32_t type = COMPOSITE_TYPE_BODY_FIRST; type <= COMPOSITE_TYPE_BODY_LAST; ++type)
            w.List(row, p, type) = {uint16_t(type)};
        w.List(row, p, COMPOSITE_TYPE_FACE_SEX0) = {uint16_t(swapFaces ? face0b : face0a), uint16_t(swapFaces ? face0a : face0b)};
        w.List(row, p, COMPOSITE_TYPE_FACE_SEX1) = {uint16_t(swapFaces ? face1b : face1a), uint16_t(swapFaces ? face1a : face1b)};
        w.List(row, p, COMPOSITE_TYPE_HAIR_SEX0) = {uint16_t(hair0)};
        w.List(row, p, COMPOSITE_TYPE_HAIR_SEX1) = {uint16_t(hair1)};
        w.List(row, p, 17) = {uint16_t(helm)};
        w.List(row, p, COMPOSITE_TYPE_EMBLEM) = {uint16_t(COMPOSITE_SAMPLE_EMBLEM)};
    };
    for (uint32_t p = 1; p < COMPOSITE_LIST_PROFESSIONS; ++p)
        fill(0, p, false);
    for (uint32_t p : {7u, 8u})
        fill(1, p, true);
    for (uint32_t p : {9u, 10u})
        fill(2, p, true);
    for (uint32_t p = 0; p < 3; ++p)
        w.List(0, p + 1, 15) = {uint16_t(chestIds[p])};
    w.List(0, 1, 16) = {uint16_t(arms)};

    w.files.push_back({COMPOSITE_DATA_FILE_ID, CompositeDataWrite(w.content)});
    return std::move(w.files);
}
