// Material programs: shader bytecode with the names of its constants,
// shared by bytes and kind; name lists shared by their names.
#include "engine/gr/materials/grmaterial.h"

#include "base/rtl/context/prop.h"
#include "core/error/error.h"

#include <cstring>

// A list of constant names shared between programs. Once filled it must not change: m_hash and
// operator== are what the table finds it by, and m_pointers refers to the strings inside m_names.
class CIGrNameList final : public CRefObject {
public:
    CIGrNameList() { ++g_grMaterialCounts.nameLists; }
    ~CIGrNameList() override {
        m_hashLink.Unlink();
        --g_grMaterialCounts.nameLists;
    }
    uint32_t GetHash() const { return m_hash; }
    bool operator==(const CIGrNameList& other) const { return m_names == other.m_names; }

    std::vector<std::string> m_names;
    std::vector<const char*> m_pointers;   // into m_names, for the back end
    uint32_t m_hash = 0;
    CHashLink m_hashLink;
};

namespace {

THash<CIGrNameList, CIGrNameList>& NameTable() {
    static THash<CIGrNameList, CIGrNameList> s_table(&CIGrNameList::m_hashLink);
    return s_table;
}

THash<CIGrMaterialProgram, CIGrMaterialProgram>& ProgramTable() {
    static THash<CIGrMaterialProgram, CIGrMaterialProgram> s_table(&CIGrMaterialProgram::m_hashLink);
    return s_table;
}

CIGrNameList* IGrNameListCreate(uint32_t count, const char* const* names) {
    auto* list = new CIGrNameList;
    uint32_t hash = HASH_MIX_START;
    for (uint32_t i = 0; i < count; ++i) {
        // A null name is stored as an empty string, so a list with a null and one with "" in its
        // place are the same list.
        const char* name = names[i] ? names[i] : "";
        list->m_names.emplace_back(name);
        // The terminator is left out, so {"ab", "c"} and {"a", "bc"} feed the same characters to
        // the hash. The comparison of m_names still tells them apart.
        hash = IGrHashContinue(hash, name, std::strlen(name));
    }
    // A separate pass, because growing m_names can move the strings and would leave pointers taken
    // earlier dangling.
    for (const std::string& name : list->m_names)
        list->m_pointers.push_back(name.c_str());
    list->m_hash = hash;
    if (CIGrNameList* existing = NameTable().Find(*list)) {
        // Destroys the unused duplicate by taking and dropping its first reference. The caller
        // gets a counted reference on either path.
        list->AddRef();
        list->Release();
        existing->AddRef();
        return existing;
    }
    NameTable().Add(list, hash);
    list->AddRef();
    return list;
}

}  // namespace

CIGrMaterialProgram::~CIGrMaterialProgram() {
    m_hashLink.Unlink();
    if (m_names)
        m_names->Release();
    // Matches the increment in IGrMaterialProgramCreate, so a program made by other means would
    // upset the count.
    --g_grMaterialCounts.programs;
}

uint32_t CIGrMaterialProgram::GetHash() const { return m_hash; }

bool CIGrMaterialProgram::operator==(const CIGrMaterialProgram& other) const {
    // The hash comes first as a cheap way out before the bytes are compared. Constant names take
    // no part: creating equal bytes of the same kind again returns the existing program with the
    // names it already has.
    return m_hash == other.m_hash && m_kind == other.m_kind && m_bytes == other.m_bytes;
}

CIGrMaterialProgram* IGrMaterialProgramCreate(uint32_t kind, uint32_t size, const void* data, uint32_t constantCount,
                                              const char* const* constants) {
    auto* program = new CIGrMaterialProgram;
    ++g_grMaterialCounts.programs;
    const auto* bytes = static_cast<const uint8_t*>(data);
    program->m_bytes.assign(bytes, bytes + size);
    program->m_kind = kind;
    if (constantCount)
        program->m_names = IGrNameListCreate(constantCount, constants);
    // Spelled out low byte first, so the hash does not depend on the machine's byte order: kind 1
    // gives 1, 0, 0, 0.
    const uint8_t kindBytes[4] = {uint8_t(kind), uint8_t(kind >> 8), uint8_t(kind >> 16), uint8_t(kind >> 24)};
    program->m_hash = IGrHashContinue(HashMixBytes(bytes, size), kindBytes, sizeof kindBytes);
    if (CIGrMaterialProgram* existing = ProgramTable().Find(*program)) {
        program->AddRef();
        program->Release();
        existing->AddRef();
        return existing;
    }
    ProgramTable().Add(program, program->m_hash);
    // Done after the lookup, so a duplicate that is thrown away takes no id. Kind 0 goes to the
    // first id type and every other value to the second.
    program->AssignId(kind ? DDI_ID_PROGRAM_B : DDI_ID_PROGRAM_A);
    program->AddRef();
    return program;
}

CIGrMaterialProgram* IGrMaterialProgramFromHandle(HGrMaterialProgram program, const char* what) {
    auto* ptr = static_cast<CIGrMaterialProgram*>(HandleGetObject(program, GR_MATERIAL_PROGRAM_TAG));
    ASSERT_MSG(ptr, what);
    return ptr;
}

HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, uint32_t size, const void* data, uint32_t constantCount,
                                           const char* const* constants) {
    ASSERT_MSG(size, "size");
    ASSERT_MSG(data, "data");
    ASSERT_MSG(!constantCount || constants, "!constantCount || constants");
    CIGrMaterialProgram* program = IGrMaterialProgramCreate(kind, size, data, constantCount, constants);
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    HGrMaterialProgram handle = HandleCreate(program, "HGrMaterialProgram", GR_MATERIAL_PROGRAM_TAG, nullptr, nullptr);
    // Drops the reference from the creation; the handle keeps the program alive from here on.
    program->Release();
    return handle;
}

// The type argument picks the id type to look in. The pointers handed out lead into the program
// and its name list, so they last no longer than the program does. Without names the count is 0
// and the list null.
template <uint32_t type>
void IGrMaterialProgramGet(uint32_t programId, uint32_t* bytes, const void** program, uint32_t* constantCount,
                           const char* const** constantNames) {
    auto* ptr = static_cast<CIGrMaterialProgram*>(GrIdGet(type, programId));
    *bytes = uint32_t(ptr->m_bytes.size());
    *program = ptr->m_bytes.data();
    *constantCount = ptr->m_names ? uint32_t(ptr->m_names->m_pointers.size()) : 0;
    *constantNames = ptr->m_names ? ptr->m_names->m_pointers.data() : nullptr;
}

// The template body is in this source file, so callers elsewhere can link against these two
// instantiations and no others.
template void IGrMaterialProgramGet<DDI_ID_PROGRAM_A>(uint32_t, uint32_t*, const void**, uint32_t*,
                                                      const char* const**);
template void IGrMaterialProgramGet<DDI_ID_PROGRAM_B>(uint32_t, uint32_t*, const void**, uint32_t*,
                                                      const char* const**);
