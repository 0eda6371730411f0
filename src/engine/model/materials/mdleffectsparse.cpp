// Checking the model-effects file and turning it into plain records. Kept
// apart from the loading, which opens textures: the fuzz target links this
// alone.
#include "engine/model/materials/mdleffects.h"

#include "core/endian/endian.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/file/mdlmtl.h"
#include "sys/fs/fs.h"

#include <cstring>

namespace {

constexpr uint32_t MMET_MAGIC = 0x54454D4D;   // "MMET"
constexpr uint32_t MMET_VERSION = 1;
constexpr uint32_t MMET_HEADER_BYTES = 76;
constexpr uint32_t MMET_LAYER_RECORD_BYTES = 28;
constexpr uint32_t MMET_ENTRY_BYTES = 32;

// Every offset in the file is relative to the field that holds it. The
// reader answers only for ranges that lie wholly inside the file, and
// counts the bytes that the counted arrays claim: a file whose arrays claim
// more than it holds shares arrays between keys or names, which no writer
// does, and would cost work out of proportion to its size.
class CMmetReader {
public:
    // The bytes are borrowed, not copied, so the buffer must outlive the reader. The strings it
    // hands out are copies.
    CMmetReader(const uint8_t* bytes, uint32_t size) : m_bytes(bytes), m_size(size) {}

    // On a short read the value is left as it was. Callers that ignore the result have already
    // proved the range, through Target, Array or the header size check. The sum is in 64 bits, so
    // a position near 4 GB cannot wrap round to a small one.
    bool Word(uint64_t at, uint32_t* value) const {
        if (at + 4 > m_size)
            return false;
        *value = EndianLoad32(m_bytes + at);
        return true;
    }
    // The target of the offset in the field at `field`, holding `bytes`.
    bool Target(uint64_t field, uint64_t bytes, uint32_t* target) const {
        uint32_t raw = 0;
        if (!Word(field, &raw))
            return false;
        // The offset is signed, so a target may stand before its field: field 100 holding
        // 0xFFFFFFF0 gives 84, and field 20 holding 56 gives 76.
        const int64_t at = int64_t(field) + int32_t(raw);
        // The end of the range may equal the file size, so an empty array may point just past the
        // last byte, but not beyond it.
        if (at < 0 || uint64_t(at) + bytes > m_size)
            return false;
        *target = uint32_t(at);
        return true;
    }
    // An array of count elements of size bytes at the offset in `field`.
    bool Array(uint64_t field, uint64_t count, uint32_t size, uint32_t* target) {
        // The claim comes first and stays counted even if the target then fails. With a 32-bit
        // count and a small element size the product fits easily in 64 bits.
        return Claim(count * size) && Target(field, count * size, target);
    }
    bool Claim(uint64_t bytes) {
        // The sum runs over the whole parse and does not go down: two keys that point at one
        // 400-byte array are charged 800 bytes.
        m_claimed += bytes;
        return m_claimed <= m_size;
    }
    // Reads little-endian 16-bit units up to a zero unit, byte by byte, so the text needs no
    // alignment. Strings are not claimed, so several fields may share one. After a failure the
    // output may hold part of the text.
    bool WideString(uint64_t field, std::u16string* out) const {
        uint32_t at = 0;
        if (!Target(field, 2, &at))
            return false;
        out->clear();
        for (uint64_t p = at; p + 2 <= m_size; p += 2) {
            const char16_t c = char16_t(m_bytes[p] | m_bytes[p + 1] << 8);
            if (!c)
                return true;
            // The longest name taken is SYS_MAX_PATH - 1 units, which leaves room for the
            // terminator in a buffer of SYS_MAX_PATH.
            if (out->size() + 1 >= SYS_MAX_PATH)
                return false;
            out->push_back(c);
        }
        return false;
    }
    bool NarrowString(uint64_t field, std::string* out) const {
        uint32_t at = 0;
        if (!Target(field, 1, &at))
            return false;
        // Target asked for one byte, so the search length is at least 1. The terminator must stand
        // before the end of the file.
        const void* nul = std::memchr(m_bytes + at, 0, m_size - at);
        if (!nul)
            return false;
        out->assign(reinterpret_cast<const char*>(m_bytes + at), static_cast<const uint8_t*>(nul) - (m_bytes + at));
        return out->size() < 256;
    }

private:
    const uint8_t* m_bytes;
    uint32_t m_size;
    uint64_t m_claimed = 0;
};

// A name the table joins to the art root: it must stay under it.
bool ContainedName(const std::u16string& name) { return name.empty() || MdlNameIsContained(name); }

// Appends one key's layers to the flat list all keys share and notes where they start and how many
// there are. Called once per key in key order, so layerEffects is indexed by key. The 28-byte
// record is flags, count and five offsets to parallel arrays.
const char* ParseLayers(CMmetReader& r, uint32_t recordAt, ModelEffectsData* d, uint32_t colorCount,
                        uint32_t texCount) {
    ModelEffectLayers record{};
    uint32_t count = 0;
    if (!r.Word(recordAt, &record.flags) || !r.Word(recordAt + 4, &count))
        return "a layer effect record is cut off";
    // All five arrays are claimed before a layer is stored, so a large count is refused early: a
    // million layers need 20,000,000 bytes of file.
    uint32_t at[5];
    for (uint32_t a = 0; a < 5; ++a)
        if (!r.Array(recordAt + 8 + 4 * a, count, 4, &at[a]))
            return "a layer effect array lies outside the file";
    record.first = uint32_t(d->layers.size());
    record.count = count;
    for (uint32_t i = 0; i < count; ++i) {
        ModelEffectLayer layer{};
        uint32_t op = 0, flags = 0, array = 0;
        // These reads cannot fail, since Array has proved 4 * count bytes at each target.
        r.Word(at[0] + 4ull * i, &op);
        r.Word(at[1] + 4ull * i, &layer.texType);
        r.Word(at[2] + 4ull * i, &layer.texIndex);
        r.Word(at[3] + 4ull * i, &flags);
        r.Word(at[4] + 4ull * i, &array);
        layer.texOp = MdlMtlConvertTexOp(op);
        layer.texFlags = MdlMtlConvertTexFlags(flags);
        // The coordinate set is a signed number in the file: the word 0xFFFFFFFD is -3.
        if (!MdlMtlConvertTexArray(int32_t(array), &layer.texArray))
            return "a layer's coordinate set is not one of the special ones";
        // The type says which table the index belongs to. For MMET_TEX_NONE the index is kept but
        // not checked, and a type that is none of the three is refused.
        if (layer.texType == MMET_TEX_COLOR ? layer.texIndex >= colorCount
            : layer.texType == MMET_TEX_TABLE ? layer.texIndex >= texCount
                                               : layer.texType != MMET_TEX_NONE)
            return "a layer's texture is not in the table";
        d->layers.push_back(layer);
    }
    d->layerEffects.push_back(record);
    return nullptr;
}

// Reads one 32-byte entry and raises the two constant counts, which run on over all entries. The
// caller has proved the 32 bytes, so the fixed fields are read without a check.
const char* ParseEntry(CMmetReader& r, uint32_t entryAt, ModelEffectsData* d, uint32_t texCount,
                       uint32_t* constNameCount, uint32_t* constValueCount) {
    ModelEffectEntry entry;
    // The first word is either the file id itself or an offset to a name, by the flag. An empty
    // name is accepted.
    if (d->flags & MMET_FLAG_ARCHIVE_IDS) {
        r.Word(entryAt, &entry.fileId);
    } else if (!r.WideString(entryAt, &entry.fileName) || !ContainedName(entry.fileName)) {
        return "a replacement material's name is not a name under the art root";
    }
    uint32_t texCountHere = 0, itemCount = 0;
    r.Word(entryAt + 4, &texCountHere);
    r.Word(entryAt + 16, &itemCount);
    uint32_t texAt[2], itemAt[3];
    if (!r.Array(entryAt + 8, texCountHere, 4, &texAt[0]) || !r.Array(entryAt + 12, texCountHere, 4, &texAt[1]))
        return "a replacement's texture arrays lie outside the file";
    for (uint32_t a = 0; a < 3; ++a)
        if (!r.Array(entryAt + 20 + 4 * a, itemCount, 4, &itemAt[a]))
            return "a replacement's constant arrays lie outside the file";
    entry.texType.resize(texCountHere);
    entry.texIndex.resize(texCountHere);
    for (uint32_t i = 0; i < texCountHere; ++i) {
        r.Word(texAt[0] + 4ull * i, &entry.texType[i]);
        r.Word(texAt[1] + 4ull * i, &entry.texIndex[i]);
        // A slot of type MMET_SLOT_MODEL keeps its index unchecked, because it does not point into
        // this file's texture table.
        if (entry.texType[i] == MMET_SLOT_TABLE ? entry.texIndex[i] >= texCount : entry.texType[i] != MMET_SLOT_MODEL)
            return "a replacement's texture is not in the table";
    }
    entry.items.resize(itemCount);
    for (uint32_t i = 0; i < itemCount; ++i) {
        ModelEffectItem& item = entry.items[i];
        r.Word(itemAt[0] + 4ull * i, &item.name);
        r.Word(itemAt[1] + 4ull * i, &item.type);
        r.Word(itemAt[2] + 4ull * i, &item.value);
        // Items of another type keep their name and value as raw numbers and do not raise the
        // counts.
        if (item.type == MMET_ITEM_NAMED) {
            // The arrays these index are counted by what uses them; each
            // index must leave its array inside the file, checked below.
            if (item.name >= *constNameCount)
                *constNameCount = item.name + 1;
            if (item.value >= *constValueCount)
                *constValueCount = item.value + 1;
            // Index 0xFFFFFFFF plus 1 wraps to 0, and that zero is what this catches. Otherwise
            // both counts are at least 1 here, as with index 6, which raises a count of 3 to 7.
            if (!*constNameCount || !*constValueCount)
                return "a constant index is too large";
        }
    }
    d->entries.push_back(std::move(entry));
    return nullptr;
}

// Works from the header outwards: tables, names, layers, entries, and the constants last, because
// their counts are known once every entry has been read. It stops at the first fault and returns
// the reason, leaving the record half filled.
const char* Parse(const uint8_t* bytes, uint32_t size, ModelEffectsData* d) {
    CMmetReader r(bytes, size);
    uint32_t magic = 0, version = 0, word8 = 0;
    if (size <= 12 || !r.Word(0, &magic) || magic != MMET_MAGIC)
        return "not an effects file";
    r.Word(4, &version);
    r.Word(8, &word8);
    // The word at 8 is held to less than the file size and not used further.
    if (version != MMET_VERSION || word8 >= size)
        return "not version 1, or the header's size word is too large";
    if (size < MMET_HEADER_BYTES)
        return "the header is cut off";
    d->flags = bytes[12];
    const bool ids = d->flags & MMET_FLAG_ARCHIVE_IDS;
    uint32_t keyCount = 0, nameCount = 0, texCount = 0, colorCount = 0;
    r.Word(16, &keyCount);
    r.Word(32, &nameCount);
    r.Word(52, &texCount);
    r.Word(60, &colorCount);

    uint32_t keysAt = 0, layerOffsetsAt = 0, namesAt = 0, entryOffsetsAt = 0, texAt = 0, colorsAt = 0;
    // Keys, layer offsets and entry offsets share keyCount, so the three arrays run parallel and
    // one index serves them all.
    if (!r.Array(20, keyCount, 4, &keysAt) || !r.Array(28, keyCount, 4, &layerOffsetsAt) ||
        !r.Array(36, nameCount, 4, &namesAt) || !r.Array(40, keyCount, 4, &entryOffsetsAt) ||
        !r.Array(56, texCount, 4, &texAt) || !r.Array(64, colorCount, 4, &colorsAt))
        return "a table of the header lies outside the file";
    // Every key has an array of one entry per name.
    if (!r.Claim(uint64_t(keyCount) * nameCount * MMET_ENTRY_BYTES))
        return "the replacement entries claim more than the file holds";

    // The claims bound these sizes: each key has taken 12 bytes and each name 4, so the
    // allocations stay in proportion to the file, and the product of the two counts could not
    // overflow 64 bits.
    d->keys.resize(keyCount);
    for (uint32_t k = 0; k < keyCount; ++k)
        r.Word(keysAt + 4ull * k, &d->keys[k]);
    d->colors.resize(colorCount);
    for (uint32_t c = 0; c < colorCount; ++c)
        r.Word(colorsAt + 4ull * c, &d->colors[c]);
    // The flag picks what the name and texture words are, ids or offsets to strings. The pair of
    // lists for the other case stays empty.
    if (ids) {
        d->nameIds.resize(nameCount);
        for (uint32_t n = 0; n < nameCount; ++n)
            r.Word(namesAt + 4ull * n, &d->nameIds[n]);
        d->texIds.resize(texCount);
        for (uint32_t t = 0; t < texCount; ++t)
            r.Word(texAt + 4ull * t, &d->texIds[t]);
    } else {
        d->names.resize(nameCount);
        for (uint32_t n = 0; n < nameCount; ++n)
            if (!r.WideString(namesAt + 4ull * n, &d->names[n]))
                return "a material name lies outside the file";
        d->texNames.resize(texCount);
        for (uint32_t t = 0; t < texCount; ++t)
            if (!r.WideString(texAt + 4ull * t, &d->texNames[t]) || d->texNames[t].empty() ||
                !ContainedName(d->texNames[t]))
                return "a texture name is not a name under the art root";
    }

    d->layerEffects.reserve(keyCount);
    for (uint32_t k = 0; k < keyCount; ++k) {
        uint32_t recordAt = 0;
        if (!r.Target(layerOffsetsAt + 4ull * k, MMET_LAYER_RECORD_BYTES, &recordAt) ||
            !r.Claim(MMET_LAYER_RECORD_BYTES))
            return "a layer effect record lies outside the file";
        if (const char* why = ParseLayers(r, recordAt, d, colorCount, texCount))
            return why;
    }

    uint32_t constNameCount = 0, constValueCount = 0;
    d->entries.reserve(size_t(keyCount) * nameCount);
    // Entries go in key by key, so the one for key k and name n is at k * nameCount + n: with 3
    // names, key 2 and name 1 give 7.
    for (uint32_t k = 0; k < keyCount; ++k) {
        uint32_t entriesAt = 0;
        if (!r.Target(entryOffsetsAt + 4ull * k, uint64_t(nameCount) * MMET_ENTRY_BYTES, &entriesAt))
            return "a key's replacement entries lie outside the file";
        for (uint32_t n = 0; n < nameCount; ++n)
            if (const char* why = ParseEntry(r, entriesAt + MMET_ENTRY_BYTES * n, d, texCount, &constNameCount,
                                             &constValueCount))
                return why;
    }

    // The header holds no count for these tables, so the highest index used sets it. With no named
    // item the offset fields are not read at all.
    uint32_t constNamesAt = 0, constValuesAt = 0;
    if (constNameCount && !r.Array(48, constNameCount, 4, &constNamesAt))
        return "the constant names lie outside the file";
    if (constValueCount && !r.Array(72, constValueCount, 16, &constValuesAt))
        return "the constant values lie outside the file";
    // Every name below the highest index must be readable, even one that no item uses.
    d->constNames.resize(constNameCount);
    for (uint32_t c = 0; c < constNameCount; ++c)
        if (!r.NarrowString(constNamesAt + 4ull * c, &d->constNames[c]))
            return "a constant name lies outside the file";
    d->constValues.resize(constValueCount);
    for (uint32_t v = 0; v < constValueCount; ++v)
        for (uint32_t i = 0; i < 4; ++i) {
            uint32_t word = 0;
            r.Word(constValuesAt + 16ull * v + 4 * i, &word);
            // The bits are copied, not converted: the word 0x3F000000 becomes 0.5.
            std::memcpy(&d->constValues[v][i], &word, 4);
        }
    return nullptr;
}

}  // namespace

// Gives either the record with a null reason, or null with a reason, which is a string literal the
// caller need not free. The reason pointer itself may be null.
std::unique_ptr<ModelEffectsData> ModelEffectsParse(const uint8_t* bytes, uint32_t size, const char** why) {
    auto data = std::make_unique<ModelEffectsData>();
    const char* refused = bytes ? Parse(bytes, size, data.get()) : "no file";
    if (why)
        *why = refused;
    // A refused file may have filled some of the lists, so the whole record goes and no caller
    // sees a partial one.
    if (refused)
        data.reset();
    return data;
}

