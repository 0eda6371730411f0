/*
 * Serialises a described effects file into one byte buffer, and builds the samples and fuzz seeds
 * with it. MmetWrite lays down a 76-byte header, then appends block after block and patches the
 * header words that refer to them, so a word must exist before its data does. Offsets count from
 * the word that holds them, not from the start of the file. The archive-id flag decides whether
 * names and textures go out as numbers or as strings. The size word comes last, as it needs the
 * final length.
 */
#include "engine/model/writer/mdleffects_testing.h"

#include <cstring>

namespace {

// A growing buffer with back-patching: words are reserved as zeros, and PutU32 overwrites them
// once the data they describe has a position.
class CMmetWriter {
public:
    uint32_t Pos() const { return uint32_t(m_bytes.size()); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(uint8_t(v >> 8 * i));
    }
    // Overwrites four bytes without a bounds check, so the word at `at` must have been reserved
    // before.
    void PutU32(uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + i] = uint8_t(v >> 8 * i);
    }
    // The field at `field` points at the current end.
    void PointHere(uint32_t field) { PutU32(field, uint32_t(int32_t(Pos()) - int32_t(field))); }
    // A u32 array, pointed at from field.
    void Array(uint32_t field, const std::vector<uint32_t>& values) {
        PointHere(field);
        for (uint32_t v : values)
            U32(v);
    }
    void Wide(const std::u16string& s) {
        for (char16_t c : s) {
            m_bytes.push_back(uint8_t(c));
            m_bytes.push_back(uint8_t(c >> 8));
        }
        // Two zero bytes end the string, so an empty one still takes two bytes.
        m_bytes.push_back(0);
        m_bytes.push_back(0);
    }
    void Narrow(const std::string& s) {
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        m_bytes.push_back(0);
    }
    // count fields of offsets, then what each points at, written by put(i).
    template <class Put>
    void Table(uint32_t field, size_t count, Put put) {
        // The offsets stand in one run ahead of the items, so put may only append. With two items
        // and the first slot at 100, the items start at 108: slot 100 holds 8, and slot 104 the
        // distance to wherever the first item ended.
        PointHere(field);
        const uint32_t first = Pos();
        for (size_t i = 0; i < count; ++i)
            U32(0);
        for (size_t i = 0; i < count; ++i) {
            PointHere(first + 4 * uint32_t(i));
            put(i);
        }
    }
    std::vector<uint8_t> m_bytes;
};

// Fills the 32-byte record the caller reserved at `at` and appends its arrays at the end. One
// count at 4 covers both texture arrays, so texType and texIndex must be equally long; the count
// at 16 covers the three item arrays.
void WriteEntry(CMmetWriter& w, uint32_t at, const MmetWriteEntry& e, bool ids) {
    w.PutU32(at + 4, uint32_t(e.texType.size()));
    w.PutU32(at + 16, uint32_t(e.items.size()));
    if (ids) {
        w.PutU32(at, e.fileId);
    } else {
        w.PointHere(at);
        w.Wide(e.fileName);
    }
    w.Array(at + 8, e.texType);
    w.Array(at + 12, e.texIndex);
    std::vector<uint32_t> names, types, values;
    for (const ModelEffectItem& item : e.items) {
        names.push_back(item.name);
        types.push_back(item.type);
        values.push_back(item.value);
    }
    w.Array(at + 20, names);
    w.Array(at + 24, types);
    w.Array(at + 28, values);
}

}  // namespace

std::vector<uint8_t> MmetWrite(const MmetWriteFile& f) {
    CMmetWriter w;
    const bool ids = f.flags & MMET_FLAG_ARCHIVE_IDS;
    w.U32(0x54454D4D);
    w.U32(1);
    w.U32(0);
    w.m_bytes.push_back(uint8_t(f.flags));
    // Only the low byte of the flags is stored; the three zeros bring the header to 16 bytes, so
    // that whole words fill it up to exactly 76.
    w.m_bytes.insert(w.m_bytes.end(), 3, 0);
    while (w.Pos() < 76)
        w.U32(0);
    w.PutU32(16, uint32_t(f.keys.size()));
    const size_t names = ids ? f.nameIds.size() : f.names.size();
    w.PutU32(32, uint32_t(names));
    w.PutU32(52, uint32_t(ids ? f.texIds.size() : f.texNames.size()));
    w.PutU32(60, uint32_t(f.colors.size()));

    std::vector<uint32_t> keys;
    for (const MmetWriteKey& k : f.keys)
        keys.push_back(k.key);
    // The keys start right behind the header at 76, so the word at 20 holds 56.
    w.Array(MMET_FIELD_KEYS, keys);
    w.Table(MMET_FIELD_LAYER_RECORDS, f.keys.size(), [&](size_t i) {
        const MmetWriteKey& k = f.keys[i];
        // A record is 28 bytes: flags, layer count and five offsets from byte 8 on. Its position
        // is kept because the arrays appended next move Pos.
        const uint32_t at = w.Pos();
        w.U32(k.flags);
        w.U32(uint32_t(k.layers.size()));
        for (int a = 0; a < 5; ++a)
            w.U32(0);
        std::vector<uint32_t> arrays[5];
        for (const MmetWriteLayer& l : k.layers) {
            arrays[0].push_back(l.op);
            arrays[1].push_back(l.texType);
            arrays[2].push_back(l.texIndex);
            arrays[3].push_back(l.flags);
            // The cast keeps the bits: -1 is stored as 0xFFFFFFFF.
            arrays[4].push_back(uint32_t(l.texArray));
        }
        for (uint32_t a = 0; a < 5; ++a)
            w.Array(at + 8 + 4 * a, arrays[a]);
    });
    if (ids) {
        w.Array(MMET_FIELD_NAMES, f.nameIds);
    } else {
        w.Table(MMET_FIELD_NAMES, names, [&](size_t i) { w.Wide(f.names[i]); });
    }
    w.Table(MMET_FIELD_ENTRIES, f.keys.size(), [&](size_t i) {
        const uint32_t first = w.Pos();
        // All the records of a key are reserved before one is filled, so that of name n lies at
        // first + 32 × n, however long the arrays behind them grow.
        w.m_bytes.insert(w.m_bytes.end(), 32 * names, 0);
        for (size_t n = 0; n < names; ++n) {
            const MmetWriteEntry empty;
            // A key with fewer entries than names gets empty records for the rest; entries past
            // the name count are not written.
            const MmetWriteEntry& e = n < f.keys[i].entries.size() ? f.keys[i].entries[n] : empty;
            WriteEntry(w, first + 32 * uint32_t(n), e, ids);
        }
    });
    w.Table(MMET_FIELD_CONST_NAMES, f.constNames.size(), [&](size_t i) { w.Narrow(f.constNames[i]); });
    if (ids) {
        w.Array(MMET_FIELD_TEXTURES, f.texIds);
    } else {
        w.Table(MMET_FIELD_TEXTURES, f.texNames.size(), [&](size_t i) { w.Wide(f.texNames[i]); });
    }
    w.Array(MMET_FIELD_COLORS, f.colors);
    w.PointHere(MMET_FIELD_CONST_VALUES);
    for (const auto& v : f.constValues)
        for (float x : v) {
            // The float's bits are stored unchanged, 1.0 as 0x3F800000.
            uint32_t word;
            std::memcpy(&word, &x, 4);
            w.U32(word);
        }
    w.U32(0);   // the size word must stay below the size
    // A file without content is 80 bytes, the header and this last word, and stores 76 here.
    w.PutU32(8, w.Pos() - 4);
    return w.m_bytes;
}

namespace {

MmetWriteFile Sample(bool ids) {
    MmetWriteFile f;
    f.flags = ids ? MMET_FLAG_ARCHIVE_IDS : 0;
    if (ids) {
        f.nameIds = {0x100, 0x200};
        f.texIds = {0x7001};
    } else {
        f.names = {u"chars\\a.mmat", u"chars\\b.mmat"};
        f.texNames = {u"fx\\glow.tex"};
    }
    f.colors = {0xFF00FF00};
    f.constNames = {"mdlGlowColor", "mdlGlowAnim"};
    f.constValues = {{1, 0.5f, 0.25f, 1}, {0, 0, 0, 2}};
    MmetWriteKey five;
    five.key = 5;
    five.flags = MMET_LAYERS_OPAQUE_TINT;
    five.layers = {{1, MMET_TEX_COLOR, 0, 0x2, -1}, {4, MMET_TEX_TABLE, 0, 0x8, 0}};
    MmetWriteEntry a;
    a.fileId = 0x900;
    a.fileName = u"fx\\a_glow.mmat";
    a.texType = {MMET_SLOT_TABLE, MMET_SLOT_MODEL};
    a.texIndex = {0, 0};
    a.items = {{0, MMET_ITEM_NAMED, 0}, {1, MMET_ITEM_ANIMATED, 0}, {1, 7, 99}};
    MmetWriteEntry b;   // b has no replacement under 5
    five.entries = {a, b};
    MmetWriteKey nine;
    nine.key = 9;
    nine.flags = MMET_LAYERS_PROJECTION;
    nine.layers = {{12, MMET_TEX_NONE, 0, 0, -3}};
    // Keeps the texture slots and indices of a; only the file and the items differ.
    MmetWriteEntry b9 = a;
    b9.fileId = 0x901;
    b9.fileName = u"fx\\b_nine.mmat";
    b9.items = {{1, MMET_ITEM_NAMED, 1}};
    // Entries go by name position: under 9 the first name has an empty one and the second gets b9.
    nine.entries = {MmetWriteEntry{}, b9};
    f.keys = {five, nine};
    return f;
}

}  // namespace

MmetWriteFile MmetSampleArchive() { return Sample(true); }
MmetWriteFile MmetSamplePath() { return Sample(false); }

void MdlBuildMmetSeeds(MdlSeeds* seeds) {
    seeds->push_back({"archive", MmetWrite(MmetSampleArchive())});
    seeds->push_back({"path", MmetWrite(MmetSamplePath())});
    MmetWriteFile empty;
    seeds->push_back({"empty", MmetWrite(empty)});
    std::vector<uint8_t> cut = MmetWrite(MmetSamplePath());
    // The size word still tells of the full file, so it points past the end of the half that is
    // left.
    cut.resize(cut.size() / 2);
    seeds->push_back({"cut", cut});
    MmetWriteFile bad = MmetSampleArchive();
    // The sample has a single colour and a single texture, so index 7 is past the end of either.
    bad.keys[0].layers[0].texIndex = 7;
    seeds->push_back({"bad_index", MmetWrite(bad)});
    MmetWriteFile outside = MmetSamplePath();
    outside.texNames[0] = u"..\\..\\etc\\passwd";
    seeds->push_back({"outside", MmetWrite(outside)});
}

MmetWriteFile MmetContentEffects() {
    // Stored operation code 1 is the add of the graphics stages: the hovered
    // figure keeps its own texture and lights up, where a missing key would
    // draw it with the error material.
    constexpr uint32_t STORED_ADD = 1;
    MmetWriteFile effects;
    effects.flags = MMET_FLAG_ARCHIVE_IDS;
    // The layer picks colour 1, 0xFF404040, and the next key colour 0. Without name ids the keys
    // carry no entry records.
    effects.keys.push_back({MMET_CONTENT_HOVER_KEY, 0, {{STORED_ADD, MMET_TEX_COLOR, 1, 0, 0}}, {}});
    effects.keys.push_back({0x51, 0, {{0, MMET_TEX_COLOR, 0, 0, 0}}, {}});
    effects.colors = {0xFF808080, 0xFF404040};
    return effects;
}
