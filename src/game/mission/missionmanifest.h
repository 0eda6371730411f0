// Map manifests and the mission content store. The game server sends the
// file list a map needs (a delta-coded list of file ids and a list of
// composite ids); the client downloads it with a priority per manifest type
// and tells the server when the map's own content is there. In towns it
// also fetches other missions' content in the background, keeping the
// manifest values of the missions it completed in the content store
// (archive file 5).
//
// Game context only.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t MANIFEST_TYPES = 4;          // also: none in progress
constexpr uint32_t MANIFEST_PHASE_NONE = 2;
constexpr uint32_t MISSIONS_STORED = 877;       // the mission table's rows
constexpr uint32_t MISSION_MASK_BYTES = 112;
constexpr uint32_t MISSION_STORE_FILE_ID = 5;
constexpr uint32_t MISSION_STORE_CHUNK_FILE_TYPE = 4;
constexpr uint32_t MISSION_STORE_CHANGED = 2;
constexpr uint32_t MISSION_STORE_LOADED = 4;
// A mask older than this (100-ns units) is forgotten.
constexpr uint64_t MISSION_STORE_MASK_LIFE = 864000000000ull;

// Decodes a delta-coded id list, appending to ids. False (ids untouched,
// logged) when the list is malformed.
bool MissionCliDecodeIdList(const uint8_t* data, uint32_t bytes, std::vector<uint32_t>* ids);

// The content store's file image and its reading; false for a file that is
// not a whole store.
struct MissionStoreImage {
    uint64_t timeStamp;
    uint8_t mask[MISSION_MASK_BYTES];
    uint32_t values[MISSIONS_STORED];
};
std::vector<uint8_t> MissionCliWriteStore(const MissionStoreImage& image);
bool MissionCliReadStore(const uint8_t* data, uint32_t bytes, MissionStoreImage* image);

// The store as the client holds it (loaded on first use).
bool MissionCliIsContentComplete(uint32_t mission);
uint32_t MissionCliGetContentValue(uint32_t mission);

// Uses of the connection road: leaving a game cancels the download and
// saves the store; a game connect fills the skills' file ids; a language
// change forgets which missions are complete.
void MissionCliManifestCancelAndSave();
void MissionCliFillSkillFileIds();
void MissionCliResetContentMask();
