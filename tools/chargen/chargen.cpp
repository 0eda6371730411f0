// chargen: writes the composite content that no download supplies.
//
//   chargen seeds <dir>    the fuzz seeds of the composite data file
//   chargen data <file>    the composite data file alone
//   chargen content <dir>  every file of the sample composite content, each
//                          named by its archive file id in hexadecimal, and
//                          ".<stream>" after it for a stream other than 0
//                          (models: 2), and the footprint texture (file
//                          87548) the character views lay on the ground;
//                          the skeletons' walks and runs put feet down,
//                          and a dying character falls and lies there;
//                          the gear beside the bodies (held, put-away and
//                          item models, the chest, drop, glow and map-flag
//                          models, the guild tabard's pictures); and the
//                          list of them all, "chargen.list" (a line per
//                          file: its id in decimal and its stream), which
//                          scripts/run puts into the archive; every foot
//                          put down sounds of file 0x50300 (which chargen
//                          does not write: a sound tool's)
#include "chargen.h"
#include "base/file/file.h"
#include "engine/agentview/avanimdata.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/sound/avsound.h"
#include "engine/composite/writer/compgear.h"
#include "engine/composite/writer/compwrite.h"
#include "toolargs.h"

#include <cstdio>
#include <string>

namespace {

void Usage(FILE* out) {
    std::fprintf(out,
                 "usage: chargen seeds <dir>    write the composite data file's fuzz seeds\n"
                 "       chargen data <file>    write a composite data file\n"
                 "       chargen content <dir>  write the sample composite content (files named by hex id)\n");
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (const char* why = ToolWriteWholeFile(path, std::string(bytes.begin(), bytes.end()))) {
        std::fprintf(stderr, "chargen: %s: %s\n", path.c_str(), why);
        return false;
    }
    return true;
}

int Seeds(const std::string& dir) {
    if (!ToolIsFolder(dir)) {
        std::fprintf(stderr, "chargen: %s is no folder\n", dir.c_str());
        return 2;
    }
    const std::vector<std::vector<uint8_t>> seeds = ChargenDataSeeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "/seed%02zu", i);
        if (!WriteBytes(dir + name, seeds[i]))
            return 3;
    }
    std::printf("chargen: %zu seeds in %s\n", seeds.size(), dir.c_str());
    return 0;
}

int Content(const std::string& dir) {
    if (!ToolIsFolder(dir)) {
        std::fprintf(stderr, "chargen: %s is no folder\n", dir.c_str());
        return 2;
    }
    // The walks and runs put feet down, so the characters leave steps; a
    // step on any ground, of any profession and either foot sounds the same.
    CompositeStepSounds sounds;
    for (uint32_t index = 0; index <= AV_FOOTSTEP_INDEX_MAX; ++index)
        sounds.keys.push_back(AvSoundFootstepKeyAt(index));
    char16_t soundPath[3];
    FormatArchiveFileId(CHARGEN_STEP_SOUND_FILE, soundPath);
    sounds.path = soundPath;
    // The dying and the dead animation share one sequence, in every
    // animation set: a fallen character falls, and lies there.
    std::vector<uint32_t> dying;
    for (const CharAnimSet& set : g_charAnimSets)
        dying.push_back(AnimSequenceKey(g_charAnims[CHAR_ANIM_DEAD].code1, set.letter));
    std::vector<CompositeWriterFile> files = CompositeWriteSample(AnimMoveSequenceKeys(), sounds, dying);
    for (CompositeWriterFile& file : CompositeWriteGear())
        files.push_back(std::move(file));
    std::string list;
    for (const CompositeWriterFile& file : files) {
        list += std::to_string(file.id) + " " + std::to_string(file.stream) + "\n";
        char name[32];
        if (file.stream)
            std::snprintf(name, sizeof(name), "/%x.%u", file.id, file.stream);
        else
            std::snprintf(name, sizeof(name), "/%x", file.id);
        if (!WriteBytes(dir + name, file.bytes))
            return 3;
    }
    const std::vector<uint8_t> prints = ChargenFootprintTexture();
    char name[32];
    std::snprintf(name, sizeof(name), "/%x", CHARGEN_FOOTPRINT_FILE);
    if (prints.empty() || !WriteBytes(dir + name, prints))
        return 3;
    list += std::to_string(CHARGEN_FOOTPRINT_FILE) + " 0\n";
    if (!WriteBytes(dir + "/chargen.list", std::vector<uint8_t>(list.begin(), list.end())))
        return 3;
    std::printf("chargen: %zu files in %s\n", files.size() + 1, dir.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && ToolWantsHelp(argv[1])) {
        Usage(stdout);
        return 0;
    }
    if (argc != 3) {
        Usage(stderr);
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "seeds")
        return Seeds(argv[2]);
    if (mode == "content")
        return Content(argv[2]);
    if (mode == "data")
        return WriteBytes(argv[2], ChargenDataSeeds()[2]) ? 0 : 3;
    std::fprintf(stderr, "chargen: %s\n", ToolUnknown("mode", argv[1]).c_str());
    Usage(stderr);
    return 2;
}
