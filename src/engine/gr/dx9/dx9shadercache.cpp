// The shader cache: shader records shared by content, and the device's
// vertex shaders by key, generated with the key lowered until the device
// takes them.
#include "engine/gr/dx9/dx9shadercache.h"

#include "base/rtl/container/hash.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/gr/dx9/dx9access.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/dx9/dx9shadergen.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t NO_ID = SHADER_NO_REGISTER;
constexpr uint32_t SHADER_RECORD_HEADER = 28;

// The byte mix of the hash tables, carried over several ranges.
uint32_t HashContinue(uint32_t h, const void* data, size_t bytes) {
    // Starting one range from the hash of the range before it gives the same value as hashing both
    // laid end to end, so the boundaries leave no trace in the result.
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i)
        h += HASH_MIX_TABLE[h >> 24] ^ HASH_MIX_TABLE[p[i]] ^ (h >> 6);
    return h;
}

uint32_t ReadWord(const uint8_t* p) {
    // Copied byte by byte because a record may start at any address; the value comes out in the
    // machine's own byte order.
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

// A relative offset: where it points, or null outside [base, end - need).
const uint8_t* At(const uint8_t* field, uint32_t offset, const uint8_t* begin, const uint8_t* end, size_t need) {
    const size_t from = size_t(field - begin) + offset;
    // The offset is tested by itself first because the sum can wrap where size_t has 32 bits. The
    // last test subtracts only once from is known to be in range. With 100 bytes, a field at 12
    // and an offset of 80, from is 92, so a need of 8 passes and 9 fails.
    if (offset > size_t(end - begin) || from > size_t(end - begin) || need > size_t(end - begin) - from)
        return nullptr;
    return begin + from;
}

// A registered shader record: a key that compares whole records.
struct DataKey {
    // Borrowed, and followed by the comparison without a null test, so it must be set before the
    // key goes near a table. In a lookup it points at the caller's record, in a stored ShaderData
    // at that object's own copy.
    const Dx9ShaderRecord* record = nullptr;
    uint32_t hash = 0;

    uint32_t GetHash() const { return hash; }
    bool operator==(const DataKey& other) const {
        const Dx9ShaderRecord& a = *record;
        const Dx9ShaderRecord& b = *other.record;
        return a.tokens == b.tokens && a.registers == b.registers && a.names == b.names;
    }
};

struct VertexEntry;

// One distinct record with its reference count. Because the base's record pointer aims at the copy
// member inside the same object, a plain copy of a ShaderData would still compare through the old
// one; they live on the heap and are passed by pointer.
struct ShaderData : DataKey {
    CHashLink m_hashLink;
    uint32_t refs = 0;
    Dx9ShaderRecord copy;
    uint32_t id = 0;
    bool isPixelShader = false;
    bool tried = false;                       // the device shader and constants were made
    SysD3d9PixelShader* pixelShader = nullptr;
    std::vector<Dx9ShaderConstPair> constants;
    std::vector<VertexEntry*> entries;        // vertex shaders made from it
};

struct VertexKey {
    // A binary shader sets binaryId alone and leaves the rest zero; a generated one keeps binaryId
    // at NO_ID and fills the rest. The two kinds therefore cannot match each other.
    uint32_t key = 0, fvf = 0, binaryId = NO_ID, count = 0;
    uint32_t words[8] = {};

    uint32_t GetHash() const {
        // Equal words cancel out under the exclusive or, and count is left out, so different keys
        // can share a hash; the comparison below settles those cases.
        uint32_t h = key ^ fvf ^ binaryId;
        for (uint32_t i = 0; i < count; ++i)
            h ^= words[i];
        return h;
    }
    bool operator==(const VertexKey& other) const {
        return key == other.key && fvf == other.fvf && binaryId == other.binaryId && count == other.count &&
               std::equal(words, words + count, other.words);
    }
};

struct VertexEntry : VertexKey {
    CHashLink m_hashLink;
    // The constants of the shader as it was finally made, which after lowering may be fewer than
    // the inherited key asks for.
    std::vector<Dx9ShaderConstPair> constants;
    SysD3d9VertexShader* shader = nullptr;
};

uint32_t RecordHash(const Dx9ShaderRecord& record) {
    uint32_t h = HASH_MIX_START;
    h = HashContinue(h, record.tokens.data(), 4 * record.tokens.size());
    h = HashContinue(h, record.registers.data(), 4 * record.registers.size());
    // The terminator is hashed too, so the names "ab", "c" and "a", "bc" feed different bytes.
    for (const std::string& name : record.names)
        h = HashContinue(h, name.c_str(), name.size() + 1);
    return h;
}

// The constants map of a record: named constants by their id, the others
// registered with the front end as material constants; sorted by id.
std::vector<Dx9ShaderConstPair> ConstantsOf(const Dx9ShaderRecord& record) {
    std::vector<Dx9ShaderConstPair> pairs;
    for (size_t i = 0; i < record.names.size(); ++i) {
        uint32_t id = Dx9ShaderConstLookup(record.names[i].c_str());
        if (id == SHADER_CONST_COUNT) {
            // Without the callback an unknown name is dropped from the map, and the shader's
            // register for it is not reported to anyone.
            const auto registerName = Dx9Access().GrMatConstRegister;
            if (!registerName)
                continue;
            // Ids from the front end are shifted past the built-in ones so the two ranges cannot
            // overlap. The upper half of the register word is the number of registers the constant
            // spans.
            id = SHADER_CONST_COUNT + registerName(record.names[i].c_str(), record.registers[i] >> 16);
        }
        pairs.push_back({id, record.registers[i]});
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Dx9ShaderConstPair& a, const Dx9ShaderConstPair& b) { return a.id < b.id; });
    return pairs;
}

// The map borrows the vector's storage, so it is good only while the pixel record or vertex entry
// that owns the vector lives.
Dx9ShaderConstMap MapOf(const std::vector<Dx9ShaderConstPair>& pairs) {
    return {pairs.data(), uint32_t(pairs.size())};
}

}  // namespace

struct Dx9ShaderCache {
    // Scratch space for the generator, overwritten by each attempt, so it holds the last generated
    // stream and not that of the shader last returned.
    std::vector<uint32_t> tokens;
    SysD3d9Device* device = nullptr;
    THash<VertexEntry, VertexKey> vertexShaders;
    // Indexed by id, with null in the slots whose ids wait in freeIds.
    std::vector<ShaderData*> shaderData;
    std::vector<uint32_t> freeIds;
    // Pixel and vertex records sit in separate tables but use the same link member, so a record
    // can be on only one of them.
    THash<ShaderData, DataKey> pixelData;
    THash<ShaderData, DataKey> vertexData;
};

// Clears the output first and fills it as it goes, so after a false return it may hold tokens or
// some of the names and must not be used.
bool Dx9ShaderRecordRead(const uint8_t* record, size_t available, Dx9ShaderRecord* out) {
    *out = {};
    if (!record || available < SHADER_RECORD_HEADER)
        return false;
    const uint8_t* end = record + available;
    const uint32_t tokenCount = ReadWord(record + 8);
    const uint32_t constantCount = ReadWord(record + 16);
    // Bounding both counts by available / 4 keeps the multiplications by 4 below from wrapping and
    // stops a bad count from causing a huge allocation.
    if (!tokenCount || tokenCount > available / 4 || constantCount > available / 4)
        return false;
    // Offsets count from their own field: tokens placed directly after the 28-byte header have the
    // offset 16, since 12 + 16 = 28.
    const uint8_t* tokens = At(record + 12, ReadWord(record + 12), record, end, 4 * size_t(tokenCount));
    if (!tokens)
        return false;
    out->tokens.resize(tokenCount);
    std::memcpy(out->tokens.data(), tokens, 4 * size_t(tokenCount));
    if (constantCount) {
        const uint8_t* registers = At(record + 20, ReadWord(record + 20), record, end, 4 * size_t(constantCount));
        const uint8_t* names = At(record + 24, ReadWord(record + 24), record, end, 4 * size_t(constantCount));
        if (!registers || !names)
            return false;
        out->registers.resize(constantCount);
        std::memcpy(out->registers.data(), registers, 4 * size_t(constantCount));
        for (uint32_t i = 0; i < constantCount; ++i) {
            const uint8_t* entry = names + 4 * size_t(i);
            // One byte is required so that the search for the terminator has something to look at;
            // the search itself stops at the end of the record.
            const uint8_t* name = At(entry, ReadWord(entry), record, end, 1);
            const void* terminator = name ? std::memchr(name, 0, size_t(end - name)) : nullptr;
            if (!terminator)
                return false;
            out->names.emplace_back(reinterpret_cast<const char*>(name),
                                    static_cast<const uint8_t*>(terminator) - name);
        }
    }
    return true;
}

Dx9ShaderCache* Dx9ShaderCacheCreate(SysD3d9Device* device) {
    auto* cache = new Dx9ShaderCache;
    cache->device = device;
    cache->vertexShaders.Initialize(&VertexEntry::m_hashLink);
    cache->pixelData.Initialize(&ShaderData::m_hashLink);
    cache->vertexData.Initialize(&ShaderData::m_hashLink);
    cache->tokens.reserve(512);
    return cache;
}

namespace {

// Callers do not unlink the entry themselves: the loop in Dx9ShaderCacheDestroy ends only because
// deleting an entry takes it off the table through its link.
void DestroyEntry(VertexEntry* entry) {
    if (entry->shader)
        entry->shader->Release();
    delete entry;
}

void DeleteData(ShaderData* data) {
    if (data->pixelShader)
        data->pixelShader->Release();
    for (VertexEntry* entry : data->entries)
        DestroyEntry(entry);
    delete data;
}

}  // namespace

void Dx9ShaderCacheDestroy(Dx9ShaderCache* cache) {
    if (!cache)
        return;
    // Every entry, generated or made from a record, is on the table.
    while (VertexEntry* entry = cache->vertexShaders.Head())
        DestroyEntry(entry);
    for (THash<ShaderData, DataKey>* table : {&cache->pixelData, &cache->vertexData}) {
        while (ShaderData* data = table->Head()) {
            // These pointers went stale in the loop above; left in the list, DeleteData would
            // destroy the entries a second time.
            data->entries.clear();
            DeleteData(data);
        }
    }
    delete cache;
}

uint32_t Dx9ShaderCacheAddData(Dx9ShaderCache* cache, const Dx9ShaderRecord& record) {
    ASSERT_MSG(!record.tokens.empty(), "shader && shader->tokenCount");
    // The upper half of the version token tells the kinds apart: ps_2_0 begins with 0xFFFF0200 and
    // vs_2_0 with 0xFFFE0200.
    const bool pixel = record.tokens[0] >> 16 == 0xFFFF;
    THash<ShaderData, DataKey>& table = pixel ? cache->pixelData : cache->vertexData;
    DataKey key;
    key.record = &record;
    key.hash = RecordHash(record);
    ShaderData* data = table.Find(key);
    if (!data) {
        data = new ShaderData;
        data->copy = record;
        // Points the key at the copy, since the caller's record need not outlive this call.
        data->record = &data->copy;
        data->hash = key.hash;
        data->isPixelShader = pixel;
        // Freed ids are reused last in, first out: with 0, 1 and 2 taken, releasing 1 makes the
        // next new record 1 again, and only then does the array grow to 3.
        if (!cache->freeIds.empty()) {
            data->id = cache->freeIds.back();
            cache->freeIds.pop_back();
        } else {
            data->id = uint32_t(cache->shaderData.size());
            cache->shaderData.push_back(nullptr);
        }
        cache->shaderData[data->id] = data;
        table.Add(data, key.hash);
    }
    ++data->refs;
    return data->id;
}

void Dx9ShaderCacheRelease(Dx9ShaderCache* cache, uint32_t id) {
    ShaderData* data = id < cache->shaderData.size() ? cache->shaderData[id] : nullptr;
    ASSERT_MSG(data, "ptr");
    // On the last reference the id is given back and the vertex shaders made from the record are
    // destroyed. The list is then emptied because DeleteData below walks it again.
    if (data->refs == 1) {
        cache->shaderData[id] = nullptr;
        cache->freeIds.push_back(id);
        for (VertexEntry* entry : data->entries)
            DestroyEntry(entry);
        data->entries.clear();
    }
    ASSERT_MSG(data->refs, "prevCount");
    if (!--data->refs)
        DeleteData(data);
}

bool Dx9ShaderCacheIsPixelShader(const Dx9ShaderCache* cache, uint32_t id) {
    // An id out of range or already freed answers false instead of asserting, unlike the getters.
    return id < cache->shaderData.size() && cache->shaderData[id] && cache->shaderData[id]->isPixelShader;
}

SysD3d9PixelShader* Dx9ShaderCacheGetPixelShader(Dx9ShaderCache* cache, uint32_t id, Dx9ShaderConstMap* constants) {
    ASSERT_MSG(id < cache->shaderData.size(), "pixelShaderId < m_shaderData.Count()");
    ShaderData* data = cache->shaderData[id];
    ASSERT_MSG(data && data->id == id, "ptr->id == pixelShaderId");
    ASSERT_MSG(data->isPixelShader, "ptr->isPixelShader");
    if (!data->tried) {
        // Set before the attempt, so a refused shader is neither sent to the device nor logged
        // again on later draws.
        data->tried = true;
        // The tokens passed the device's checks when the chunk was read.
        if (cache->device->CreatePixelShader(data->copy.tokens.data(), &data->pixelShader) < 0) {
            LogMsg(LOG_SEVERITY_ERROR, "Failed to create pixel shader %u.", id);
            data->pixelShader = nullptr;
        }
        // Built on failure as well, so the caller gets a valid map along with the null shader.
        data->constants = ConstantsOf(data->copy);
    }
    *constants = MapOf(data->constants);
    return data->pixelShader;
}

SysD3d9VertexShader* Dx9ShaderCacheGetVertexShader(Dx9ShaderCache* cache, Dx9ShaderConstMap* constants,
                                                   uint32_t binaryId, uint32_t key, uint32_t fvf,
                                                   uint32_t texCoordCount, const uint32_t* texCoords,
                                                   uint32_t boneCount) {
    VertexKey lookup;
    // For a binary shader the key, format, words and bone count of the draw are ignored, so one
    // entry serves all its draws.
    lookup.binaryId = binaryId;
    if (binaryId == NO_ID) {
        ASSERT_MSG(texCoordCount < 8, "texGenCount < arrsize(key.texGen)");
        lookup.key = key;
        lookup.fvf = fvf;
        lookup.count = texCoordCount;
        std::copy(texCoords, texCoords + texCoordCount, lookup.words);
    }
    VertexEntry* entry = cache->vertexShaders.Find(lookup);
    if (entry) {
        *constants = MapOf(entry->constants);
        return entry->shader;
    }

    entry = new VertexEntry;
    static_cast<VertexKey&>(*entry) = lookup;
    // Filed under the key as asked for. The loop below lowers only the local key, so the next
    // request for the full key finds this entry at once, even if its shader stayed null.
    cache->vertexShaders.Add(entry, lookup.GetHash());
    if (binaryId != NO_ID) {
        ShaderData* data = binaryId < cache->shaderData.size() ? cache->shaderData[binaryId] : nullptr;
        ASSERT_MSG(data, "data");
        ASSERT_MSG(!data->isPixelShader, "!vsData->isPixelShader");
        ASSERT_MSG(data->id == binaryId, "data->id == vertexShaderId");
        // Ties the entry to its record, so releasing the last reference destroys both.
        data->entries.push_back(entry);
        entry->constants = ConstantsOf(data->copy);
        if (cache->device->CreateVertexShader(data->copy.tokens.data(), &entry->shader) < 0) {
            LogMsg(LOG_SEVERITY_ERROR, "Failed to create vertex shader %u.", binaryId);
            entry->shader = nullptr;
        }
    } else {
        // Each round removes one feature: 3 point lights, 2 directional lights and haze allow 1 +
        // 3 + 2 + 1 = 7 attempts before giving up.
        for (;;) {
            const bool fits = Dx9ShaderGenerate(&cache->tokens, &entry->constants, key, fvf, texCoordCount,
                                                texCoords, boneCount);
            // A stream that overflowed the constants is not offered to the device; it goes
            // straight to the next lowering.
            if (fits && cache->device->CreateVertexShader(cache->tokens.data(), &entry->shader) >= 0)
                break;
            entry->shader = nullptr;
            LogMsg(LOG_SEVERITY_ERROR, "Failed to create vertex shader, reducing complexity.\n");
            // A light count is lowered only while its field is nonzero, so the subtraction cannot
            // borrow from the neighbouring bits. Haze comes last, when both counts are zero and
            // clearing the low bits loses no lights.
            if (key & SHADER_KEY_POINT_LIGHTS)
                key -= 1u << 3;
            else if (key & SHADER_KEY_DIR_LIGHTS)
                key -= 1;
            else if ((key & SHADER_KEY_HAZE) >> 6 != SHADER_HAZE_NONE)
                key = (key & ~0x7Fu) | SHADER_HAZE_NONE << 6;
            else
                break;
        }
    }
    *constants = MapOf(entry->constants);
    return entry->shader;
}

uint32_t Dx9ShaderCacheEntryCount(const Dx9ShaderCache* cache) {
    // Entries whose shader the device refused are counted too.
    uint32_t count = 0;
    for (VertexEntry* entry = cache->vertexShaders.Head(); entry; entry = cache->vertexShaders.Next(entry))
        ++count;
    return count;
}

const uint32_t* Dx9ShaderCacheTokens(const Dx9ShaderCache* cache, uint32_t* count) {
    *count = uint32_t(cache->tokens.size());
    // Valid until the next generated shader rewrites the vector; a cache hit or a binary shader
    // leaves it alone.
    return cache->tokens.data();
}
