// An in-memory archive of model files for the expansion's tests and fuzz
// targets: streams by full name (an archive path or a disk path), read by
// the skeleton expansion as its lineage source. Never in the product.
#pragma once

#include "engine/model/compact/mdldecomp.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class CMdlMemArchive : public CMdlLineageSource {
public:
    void Put(const std::u16string& name, uint32_t stream, std::vector<uint8_t> bytes) {
        m_streams[{name, stream}] = std::move(bytes);
    }
    bool Has(const std::u16string& name, uint32_t stream) const { return m_streams.count({name, stream}) != 0; }
    EResult Read(const std::u16string& name, uint32_t stream, std::vector<uint8_t>* bytes) override {
        ++m_reads;
        const auto it = m_streams.find({name, stream});
        if (it == m_streams.end())
            return MISSING;
        *bytes = it->second;
        return FOUND;
    }
    uint32_t Reads() const { return m_reads; }

private:
    std::map<std::pair<std::u16string, uint32_t>, std::vector<uint8_t>> m_streams;
    uint32_t m_reads = 0;
};

// The archive path of a file id, as the expansion names archive models.
std::u16string MdlArchiveName(uint32_t fileId);
