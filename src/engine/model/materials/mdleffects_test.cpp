/*
 * Tests the parser of effects files, the loading of a table and the two lookups in it. The parser
 * tests build a file in memory with MmetWrite, from a sample or with single fields overwritten,
 * and hand the bytes straight to ModelEffectsParse. The fixture tests write the file to disk and
 * load it through ModelEffectsInitialize, because they need the textures opened and the art root
 * in place. The lookup tests then ask the loaded table about made-up geometries and read the
 * captured log to tell one failure from another. The sample files have the keys 5 and 9 and two
 * material names, so most expected numbers follow from that two by two grid.
 */
#include "engine/model/materials/mdleffects.h"

#include "base/rtl/program/path.h"
#include "base/services/profile.h"
#include "engine/gr/materials/grmaterial_fixture.h"
#include "engine/model/writer/mdleffects_testing.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/file/mdlmtl.h"
#include "sys/env/env_testing.h"

#include <cstring>
#include <filesystem>

namespace {

// The name of the file behind a texture. One without a file gives an empty string, so a wrong
// texture fails the comparison instead of following a null pointer.
std::u16string TextureName(HGrTexture texture) {
    CIGrTextureFile* file = IGrTexture2dGetData(IGrTextureFromHandle(texture))->m_file;
    return file ? file->m_name : u"";
}

// Gives each test an art root on disk with the one texture the path sample names, a table of its
// own and a log capture. Tests that go through ModelEffectsSetFiles use the two global tables
// instead, which is why TearDown empties those as well.
class ModelEffectsTest : public GrMaterialTest {
protected:
    void SetUp() override {
        GrMaterialTest::SetUp();
        // The closing separator matters: one test compares this string with ModelEffectsArtRoot()
        // as it stands, and Root() appends to it directly.
        m_root = m_dir + "/art/";
        std::filesystem::create_directories(m_root + "fx");
        WriteFile("art/fx/glow.tex", GrTexTestFile("TXTR", GR_FORMAT_ARGB8888, {4, 4}, 1, 0x40));
        // Has to be set before Load, since the root is read from the environment when a table
        // loads.
        m_env.Set("ArtRoot", m_root);
    }
    void TearDown() override {
        // The table's textures are closed while the base fixture is still up, hence before its
        // TearDown.
        ModelEffectsFree(&m_table);
        // The global tables outlive a test, so whatever SetFiles loaded is dropped here for the
        // next one.
        ModelEffectsSetFiles(0, nullptr);
        GrMaterialTest::TearDown();
    }
    // Goes through a real file, as the start-up does. Calling it again in one test is fine,
    // because loading frees the table first.
    void Load(const MmetWriteFile& file) {
        const std::u16string path = MmetTestPath(WriteFile("effects.mmet", MmetWrite(file)));
        ModelEffectsInitialize(&m_table, path.c_str());
    }

    // The archive sample without its table texture: no archive is open, so
    // a texture named by file id would wait for the download for good.
    static MmetWriteFile ArchiveSample() {
        MmetWriteFile file = MmetSampleArchive();
        // With no texture entries left, a table index of 0 is already out of range and would get
        // the whole file refused, so each user of the texture table has to be changed too.
        file.texIds.clear();
        file.keys[0].layers[1].texType = MMET_TEX_COLOR;
        // Slots of the model are not checked at load but at lookup, against the material asked
        // about, so this type needs no texture entry in the file.
        for (MmetWriteKey& key : file.keys)
            for (MmetWriteEntry& entry : key.entries)
                for (uint32_t& type : entry.texType)
                    type = MMET_SLOT_MODEL;
        return file;
    }
    // Joined without a separator, because m_root already ends in one.
    std::u16string Root(const std::string& rest) { return MmetTestPath(m_root) + MmetTestPath(rest); }

    std::string m_root;
    SysEnvOverride m_env;
    LogCapture m_log;
    ModelEffectsTable m_table;
};

// Copied with memcpy since the position need not be aligned. The caller keeps at + 4 within the
// bytes; nothing here checks it.
uint32_t FieldAt(const std::vector<uint8_t>& bytes, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}
// Changes a file that is already written, for damage to offsets and counts that the writer works
// out by itself.
void SetField(std::vector<uint8_t>* bytes, uint32_t at, uint32_t v) { std::memcpy(bytes->data() + at, &v, 4); }

}  // namespace

// Both samples must pass the same expectations, which shows that the two modes differ in how names
// and textures are stored and not in the records.
TEST(ModelEffectsParse, ConvertsTheLayerRecordsAndKeepsTheEntries) {
    for (const MmetWriteFile& file : {MmetSampleArchive(), MmetSamplePath()}) {
        const std::vector<uint8_t> bytes = MmetWrite(file);
        const char* why = nullptr;
        const auto d = ModelEffectsParse(bytes.data(), uint32_t(bytes.size()), &why);
        ASSERT_TRUE(d) << why;
        EXPECT_EQ(d->keys, (std::vector<uint32_t>{5, 9}));
        ASSERT_EQ(d->layerEffects.size(), 2u);
        // Key 5 owns layers 0 and 1, so layer 2 below is the first one of key 9.
        EXPECT_EQ(d->layerEffects[0].count, 2u);
        // Stored codes 1, 4 and 12 are the graphics operations 3, 7 and 6;
        // stored flag 0x8 is layer flag 0x20, and alone it is cleared.
        EXPECT_EQ(d->layers[0].texOp, 3u);
        EXPECT_EQ(d->layers[1].texOp, 7u);
        EXPECT_EQ(d->layers[2].texOp, 6u);
        EXPECT_EQ(d->layers[1].texFlags, MdlMtlConvertTexFlags(0x8));
        // The sample uses -3 on purpose: the refusal test below shows that -4 is no longer
        // accepted.
        EXPECT_EQ(d->layers[2].texArray, -3);
        // Two keys by two names. Entry k * 2 + n belongs to key k and name n, so entry 0 is key 5
        // with the first name.
        ASSERT_EQ(d->entries.size(), 4u);
        EXPECT_EQ(d->entries[0].items.size(), 3u);
        EXPECT_EQ(d->constNames, (std::vector<std::string>{"mdlGlowColor", "mdlGlowAnim"}));
        EXPECT_EQ(d->constValues[1][3], 2.0f);
        // The counts agree for both samples although they come from different vectors, the ids in
        // archive mode and the strings in path mode.
        EXPECT_EQ(d->NameCount(), 2u);
        EXPECT_EQ(d->TexCount(), 1u);
    }
}

TEST(ModelEffectsParse, RefusesWhatTheHeaderCheckRefuses) {
    std::vector<uint8_t> bytes = MmetWrite(MmetSampleArchive());
    // Exactly 12 bytes, and a size word equal to the size.
    EXPECT_FALSE(ModelEffectsParse(bytes.data(), 12));
    // Each copy differs from the accepted file in a single field, so that field alone can be the
    // reason for the refusal.
    std::vector<uint8_t> sized = bytes;
    SetField(&sized, 8, uint32_t(sized.size()));
    EXPECT_FALSE(ModelEffectsParse(sized.data(), uint32_t(sized.size())));
    std::vector<uint8_t> version = bytes;
    // Offset 4 holds the version, and 2 is not one the parser takes.
    SetField(&version, 4, 2);
    EXPECT_FALSE(ModelEffectsParse(version.data(), uint32_t(version.size())));
    // The unchanged bytes are accepted, without which the refusals above would prove nothing.
    EXPECT_TRUE(ModelEffectsParse(bytes.data(), uint32_t(bytes.size())));
}

// The original checks the size word only: every other offset, count and
// string is checked here, and any one of them refuses the file.
TEST(ModelEffectsParse, EveryOffsetAndCountOfTheHeaderIsChecked) {
    for (const MmetWriteFile& file : {MmetSampleArchive(), MmetSamplePath()}) {
        const std::vector<uint8_t> bytes = MmetWrite(file);
        // These fields hold offsets counted from the field itself, so a field at 20 holding 100
        // points at byte 120.
        for (uint32_t field : {MMET_FIELD_KEYS, MMET_FIELD_LAYER_RECORDS, MMET_FIELD_NAMES, MMET_FIELD_ENTRIES,
                               MMET_FIELD_CONST_NAMES, MMET_FIELD_TEXTURES, MMET_FIELD_COLORS,
                               MMET_FIELD_CONST_VALUES}) {
            // Three ways to leave the file: a start only two bytes before the end, a start before
            // the first byte, and one far past the end. For a field at 20 the second target is
            // -24, which is 0xFFFFFFE8 as an unsigned number and catches a check that lets the sum
            // wrap.
            for (uint32_t target : {uint32_t(bytes.size()) - 2, uint32_t(-4 - int32_t(field)), 0x7FFFFFF0u}) {
                std::vector<uint8_t> bad = bytes;
                SetField(&bad, field, target - field);
                EXPECT_FALSE(ModelEffectsParse(bad.data(), uint32_t(bad.size()))) << field << " " << target;
            }
        }
        // 0x40000000 is there for the arithmetic: times a record size of 4 it is 2^32, which is 0
        // in 32 bits, so a size computed that way would seem to fit. The other two are a count
        // moderately too large and the largest possible one.
        for (uint32_t count : {16u, 32u, 52u, 60u})
            for (uint32_t value : {FieldAt(bytes, count) + 1000, 0xFFFFFFFFu, 0x40000000u}) {
                std::vector<uint8_t> bad = bytes;
                SetField(&bad, count, value);
                EXPECT_FALSE(ModelEffectsParse(bad.data(), uint32_t(bad.size()))) << count << " " << value;
            }
    }
}

TEST(ModelEffectsParse, RefusesRecordsThatIndexOutsideTheirTables) {
    // One change to the path sample. The lambdas capture nothing, so they convert to plain
    // function pointers.
    struct Case {
        const char* what;
        void (*change)(MmetWriteFile*);
    };
    // Most values are the first one out of range. The sample has one colour and one texture, so
    // index 1 is bad for both; texture type 3 follows MMET_TEX_NONE; replacement type 0 is neither
    // MMET_SLOT_TABLE nor MMET_SLOT_MODEL. The last path starts inside the art root and leaves it
    // later: "a" goes down one level, the first ".." returns to the root and the second passes it,
    // so looking only at how a path begins is not enough.
    const Case cases[] = {
        {"colour index", [](MmetWriteFile* f) { f->keys[0].layers[0].texIndex = 1; }},
        {"texture index", [](MmetWriteFile* f) { f->keys[0].layers[1].texIndex = 1; }},
        {"texture type", [](MmetWriteFile* f) { f->keys[0].layers[1].texType = 3; }},
        {"coordinate set", [](MmetWriteFile* f) { f->keys[0].layers[1].texArray = -4; }},
        {"replacement texture", [](MmetWriteFile* f) { f->keys[0].entries[0].texIndex[0] = 1; }},
        {"replacement type", [](MmetWriteFile* f) { f->keys[0].entries[0].texType[1] = 0; }},
        {"constant name", [](MmetWriteFile* f) { f->keys[0].entries[0].items[0].name = 0xFFFFFFFF; }},
        {"constant value", [](MmetWriteFile* f) { f->keys[0].entries[0].items[0].value = 2; }},
        {"texture outside the art root", [](MmetWriteFile* f) { f->texNames[0] = u"..\\x.tex"; }},
        {"absolute texture", [](MmetWriteFile* f) { f->texNames[0] = u"\\etc\\x.tex"; }},
        {"replacement outside the art root", [](MmetWriteFile* f) { f->keys[1].entries[1].fileName = u"a\\..\\..\\b"; }},
    };
    for (const Case& c : cases) {
        MmetWriteFile file = MmetSamplePath();
        c.change(&file);
        const std::vector<uint8_t> bytes = MmetWrite(file);
        // Unnamed constant values are counted by the items that use them:
        // value 2 needs a third vector the file does not hold.
        EXPECT_FALSE(ModelEffectsParse(bytes.data(), uint32_t(bytes.size()))) << c.what;
    }
    // Other item types are ignored, whatever their indices.
    MmetWriteFile file = MmetSamplePath();
    file.keys[0].entries[0].items.push_back({0xFFFFFFFF, 8, 0xFFFFFFFF});
    const std::vector<uint8_t> bytes = MmetWrite(file);
    EXPECT_TRUE(ModelEffectsParse(bytes.data(), uint32_t(bytes.size())));
}

TEST(ModelEffectsParse, StringsMustEndInsideTheFile) {
    MmetWriteFile file = MmetSamplePath();
    // One constant name with one item using it. The items that used the second name have to go, or
    // the file would be refused for them before its strings matter.
    file.constNames = {"x"};
    file.keys[1].entries[1].items.clear();
    file.keys[0].entries[0].items = {{0, MMET_ITEM_NAMED, 0}};
    std::vector<uint8_t> bytes = MmetWrite(file);
    // Accepted before the damage, so the refusal below is due to the moved name.
    ASSERT_TRUE(ModelEffectsParse(bytes.data(), uint32_t(bytes.size())));
    // Point the one constant name at the file's last byte, which is not 0.
    const uint32_t table = MMET_FIELD_CONST_NAMES + FieldAt(bytes, MMET_FIELD_CONST_NAMES);
    bytes.back() = 'x';
    // The entry's offset counts from the entry itself. With 400 bytes and the entry at 300 it
    // becomes 99, and 300 + 99 is byte 399, the last one. The name then has no terminator before
    // the file ends.
    SetField(&bytes, table, uint32_t(bytes.size()) - 1 - table);
    EXPECT_FALSE(ModelEffectsParse(bytes.data(), uint32_t(bytes.size())));
}

// Arrays shared between keys would let a small file stand for a huge
// table: the arrays together must fit in the file.
TEST(ModelEffectsParse, RefusesArraysThatClaimMoreThanTheFile) {
    std::vector<uint8_t> bytes = MmetWrite(MmetSampleArchive());
    // Key 9's replacement array is made key 5's: each is read twice.
    const uint32_t table = MMET_FIELD_ENTRIES + FieldAt(bytes, MMET_FIELD_ENTRIES);
    // The table holds one offset per key, key 5's at table and key 9's four bytes on.
    const uint32_t first = table + FieldAt(bytes, table);
    // Key 9's offset counts from its own place, so it is 4 less than key 5's for the same array:
    // with the table at 200 and the array at 300 they are 100 and 96.
    SetField(&bytes, table + 4, first - (table + 4));
    // Sharing alone is no reason to refuse, as long as the claims together still fit in the file.
    EXPECT_TRUE(ModelEffectsParse(bytes.data(), uint32_t(bytes.size())));
    // Many names over one key's array claim more than the file holds.
    SetField(&bytes, 32, uint32_t(bytes.size() / 32));
    EXPECT_FALSE(ModelEffectsParse(bytes.data(), uint32_t(bytes.size())));
}

TEST_F(ModelEffectsTest, LoadingOpensTheTexturesUnderTheArtRootAndTheColours) {
    Load(MmetSamplePath());
    ASSERT_TRUE(m_table.header);
    // The root comes back unchanged, as it already ends in a separator. Widening char by char is
    // enough for a plain ASCII path.
    EXPECT_EQ(std::u16string(ModelEffectsArtRoot()), std::u16string(m_root.begin(), m_root.end()));
    ASSERT_EQ(m_table.textures.size(), 1u);
    EXPECT_EQ(TextureName(m_table.textures[0]), Root("fx\\glow.tex"));
    ASSERT_EQ(m_table.colorTextures.size(), 1u);
    // The sample's colour is opaque, and its solid texture has to keep that alpha.
    EXPECT_EQ(GrTextureSampleAlpha(m_table.colorTextures[0], nullptr, 0), 255u);
}

TEST_F(ModelEffectsTest, WithoutTheVariableTheArtRootIsTheSetting) {
    // The variable takes precedence over the setting, so it has to go first, and the load that
    // follows is what notices.
    m_env.Unset("ArtRoot");
    Load(MmetSamplePath());
    EXPECT_EQ(std::u16string(ModelEffectsArtRoot()), MODEL_ART_ROOT_DEFAULT);
    HProfile profile = ProfileCreate();
    // Given without a closing separator on purpose: the expected root below has one appended.
    ProfileSetString(profile, u"Model", u"ArtRoot", u"/home/art", 0);
    ProfileSetUnsigned(profile, u"Model", u"EffectsFileId", 0x1234, 0);
    ModelEffectsLoadSettings(profile);
    EXPECT_EQ(std::u16string(ModelEffectsArtRoot()), u"/home/art\\");
    EXPECT_EQ(ModelEffectsGetFileId(), 0x1234u);
    HandleClose(profile);
    // An empty profile brings both defaults back. The settings belong to no table, so this also
    // keeps the values above from reaching later tests.
    profile = ProfileCreate();
    ModelEffectsLoadSettings(profile);
    EXPECT_EQ(ModelEffectsGetFileId(), MODEL_EFFECTS_FILE_ID);
    EXPECT_EQ(std::u16string(ModelEffectsArtRoot()), MODEL_ART_ROOT_DEFAULT);
    HandleClose(profile);
}

TEST_F(ModelEffectsTest, ARefusedOrMissingFileLeavesTheTableEmpty) {
    // A good file is loaded first, so that the empty table afterwards shows the old contents were
    // dropped and not merely never there.
    Load(MmetSamplePath());
    ASSERT_TRUE(m_table.header);
    std::vector<uint8_t> bytes = MmetWrite(MmetSamplePath());
    // Long enough to be read but too short to be accepted, whereas the missing file further down
    // fails at the reading.
    bytes.resize(12);
    const std::u16string path = MmetTestPath(WriteFile("short.mmet", bytes));
    ModelEffectsInitialize(&m_table, path.c_str());
    EXPECT_FALSE(m_table.header);
    EXPECT_TRUE(m_table.data.empty());
    EXPECT_TRUE(m_table.textures.empty());
    EXPECT_TRUE(m_log.Saw(u"ModelEffectsInitialize() failed on file '" + path + u"'"));
    ModelEffectsInitialize(&m_table, MmetTestPath(m_dir + "/none.mmet").c_str());
    EXPECT_FALSE(m_table.header);
    uint32_t count = 0;
    // Left uninitialised on purpose: a lookup in an empty table returns before it touches the
    // arrays.
    HGrTexture textures[16];
    uint32_t ops[16], flags[16];
    int32_t arrays[16], transforms[16];
    uint32_t out = 0;
    EXPECT_FALSE(ModelEffectsAddLayers(&m_table, 5, {&count, textures, ops, flags, arrays, transforms}, 0, &out,
                                       nullptr));
}

TEST_F(ModelEffectsTest, LayersAreAddedUpToSixteenWithTheirFlags) {
    MmetWriteFile file = MmetSamplePath();
    for (int i = 0; i < 10; ++i)
        file.keys[1].layers.push_back({2, MMET_TEX_TABLE, 0, 0, 1});
    Load(file);
    ASSERT_TRUE(m_table.header);
    HGrTexture textures[16] = {};
    uint32_t ops[16] = {}, flags[16] = {};
    int32_t arrays[16] = {}, transforms[16] = {};
    // A template without a counter. The copy below gets one, and since it holds pointers, both
    // calls write to the same arrays.
    const ModelMtlLayerArrays layers{nullptr, textures, ops, flags, arrays, transforms};

    // The material is taken to have two layers already, so key 5's two layers go to the indices 2
    // and 3.
    uint32_t count = 2, out = 0;
    ModelMtlLayerArrays two = layers;
    two.layerCount = &count;
    const ModelEffectLayers* record = nullptr;
    // The base of 7 is passed although key 5 does not ask for it, so that the zero transforms
    // below mean something.
    ASSERT_TRUE(ModelEffectsAddLayers(&m_table, 5, two, 7, &out, &record));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(out, MODEL_OUT_FLAG_OPAQUE_TINT);
    EXPECT_EQ(record->flags, MMET_LAYERS_OPAQUE_TINT);
    EXPECT_EQ(textures[2], m_table.colorTextures[0]);
    EXPECT_EQ(textures[3], m_table.textures[0]);
    EXPECT_EQ(ops[2], 3u);
    EXPECT_EQ(arrays[2], -1);
    EXPECT_EQ(transforms[2], 0);
    EXPECT_EQ(transforms[3], 0);

    // Key 9 adds 11 layers with the transform base; 9 existing layers and
    // the effect stop at 16.
    count = 9;
    // The lookup only adds bits to the flag word, so key 5's bit would still be there without
    // this.
    out = 0;
    ASSERT_TRUE(ModelEffectsAddLayers(&m_table, 9, two, 7, &out, nullptr));
    EXPECT_EQ(count, MODEL_MAX_LAYERS);
    EXPECT_EQ(out, MODEL_OUT_FLAG_PROJECTION);
    // Key 9's own layer has no texture and comes first, at index 9. Of the ten layers added above,
    // six still fit behind it.
    EXPECT_EQ(textures[9], nullptr);
    for (uint32_t i = 9; i < 16; ++i)
        EXPECT_EQ(transforms[i], 7) << i;
    // 6 lies between the two keys, so the search stops at 9 and only the comparison for equality
    // turns it down.
    EXPECT_FALSE(ModelEffectsAddLayers(&m_table, 6, two, 7, &out, nullptr));
}

namespace {

// What the slot callback gets as its context: the one texture the made-up material has.
struct SlotContext {
    HGrTexture slot0;
};
// Returns the same texture whatever the slot, so the tests see that a texture came from the model,
// not which slot was asked for.
HGrTexture SlotTexture(void* context, uint32_t) { return static_cast<SlotContext*>(context)->slot0; }

// A geometry with two binary materials of one texture slot each, whose
// material files are a and b.
CModelGeometry BinaryGeometry(const std::u16string& a, const std::u16string& b) {
    CModelGeometry geom;
    geom.m_binaryMtls.resize(2);
    // value1 is the number of texture slots the lookup checks against, so 1 permits slot 0 and
    // nothing else.
    for (CModelBinaryMtl& mtl : geom.m_binaryMtls)
        mtl.value1 = 1;
    geom.materialPaths.strings = {a, b};
    return geom;
}

}  // namespace

TEST_F(ModelEffectsTest, ArchiveReplacementsAreFoundByTheMaterialsFileId) {
    Load(ArchiveSample());
    // A file id as text takes two characters and a terminator. The strings below are built with a
    // length of 2 to leave the terminator out.
    char16_t idA[3], idB[3], idC[3];
    FormatArchiveFileId(0x100, idA);
    FormatArchiveFileId(0x200, idB);
    FormatArchiveFileId(0x300, idC);
    const CModelGeometry geom = BinaryGeometry(std::u16string(idA, 2), std::u16string(idB, 2));
    SlotContext context{Texture(0xFF0000FF)};
    char16_t file[SYS_MAX_PATH];
    std::vector<HGrTexture> textures;
    const ModelEffectEntry* entry = nullptr;
    // The model's own file name plays no part in archive mode; idC merely fills the parameter.
    ASSERT_TRUE(ModelEffectsFindReplacement(&m_table, 5, &geom, 0, idC, file, SYS_MAX_PATH, &textures, SlotTexture,
                                            &context, &entry));
    EXPECT_EQ(ExtractArchiveFileId(file), 0x900u);
    // ArchiveSample turned both texture entries into model slots, so the material's texture comes
    // back twice.
    EXPECT_EQ(textures, (std::vector<HGrTexture>{context.slot0, context.slot0}));
    // The entry points into the table's header and is not a copy.
    EXPECT_EQ(entry, &m_table.header->entries[0]);

    // Material 0x200 is in the list but has no replacement under 5; under 9
    // it has one.
    EXPECT_FALSE(ModelEffectsFindReplacement(&m_table, 5, &geom, 1, idC, file, SYS_MAX_PATH, &textures, SlotTexture,
                                             &context, &entry));
    // The successful call before had set it, so this shows that a failure resets it.
    EXPECT_EQ(entry, nullptr);
    EXPECT_TRUE(m_log.Saw(u"binary material 0x200 lacks effect entry for for 0x5"));
    // Key index 1 and name index 1 give entry 1 * 2 + 1 = 3.
    EXPECT_TRUE(ModelEffectsFindReplacement(&m_table, 9, &geom, 1, idC, file, SYS_MAX_PATH, &textures, SlotTexture,
                                            &context, &entry));
    // A material the list does not name, and a key it does not hold.
    const CModelGeometry other = BinaryGeometry(std::u16string(idC, 2), std::u16string(idC, 2));
    EXPECT_FALSE(ModelEffectsFindReplacement(&m_table, 5, &other, 0, idC, file, SYS_MAX_PATH, &textures, SlotTexture,
                                             &context, &entry));
    EXPECT_TRUE(m_log.Saw(u"binary material 0x300 lacks effect entry for for 0x5"));
    EXPECT_FALSE(ModelEffectsFindReplacement(&m_table, 6, &geom, 0, idC, file, SYS_MAX_PATH, &textures, SlotTexture,
                                             &context, &entry));
    EXPECT_TRUE(m_log.Saw(u"no effect found for 0x6"));

    // A model slot beyond the material's slots cannot be used.
    CModelGeometry noSlots = geom;
    // With no slots at all even slot 0 is out of range, though the entry itself is found.
    noSlots.m_binaryMtls[0].value1 = 0;
    EXPECT_FALSE(ModelEffectsFindReplacement(&m_table, 5, &noSlots, 0, idC, file, SYS_MAX_PATH, &textures,
                                             SlotTexture, &context, &entry));
}

TEST_F(ModelEffectsTest, LooseReplacementsAreFoundByThePathUnderTheArtRoot) {
    Load(MmetSamplePath());
    SlotContext context{Texture(0xFF0000FF)};
    char16_t file[SYS_MAX_PATH];
    std::vector<HGrTexture> textures;
    const ModelEffectEntry* entry = nullptr;
    // The model's folder under the art root, and its material's name in
    // another case: the key is lower-cased.
    const CModelGeometry geom = BinaryGeometry(u"A.mmat", u"..\\chars\\b.mmat");
    // "A.mmat" beside the model becomes "chars\a.mmat" under the art root, which is how the file
    // names it.
    ASSERT_TRUE(ModelEffectsFindReplacement(&m_table, 5, &geom, 0, Root("chars/x.mdl").c_str(), file, SYS_MAX_PATH,
                                            &textures, SlotTexture, &context, &entry));
    EXPECT_EQ(std::u16string(file), Root("fx\\a_glow.mmat"));
    EXPECT_EQ(textures.size(), 2u);
    // The material's name climbs out of the model's folder and back in. It matches because the
    // path is resolved before it is made relative to the root.
    ASSERT_TRUE(ModelEffectsFindReplacement(&m_table, 9, &geom, 1, Root("chars/x.mdl").c_str(), file, SYS_MAX_PATH,
                                            &textures, SlotTexture, &context, &entry));
    EXPECT_EQ(std::u16string(file), Root("fx\\b_nine.mmat"));

    // Outside the art root the relative path begins with "..\": no match.
    EXPECT_FALSE(ModelEffectsFindReplacement(&m_table, 5, &geom, 0, (MmetTestPath(m_dir) + u"\\other\\x.mdl").c_str(), file, SYS_MAX_PATH,
                                             &textures, SlotTexture, &context, &entry));
    // The key loses its first two characters even here, so "..\other\a.mmat" is logged with a
    // leading separator.
    EXPECT_TRUE(m_log.Saw(u"binary material '\\other\\a.mmat' lacks effect entry for 0x5"));
    // A name in the list with an empty replacement.
    EXPECT_FALSE(ModelEffectsFindReplacement(&m_table, 5, &geom, 1, Root("chars/x.mdl").c_str(), file, SYS_MAX_PATH,
                                             &textures, SlotTexture, &context, &entry));
    // A listed name without a replacement gives the same warning as a name that is not listed.
    EXPECT_TRUE(m_log.Saw(u"binary material 'chars\\b.mmat' lacks effect entry for 0x5"));
}

TEST_F(ModelEffectsTest, SetFilesLoadsBothTablesAndFreesThemFirst) {
    const std::u16string path = MmetTestPath(WriteFile("art.mmet", MmetWrite(MmetSamplePath())));
    // File id 0 asks for no archive table, so only the art table is filled.
    ModelEffectsSetFiles(0, path.c_str());
    EXPECT_TRUE(ModelEffectsArtTable()->header);
    EXPECT_FALSE(ModelEffectsArchiveTable()->header);
    // A geometry without the loose-file flag counts as loaded from the archive.
    CModelGeometry loose, archived;
    loose.m_geometryFlags = MODEL_GEOMETRY_FLAG_LOOSE_FILE;
    EXPECT_EQ(ModelEffectsTableFor(&loose), ModelEffectsArtTable());
    EXPECT_EQ(ModelEffectsTableFor(&archived), ModelEffectsArchiveTable());
    // A null path loads nothing, yet what was loaded before is still freed.
    ModelEffectsSetFiles(0, nullptr);
    EXPECT_FALSE(ModelEffectsArtTable()->header);
    EXPECT_TRUE(ModelEffectsArtTable()->textures.empty());
}
