// chargen: writes the composite content that no download supplies.
//
//   chargen seeds <dir>    the fuzz seeds of the composite data file
//   chargen data <file>    the composite data file alone
//   chargen content <dir>  every file of the sample composite content, each
//                          named by its archive file id in hexadecimal, and
//                          ".<stream>" after it for a stream other than 0
//                          (models: 2), and the footprint texture (file
//                          87548) the character views lay on the ground;
//                          the skeletons' walks and runs put feet down, and
//                          every foot put down sounds of file 0x500F0 (which
//                          chargen does not write: a sound tool's). Prints
//                          a line "ID[:STREAM] NAME" for each file written.
#include "chargen.h"
#include "base/file/file.h"
#include "engine/agentview/avanimdata.h"
#include "engine/agentview/sound/avsound.h"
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
    std::vector<CompositeWriterFile> files = CompositeWriteSample(AnimMoveSequenceKeys(), sounds);
    const std::vector<uint8_t> prints = ChargenFootprintTexture();
    if (prints.empty())
        return 3;
    files.push_back({CHARGEN_FOOTPRINT_FILE, prints});
    std::string listing;
    for (const CompositeWriterFile& file : files) {
        char name[32], line[64];
        if (file.stream) {
            std::snprintf(name, sizeof(name), "%x.%u", file.id, file.stream);
            std::snprintf(line, sizeof(line), "%u:%u %s\n", file.id, file.stream, name);
        } else {
            std::snprintf(name, sizeof(name), "%x", file.id);
            std::snprintf(line, sizeof(line), "%u %s\n", file.id, name);
        }
        if (!WriteBytes(dir + "/" + name, file.bytes))
            return 3;
        listing += line;
    }
    std::fputs(listing.c_str(), stdout);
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
