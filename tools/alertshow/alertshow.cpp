// alertshow: shows one of the alert windows of the start-up graphics checks
// on the display (or headless) and says what the player chose. It proves the
// alerts outside the client and takes their pictures for the README.
//
//   alertshow ask     the unsupported-driver question (texts 57 and 56, link 2)
//   alertshow show    the notice that no device could be made (text 59, link 1)
//
// Exit status: 0 for the first button, 1 for the second or a closed window,
// 2 for a usage error.
#include "base/os/oslocale.h"
#include "base/services/url.h"
#include "game/alert/alert.h"
#include "game/const/textdata.h"
#include "sys/gdi/gdi.h"
#include "sys/user/user_backend.h"
#include "toolargs.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && ToolWantsHelp(argv[1])) {
        std::printf("usage: alertshow ask|show\n");
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (argc != 2 || (std::strcmp(argv[1], "ask") && std::strcmp(argv[1], "show"))) {
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], "ask") && std::strcmp(argv[i], "show")) {
                std::fprintf(stderr, "alertshow: %s\n", ToolUnknown("command", argv[i]).c_str());
                break;
            }
        std::fprintf(stderr, "usage: alertshow ask|show\n");
        return 2;
    }
    // The real faces, as the client's own windows have them.
    const char* noFonts = "";
    if (!SysGdiUseFontBackend("freetype", &noFonts))
        std::fprintf(stderr, "alertshow: warning: the text is drawn as blocks: %s\n", noFonts);
    SysUserChooseDisplay();
    UrlSetLanguage(int(OsGetUserLanguage()));
    int status = 0;
    if (!std::strcmp(argv[1], "ask")) {
        const bool yes = AlertAsk(ConstTextEmbGet(57), ConstTextEmbGet(56), 2);
        std::printf("%s\n", yes ? "yes" : "no");
        status = yes ? 0 : 1;
    } else {
        AlertShow(ConstTextEmbGet(59), 1);
        std::printf("ok\n");
    }
    SysUserEndDisplay();
    return status;
}
