// The installation's action list, the installation run and the
// uninstallation.
#include "core/error/error.h"
#include "base/os/install/install.h"
#include "base/os/install/install_internal.h"
#include "base/os/install/ospatch.h"
#include "base/os/install/ospatchsign.h"
#include "base/os/ospath.h"
#include "base/os/osreg.h"
#include "base/os/oswindow.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/program/path.h"
#include "base/rtl/program/program.h"
#include "base/rtl/str/str.h"
#include "sys/shell/shell.h"
#include "sys/sysinfo/sysinfo.h"
#include "sys/user/dialog.h"

namespace {

const char16_t MORWICK_KEY[] = u"Software\\Morwick";
// Ends in a separator, so the program name is appended directly. The two upgrade keys below end
// without one, and their format strings supply it.
const char16_t UNINSTALL_KEY[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char16_t UPGRADE_KEY[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade";
// The per-user twin of UPGRADE_KEY lies under Software\Classes and not at the same path, which is
// why RegPair can take two different keys.
const char16_t USER_UPGRADE_KEY[] =
    u"Software\\Classes\\Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade";
// Carries a separator at both ends, so a special folder and the game's id are joined to it with a
// plain %s%s%s.
const char16_t GAME_EXPLORER[] = u"\\Microsoft\\Windows\\GameExplorer\\";

// Start-menu and desktop rows: options 1 adds the two web links, 2 puts
// everything in a folder named after the product.
constexpr uint32_t ROW_WEB_LINKS = 1;
constexpr uint32_t ROW_PRODUCT_FOLDER = 2;

// One place that receives shortcuts. The flags go unchanged to each action made for the row, and
// the run uses them to choose or skip it. The options are tested bit by bit: 3 asks for both the
// web links and the product folder, 0 for neither.
struct ShortcutRow {
    uint32_t folder;
    uint32_t flags;
    uint32_t options;
};

// Common folders carry 5 and 13, the user's own 6 and 14, so that a run which has settled on one
// place passes over the rows of the other.
const ShortcutRow NT_ROWS[] = {
    {SYS_SHELL_FOLDER_COMMON_PROGRAMS, 5, 3},
    {SYS_SHELL_FOLDER_PROGRAMS, 6, 3},
    {SYS_SHELL_FOLDER_COMMON_DESKTOP, 13, 0},
    {SYS_SHELL_FOLDER_DESKTOP, 14, 0},
};
// Here the user's folders carry 5 and 13, the flags that the common folders have above, and no row
// has a twin.
const ShortcutRow NINE_X_ROWS[] = {
    {SYS_SHELL_FOLDER_PROGRAMS, 5, 3},
    {SYS_SHELL_FOLDER_DESKTOP, 13, 0},
};

// Collects the actions for one list. The fields must be set before a group method runs, since the
// methods read them without a check. A folder is added before what goes into it: running goes
// forward and finds the folder made, undoing goes backward and has emptied it by the time its turn
// comes.
struct Builder {
    InstallActionList* list;
    const char16_t* exePath;
    char16_t exeDir[SYS_MAX_PATH];
    SysOsVersion version;

    void Add(InstallAction* action) { list->Add(action); }

    // A machine-wide action and its per-user twin.
    void RegPair(const char16_t* machineKey, const char16_t* userKey, const char16_t* name, const char16_t* text) {
        // The machine entry stands first so that it is tried first. If it is refused while no
        // place is chosen yet, the user entry takes over and later machine entries are skipped; if
        // it works, the user entries are skipped.
        Add(InstallNewRegStringAction(INSTALL_ACTION_MACHINE, SYS_HKEY_LOCAL_MACHINE, machineKey, name, text));
        Add(InstallNewRegStringAction(INSTALL_ACTION_USER, SYS_HKEY_CURRENT_USER, userKey, name, text));
    }
    void RegPair(const char16_t* key, const char16_t* name, const char16_t* text) { RegPair(key, key, name, text); }

    void Shortcut(uint32_t flags, const char16_t* folder, const char16_t* name, const char16_t* arguments,
                  const char16_t* target) {
        char16_t path[SYS_MAX_PATH];
        StrPrintf(path, SYS_MAX_PATH, u"%s\\%s.lnk", folder, name);
        Add(InstallNewShortcutAction(flags, arguments, path, target));
    }

    void WebLink(uint32_t flags, const char16_t* folder, uint32_t nameText, uint32_t addressText) {
        char16_t name[SYS_MAX_PATH];
        char16_t path[SYS_MAX_PATH];
        InstallGetTextWide(nameText, SYS_MAX_PATH, name);
        StrPrintf(path, SYS_MAX_PATH, u"%s\\%s.url", folder, name);
        Add(InstallNewWebLinkAction(flags, path, InstallGetText(addressText)));
    }

    // Describes things to take away, as it is reached only when the list is built without image
    // bytes. Both the shared and the user's data folder are covered, and the flags later decide
    // which half is undone.
    void GameExplorerGroup() {
        const ShortcutRow rows[] = {{SYS_SHELL_FOLDER_COMMON_APPDATA, 13, 0},
                                    {SYS_SHELL_FOLDER_LOCAL_APPDATA, 14, 0}};
        // A GUID in braces takes 38 characters, 39 with the terminator.
        char16_t guid[40];
        SysGuidToString(&InstallGetGameId(), guid, 40);
        for (const ShortcutRow& row : rows) {
            char16_t folder[SYS_MAX_PATH];
            if (!InstallGetSpecialFolder(row.folder | SYS_SHELL_FOLDER_CREATE, SYS_MAX_PATH, folder))
                continue;
            char16_t base[SYS_MAX_PATH];
            StrPrintf(base, SYS_MAX_PATH, u"%s%s%s", folder, GAME_EXPLORER, guid);
            // Versions below 6 get no such action; for them the two upgrade values at the end of
            // this method stand in its place.
            if (version.major >= 6)
                Add(InstallNewGameExplorerAction(row.flags, InstallGetGameId()));
            char16_t task[SYS_MAX_PATH];
            char16_t name[SYS_MAX_PATH];
            char16_t address[SYS_MAX_PATH];
            StrPrintf(task, SYS_MAX_PATH, u"%s\\PlayTasks\\0", base);
            Add(InstallNewFolderAction(row.flags, task));
            Shortcut(row.flags, task, u"Play", nullptr, exePath);
            const uint32_t supports[2][2] = {{INSTALL_TEXT_WEB_SITE, INSTALL_TEXT_WEB_ADDRESS},
                                             {INSTALL_TEXT_SUPPORT_SITE, INSTALL_TEXT_SUPPORT_ADDRESS}};
            for (uint32_t i = 0; i < 2; ++i) {
                StrPrintf(task, SYS_MAX_PATH, u"%s\\SupportTasks\\%u", base, i);
                Add(InstallNewFolderAction(row.flags, task));
                InstallGetTextWide(supports[i][0], SYS_MAX_PATH, name);
                InstallGetTextWide(supports[i][1], SYS_MAX_PATH, address);
                // The target is a web address here, not the path of a program.
                Shortcut(row.flags, task, name, nullptr, address);
            }
        }
        if (SysShellIsMediaCenter())
            MediaCenterGroup();
        if (version.major < 6) {
            char16_t machineKey[SYS_MAX_PATH];
            char16_t userKey[SYS_MAX_PATH];
            StrPrintf(machineKey, SYS_MAX_PATH, u"%s\\%s", UPGRADE_KEY, guid);
            StrPrintf(userKey, SYS_MAX_PATH, u"%s\\%s", USER_UPGRADE_KEY, guid);
            RegPair(machineKey, userKey, u"GDFBinaryPath", exePath);
            RegPair(machineKey, userKey, u"GameInstallPath", exeDir);
        }
    }

    // Only an installer of the other platform makes these, on its
    // media-centre edition; the uninstallation takes them away by name.
    void MediaCenterGroup() {
        // Machine-wide with no per-user twin, so undoing a per-user installation passes these
        // over.
        const uint32_t flags = INSTALL_ACTION_MACHINE | INSTALL_ACTION_OPTIONAL;
        char16_t base[SYS_MAX_PATH];
        char16_t folder[SYS_MAX_PATH];
        bool found = version.major < 6
                         ? InstallGetSpecialFolder(SYS_SHELL_FOLDER_COMMON_START_MENU, SYS_MAX_PATH, base)
                         : InstallGetSpecialFolder(SYS_SHELL_FOLDER_COMMON_APPDATA, SYS_MAX_PATH, base);
        if (!found)
            return;
        StrPrintf(folder, SYS_MAX_PATH,
                  version.major < 6 ? u"%s\\Programs\\Accessories\\Media Center\\Media Center Programs"
                                    : u"%s\\Media Center Programs",
                  base);
        Add(InstallNewFolderAction(flags, folder));
        Shortcut(flags, exeDir, IInStrGetLocalizedGameName(), u"-mce", exePath);
        char16_t file[SYS_MAX_PATH];
        StrPrintf(file, SYS_MAX_PATH, u"%s\\%s.mcl", folder, IInStrGetLocalizedGameName());
        Add(InstallNewFileAction(flags, nullptr, 0, file));
        StrPrintf(file, SYS_MAX_PATH, u"%s\\%s.jpg", folder, IInStrGetLocalizedGameName());
        Add(InstallNewFileAction(flags, nullptr, 0, file));
    }

    void ShortcutRows() {
        // Only the NT table has common folders, so the platform picks the table and also whether a
        // missing folder may be created.
        const bool nt = version.platformId != SYS_VER_PLATFORM_WIN32_WINDOWS;
        const ShortcutRow* rows = nt ? NT_ROWS : NINE_X_ROWS;
        const size_t count = nt ? sizeof(NT_ROWS) / sizeof(NT_ROWS[0]) : sizeof(NINE_X_ROWS) / sizeof(NINE_X_ROWS[0]);
        for (size_t i = 0; i < count; ++i) {
            const ShortcutRow& row = rows[i];
            char16_t folder[SYS_MAX_PATH];
            // A place that cannot be found is left out, and the remaining rows still follow.
            if (!InstallGetSpecialFolder(row.folder | (nt ? SYS_SHELL_FOLDER_CREATE : 0), SYS_MAX_PATH, folder))
                continue;
            if (row.options & ROW_PRODUCT_FOLDER)
                PathCombine(folder, folder, IInStrGetLocalizedGameName(), SYS_MAX_PATH);
            // For the desktop rows this is the desktop itself, so undoing must not remove it;
            // hence the kept kind of folder action.
            Add(InstallNewKeptFolderAction(row.flags, folder));
            Shortcut(row.flags, folder, IInStrGetLocalizedGameName(), nullptr, exePath);
            if (row.options & ROW_WEB_LINKS) {
                WebLink(row.flags, folder, INSTALL_TEXT_WEB_SITE, INSTALL_TEXT_WEB_ADDRESS);
                WebLink(row.flags, folder, INSTALL_TEXT_SUPPORT_SITE, INSTALL_TEXT_SUPPORT_ADDRESS);
            }
        }
    }
};

// A path whose folder part is empty has none to make or remove.
void FolderOf(const char16_t* path, char16_t* folder) {
    PathGetDir(folder, path, SYS_MAX_PATH);
    // Drops one trailing separator, so "\opt\" of length 5 becomes "\opt". A lone separator has
    // length 1 and stays, being the root, and the test on the length also keeps an empty folder
    // from being indexed at -1.
    uint32_t length = StrLen(folder);
    if (length > 1 && (folder[length - 1] == u'\\' || folder[length - 1] == u'/'))
        folder[length - 1] = 0;
}

}  // namespace

// Builds the same list for both directions, so that the uninstallation finds what the installation
// made. Null data with zero bytes marks the uninstallation and adds the actions that only it
// needs.
void InstallBuildList(InstallActionList* list, const char16_t* exePath, const char16_t* imagePath,
                      const void* data, uint32_t bytes) {
    ASSERT(list);
    ASSERT(exePath);
    ASSERT(imagePath);
    Builder b;
    b.list = list;
    b.exePath = exePath;
    FolderOf(exePath, b.exeDir);
    SysGetOsVersion(&b.version);
    const char16_t* registryFolder = InstallGetRegistryFolder();

    // Must come first: the image is written into this folder, and in the backward undo the folder
    // comes last, after its files. Flags of 0 tie it to neither place.
    b.Add(InstallNewFolderAction(0, b.exeDir));
    b.Add(InstallNewImageAction(0, data, bytes, imagePath));
    // The first required actions that belong to a place, so this pair settles it. With a read-only
    // machine hive its first half fails, its second half succeeds, and the rest of the list goes
    // to the user's places.
    b.RegPair(MORWICK_KEY, u"", u"");
    b.RegPair(registryFolder, u"Path", exePath);
    char16_t self[SYS_MAX_PATH];
    PathGetProgramPath(self, SYS_MAX_PATH);
    b.RegPair(registryFolder, u"Src", self);
    if (!bytes)
        b.GameExplorerGroup();
    b.ShortcutRows();

    char16_t uninstallKey[SYS_MAX_PATH];
    // The quotes and the argument add 13 characters and the terminator one more, so 16 extra hold
    // the longest exePath. The quotes keep a path with spaces in one piece.
    char16_t uninstallString[SYS_MAX_PATH + 16];
    StrPrintf(uninstallKey, SYS_MAX_PATH, u"%s%s", UNINSTALL_KEY, ProgramGetName());
    StrPrintf(uninstallString, SYS_MAX_PATH + 16, u"\"%s\" -uninstall", exePath);
    b.RegPair(uninstallKey, u"", u"");
    b.RegPair(uninstallKey, u"DisplayName", IInStrGetLocalizedGameName());
    b.RegPair(uninstallKey, u"UninstallString", uninstallString);

    // Added last so that they are undone first, before the program's folder. For \opt\Zavrenne\Zv
    // they name Zv.dat, Zv.tmp and each .log file in \opt\Zavrenne.
    if (!data) {
        char16_t pattern[SYS_MAX_PATH];
        PathSetExt(pattern, exePath, u".dat", SYS_MAX_PATH);
        b.Add(InstallNewDeleteFilesAction(0, pattern));
        PathSetExt(pattern, exePath, u".tmp", SYS_MAX_PATH);
        b.Add(InstallNewDeleteFilesAction(0, pattern));
        PathCombine(pattern, b.exeDir, u"*.log", SYS_MAX_PATH);
        b.Add(InstallNewDeleteFilesAction(0, pattern));
    }
}

// Checks the image before it touches anything, runs the action list, then hands the image to
// OsPatchApply. False means a refused image, a bad target, a list that was rolled back, or a
// failure in that last step.
bool InstallRun(const void* data, uint32_t bytes, const char16_t* target, bool image) {
    ASSERT(target);
    InstallGetRegistryFolder();
    if (!data || !bytes || !OsPatchVerifyImage("InstallRun", data, bytes))
        return false;
    char16_t exePath[SYS_MAX_PATH];
    if (!PathFromString(exePath, target, SYS_MAX_PATH)) {
        LogMsg(LOG_SEVERITY_ERROR, u"InstallRun: no valid target path");
        return false;
    }
    char16_t self[SYS_MAX_PATH];
    char16_t imagePath[SYS_MAX_PATH];
    PathGetProgramPath(self, SYS_MAX_PATH);
    // When the target is the running program itself, the image goes beside it with the extension
    // .tmp. The registry still gets exePath, the final name.
    if (!StrCmpI(exePath, self))
        PathSetExt(imagePath, exePath, u".tmp", SYS_MAX_PATH);
    else
        StrCopy(imagePath, exePath, SYS_MAX_PATH);

    bool installed;
    {
        InstallActionList list;
        InstallBuildList(&list, exePath, imagePath, data, bytes);
        installed = InstallRunActions(&list);
    }
    if (!installed)
        return false;
    return OsPatchApply(data, bytes, imagePath, image);
}

// Rebuilds the list from the registered path and undoes it for the hive in which that path was
// found. Without a registered path it returns before changing or showing anything.
void InstallUninstall() {
    char16_t exePath[SYS_MAX_PATH];
    SysKey* root = nullptr;   // the hive that answered decides the places undone
    if (!InstallFindRegisteredPath(exePath, SYS_MAX_PATH, &root))
        return;
    {
        InstallActionList list;
        // There is no separate image path here; a leftover .tmp file is covered by the delete
        // patterns.
        InstallBuildList(&list, exePath, exePath, nullptr, 0);
        InstallUndoActions(&list, root == SYS_HKEY_CURRENT_USER ? INSTALL_ACTION_USER : INSTALL_ACTION_MACHINE);
    }
    const char16_t* registryFolder = InstallGetRegistryFolder();
    // Both hives are cleared whichever one answered, so other values kept in this key, such as the
    // territory, go too.
    OsRegDeleteKey(SYS_HKEY_LOCAL_MACHINE, registryFolder);
    OsRegDeleteKey(SYS_HKEY_CURRENT_USER, registryFolder);
    SysMessageBox(OsWindowGetCurrent(), InstallGetText(INSTALL_TEXT_UNINSTALLED),
                      InstallGetText(INSTALL_TEXT_PRODUCT), SYS_MB_OK);
}
