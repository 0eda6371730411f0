#include "engine/model/load/mdlarchive_testing.h"

#include "base/file/exefile.h"
#include "base/file/file.h"
#include "engine/gr/textures/grfilelayer_testing.h"

#include <filesystem>
#include <fstream>

std::u16string MdlProgramPath(const std::string& linuxPath) {
    std::u16string path;
    for (char c : linuxPath)
        path += c == '/' ? u'\\' : char16_t(uint8_t(c));
    return path;
}

CMdlTestArchive::CMdlTestArchive(const std::string& dir) : m_dir(dir) {
    GrTestingStartFileLayer();
    Open(FILE_OPEN_READ | FILE_OPEN_WRITE);
}

bool CMdlTestArchive::ReopenReadOnly() {
    // Opening a path that is still open shares the open archive, cache and
    // all; its writes keep it open until they are committed, so the read-only
    // archive is only a new one once they are.
    if (m_archive && !ExeArchiveWaitCommitted(static_cast<CExeArchive*>(FileGetExeObject(m_archive))))
        return false;
    // The default archive is set anew, before anything is opened.
    HandleCloseSafe(m_archive);
    return Open(FILE_OPEN_READ);
}

bool CMdlTestArchive::Open(uint32_t flags) {
    m_archive = ArchiveOpen(MdlProgramPath(m_dir + "/models.dat").c_str(), flags, &m_error, nullptr);
    if (m_archive)
        ArchiveSetDefault(m_archive);
    return m_archive != nullptr;
}

CMdlTestArchive::~CMdlTestArchive() {
    if (m_archive)
        HandleClose(m_archive);
}

bool CMdlTestArchive::Put(uint32_t fileId, uint32_t stream, const std::vector<uint8_t>& bytes) {
    HFile file = ArchiveFileOpen(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return false;
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
    return true;
}

std::vector<uint8_t> CMdlTestArchive::Get(uint32_t fileId, uint32_t stream) {
    HFile file = ArchiveFileOpen(nullptr, fileId, stream, FILE_OPEN_READ, nullptr);
    if (!file)
        return {};
    uint32_t bytes = 0;
    const auto* data = static_cast<const uint8_t*>(FileLock(file, &bytes));
    std::vector<uint8_t> copy(data, data + bytes);
    FileUnlock(file, data);
    HandleClose(file);
    return copy;
}

std::u16string CMdlTestArchive::PutLoose(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = m_dir + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return MdlProgramPath(path);
}
