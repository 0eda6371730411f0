// chargen: writes the composite content that no download supplies.
//
//   chargen seeds <dir>    the fuzz seeds of the composite data file
//   chargen data <file>    the composite data file alone
//   chargen content <dir>  every file of the sample composite content, each
//                          named by its archive file id in hexadecimal, and
//                          ".<stream>" after it for a stream other than 0
//                          (models: 2), and the footprint texture (file
//                          87548) the character views lay on the ground
#include "chargen.h"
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
    const std::vector<CompositeWriterFile> files = CompositeWriteSample();
    for (const CompositeWriterFile& file : files) {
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
