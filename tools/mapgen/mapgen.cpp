// mapgen: map files from the command line.
//
//   mapgen world <folder> [--seed N] [--chunks N] [--id N] [--heights F] [--props]
//                                  write a small world as the file server
//                                  serves content: the Stripped map file
//                                  named by its file id in hexadecimal
//                                  (default id 0x3000, seed 1, 8 x 8 chunks),
//                                  and its tile textures (grass, dirt, rock,
//                                  sand, snow: 256 x 256 DXT3 MTTX files,
//                                  unbloated) as the file ids after it, and
//                                  with --props its props (rocks, trees, a
//                                  house, a bridge, a door and a banner:
//                                  models in the downloaded form with their
//                                  collision outlines, and their textures,
//                                  after the tile textures; a check of such
//                                  a map reads them from beside it) and its
//                                  Path chunk: seed points on the ground and
//                                  the checksum of the path maps the client
//                                  builds from it (ground, walls of the
//                                  props, the bridge's deck); the
//                                  terrain's relief is generated, or that of
//                                  the binary PGM height map F (8 or 16 bits,
//                                  black lowest)
//   mapgen check <file>            convert a Stripped map to the Bloated
//                                  stage and load it, one line per chunk
//   mapgen dump <file>             the chunks of a map file, with the
//                                  sub-records and dependency lists in them
//   mapgen seeds mschunk|load|convert|visdata|path|texture|terrain|props|env|water|shore|sight|layers <dir>
//                                  write the fuzz seeds of the sub-records,
//                                  of the map load, of the conversion, of
//                                  the path maps, of the tile textures, of
//                                  the Terrain chunk and of the Props chunk
//
// The map's name, which scrambles its GUID, is the archive name of the file
// id that the file's own name gives in hexadecimal (any other file name is
// used as it stands).
//
// Exit codes: 0 done, 1 the map does not convert or load, or the output
// cannot be written, 2 bad arguments, 3 the file cannot be read.
#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "base/services/riff.h"
#include "engine/map/mapdata.h"
#include "engine/map/maplight.h"
#include "engine/map/services/mappath.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/testing/mapwrite_testing.h"
#include "engine/map/path/pathwrite_testing.h"
#include "engine/map/props/prmodel_testing.h"
#include "engine/map/env/envwrite_testing.h"
#include "engine/map/shores/shorewrite_testing.h"
#include "engine/map/sight/sightwrite_testing.h"
#include "engine/map/testing/mapseeds_testing.h"
#include "engine/map/terrain/trntexfile.h"
#include "engine/map/terrain/trntexture_testing.h"
#include "engine/map/terrain/trnwrite_testing.h"
#include "toolargs.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_UNREADABLE = 3;
constexpr uint64_t MAX_MAP_BYTES = 256u << 20;

void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: mapgen world <folder> [--seed N] [--chunks N] [--id N] [--heights <pgm>] [--props]\n"
                      "       mapgen check|dump <file>\n"
                      "       mapgen seeds mschunk|load|convert|visdata|path|texture|terrain|props|env|water|shore|sight|\n"
                      "                    layers <dir>\n");
}

int Usage(const std::string& why) {
    std::fprintf(stderr, "mapgen: %s\n", why.c_str());
    PrintUsage(stderr);
    return EXIT_USAGE;
}

std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text; ++text)
        out += *text < 0x80 ? char(*text) : '?';
    return out;
}

void PrintLog(int severity, const char16_t* text) {
    std::fprintf(stderr, "log %d: %s\n", severity, Narrow(text).c_str());
}

const char* s_stageNames[] = {"Raw", "Stripped", "Bloated"};

std::string ChunkName(uint32_t id) {
    uint32_t kind = id & 0xFFFFFF, type = (id >> 24) & 0xF, stage = id >> 28;
    std::string name = kind < MAP_CHUNK_KINDS ? MapChunkKindName(kind) : "kind " + std::to_string(kind);
    name += stage < MAP_STAGES ? std::string(" ") + s_stageNames[stage] : " stage " + std::to_string(stage);
    name += type == MAP_CHUNK_TYPE_DATA ? " Data" : type == MAP_CHUNK_TYPE_DEPENDENCIES ? " Dependencies" : " type ?";
    return name;
}

// The map name of a file: the archive name of the id its name gives.
std::u16string MapNameOfFile(const std::string& path) {
    std::string base = std::filesystem::path(path).filename().string();
    uint32_t id = 0;
    if (ToolParseNumber(("0x" + base).c_str(), 0xFFFFFFFF, &id) && id)
        return MapArchiveName(id);
    std::u16string name;
    for (char c : path)
        name += char16_t(uint8_t(c));
    return name;
}

int ReadMap(const std::string& path, std::vector<uint8_t>* data) {
    if (const char* why = ToolReadRegularFile(path, MAX_MAP_BYTES, data)) {
        std::fprintf(stderr, "mapgen: %s: %s\n", path.c_str(), why);
        return EXIT_UNREADABLE;
    }
    if (data->empty()) {
        std::fprintf(stderr, "mapgen: %s: empty file\n", path.c_str());
        return EXIT_UNREADABLE;
    }
    return EXIT_OK;
}

bool HasChunk(const std::vector<MapChunkView>& chunks, uint32_t id) {
    for (const MapChunkView& chunk : chunks) {
        if (chunk.id == id)
            return true;
    }
    return false;
}

// A binary PGM ("P5"): its samples scaled to 16 bits. Null when it reads,
// else why not.
const char* ReadHeightMap(const std::vector<uint8_t>& file, std::vector<uint16_t>* samples, uint32_t* width,
                          uint32_t* height) {
    size_t at = 0;
    const auto token = [&](uint32_t* value) {
        for (;;) {
            while (at < file.size() && std::isspace(file[at]))
                ++at;
            if (at < file.size() && file[at] == '#') {
                while (at < file.size() && file[at] != '\n')
                    ++at;
                continue;
            }
            break;
        }
        uint64_t v = 0;
        size_t digits = 0;
        for (; at < file.size() && std::isdigit(file[at]) && digits < 9; ++at, ++digits)
            v = v * 10 + uint64_t(file[at] - '0');
        *value = uint32_t(v);
        return digits > 0;
    };
    if (file.size() < 2 || file[0] != 'P' || file[1] != '5')
        return "not a binary PGM (P5)";
    at = 2;
    uint32_t maxValue = 0;
    if (!token(width) || !token(height) || !token(&maxValue))
        return "bad PGM header";
    if (!*width || !*height || *width > 8192 || *height > 8192 || !maxValue || maxValue > 65535)
        return "PGM size or depth out of range";
    if (at >= file.size() || !std::isspace(file[at]))
        return "bad PGM header";
    ++at;
    const size_t bytesPer = maxValue > 255 ? 2 : 1;
    const size_t count = size_t(*width) * *height;
    if (file.size() - at < count * bytesPer)
        return "PGM samples cut short";
    samples->resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = bytesPer == 2 ? uint32_t(file[at + 2 * i]) << 8 | file[at + 2 * i + 1] : file[at + i];
        (*samples)[i] = uint16_t(std::min<uint32_t>(v, maxValue) * 65535u / maxValue);
    }
    return nullptr;
}

// A scratch archive, set as the default, for the files a conversion reads
// (the props' models); its folder goes with it.
class ScratchArchive {
public:
    ScratchArchive() {
        static bool s_started = [] {
            IoApiInit();
            return true;
        }();
        (void)s_started;
        m_folder = std::filesystem::temp_directory_path() /
                   ("mapgen-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::error_code error;
        std::filesystem::create_directories(m_folder, error);
        const std::string archiveName = (m_folder / "content.dat").string();
        const std::u16string archivePath(archiveName.begin(), archiveName.end());
        HArchive archive =
            error ? nullptr : ArchiveOpen(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        // The default archive stays set until the program ends; its folder
        // goes with this object.
        if (archive)
            ArchiveSetDefault(archive);
        m_open = archive != nullptr;
    }
    ~ScratchArchive() {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    ScratchArchive(const ScratchArchive&) = delete;
    ScratchArchive& operator=(const ScratchArchive&) = delete;

    bool Open() const { return m_open; }
    bool Put(uint32_t fileId, const std::vector<uint8_t>& bytes) {
        HFile out = ArchiveFileOpen(nullptr, fileId, 0, FILE_OPEN_WRITE, nullptr);
        if (!out)
            return false;
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        HandleClose(out);
        return true;
    }

private:
    std::filesystem::path m_folder;
    bool m_open = false;
};

// The Path chunk carries the checksum of the path maps the client builds
// from the map: the map is converted here as the client converts it, with
// its prop files in a scratch archive, and the checksum the build gives
// goes into the chunk.
const char* SettlePathChecksum(uint32_t id, const std::vector<PropsWorldFile>& files, MapBytes* map) {
    ScratchArchive archive;
    if (!archive.Open())
        return "cannot make a scratch archive to build the path maps in";
    for (const PropsWorldFile& file : files)
        if (!archive.Put(file.fileId, file.bytes))
            return "cannot write the scratch archive";
    if (!MapWriteWorldSettlePathChecksum(MapArchiveName(id), map))
        return "the world does not convert: no path maps";
    return nullptr;
}

// The props' files a map names (its Props chunk's dependency list): put
// into the archive from beside the map file, where `mapgen world` writes
// them (named by file id in hexadecimal), as a client holds what it
// downloaded. The ids not found there go into *missing.
void PutPropFiles(const std::vector<MapChunkView>& chunks, const std::string& mapPath, ScratchArchive* archive,
                  std::vector<std::string>* missing) {
    const uint32_t listId = MapChunkId(MAP_CHUNK_PROPS, MAP_CHUNK_TYPE_DEPENDENCIES, MAP_STAGE_STRIP);
    const std::filesystem::path folder = std::filesystem::path(mapPath).parent_path();
    for (const MapChunkView& chunk : chunks) {
        TArray<char16_t> names;
        if (chunk.id != listId || chunk.bytes.empty() ||
            !MapPathRead(uint32_t(chunk.bytes.size()), chunk.bytes.data(), &names))
            continue;
        for (const char16_t* name = names.Ptr(); name < names.Term(); name += StrLen(name) + 1) {
            const uint32_t fileId = ExtractArchiveFileId(name);
            if (!fileId)
                continue;
            char hex[16];
            std::snprintf(hex, sizeof hex, "%x", fileId);
            std::vector<uint8_t> bytes;
            if (ToolReadRegularFile((folder / hex).string(), MAX_MAP_BYTES, &bytes) || !archive->Put(fileId, bytes))
                missing->push_back(hex);
        }
    }
}

int World(int argc, char** argv) {
    if (argc < 1)
        return Usage("world needs a folder");
    std::string folder = argv[0];
    uint32_t seed = 1, chunks = 8, id = 0x3000;
    std::vector<uint16_t> heightMap;
    uint32_t mapWidth = 0, mapHeight = 0;
    bool props = false;
    for (int i = 1; i < argc; i += 2) {
        if (std::strcmp(argv[i], "--props") == 0) {
            props = true;
            --i;
            continue;
        }
        if (std::strcmp(argv[i], "--heights") == 0) {
            if (i + 1 >= argc)
                return Usage("--heights lacks its file");
            std::vector<uint8_t> file;
            if (const char* why = ToolReadRegularFile(argv[i + 1], MAX_MAP_BYTES, &file)) {
                std::fprintf(stderr, "mapgen: %s: %s\n", argv[i + 1], why);
                return EXIT_UNREADABLE;
            }
            if (const char* why = ReadHeightMap(file, &heightMap, &mapWidth, &mapHeight)) {
                std::fprintf(stderr, "mapgen: %s: %s\n", argv[i + 1], why);
                return EXIT_UNREADABLE;
            }
            continue;
        }
        uint32_t* value = std::strcmp(argv[i], "--seed") == 0     ? &seed
                          : std::strcmp(argv[i], "--chunks") == 0 ? &chunks
                          : std::strcmp(argv[i], "--id") == 0     ? &id
                                                                  : nullptr;
        if (!value)
            return Usage(ToolUnknown("argument", argv[i]));
        if (i + 1 >= argc)
            return Usage(std::string(argv[i]) + " lacks its value");
        if (!ToolParseNumber(argv[i + 1], 0xFFFFFFFF, value))
            return Usage("an option's value is not a number");
    }
    if (chunks < 1 || chunks > 128)
        return Usage("--chunks is 1 to 128");
    if (!id)
        return Usage("--id is not 0");
    if (const char* why = ToolNoFolder(folder))
        return Usage(folder + ": " + why);
    std::vector<PropsWorldFile> propFiles;
    MapBytes map = props ? MapWriteWorldWithProps(id, seed, chunks, &propFiles, heightMap, mapWidth, mapHeight)
                         : MapWriteWorld(id, seed, chunks, heightMap, mapWidth, mapHeight);
    const char* why = props ? SettlePathChecksum(id, propFiles, &map) : nullptr;
    if (why) {
        std::fprintf(stderr, "mapgen: %s\n", why);
        return EXIT_FAILED;
    }
    char name[16];
    std::snprintf(name, sizeof name, "%x", id);
    std::string path = folder + "/" + name;
    if (const char* why = ToolWriteWholeFile(path, std::string(map.begin(), map.end()))) {
        std::fprintf(stderr, "mapgen: %s: %s\n", path.c_str(), why);
        return EXIT_FAILED;
    }
    std::printf("%s: map 0x%x, %u x %u chunks, %zu bytes\n", path.c_str(), id, chunks, chunks, map.size());
    for (uint32_t k = 0; k < TRN_TEST_GROUNDS; ++k) {
        const std::vector<uint8_t> texture = TrnTestTileTexture(TrnTestGround(k), seed);
        std::snprintf(name, sizeof name, "%x", id + 1 + k);
        path = folder + "/" + name;
        if (const char* why = ToolWriteWholeFile(path, std::string(texture.begin(), texture.end()))) {
            std::fprintf(stderr, "mapgen: %s: %s\n", path.c_str(), why);
            return EXIT_FAILED;
        }
        std::printf("%s: tile texture %s, %zu bytes\n", path.c_str(), g_trnTestGroundNames[k], texture.size());
    }
    for (const PropsWorldFile& file : propFiles) {
        std::snprintf(name, sizeof name, "%x", file.fileId);
        path = folder + "/" + name;
        if (const char* why = ToolWriteWholeFile(path, std::string(file.bytes.begin(), file.bytes.end()))) {
            std::fprintf(stderr, "mapgen: %s: %s\n", path.c_str(), why);
            return EXIT_FAILED;
        }
    }
    if (props)
        std::printf("%zu prop files from %x\n", propFiles.size(), id + 1 + TRN_TEST_GROUNDS);
    const std::vector<PropsWorldFile> waterFiles = MapWriteWorldWaterFiles(id, seed);
    for (const PropsWorldFile& file : waterFiles) {
        std::snprintf(name, sizeof name, "%x", file.fileId);
        path = folder + "/" + name;
        if (const char* why = ToolWriteWholeFile(path, std::string(file.bytes.begin(), file.bytes.end()))) {
            std::fprintf(stderr, "mapgen: %s: %s\n", path.c_str(), why);
            return EXIT_FAILED;
        }
    }
    std::printf("%zu water textures from %x\n", waterFiles.size(), id + MAP_WORLD_WATER_FILES);
    return EXIT_OK;
}

int Check(const std::string& path) {
    std::vector<uint8_t> data;
    if (int failed = ReadMap(path, &data))
        return failed;
    std::u16string name = MapNameOfFile(path);
    LogAddSink(PrintLog);
    if (!RiffGetType(uint32_t(data.size()), data.data())) {
        std::printf("not a chunk file\n");
        return EXIT_FAILED;
    }
    std::vector<MapChunkView> stripped = MapReadChunks(data);
    ScratchArchive archive;
    std::vector<std::string> missing;
    if (archive.Open())
        PutPropFiles(stripped, path, &archive, &missing);
    TArray<uint8_t> bloated;
    MsProgress convertProgress;
    if (!MapConvert(name.c_str(), uint32_t(data.size()), data.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOATED,
                    &convertProgress, &bloated, nullptr, nullptr)) {
        std::printf("conversion failed\n");
        if (!archive.Open()) {
            std::printf("(no scratch archive could be made for the props' files)\n");
        } else if (!missing.empty()) {
            std::string ids;
            for (const std::string& id : missing)
                ids += " " + id;
            std::printf("the props' files%s are not beside the map (mapgen world --props writes them there)\n",
                        ids.c_str());
        }
        return EXIT_FAILED;
    }
    MapBytes image(bloated.Ptr(), bloated.Term());
    std::vector<MapChunkView> chunks = MapReadChunks(image);
    MsProgress loadProgress;
    MapRecord* map = MapLoadData(MAP_TYPE_CLIENT, name.c_str(), 0, uint32_t(image.size()), image.data(),
                                 &loadProgress);
    const MapTypeInfo& info = MapGetTypeInfo(MAP_TYPE_CLIENT);
    for (uint32_t i = 0; i < info.count; ++i) {
        uint32_t kind = info.list[i].kind;
        bool present = HasChunk(chunks, MapChunkId(kind, MAP_CHUNK_TYPE_DATA, MAP_STAGE_BLOATED)) ||
                       HasChunk(chunks, MapChunkId(kind, MAP_CHUNK_TYPE_DEPENDENCIES, MAP_STAGE_BLOATED));
        bool wasStripped = HasChunk(stripped, MapChunkId(kind, MAP_CHUNK_TYPE_DATA, MAP_STAGE_STRIP));
        const char* result = !map ? "not loaded" : present ? "loaded" : "created by default";
        std::printf("%-16s %s%s\n", MapChunkKindName(kind), result, present && wasStripped ? " (converted)" : "");
    }
    if (!map) {
        std::printf("map failed to load\n");
        return EXIT_FAILED;
    }
    std::printf("map loaded: rect %g %g %g %g, %u lights, %u start points\n", map->params.rect.x0,
                map->params.rect.y0, map->params.rect.x1, map->params.rect.y1,
                map->light ? map->light->lights.Count() : 0, map->mission.startPoints[0].Count());
    MapDestroy(map);
    return EXIT_OK;
}

void DumpRecords(uint32_t stage, const uint8_t* cursor, const uint8_t* end) {
    if (stage == MAP_STAGE_STRIP) {
        std::printf("    (Stripped sub-records carry no lengths)\n");
        return;
    }
    for (;;) {
        uint32_t tag = 0, length = 0;
        if (!MsChunkReadNext(stage, &cursor, end, &tag, &length)) {
            if (cursor < end)
                std::printf("    sub-record runs past the chunk\n");
            return;
        }
        std::printf("    sub-record %u, %u bytes\n", tag, length);
        if (tag == MS_CHUNK_TAG_END)
            return;
        cursor += length;
    }
}

int Dump(const std::string& path) {
    std::vector<uint8_t> data;
    if (int failed = ReadMap(path, &data))
        return failed;
    uint8_t type = RiffGetType(uint32_t(data.size()), data.data());
    if (!type) {
        std::printf("not a chunk file\n");
        return EXIT_FAILED;
    }
    std::printf("chunk file type %u\n", type);
    LogAddSink(PrintLog);
    for (const MapChunkView& chunk : MapReadChunks(data)) {
        uint32_t kind = chunk.id & 0xFFFFFF, chunkType = (chunk.id >> 24) & 0xF, stage = chunk.id >> 28;
        std::printf("%08x %-36s %zu bytes\n", chunk.id, ChunkName(chunk.id).c_str(), chunk.bytes.size());
        if (chunkType == MAP_CHUNK_TYPE_DEPENDENCIES && !chunk.bytes.empty()) {
            TArray<char16_t> names;
            if (!MapPathRead(uint32_t(chunk.bytes.size()), chunk.bytes.data(), &names)) {
                std::printf("    not a dependency list\n");
                continue;
            }
            for (const char16_t* name = names.Ptr(); name < names.Term(); name += StrLen(name) + 1)
                std::printf("    %s\n", Narrow(name).c_str());
        } else if (kind == MAP_CHUNK_LOCATIONS && chunk.bytes.size() >= 8 && stage < MAP_STAGES) {
            DumpRecords(stage, chunk.bytes.data() + 8, chunk.bytes.data() + chunk.bytes.size());
        }
    }
    return EXIT_OK;
}

// Tile texture files: unbloated, bloated, and bloated with a trailer whose
// offset lies past it.
std::vector<MapBytes> TextureSeeds() {
    std::vector<MapBytes> seeds;
    const std::vector<uint8_t> plain = TrnTestTileTexture(TRN_TEST_GRASS, 1);
    seeds.emplace_back(plain.begin(), plain.end());
    TArray<uint8_t> bloated;
    TrnTextureBloat(plain.data(), uint32_t(plain.size()), &bloated);
    seeds.emplace_back(bloated.Ptr(), bloated.Term());
    MapBytes damaged(bloated.Ptr(), bloated.Term());
    damaged[damaged.size() - 10] = 0x7F;
    seeds.push_back(damaged);
    const std::vector<uint8_t> small = TrnTestImageFile(GR_FORMAT_DXT3, 64, 64, 1, 2);
    seeds.emplace_back(small.begin(), small.end());
    return seeds;
}

// Terrain chunk payloads behind the fuzz target's mode byte: 0 Stripped,
// 1 Bloated.
std::vector<MapBytes> TerrainSeeds() {
    std::vector<MapBytes> seeds;
    TrnWriteTerrain flat = TrnWriteFlat({1, 1}, -40.0f);
    TrnWriteTerrain world = TrnWriteWorld({2, 2}, 3);
    world.shine = true;
    world.shineValues = {1.5f, 200.0f, 3.0f, 0.4f};
    for (const TrnWriteTerrain* t : {&flat, &world}) {
        MapBytes stripped = {0};
        MapBytes payload;
        if (TrnWriteStripped(*t, &payload)) {
            stripped.insert(stripped.end(), payload.begin(), payload.end());
            seeds.push_back(stripped);
        }
        MapBytes bloated = {1};
        payload = TrnWriteBloated(*t);
        bloated.insert(bloated.end(), payload.begin(), payload.end());
        seeds.push_back(bloated);
    }
    return seeds;
}

int Seeds(int argc, char** argv) {
    if (argc != 2)
        return Usage("seeds needs a kind and a folder");
    std::vector<MapBytes> seeds;
    if (std::strcmp(argv[0], "mschunk") == 0)
        seeds = MapSeedsMsChunk();
    else if (std::strcmp(argv[0], "load") == 0) {
        // The full world converts with its props' and ground cover's files
        // at hand, as the fuzz target has them.
        ScratchArchive archive;
        if (!archive.Open() || !MapFuzzWriteWorldFiles()) {
            std::fprintf(stderr, "mapgen: cannot make a scratch archive to convert the worlds in\n");
            return EXIT_FAILED;
        }
        seeds = MapSeedsLoad();
    }
    else if (std::strcmp(argv[0], "convert") == 0)
        seeds = MapSeedsConvert();
    else if (std::strcmp(argv[0], "visdata") == 0)
        seeds = MapSeedsVisData();
    else if (std::strcmp(argv[0], "path") == 0)
        seeds = PathFuzzSeeds();
    else if (std::strcmp(argv[0], "texture") == 0)
        seeds = TextureSeeds();
    else if (std::strcmp(argv[0], "terrain") == 0)
        seeds = TerrainSeeds();
    else if (std::strcmp(argv[0], "props") == 0)
        seeds = PropsTestSeeds();
    else if (std::strcmp(argv[0], "env") == 0)
        seeds = EnvFuzzSeeds();
    else if (std::strcmp(argv[0], "water") == 0)
        seeds = WaterFuzzSeeds();
    else if (std::strcmp(argv[0], "shore") == 0)
        seeds = ShoreFuzzSeeds();
    else if (std::strcmp(argv[0], "sight") == 0) {
        for (const std::vector<uint8_t>& seed : SightFuzzSeeds())
            seeds.emplace_back(seed.begin(), seed.end());
    } else if (std::strcmp(argv[0], "layers") == 0)
        seeds = MapSeedsLayers();
    else
        return Usage("seeds are mschunk, load, convert, path, texture, terrain, props, env, water, shore, sight or "
                     "layers");
    std::string folder = argv[1];
    if (const char* why = ToolNoFolder(folder))
        return Usage(folder + ": " + why);
    for (size_t i = 0; i < seeds.size(); ++i) {
        if (seeds[i].empty()) {
            std::fprintf(stderr, "mapgen: seed %zu did not come out (a world that does not convert)\n", i);
            return EXIT_FAILED;
        }
        char name[32];
        std::snprintf(name, sizeof name, "/seed-%02zu", i);
        if (const char* why = ToolWriteWholeFile(folder + name, std::string(seeds[i].begin(), seeds[i].end()))) {
            std::fprintf(stderr, "mapgen: %s%s: %s\n", folder.c_str(), name, why);
            return EXIT_FAILED;
        }
    }
    std::printf("%zu seeds\n", seeds.size());
    return EXIT_OK;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage("no command");
    if (ToolWantsHelp(argv[1])) {
        PrintUsage(stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? EXIT_OK : EXIT_FAILED;
    }
    std::string command = argv[1];
    if (command == "world")
        return World(argc - 2, argv + 2);
    // Only world takes switches.
    for (int i = 2; i < argc; ++i)
        if (ToolIsSwitch(argv[i]))
            return Usage(ToolUnknown("argument", argv[i]));
    if (command == "seeds")
        return Seeds(argc - 2, argv + 2);
    if (command != "check" && command != "dump")
        return Usage(ToolUnknown("command", argv[1]));
    if (argc != 3)
        return Usage("check and dump take one file");
    return command == "check" ? Check(argv[2]) : Dump(argv[2]);
}
