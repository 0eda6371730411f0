// Material data and material files: the block a binary material reads, the
// files loaded in the background and polled at the end of every frame, and
// the resolution of a binary material against its header.
//
// Material files are downloaded content. Every read of a block goes through
// the bounded readers of grmatblock.h; a file that cannot be read, or whose
// header does not suit the material, makes the material invalid (never
// drawn) and is logged, and nothing else happens.
#include "engine/gr/materials/grmaterial.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/materials/grmatblock.h"

#include <cstring>

// Split from the record so that FileTable can be searched by a bare name. Names are compared as
// they stand: two spellings of one path give two records and two reads.
struct CIGrMaterialFileKey {
    std::u16string m_name;
    uint32_t GetHash() const { return StrHash(m_name.c_str()); }
    bool operator==(const CIGrMaterialFileKey& other) const { return m_name == other.m_name; }
};

// A material file: its name, the file while it is open, and the data it
// fills. Owned by the data once attached.
struct CIGrMaterialFile : CIGrMaterialFileKey {
    HFile m_file = nullptr;
    // Not a counted reference: the data deletes its record in its destructor, so a counted pointer
    // back would keep both alive for good.
    CIGrMaterialData* m_data = nullptr;
    CHashLink m_hashLink;
    TLink m_pendingLink;
    ~CIGrMaterialFile() {
        if (m_file)
            HandleClose(m_file);
    }
};

namespace {

THash<CIGrMaterialFile, CIGrMaterialFileKey>& FileTable() {
    static THash<CIGrMaterialFile, CIGrMaterialFileKey> s_table(&CIGrMaterialFile::m_hashLink);
    return s_table;
}

TList<CIGrMaterialFile>& Pending() {
    static TList<CIGrMaterialFile> s_pending(&CIGrMaterialFile::m_pendingLink);
    return s_pending;
}

THash<CIGrMaterialData, CIGrMaterialData>& DataTable() {
    static THash<CIGrMaterialData, CIGrMaterialData> s_table(&CIGrMaterialData::m_hashLink);
    return s_table;
}

// 1 when the file is done or still pending, 0 when it is missing from disk.
uint32_t GrMaterialFilePoll(CIGrMaterialFile* record, bool wait) {
    if (!record->m_pendingLink.IsLinked())
        return 1;
    if (!record->m_file) {
        record->m_file = FileOpen(record->m_name.c_str(), FILE_OPEN_READ, nullptr);
        if (!record->m_file) {
            // Unlinked before the archive test, so neither outcome is polled again. A name with an
            // archive file id gives 1 without a log line; its record is kept and its data stays
            // empty.
            record->m_pendingLink.Unlink();
            if (ExtractArchiveFileId(record->m_name.c_str()))
                return 1;
            LogMsg(LOG_SEVERITY_ERROR, u"Material '%S' file not found", record->m_name.c_str());
            return 0;
        }
        Pending().Link(record, LIST_LINK_BEFORE);
    }
    // With wait set this check is skipped, so a record whose read is still running goes on to
    // FileLock. The frame-end poll leaves such a record for a later frame.
    if (!wait && !FileIsReady(record->m_file))
        return 1;
    uint32_t bytes = 0;
    const void* data = FileLock(record->m_file, &bytes);
    const auto* block = static_cast<const uint8_t*>(data);
    // A null lock result is checked as zero bytes and so reported like a short file. When there is
    // a message, m_block is not touched and stays empty.
    if (const char* message = GrMaterialBlockCheck(block, data ? bytes : 0)) {
        LogMsg(LOG_SEVERITY_ERROR, "Failed to load material from '%S': %s",
               FileRefFromPath(record->m_name.c_str()).c_str(), message);
    } else {
        record->m_data->m_block.assign(block, block + bytes);
    }
    FileUnlock(record->m_file, data);
    HandleClose(record->m_file);
    record->m_file = nullptr;
    // From here on a poll returns at once, also after a rejected block: a file is read once per
    // record.
    record->m_pendingLink.Unlink();
    return 1;
}

void PollFilesHook(uint32_t) { GrMaterialPollFiles(); }

}  // namespace

CIGrMaterialData::CIGrMaterialData() { ++g_grMaterialCounts.materialData; }

CIGrMaterialData::~CIGrMaterialData() {
    m_hashLink.Unlink();
    delete m_file;
    --g_grMaterialCounts.materialData;
}

uint32_t CIGrMaterialData::GetHash() const { return HashMixBytes(m_block.data(), m_block.size()); }

bool CIGrMaterialData::operator==(const CIGrMaterialData& other) const { return m_block == other.m_block; }

CIGrMaterialData* IGrMaterialDataCreate(uint32_t bytes, const void* data) {
    auto* created = new CIGrMaterialData;
    const auto* p = static_cast<const uint8_t*>(data);
    created->m_block.assign(p, p + bytes);
    if (CIGrMaterialData* existing = DataTable().Find(*created)) {
        // The duplicate has no reference yet, so taking one and dropping it destroys the object.
        created->AddRef();
        created->Release();
        existing->AddRef();
        return existing;
    }
    // Blocks from memory enter this table and data filled from a file does not, so a file and an
    // equal memory block keep separate data. The hash comes from m_block, which must not change
    // while the data is linked here.
    DataTable().Add(created, created->GetHash());
    created->AddRef();
    return created;
}

CIGrMaterialData* IGrMaterialDataCreateFromFile(const char16_t* fileName) {
    CIGrMaterialFileKey key;
    key.m_name = fileName;
    if (CIGrMaterialFile* existing = FileTable().Find(key)) {
        existing->m_data->AddRef();
        return existing->m_data;
    }
    auto* data = new CIGrMaterialData;
    data->AddRef();
    auto* record = new CIGrMaterialFile;
    record->m_name = fileName;
    record->m_data = data;
    FileTable().Add(record, record->GetHash());
    // Linked before the first poll, which takes an unlinked record as finished and would not open
    // the file.
    Pending().Link(record, LIST_LINK_BEFORE);
    IGrDeviceSetHook(GR_HOOK_POLL_MATERIAL_FILES, PollFilesHook);
    // This poll opens the file and may already take the read. A result of 1 also covers a rejected
    // block: the record is then attached although the data is empty.
    if (GrMaterialFilePoll(record, false)) {
        ASSERT_MSG(!data->m_file, "!m_file");
        data->m_file = record;
    } else {
        // The data stays empty; its materials resolve invalid.
        delete record;
    }
    return data;
}

void GrMaterialPollFiles() {
    for (CIGrMaterialFile* record = Pending().Head(); record;) {
        // Fetched first because the poll can unlink the record.
        CIGrMaterialFile* next = Pending().Next(record);
        if (!GrMaterialFilePoll(record, false))
            record->m_data->m_block.clear();
        record = next;
    }
}

void IGrMaterialDataFinish(CIGrMaterialData* data) {
    if (data->m_file && !GrMaterialFilePoll(data->m_file, true))
        data->m_block.clear();
}

const uint8_t* IGrMaterialDataFindChunk(CIGrMaterialData* data, uint32_t chunkId, uint32_t* chunkBytes) {
    IGrMaterialDataFinish(data);
    ASSERT_MSG(data, "m_data");
    return GrMaterialBlockFindChunk(data->m_block.data(), uint32_t(data->m_block.size()), chunkId, chunkBytes);
}

// Empty for data from memory, and also for a file that was missing at creation, whose record was
// deleted. IGrMaterialDataIsFile answers false for both.
std::u16string IGrMaterialDataName(const CIGrMaterialData* data) {
    return data->m_file ? FileRefFromPath(data->m_file->m_name.c_str()) : std::u16string();
}

bool IGrMaterialDataIsFile(const CIGrMaterialData* data) { return data->m_file != nullptr; }

uint32_t IGrMaterialGetPendingFiles() {
    uint32_t count = 0;
    for (CIGrMaterialFile* record = Pending().Head(); record; record = Pending().Next(record))
        ++count;
    return count;
}

// ---------------------------------------------------------------------------
// Resolution

void IGrMaterialResolve(CIGrMaterial* material) {
    CIGrShader* shader = material->m_shader;
    ASSERT_MSG(shader->IsBinary(), "m_shader->IsBinary()");
    CIGrMaterialData* data = IGrShaderGetData(shader);
    // Waits for the file if need be, so that an empty block below means unusable rather than not
    // yet read.
    IGrMaterialDataFinish(data);

    uint32_t chunkBytes = 0;
    const uint8_t* chunk = IGrMaterialDataFindChunk(data, MMAT_CHUNK_HEADER, &chunkBytes);
    GrMaterialHeader header{};
    bool haveHeader = chunk && GrMaterialReadHeader(chunk, chunkBytes, &header);
    // Ranges 0 to 8 pass and 9 is the first one rejected. A rejected range drops the whole header,
    // so nothing from it reaches the shader or the data.
    if (haveHeader && header.texArrayRange >= 9) {
        LogMsg(LOG_SEVERITY_INFO, "Material texArrayRange %u invalid.", header.texArrayRange);
        haveHeader = false;
    }
    if (haveHeader && header.texTransformRange >= 9) {
        LogMsg(LOG_SEVERITY_INFO, "Material texTransformRange %u invalid.", header.texTransformRange);
        haveHeader = false;
    }
    material->m_resolved = 1;
    if (!haveHeader) {
        material->m_valid = 0;
        return;
    }

    // Written to the shader and data before the counts are compared, so these values stay even if
    // the material turns out invalid below.
    shader->m_flags |= header.shaderFlags;
    shader->m_texArrayRange = header.texArrayRange;
    std::memcpy(data->m_textureMasks, header.textureMasks, sizeof data->m_textureMasks);

    const uint32_t textures = uint32_t(material->m_collage->m_textures.size());
    if (textures != header.textureCount) {
        LogMsg(LOG_SEVERITY_INFO, "Material expected %u textures but got %u.", header.textureCount, textures);
        // Surplus textures are logged and accepted, but a shortfall would leave the header asking
        // for a texture the collage lacks. With a header count of 2, 3 textures go on and 1 stops
        // here. The transform count below follows the same rule.
        if (textures < header.textureCount) {
            material->m_valid = 0;
            return;
        }
    }
    if (material->m_collage->m_cubeMask != header.cubeMask) {
        if (IGrMaterialDataIsFile(data))
            LogMsg(LOG_SEVERITY_ERROR, "Material '%S' texture types 0x%x don't match collage 0x%x!",
                   IGrMaterialDataName(data).c_str(), header.cubeMask, material->m_collage->m_cubeMask);
        else
            LogMsg(LOG_SEVERITY_ERROR, "Embedded material texture types 0x%x don't match collage 0x%x!",
                   header.cubeMask, material->m_collage->m_cubeMask);
    }
    const uint32_t transforms = IGrShaderGetTransformCount(shader);
    if (transforms != header.texTransformRange) {
        LogMsg(LOG_SEVERITY_INFO, "Material %S expected %u texture transform indices but got %u.",
               IGrMaterialDataName(data).c_str(), header.texTransformRange, transforms);
        if (transforms < header.texTransformRange) {
            material->m_valid = 0;
            return;
        }
    }

    material->m_sortOrder = header.sortOrder;
    const uint32_t wanted = GrMaterialBinaryFlags(material->m_flags);
    // The header's flags were ORed in above, so a difference here means the shader carries other
    // flags than this material asks for. The material then moves to a shader made for its own
    // flags.
    if (shader->m_flags != (wanted | header.shaderFlags)) {
        CIGrShader* other = IGrShaderCreateBinaryLike(shader, material->m_flags);
        other->m_flags |= header.shaderFlags;
        other->m_texArrayRange = header.texArrayRange;
        material->m_shader = other;
        // Called once m_shader holds the replacement. The reference from the create call passes to
        // the material, and the old shader is released last.
        IGrMaterialRekey(material);
        shader->Release();
    }
}
