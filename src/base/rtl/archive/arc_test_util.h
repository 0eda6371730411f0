// Helpers shared by the archive store's tests: reading streams back through
// the store, a model of what the archive should hold, and comparisons.
#pragma once

#include "base/rtl/archive/arcdisk_testing.h"
#include "base/rtl/archive/arcformat.h"
#include "base/rtl/archive/arcimage_testing.h"
#include "base/rtl/archive/arcmgr.h"
#include "core/endian/endian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace arctest {

using Bytes = std::vector<uint8_t>;

inline uint32_t Get32(const Bytes& b, uint64_t at) { return EndianLoad32(&b.at(at + 3) - 3); }
inline uint64_t Get64(const Bytes& b, uint64_t at) { return EndianLoad64(&b.at(at + 7) - 7); }
inline void Put32(Bytes* b, uint64_t at, uint32_t v) { EndianStore32(&b->at(at + 3) - 3, v); }
inline void Put64(Bytes* b, uint64_t at, uint64_t v) { EndianStore64(&b->at(at + 7) - 7, v); }

// Bytes of a stream, distinct per (tag, length).
inline Bytes Pattern(uint32_t tag, uint32_t bytes) {
    Bytes data(bytes);
    uint32_t x = tag * 2654435761u + 1;
    for (uint32_t i = 0; i < bytes; ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = uint8_t(x >> 16);
    }
    return data;
}

inline uint32_t WriteStream(CArchiveMgr* archive, uint32_t fileId, uint32_t stream, const Bytes& data,
                            uint32_t trailer = 0) {
    uint32_t index = 0;
    ArchiveMgrWriteStream(archive, fileId, stream, &index, data.data(), uint32_t(data.size()), trailer);
    return index;
}

// The stored bytes of a stream as the store finds them on the disk; false
// when the stream is absent.
// (The disks of the tests complete reads at once.)
inline bool ReadStream(CArchiveMgr* archive, uint32_t fileId, uint32_t stream, Bytes* data,
                       uint32_t* trailer = nullptr) {
    uint32_t index = 0;
    uint32_t size = 0;
    uint32_t extra = 0;
    if (!ArchiveMgrOpenStream(archive, fileId, stream, &index, &size, &extra))
        return false;
    data->assign(size, 0);
    if (trailer)
        *trailer = extra;
    if (!size)
        return true;
    uint32_t crc = 0;
    EXPECT_TRUE(ArchiveMgrReadStream(archive, index, data->data(), &crc));
    return true;
}

inline bool ReadStream(CArcMemDisk& disk, uint32_t fileId, uint32_t stream, Bytes* data,
                       uint32_t* trailer = nullptr) {
    return ReadStream(disk.Archive(), fileId, stream, data, trailer);
}

// What one file id should hold: its streams' bytes and trailer lengths.
struct FileModel {
    std::map<uint32_t, std::pair<Bytes, uint32_t>> streams;
    bool operator==(const FileModel& other) const { return streams == other.streams; }
};

// The archive as a map from file id to the streams the id names; linked
// ids share a group number.
struct ArchiveModel {
    std::map<uint32_t, uint32_t> group;              // file id -> group
    std::map<uint32_t, FileModel> files;             // group -> streams
    uint32_t nextGroup = 1;

    bool Has(uint32_t id) const { return group.count(id) != 0; }
    void Write(uint32_t id, uint32_t stream, const Bytes& data, uint32_t trailer) {
        if (!Has(id))
            group[id] = nextGroup++;
        files[group[id]].streams[stream] = {data, trailer};
    }
    void Remove(uint32_t id) {
        auto it = group.find(id);
        if (it == group.end())
            return;
        uint32_t g = it->second;
        group.erase(it);
        for (const auto& entry : group)
            if (entry.second == g)
                return;
        files.erase(g);
    }
    bool Link(uint32_t id, uint32_t existing) {
        if (!Has(existing))
            return false;
        if (id == existing)
            return true;
        uint32_t g = group[existing];
        Remove(id);
        group[id] = g;
        return true;
    }
    std::set<uint32_t> Ids() const {
        std::set<uint32_t> ids;
        for (const auto& entry : group)
            ids.insert(entry.first);
        return ids;
    }
};

// Every id of the model holds exactly its streams in the open store, the
// store holds no other id, and linked ids share streams and ranges. Empty
// when all agrees, else what differs first.
inline std::string CompareWithModel(CArchiveMgr* archive, const ArchiveModel& model) {
    // Kept between calls: the enumeration makes room for 65536 more records
    // each time, which a fresh array pays for in a 2 MB allocation.
    static TArray<ArchiveMgrEnumRecord> records;
    records.SetCount(0);
    ArchiveMgrEnumFiles(archive, &records);
    std::set<uint32_t> enumerated;
    for (const ArchiveMgrEnumRecord& r : records) {
        enumerated.insert(r.lowestId);
        enumerated.insert(r.highestId);
    }
    for (uint32_t id : enumerated) {
        if (!model.Has(id))
            return "unexpected file " + std::to_string(id);
    }
    // One record per stream: no stream beyond the model's.
    size_t streams = 0;
    for (const auto& entry : model.files)
        streams += entry.second.streams.size();
    if (records.Count() != streams)
        return "the archive holds " + std::to_string(records.Count()) + " streams, not " + std::to_string(streams);
    std::map<uint32_t, uint32_t> firstIndexOfGroup;
    for (const auto& [id, g] : model.group) {
        const FileModel& file = model.files.at(g);
        for (const auto& [stream, content] : file.streams) {
            Bytes data;
            uint32_t trailer = 0;
            if (!ReadStream(archive, id, stream, &data, &trailer))
                return "file " + std::to_string(id) + " stream " + std::to_string(stream) + " missing";
            if (data != content.first || trailer != content.second)
                return "file " + std::to_string(id) + " stream " + std::to_string(stream) + " differs";
        }
        uint32_t lowest = 0;
        uint32_t highest = 0;
        if (!ArchiveMgrGetLinkedRange(archive, id, &lowest, &highest))
            return "no range for " + std::to_string(id);
        uint32_t low = id;
        uint32_t high = id;
        for (const auto& [other, og] : model.group) {
            if (og == g) {
                low = std::min(low, other);
                high = std::max(high, other);
            }
        }
        if (lowest != low || highest != high)
            return "range of " + std::to_string(id);
        uint32_t index = 0;
        uint32_t firstStream = file.streams.empty() ? 0 : file.streams.begin()->first;
        if (!file.streams.empty() && ArchiveMgrFind(archive, id, firstStream, &index)) {
            auto [pos, inserted] = firstIndexOfGroup.emplace(g, index);
            if (!inserted && pos->second != index)
                return "linked ids do not share streams: " + std::to_string(id);
        }
    }
    return "";
}

// Layouts in blocks of 512: header 0, table 1, directory 2, then files of
// one stream each at the given blocks (ids 1, 2, ... at entries 16, 17,
// ...); the blocks between them are free once the archive is open.
inline Bytes Layout(const std::vector<uint32_t>& fileBlocks, const std::vector<uint32_t>& fileSizes = {}) {
    ArcImageLayout layout;
    for (uint32_t i = 0; i < fileBlocks.size(); ++i) {
        uint32_t size = i < fileSizes.size() ? fileSizes[i] : 512;
        layout.files.push_back(ArcImageFile{16 + i, fileBlocks[i] * 512ull, size});
        layout.slots.push_back(ArcSlot{i + 1, 16 + i});
    }
    return ArcBuildImage(layout);
}

inline std::string CompareWithModel(CArcMemDisk& disk, const ArchiveModel& model) {
    return CompareWithModel(disk.Archive(), model);
}

inline ArchiveMgrStatus Status(CArchiveMgr* archive) {
    ArchiveMgrStatus status;
    ArchiveMgrGetStatus(archive, &status);
    return status;
}

inline std::string Verify(CArchiveMgr* archive) {
    const char* reason = nullptr;
    if (ArchiveMgrVerify(archive, &reason))
        return "";
    return reason ? reason : "?";
}

}  // namespace arctest
