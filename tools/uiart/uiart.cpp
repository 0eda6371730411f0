// uiart: writes the art the game's skinned controls name.
//
//   uiart game <folder>
//       every art file of the game skins (dialog frames and title band,
//       close buttons, button faces, check marks, tabs, scroll bars,
//       tooltip, hint, list and drop-list panels) as a DDS file named by its
//       archive file id in decimal, as the file server serves them; files
//       already there are written again.
//   uiart loading <folder>
//       the loading screen's art: a picture per region (a labelled
//       landscape), the header band and the bottom band, likewise.
//   uiart login <folder>
//       the login screen's art: the logo, likewise.
//   uiart skills <folder>
//       the skill icons' art: the icon frames, the overlays' sheets and a
//       numbered icon for each skill the skill table names one for,
//       likewise.
//   uiart items <folder>
//       the item icons' art: the frame and overlay atlases, the key
//       glyphs, the count digits and the marks, likewise.
//   uiart doll <folder>
//       the doll's ring backdrop textures, likewise.
//   uiart list
//       each file id with its art size, one a line.
#include "toolargs.h"
#include "ui/golden/uiart_testing.h"

#include <cstdio>
#include <string>

namespace {

int Usage(const char* why) {
    if (why)
        std::fprintf(stderr, "uiart: %s\n", why);
    std::fprintf(why ? stderr : stdout,
                 "usage: uiart game <folder>      write the game skins' art, one file per archive file id\n"
                 "       uiart loading <folder>   write the loading screen's region pictures and bands\n"
                 "       uiart login <folder>     write the login screen's logo\n"
                 "       uiart skills <folder>    write the skill icons and their overlays\n"
                 "       uiart items <folder>     write the item icons' frames, glyphs and digits\n"
                 "       uiart doll <folder>      write the doll's ring backdrop\n"
                 "       uiart list               the file ids and art sizes\n");
    return why ? 2 : 0;
}

int Write(const std::string& folder, const std::vector<UiArtFile>& files) {
    if (const char* why = ToolNoFolder(folder)) {
        std::fprintf(stderr, "uiart: %s: %s\n", folder.c_str(), why);
        return 1;
    }
    for (const UiArtFile& file : files) {
        const std::vector<uint8_t> bytes = UiArtDds(file);
        const std::string path = folder + "/" + std::to_string(file.fileId);
        if (const char* why = ToolWriteWholeFile(path, std::string(bytes.begin(), bytes.end()))) {
            std::fprintf(stderr, "uiart: %s: %s\n", path.c_str(), why);
            return 1;
        }
    }
    return 0;
}

int List() {
    for (const auto& files : {UiArtGameSkins(), UiArtLoadingScreen(false), UiArtLoginScreen(), UiArtSkills(), UiArtItems(), UiArtDoll()})
        for (const UiArtFile& file : files)
            std::printf("%u %ux%u\n", file.fileId, file.width, file.height);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && ToolWantsHelp(argv[1]))
        return Usage(nullptr);
    if (argc == 3 && std::string(argv[1]) == "game")
        return Write(argv[2], UiArtGameSkins());
    if (argc == 3 && std::string(argv[1]) == "loading")
        return Write(argv[2], UiArtLoadingScreen());
    if (argc == 3 && std::string(argv[1]) == "login")
        return Write(argv[2], UiArtLoginScreen());
    if (argc == 3 && std::string(argv[1]) == "skills")
        return Write(argv[2], UiArtSkills());
    if (argc == 3 && std::string(argv[1]) == "items")
        return Write(argv[2], UiArtItems());
    if (argc == 3 && std::string(argv[1]) == "doll")
        return Write(argv[2], UiArtDoll());
    if (argc == 2 && std::string(argv[1]) == "list")
        return List();
    if (argc < 2)
        return Usage("no command");
    for (int i = 1; i < argc; ++i)
        if (ToolIsSwitch(argv[i]))
            return Usage(ToolUnknown("argument", argv[i]).c_str());
    const std::string command = argv[1];
    if (command != "game" && command != "loading" && command != "login" && command != "skills" &&
        command != "items" && command != "doll" && command != "list")
        return Usage(ToolUnknown("command", argv[1]).c_str());
    return Usage("wrong arguments");
}
