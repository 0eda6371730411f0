// The install-location check.
#include "client/main/maininst.h"

#include "client/main/main_internal.h"
#include "client/main/mainseam.h"
#include "client/param/param.h"

#include "base/os/install/install.h"
#include "base/os/install/ospatch.h"
#include "base/os/ospath.h"
#include "base/rtl/program/path.h"
#include "base/rtl/program/program.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "download/dnsplash.h"
#include "game/const/textdata.h"

namespace {

constexpr uint32_t PATH_CHARS = 260;

// The built-in texts that the install services take, in their order.
constexpr uint32_t INSTALL_TEXT_FIRST_EMB = 27;

// The program's game id, fixed for the build: {5A1C3E07-4B2D-4F61-9A3E-7C0D2B8E4F19}.
constexpr SysGuid GAME_INSTANCE_ID = {0x5A1C3E07, 0x4B2D, 0x4F61, {0x9A, 0x3E, 0x7C, 0x0D, 0x2B, 0x8E, 0x4F, 0x19}};

// Starts false and turns true on just two paths of MainInstCheck. The other ways to run on, such
// as having no registered path, do not set it.
bool s_installedHere;

}  // namespace

void MainInstInit() {
    // The install services keep the pointers: the texts live for the run.
    static char s_texts[INSTALL_TEXT_COUNT][1024];
    static const char* s_textPointers[INSTALL_TEXT_COUNT];
    for (uint32_t i = 0; i < INSTALL_TEXT_COUNT; ++i) {
        StrToUtf8(s_texts[i], ConstTextEmbGet(INSTALL_TEXT_FIRST_EMB + i), sizeof(s_texts[i]));
        s_textPointers[i] = s_texts[i];
    }
    InstallSetRegistryFolder(s_textPointers, &GAME_INSTANCE_ID);
}

// Tests run in order until one decides, so the admin test and the dialog are reached only by a
// copy that nothing earlier settled. MainInstInit has to come first, since it fixes the registry
// folder.
bool MainInstCheck(uint32_t flag) {
    char16_t registered[PATH_CHARS];
    InstallGetRegistryPath(PATH_CHARS, registered);
    // With no registered path there is nothing to start or remove, so the run goes on even when
    // uninstall was asked for.
    if (!registered[0])
        return true;

    const bool uninstall = ParamGetFlag(PARAM_FLAG_UNINSTALL) != 0;

    char16_t program[PATH_CHARS];
    PathGetProgramPath(program, PATH_CHARS);
    if (StrCmpI(PathGetExt(program), PROGRAM_EXT) != 0)
        return true;

    // Asking for uninstall skips both tests below, so even the registered copy goes on to the
    // dialog.
    if (!uninstall) {
        if (StrCmpI(program, registered) == 0) {
            s_installedHere = true;
            return true;
        }
        // A copy kept beside its own archive is an installation of its own.
        char16_t folder[PATH_CHARS];
        char16_t named[PATH_CHARS];
        char16_t archive[PATH_CHARS];
        PathGetProgramDir(folder, PATH_CHARS);
        // With the folder D:\Games and the short name Abc, this gives D:\Games\Abc, and the
        // archive looked for is D:\Games\Abc.dat.
        PathCombine(named, folder, ProgramGetShortName(), PATH_CHARS);
        PathSetExt(archive, named, u".dat", PATH_CHARS);
        if (PathIsFile(archive)) {
            s_installedHere = true;
            return true;
        }
    }

    if (!InstallIsAdmin())
        return false;

    const uint32_t inst = MainGetSubsystems()->dnInstallOptionsRun(registered, uninstall, flag);
    switch (inst) {
    case DN_INSTALL_RUN:
        // The registered path can outlast its file. Then there is nothing to start, and this copy
        // runs on without counting as installed.
        if (!PathIsFile(registered))
            return true;
        OsPatchRun(registered, false);
        return false;
    case DN_INSTALL_REINSTALL:
        s_installedHere = false;
        return true;
    case DN_INSTALL_UNINSTALL:
        InstallUninstall();
        return false;
    case DN_INSTALL_LOST:
        return false;
    default:
        ASSERT_MSG(false, "No valid case for switch variable 'inst'");
        return false;
    }
}

bool MainInstIsInstalled() { return s_installedHere; }

void IMain::ResetInstall() { s_installedHere = false; }
