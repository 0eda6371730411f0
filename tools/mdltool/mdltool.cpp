// mdltool: model files from the command line.
//
//   mdltool dump <file>                 the file's chunks and what its geometry and skeleton hold
//   mdltool check <file>                read and validate it; "ok" or why not
//   mdltool build <kind> <file> [<vertices>]
//                                       write a sample model: minimal, full, large (with its
//                                       vertex count, 50000 by default), loose (a full model
//                                       with a UI image and the planes chunk, type 5),
//                                       collision (a collision file), compact (the full
//                                       model in the downloaded form, type 5 with UI images)
//                                       effects (a model-effects file of flat-colour keys,
//                                       the hover highlight among them) or
//                                       character (a figure with the sequences of the character
//                                       animations in the sets u, s, w and b, textured with
//                                       "character.tga" beside it)
//   mdltool build pregame-scene|pregame-marker|pregame-body|pregame-cards|creation-art <folder>
//                                       write the pregame scene's content into the folder, one
//                                       file per archive file id named by the id in hexadecimal
//                                       as the file server serves it (each id and name is
//                                       printed on a line of its own): the scene's
//                                       nine models (or the focus marker alone, or the
//                                       placeholder character body) in the downloaded form and
//                                       the plain textures they name
//   mdltool build world-monsters <folder>
//                                       write the test world's monster class model (file 100,
//                                       which the scenarios' monster class names: a four-legged
//                                       beast with the character animations' sequences) in the
//                                       downloaded form, its full form for archive stream 2
//                                       (named "64.2", printed as "100:2") and its fur texture
//                                       (file 101) into the folder, printing each id and name
//                                       as above
//   mdltool bloat <compact> <model> [<collision>]
//                                       expand a downloaded (compact) model into the full model
//                                       file and, when named, its collision file; lineage files
//                                       are full model files named relative to the compact one
//   mdltool seeds bloat|vle|mmet|load <dir>
//                                       write the fuzz seeds of the expansion, the effects file
//                                       or the loader
//
// Exit codes: 0 done, 1 the model does not load or the file was cut short
// (check, dump), a chunk was refused or nothing could be expanded (bloat;
// what expanded is written) or the output cannot be written, 2 bad
// arguments, 3 the file cannot be read.
#include "base/services/riff.h"
#include "core/endian/endian.h"
#include "engine/agentview/avanimdata.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "ui/pregame/pgcontent_testing.h"
#include "ui/create/crcontent_testing.h"
#include "ui/pregame/uicardart_testing.h"
#include "base/rtl/str/str.h"
#include "engine/model/writer/mdlcompact_testing.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/writer/mdleffects_testing.h"
#include "engine/model/writer/mdlseeds_testing.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/file/mdlfvf.h"
#include "toolargs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_UNREADABLE = 3;

void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: mdltool dump|check <file>\n"
                      "       mdltool build minimal|full|large|loose|collision|compact|effects|character <file> [<vertices>]\n"
                      "       mdltool build pregame-scene|pregame-marker|pregame-body|pregame-cards|creation-art <folder>\n"
                      "       mdltool build world-monsters <folder>\n"
                      "       mdltool bloat <compact> <model> [<collision>]\n"
                      "       mdltool seeds bloat|vle|mmet|load <dir>\n");
}

int Usage(const std::string& why) {
    std::fprintf(stderr, "mdltool: %s\n", why.c_str());
    PrintUsage(stderr);
    return EXIT_USAGE;
}

// A model file is far smaller; the reader takes sizes of 32 bits.
constexpr uint64_t MAX_MODEL_BYTES = 1u << 30;

// The file's bytes; why not, or null. A folder, a device or a pipe is
// refused before it is read.
const char* ReadAll(const char* path, std::vector<uint8_t>* bytes) {
    return ToolReadRegularFile(path, MAX_MODEL_BYTES, bytes);
}

bool WriteAll(const char* path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof(buffer), "\\u%04x", unsigned(c));
            out += buffer;
        }
    }
    return out;
}

void PrintList(const char* name, const CMdlStringList& list) {
    for (uint32_t i = 0; i < list.Count(); ++i)
        std::printf("%s %u: %s\n", name, i, Narrow(list.strings[i]).c_str());
}

// The chunks in file order, as the container's header walk sees them.
void PrintChunks(const std::vector<uint8_t>& bytes) {
    std::printf("file: type %u, %zu bytes\n", unsigned(bytes[4]), bytes.size());
    size_t at = RIFF_HEADER_BYTES;
    while (bytes.size() - at >= 8) {
        const uint32_t id = EndianLoad32(bytes.data() + at);
        const uint32_t size = EndianLoad32(bytes.data() + at + 4);
        at += 8;
        if (size > bytes.size() - at) {
            std::printf("chunk %u: %u bytes, cut short at %zu\n", id, size, bytes.size() - at);
            return;
        }
        std::printf("chunk %u: %u bytes\n", id, size);
        at += size;
    }
    if (at != bytes.size())
        std::printf("%zu bytes after the last chunk\n", bytes.size() - at);
}

// Why the chunk walk does not end at the file's end, or empty. The reader
// drops a last chunk that was cut short, as the container allows, and loads
// the rest; a file that was cut is still no good file.
std::string CutShort(const std::vector<uint8_t>& bytes) {
    size_t at = RIFF_HEADER_BYTES;
    while (bytes.size() - at >= 8) {
        const uint32_t id = EndianLoad32(bytes.data() + at);
        const uint32_t size = EndianLoad32(bytes.data() + at + 4);
        at += 8;
        if (size > bytes.size() - at)
            return "chunk " + std::to_string(id) + " holds " + std::to_string(bytes.size() - at) + " of its " +
                   std::to_string(size) + " bytes";
        at += size;
    }
    if (at != bytes.size())
        return std::to_string(bytes.size() - at) + " bytes of a chunk head after the last chunk";
    return std::string();
}

void PrintGeometry(const CModelGeometry& g) {
    std::printf("geometry: class flags %#x, flags %#x, needed transforms %u, signatures %#x %#x\n", g.classFlags,
                g.m_geometryFlags, g.m_neededTransformCount, g.modelSignature, g.visSignature);
    std::printf("  lights %u, light animations %u\n", g.m_lightCount, g.lightAnims.Count());
    std::printf("  layered materials %zu (%zu layers, texture modes %s), binary materials %zu (%zu textures, "
                "%zu constants, %zu uv animations)\n",
                g.m_layeredMtls.size(), g.m_layers.size(), g.textureModeFlag ? "on" : "off", g.m_binaryMtls.size(),
                g.m_binaryTexs.size(), g.m_mtlConsts.size(), g.m_uvAnims.size());
    std::printf("  cloths %u (%zu bytes), lightnings %u (%u sources, %u targets)\n", g.clothCount, g.cloths.size(),
                g.lightningCount, g.lightningSourceCount, g.lightningTargetCount);
    for (size_t i = 0; i < g.geosets.size(); ++i) {
        const CModelGeoset& s = g.geosets[i];
        std::printf("  geoset %zu: material %u, %u vertices of %u bytes (file format %#x, graphics %#x), "
                    "indices %u/%u/%u, %u groups, %u transforms, %u records\n",
                    i, s.mtlIndex, s.vertexCount, s.vertexSize, s.fileFvf, s.fvf, s.indexCount[0], s.indexCount[1],
                    s.indexCount[2], s.groupCount, s.transformCount, s.recordCount);
    }
    std::printf("  collision meshes %zu, meshes %u, streak systems %u (%u emitters), vis tracks %u\n",
                g.collisionMeshes.size(), g.meshes.Count(), g.streakSystemCount, g.m_streakCount,
                g.visTracks.Count());
    std::printf("  clouds %u (%u emitters, %u obstacles)\n", g.cloudCount, g.m_emitterCount, g.obstacleCount);
    PrintList("texture path", g.texturePaths);
    PrintList("material path", g.materialPaths);
}

void PrintSkeleton(const CModelSkeleton& s) {
    std::printf("skeleton: class flags %#x, flags %#x, impostor distance %g, signatures %#x %#x\n", s.classFlags,
                s.m_skeletonFlags, double(s.impostorDistance), s.modelSignature, s.visSignature);
    for (uint32_t slot = 0; slot < 3; ++slot)
        std::printf("  cylinder %u: %g %g %g\n", slot, double(s.boundingCylinders[slot][0]),
                    double(s.boundingCylinders[slot][1]), double(s.boundingCylinders[slot][2]));
    std::printf("  geo anims %u, action points %u, vis tracks %u, sequences %zu (%zu times), transform lists %u\n",
                s.m_geoAnimCount, s.actionPointCount, s.m_visTrackCount, s.sequences.size(), s.seqTimes.size(),
                s.transformLists.Count());
    std::printf("  sound keys %u, sound entries %u, texture animations %u, key lists %u/%u/%u/%u/%u, paired %zu\n",
                s.soundKeyCount, s.soundEntryCount, s.texAnims.Count(), s.keyLists80.Count(), s.keyLists84.Count(),
                s.keyLists85.Count(), s.byteKeyLists.Count(), s.wideKeyLists.Count(), s.pairedKeys.size());
    for (size_t i = 0; i < s.sequences.size(); ++i)
        std::printf("  sequence %zu: animation %u, %u times from %u\n", i, s.sequences[i].animationId,
                    s.sequences[i].timeCount, s.sequences[i].firstTime);
    PrintList("sound path", s.soundPaths);
    PrintList("lineage", s.lineage);
    PrintList("skeleton string", s.strings);
}

int Load(const char* path, bool dump) {
    std::vector<uint8_t> bytes;
    if (const char* why = ReadAll(path, &bytes)) {
        std::fprintf(stderr, "mdltool: cannot read %s: %s\n", path, why);
        return EXIT_UNREADABLE;
    }
    // An empty file has no data pointer; the readers want one all the same.
    static const uint8_t s_none = 0;
    const uint8_t* data = bytes.empty() ? &s_none : bytes.data();
    if (dump && RiffGetType(unsigned(bytes.size()), data) != RIFF_TYPE_INVALID)
        PrintChunks(bytes);
    CModelFile file;
    uint32_t chunk = 0;
    const uint32_t code = MdlFileRead(&file, data, uint32_t(bytes.size()), u"", &chunk);
    if (code == MDL_ERR_TYPE) {
        std::printf("not a model file\n");
        return EXIT_FAILED;
    }
    const std::string cut = CutShort(bytes);
    if (!cut.empty()) {
        std::printf("cut short: %s\n", cut.c_str());
        return EXIT_FAILED;
    }
    if (code == MDL_ERR_INVALID) {
        // The reader read it; say what the validator refused.
        const char* why = MdlValidateWhy(file.hasGeometry ? &file.geom : nullptr, file.hasSkeleton ? &file.skel : nullptr);
        std::printf("refused: %s\n", why ? why : "?");
        return EXIT_FAILED;
    }
    if (code) {
        std::printf("load failed in chunk %u (%u)\n", chunk, code);
        return EXIT_FAILED;
    }
    if (dump) {
        if (file.hasGeometry)
            PrintGeometry(file.geom);
        if (file.hasSkeleton)
            PrintSkeleton(file.skel);
    }
    std::printf("ok\n");
    return EXIT_OK;
}

// The pregame scene's files, each under its id in folder.
int BuildPregame(const std::string& kind, const char* folder) {
    std::vector<PgContentFile> files = kind == "pregame-scene"    ? PgContentScene()
                                       : kind == "pregame-marker" ? PgContentMarker()
                                       : kind == "pregame-cards"  ? PgContentCards()
                                       : kind == "creation-art"   ? CrContentArt()
                                                                  : PgContentBody();
    for (const PgContentFile& file : files) {
        char name[16];
        std::snprintf(name, sizeof(name), "%x", file.fileId);
        const std::string path = std::string(folder) + "/" + name;
        if (!WriteAll(path.c_str(), file.model ? file.compact : file.bytes)) {
            std::fprintf(stderr, "mdltool: cannot write %s\n", path.c_str());
            return EXIT_FAILED;
        }
        std::printf("%u %s\n", file.fileId, name);
    }
    return EXIT_OK;
}

// The sequence ids of the character animations in the unarmed, sword, bow
// and hammer stances: every animation a character view may ask a model for.
std::vector<uint32_t> CharacterSequenceIds() {
    std::vector<uint32_t> ids;
    for (const CharAnimRow& row : g_charAnims)
        for (uint32_t code : {row.code1, row.code2})
            if (code && code < 0xFFFFFFFC)
                for (char letter : {'u', 's', 'w', 'b'})
                    ids.push_back(AnimSequenceKey(code, letter));
    return ids;
}

// A content file under its id in hexadecimal (".2" after it for archive
// stream 2), its id (":2") and name printed on a line of their own.
bool WriteContentFile(const char* folder, const MdlContentFile& file) {
    char name[24], id[24];
    if (file.stream) {
        std::snprintf(name, sizeof(name), "%x.%u", file.fileId, file.stream);
        std::snprintf(id, sizeof(id), "%u:%u", file.fileId, file.stream);
    } else {
        std::snprintf(name, sizeof(name), "%x", file.fileId);
        std::snprintf(id, sizeof(id), "%u", file.fileId);
    }
    const std::string path = std::string(folder) + "/" + name;
    if (!WriteAll(path.c_str(), file.bytes)) {
        std::fprintf(stderr, "mdltool: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s %s\n", id, name);
    return true;
}

int BuildMonsters(const char* folder) {
    for (const MdlContentFile& file : MdlBuildWorldMonsterFiles(CharacterSequenceIds()))
        if (!WriteContentFile(folder, file))
            return EXIT_FAILED;
    return EXIT_OK;
}

int Build(const char* kind, const char* path, const char* count) {
    if (!count && std::strcmp(kind, "world-monsters") == 0)
        return BuildMonsters(path);
    if (!count && (std::strcmp(kind, "pregame-scene") == 0 || std::strcmp(kind, "pregame-marker") == 0 ||
                   std::strcmp(kind, "pregame-body") == 0 || std::strcmp(kind, "pregame-cards") == 0 ||
                   std::strcmp(kind, "creation-art") == 0))
        return BuildPregame(kind, path);
    std::vector<uint8_t> bytes;
    CModelFile file;
    CMdlFileExtras extras;
    const std::string k = kind;
    if (k == "minimal") {
        MdlBuildMinimal(&file);
    } else if (k == "full") {
        MdlBuildFull(&file);
    } else if (k == "large") {
        uint32_t vertices = 50000;
        if (count) {
            char* end = nullptr;
            errno = 0;
            const unsigned long long v = std::strtoull(count, &end, 10);
            if (errno || *end || !*count || count[0] == '-' || v < 3 || v > 10000000)
                return Usage("the vertex count is a number from 3 to 10000000");
            vertices = uint32_t(v);
        }
        MdlBuildLarge(&file, vertices);
    } else if (k == "loose") {
        MdlBuildFull(&file);
        extras.type = MDL_RIFF_TYPE_IMPOSTOR;
        extras.uiImage.assign(64, 0x7F);
        extras.writeUnused = true;
        extras.unused = {0, 0, 0, 0};
        std::vector<uint8_t> plane(16, 0);
        const float up[4] = {0, 0, 1, -2};
        std::memcpy(plane.data(), up, 16);
        MdlBuildPlanes({plane, plane}, &extras.planes);
    } else if (k == "collision") {
        CMdlCollision collision;
        collision.shapes.assign(2 * 16, 0);
        collision.cylinders.assign(16, 0);
        const float cylinder[4] = {0, 36, 72, 0};
        std::memcpy(collision.cylinders.data(), cylinder, 16);
        collision.geometryClass = 0x1000;
        collision.skeletonClass = 0x20;
        MdlWriteCollisionFile(collision, &bytes);
    } else if (k == "compact") {
        MdlBuildFull(&file);
        MdlFitCompact(&file);
        CMdlCompactExtras compact;
        compact.type = MDL_RIFF_TYPE_IMPOSTOR;
        compact.writeCollision = true;
        compact.collisionShapes.assign(2 * 16, 0);
        compact.uiImage.assign(64, 0x7F);
        compact.uiImage2.assign(64, 0x3F);
        MdlWriteCompactFile(file, compact, &bytes);
    } else if (k == "effects") {
        // The content lacks the game's effects: keys whose layers are flat
        // colours, which need no texture to be fetched.
        bytes = MmetWrite(MmetContentEffects());
    } else if (k == "character") {
        MdlBuildCharacter(&file, u"character.tga", CharacterSequenceIds(), {});
    } else {
        return Usage("unknown kind");
    }
    if (count && k != "large")
        return Usage("only a large model takes a vertex count");
    if (k != "collision" && k != "compact" && k != "effects")
        MdlWriteFile(file, extras, &bytes);
    if (!WriteAll(path, bytes)) {
        std::fprintf(stderr, "mdltool: cannot write %s\n", path);
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

std::u16string Wide(const std::string& text) {
    std::u16string wide(text.size() + 1, u'\0');
    wide.resize(StrFromUtf8(wide.data(), text.c_str(), unsigned(wide.size())));
    return wide;
}

std::string Utf8(const std::u16string& text) {
    std::string narrow(StrUtf8Bytes(text.c_str()), '\0');
    StrToUtf8(narrow.data(), text.c_str(), unsigned(narrow.size()));
    narrow.resize(std::strlen(narrow.c_str()));
    return narrow;
}

// Lineage files of a loose model: full model files on disk, which serve as
// both their full and their compact form.
class CDiskLineage : public CMdlLineageSource {
public:
    EResult Read(const std::u16string& name, uint32_t, std::vector<uint8_t>* bytes) override {
        std::string path = Utf8(name);
        for (char& c : path)
            if (c == '\\')
                c = '/';
        return ReadAll(path.c_str(), bytes) ? MISSING : FOUND;
    }
};

int Bloat(const char* in, const char* modelPath, const char* collisionPath) {
    // Writing an output over the compact file would lose it.
    for (const char* out : {modelPath, collisionPath})
        if (out && ToolSameFile(in, out)) {
            std::fprintf(stderr, "mdltool: %s: is the compact file itself; the output goes elsewhere\n", out);
            return EXIT_USAGE;
        }
    if (collisionPath && ToolSameFile(modelPath, collisionPath))
        return Usage("the model and the collision file are one file");
    std::vector<uint8_t> compact;
    if (const char* why = ReadAll(in, &compact)) {
        std::fprintf(stderr, "mdltool: cannot read %s: %s\n", in, why);
        return EXIT_UNREADABLE;
    }
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(in, error);
    CDiskLineage lineage;
    std::vector<uint8_t> model, collision;
    const uint32_t result = MdlBloatBytes(compact.data(), uint32_t(compact.size()), Wide(full.string()), &lineage,
                                          &model, &collision);
    if (result == MDL_BLOAT_NOTHING) {
        std::fprintf(stderr, "mdltool: %s does not expand: no compact model, or a lineage file is missing\n", in);
        return EXIT_FAILED;
    }
    if (!WriteAll(modelPath, model) || (collisionPath && !WriteAll(collisionPath, collision))) {
        std::fprintf(stderr, "mdltool: cannot write the expanded model\n");
        return EXIT_FAILED;
    }
    if (result != MDL_BLOAT_DONE) {
        std::fprintf(stderr, "mdltool: %s: some chunks were refused\n", in);
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

int Seeds(const std::string& kind, const std::string& dir) {
    MdlSeeds seeds;
    if (kind == "bloat")
        MdlBuildBloatSeeds(&seeds);
    else if (kind == "vle")
        MdlBuildVleSeeds(&seeds);
    else if (kind == "mmet")
        MdlBuildMmetSeeds(&seeds);
    else if (kind == "load")
        MdlBuildLoadSeeds(&seeds);
    else
        return Usage("seeds are bloat, vle, mmet or load");
    for (const auto& [name, bytes] : seeds)
        if (!WriteAll((dir + "/" + name).c_str(), bytes)) {
            std::fprintf(stderr, "mdltool: cannot write %s/%s\n", dir.c_str(), name.c_str());
            return EXIT_FAILED;
        }
    return EXIT_OK;
}

// The exit code once what was printed is flushed: output lost (a full
// disk, a closed pipe) is no success.
int FinishOutput(int code) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "mdltool: cannot write the output\n");
        if (code == EXIT_OK)
            code = EXIT_FAILED;
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage("no command");
    const std::string command = argv[1];
    if (ToolWantsHelp(argv[1])) {
        PrintUsage(stdout);
        return FinishOutput(EXIT_OK);
    }
    // The tool takes no switches; one is no file name ("./-x" names such a
    // file).
    for (int i = 1; i < argc; ++i)
        if (ToolIsSwitch(argv[i]))
            return Usage(ToolUnknown("command", argv[i]));
    if (command == "dump" || command == "check") {
        if (argc != 3)
            return Usage("dump and check take one file");
        return FinishOutput(Load(argv[2], command == "dump"));
    }
    if (command == "build") {
        if (argc != 4 && argc != 5)
            return Usage("build takes a kind, a file and perhaps a vertex count");
        return Build(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    }
    if (command == "bloat") {
        if (argc != 4 && argc != 5)
            return Usage("bloat takes a compact file, a model file and perhaps a collision file");
        return Bloat(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    }
    if (command == "seeds") {
        if (argc != 4)
            return Usage("seeds takes a kind and a folder");
        return Seeds(argv[2], argv[3]);
    }
    return Usage(ToolUnknown("command", argv[1]));
}
