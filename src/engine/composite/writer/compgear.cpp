#include "engine/composite/writer/compgear.h"

#include "base/file/file.h"
#include "engine/composite/writer/comptexfile.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/writer/mdlcompact_testing.h"

#include <cmath>

namespace {

// The link keys the composite skeleton's points carry (what the views and
// the composite link at): the two hands and the off-hand arm.
constexpr uint32_t KEY_RIGHT_HAND = 0x5F19EA9B;
constexpr uint32_t KEY_LEFT_HAND = 0x0932B878;
// Where a drop model carries the item it drops.
constexpr uint32_t KEY_CARRIED = 0x8EBF;

// Animations the world objects play: an item lying (0x303E5306), a gadget
// standing and opening, and animation 0, what ghosts and drops play.
constexpr uint32_t ANIM_ITEM_IDLE = 0x303E5306;
constexpr uint32_t ANIM_GADGET_IDLE = 0x36F05E31;
constexpr uint32_t ANIM_GADGET_ACTIVATE = 0x35E6AE29;
constexpr uint32_t EVENT_EXECUTE = 1;

// Texture rows: the top half (trim, blade, flame) and the bottom half
// (body, grip, cloth).
constexpr float TOP0 = 0, TOP1 = 0.5f, LOW0 = 0.5f, LOW1 = 1;

struct Colours {
    uint32_t low, top;
};

// A put-away weapon lies on the back: from a hand point at x = ±16 the
// back's middle is 12 units across and 11 behind (the figures face +y).
constexpr float BACK_ACROSS = 12, BACK_BEHIND = -11;

struct GearModel {
    uint32_t fileId;
    Colours colours;
    std::vector<MdlFigureBox> boxes;
    std::vector<uint32_t> sequences;
};

// Boxes: centre x, y, half x, y, bottom, height (up is -z), texture rows.
std::vector<MdlFigureBox> Blade(float x, float y, float bottom, float length) {
    return {{x, y, 1.0f, 1.0f, bottom, 6, LOW0, LOW1},                     // grip
            {x, y, 4.0f, 1.5f, bottom - 6, 1.5f, TOP0, TOP1},              // guard
            {x, y, 1.2f, 0.6f, bottom - 7.5f, length, TOP0, TOP1}};        // blade
}
std::vector<MdlFigureBox> Stave(float x, float y, float bottom, float length, float head) {
    std::vector<MdlFigureBox> boxes{{x, y, 0.9f, 0.9f, bottom, length, LOW0, LOW1}};
    if (head > 0)
        boxes.push_back({x, y, head, head, bottom - length, 2 * head, TOP0, TOP1});
    return boxes;
}
std::vector<MdlFigureBox> Bow(float x, float y, float bottom, float length) {
    return {{x, y, 0.8f, 0.8f, bottom, length, LOW0, LOW1},
            {x, y - 2.5f, 0.25f, 0.25f, bottom - 1, length - 2, TOP0, TOP1},   // the string
            {x, y, 1.3f, 1.3f, bottom - length / 2 + 3, 6, TOP0, TOP1}};       // the grip
}
std::vector<MdlFigureBox> Shield(float x, float y, float half, float bottom) {
    return {{x, y, half, 1.0f, bottom, 2.6f * half, LOW0, LOW1},
            {x, y + 1.5f, half / 3, 1.0f, bottom - 0.9f * half, 0.8f * half, TOP0, TOP1}};   // the boss
}
std::vector<MdlFigureBox> Hammer(float x, float y, float bottom, float length) {
    return {{x, y, 0.9f, 0.9f, bottom, length, LOW0, LOW1}, {x, y, 4, 2.5f, bottom - length, 6, TOP0, TOP1}};
}

std::vector<GearModel> Models() {
    const Colours steel{0xFF6A4020, 0xFFD8D8E0}, wood{0xFF7A5030, 0xFF302010}, red{0xFF8A2020, 0xFFC8A040},
        torch{0xFF5A3A18, 0xFFF0A020}, orb{0xFF404070, 0xFF80C0FF}, dark{0xFF303038, 0xFFA0A0B0},
        gold{0xFF805010, 0xFFF0D060};
    const std::vector<uint32_t> held{0, ANIM_ITEM_IDLE};
    std::vector<GearModel> models = {
        // The sample items, held at their links (and lying where dropped).
        {COMPOSITE_GEAR_SWORD, steel, Blade(0, 2, 3, 30), held},
        {COMPOSITE_GEAR_SHIELD, red, Shield(0, 5, 8, 10), held},
        {COMPOSITE_GEAR_BOW, wood, Bow(0, 3, 20, 42), held},
        // Held in place of the hands' items while the status asks.
        {14392, torch, Stave(0, 2, 4, 16, 2.5f), held},                  // right hand, states 3 to 5
        {369360, orb, Stave(0, 2, 16, 56, 3), held},                     // right hand, state 1
        {369359, dark, Hammer(0, 2, 4, 26), held},                       // right hand, state 2
        {369356, red, Shield(0, 5, 6, 8), held},                         // off-hand arm, state 2
        {158394, gold, Stave(0, 2, 4, 6, 3), held},                      // left hand, state 4
        {175885, orb, Stave(0, 2, 0, 2, 4), held},                       // left hand, value 1
        {230701, steel, Blade(0, 2, 3, 12), held},                       // left hand, value 2
        // Put away, from the right hand's point (kind 9) or the left's
        // (kind 8) to the back, or hanging from both hands (kind 7).
        {153621, steel, Blade(-BACK_ACROSS, BACK_BEHIND, 4, 30), held},
        {153624, wood, Bow(BACK_ACROSS, BACK_BEHIND, 16, 42), held},
        {153627, wood, {{BACK_ACROSS, BACK_BEHIND, 3, 2, 2, 24, LOW0, LOW1}}, held},
        {153630, dark, Hammer(-BACK_ACROSS, BACK_BEHIND, 4, 30), held},
        {153633, orb, Stave(-BACK_ACROSS, BACK_BEHIND, 14, 50, 3), held},
        {153636, gold, Hammer(-BACK_ACROSS, BACK_BEHIND, 2, 26), held},
        {164529, steel, Blade(0, -5, 22, 14), held},
        {265607, wood, Bow(BACK_ACROSS, BACK_BEHIND, 18, 46), held},
        {265608, dark, Stave(-BACK_ACROSS, BACK_BEHIND, 16, 56, 1.5f), held},
        // The chest: a box with a lid that opens (its execute point half a
        // second in) and stands.
        {COMPOSITE_GEAR_CHEST, {0xFF6A4424, 0xFFC89A40},
         {{0, 0, 14, 10, 0, 14, LOW0, LOW1}, {0, 0, 15, 11, -14, 6, TOP0, TOP1}},
         {0, ANIM_GADGET_IDLE, ANIM_GADGET_ACTIVATE}},
        // What an item drops out of: a sack that carries it.
        {84584, {0xFF8A7050, 0xFFB09870}, {{0, 0, 8, 8, 0, 12, LOW0, LOW1}, {0, 0, 3, 3, -12, 4, TOP0, TOP1}}, {0}},
        // The glow under an item on the ground: a flat pale plate.
        {23098, {0xFFF0F0A0, 0xFFFFFFE0}, {{0, 0, 11, 11, 0, 0.5f, LOW0, LOW1}}, {0}},
    };
    // The map flags: a pole with a cloth of the flag's colour (flag 0 red,
    // 1 and 4 to 7 blue, 2 green, 3 yellow).
    const struct {
        uint32_t file, cloth;
    } flags[] = {{254690, 0xFFD03030}, {254695, 0xFF3050D0}, {254696, 0xFF30A040}, {254697, 0xFFE0C020}};
    for (const auto& flag : flags)
        models.push_back({flag.file,
                          {0xFF808070, flag.cloth},
                          {{0, 0, 0.8f, 0.8f, 0, 40, LOW0, LOW1}, {6, 0, 6, 0.4f, -28, 12, TOP0, TOP1}},
                          {0}});
    return models;
}

// A model in both streams, as a download's expansion leaves it.
void PutModel(uint32_t id, CModelFile file, std::vector<CompositeWriterFile>* files) {
    std::vector<uint8_t> full, compact;
    MdlWriteFile(file, CMdlFileExtras(), &full);
    MdlFitCompact(&file);
    MdlWriteCompactFile(file, CMdlCompactExtras(), &compact);
    files->push_back({id, std::move(compact), 0});
    files->push_back({id, std::move(full), COMPOSITE_SAMPLE_MODEL_STREAM});
}

constexpr uint32_t TABARD_W = 256, TABARD_H = 128, EMBLEM_SIDE = 64;

// The tabard's pictures are painted in the emblem page's own format, so
// that every step of the painting has a blitter.
std::vector<uint32_t> TabardPixels(uint32_t w, uint32_t h, uint32_t kind, bool emblem) {
    std::vector<uint32_t> pixels(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            bool on = true;
            const int32_t cx = int32_t(x) - int32_t(w / 2), cy = int32_t(y) - int32_t(h / 2);
            if (emblem) {
                switch (kind) {
                case 0: on = std::abs(cx) + std::abs(cy) < int32_t(w / 2) - 4; break;           // a diamond
                case 1: on = cx * cx + cy * cy < int32_t(w * w / 5); break;                      // a disc
                case 2: on = std::abs(cx) < int32_t(w / 8) || std::abs(cy) < int32_t(h / 8); break;   // a cross
                default: on = std::abs(cx) < int32_t(w / 3) && std::abs(cy) < int32_t(h / 3); break;  // a square
                }
            } else {
                switch (kind) {
                case 0: on = std::abs(cy) < int32_t(h / 6); break;                               // a band across
                case 1: on = std::abs(cx) < int32_t(w / 10); break;                              // a band down
                case 2: on = (x / 16 + y / 16) % 2 == 0; break;                                  // checks
                default: on = (cx < 0) == (cy < 0); break;                                       // quarters
                }
            }
            pixels[size_t(y) * w + x] = on ? 0xFFFFFFFF : 0x00FFFFFF;
        }
    return pixels;
}

}  // namespace

std::vector<uint32_t> CompositeGearModelIds() {
    std::vector<uint32_t> ids;
    for (const GearModel& model : Models())
        ids.push_back(model.fileId);
    return ids;
}

std::vector<CompositeWriterFile> CompositeWriteGear() {
    std::vector<CompositeWriterFile> files;
    std::vector<Colours> textures;
    for (const GearModel& model : Models()) {
        uint32_t texture = 0;
        while (texture < textures.size() &&
               (textures[texture].low != model.colours.low || textures[texture].top != model.colours.top))
            ++texture;
        if (texture == textures.size()) {
            textures.push_back(model.colours);
            files.push_back({COMPOSITE_GEAR_FIRST_TEXTURE + texture,
                             MdlBuildTwoToneTga(model.colours.low, model.colours.top, 8)});
        }
        char16_t path[3];
        FormatArchiveFileId(COMPOSITE_GEAR_FIRST_TEXTURE + texture, path);
        CModelFile file;
        MdlBuildBoxFigure(&file, path, model.boxes, model.sequences);
        if (model.fileId == COMPOSITE_GEAR_CHEST) {
            for (CModelSequence& seq : file.skel.sequences)
                if (seq.animationId == ANIM_GADGET_ACTIVATE) {
                    seq.firstTime = uint32_t(file.skel.seqTimes.size());
                    seq.timeCount = 1;
                    file.skel.seqTimes.push_back({EVENT_EXECUTE, 0.5f});
                }
        }
        if (model.fileId == 84584)
            MdlBuildSetActionPoints(&file, {{KEY_CARRIED, 0, 0, -16}});
        PutModel(model.fileId, std::move(file), &files);
    }
    // The tabard: the background (tinted by the team or guild colour), the
    // pattern's picture beside it, the layers and the emblem images; their
    // alpha is the shape.
    files.push_back({COMPOSITE_GEAR_TABARD_BACKGROUND,
                     CompositeTextureFile(GR_FORMAT_DXT5, {TABARD_W, TABARD_H}, std::vector<uint32_t>(TABARD_W * TABARD_H, 0xFFE8E8E8))});
    files.push_back({COMPOSITE_GEAR_TABARD_BACKGROUND + 1,
                     CompositeTextureFile(GR_FORMAT_DXT5, {TABARD_W, TABARD_H}, TabardPixels(TABARD_W, TABARD_H, 2, false))});
    for (uint32_t i = 0; i < COMPOSITE_GEAR_TABARD_LAYERS; ++i)
        files.push_back({COMPOSITE_GEAR_TABARD_LAYER_FIRST + i,
                         CompositeTextureFile(GR_FORMAT_DXT5, {TABARD_W, TABARD_H}, TabardPixels(TABARD_W, TABARD_H, i, false))});
    for (uint32_t i = 0; i < COMPOSITE_GEAR_EMBLEMS; ++i)
        files.push_back({COMPOSITE_GEAR_EMBLEM_FIRST + i,
                         CompositeTextureFile(GR_FORMAT_DXT5, {EMBLEM_SIDE, EMBLEM_SIDE}, TabardPixels(EMBLEM_SIDE, EMBLEM_SIDE, i, true))});
    return files;
}
