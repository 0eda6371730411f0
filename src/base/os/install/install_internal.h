// Inside the installation library: the install actions and the list that
// runs them, the folder and permission helpers the actions share, and the
// hooks this library's tests use.
#pragma once

#include "base/rtl/container/list.h"
#include "sys/registry/registry.h"
#include "sys/shell/shell.h"
#include "sys/user/user.h"

#include <cstdint>
#include <string>
#include <vector>

struct OsPatchKey;

// ---- Install actions ----

// Action flags.
constexpr uint32_t INSTALL_ACTION_MACHINE = 1;    // a machine-wide place
constexpr uint32_t INSTALL_ACTION_USER = 2;       // a per-user place
constexpr uint32_t INSTALL_ACTION_OPTIONAL = 4;   // its failure does not stop the installation
constexpr uint32_t INSTALL_ACTION_NOTIFY = 8;     // tell the shell that the shortcut's folder changed
constexpr uint32_t INSTALL_ACTION_PLACES = INSTALL_ACTION_MACHINE | INSTALL_ACTION_USER;

// One change the installation makes and can take back. A Do that fails
// forgets its target, so that its Undo does nothing; an Undo without a Do
// (the uninstallation) removes what an earlier installation made.
class InstallAction {
public:
    explicit InstallAction(uint32_t flags) : m_flags(flags) {}
    virtual ~InstallAction() = default;
    InstallAction(const InstallAction&) = delete;
    InstallAction& operator=(const InstallAction&) = delete;

    virtual bool Do() = 0;
    virtual void Undo() = 0;

    uint32_t m_flags;
    TLink m_link;
};

class InstallActionList : public TList<InstallAction> {
public:
    InstallActionList() : TList<InstallAction>(&InstallAction::m_link) {}
    ~InstallActionList();   // destroys the actions still listed
    void Add(InstallAction* action) { Link(action, LIST_LINK_BEFORE); }
};

// Whether the action is passed over in the scope the run has settled on
// (0: none yet, else INSTALL_ACTION_MACHINE or INSTALL_ACTION_USER): an
// action of the other place is.
bool InstallActionSkipped(const InstallAction* action, uint32_t scope);
// Runs every action in order, choosing machine-wide or per-user places (the
// first place action that works settles the scope; the first that fails
// while none is settled switches to the other place). A required action
// that fails stops the run, and it and every action before it are undone in
// reverse order. True when the run completed.
bool InstallRunActions(InstallActionList* list);
// Undoes every action from the last to the first, skipping by scope.
void InstallUndoActions(InstallActionList* list, uint32_t scope);

// The kinds of action. Paths are the program's paths; texts are copied.
InstallAction* InstallNewFolderAction(uint32_t flags, const char16_t* path);
InstallAction* InstallNewKeptFolderAction(uint32_t flags, const char16_t* path);
InstallAction* InstallNewImageAction(uint32_t flags, const void* data, uint32_t bytes, const char16_t* path);
InstallAction* InstallNewFileAction(uint32_t flags, const void* data, uint32_t bytes, const char16_t* path);
// arguments may be null. path is folder + name + ".lnk".
InstallAction* InstallNewShortcutAction(uint32_t flags, const char16_t* arguments, const char16_t* path,
                                        const char16_t* target);
// path is folder + name + ".url"; url is UTF-8.
InstallAction* InstallNewWebLinkAction(uint32_t flags, const char16_t* path, const char* url);
InstallAction* InstallNewDeleteFilesAction(uint32_t flags, const char16_t* pattern);
InstallAction* InstallNewRegStringAction(uint32_t flags, SysKey* root, const char16_t* keyPath,
                                         const char16_t* name, const char16_t* text);
InstallAction* InstallNewRegNumberAction(uint32_t flags, SysKey* root, const char16_t* keyPath,
                                         const char16_t* name, uint32_t value);
InstallAction* InstallNewGameExplorerAction(uint32_t flags, const SysGuid& game);

// The installation's list for the program at exePath, its image written to
// imagePath (data may be null: the uninstallation's list).
void InstallBuildList(InstallActionList* list, const char16_t* exePath, const char16_t* imagePath,
                      const void* data, uint32_t bytes);

// ---- Folders and permissions ----

// Makes the folder with its missing parents. 0, or the system's error;
// created (chars units) receives the highest level this call made, or is
// empty when the folder was there.
uint32_t InstallCreateFolder(const char16_t* path, char16_t* created, uint32_t chars);
// Removes path and the parents above it up to created (a level that
// InstallCreateFolder made), each only when empty. An empty created removes
// nothing.
void InstallRemoveCreatedFolder(const char16_t* path, const char16_t* created);

// What a made file or folder is. Whatever the process's file-creation mask,
// nothing the installation or a patch makes is writable by others than its
// owner; a program is executable by whoever may read it.
constexpr uint32_t INSTALL_MODE_FILE = 0;
constexpr uint32_t INSTALL_MODE_PROGRAM = 1;
constexpr uint32_t INSTALL_MODE_FOLDER = 2;
bool InstallSetCreatedMode(const char16_t* path, uint32_t kind);

// Moves the file at path to the first of the numbered names ".000" up to
// names - 1 (PathSetExt, ".%03u") that takes it, deleting each candidate
// first.
void OsPatchMoveAside(const char16_t* path, unsigned names);

// ---- The install-folder dialog's tree ----

constexpr uint32_t INSTALL_TREE_NONE = 0xFFFFFFFF;

// The folders the dialog offers, as a tree whose items are listed the first
// time they open. What is left out (hidden folders, network, removable and
// optical media, the kernel's own file systems) the shell's browsing
// decides. Items are numbered in the order they were found.
class InstallFolderTree {
public:
    InstallFolderTree() = default;
    InstallFolderTree(const InstallFolderTree&) = delete;
    InstallFolderTree& operator=(const InstallFolderTree&) = delete;

    // The top of the tree: the file system's root. False when there is none.
    bool InsertRoot();
    // Lists the item's subfolders the first time, sorted as the shell sorts
    // names, and shows them; an item that turns out to have none loses its
    // children mark.
    void Expand(uint32_t item);
    void Collapse(uint32_t item);

    uint32_t Root() const { return m_items.empty() ? INSTALL_TREE_NONE : 0; }
    uint32_t Parent(uint32_t item) const { return m_items[item].parent; }
    const std::vector<uint32_t>& Children(uint32_t item) const { return m_items[item].children; }
    const char16_t* Path(uint32_t item) const { return m_items[item].path.c_str(); }
    const char16_t* Name(uint32_t item) const { return m_items[item].name.c_str(); }
    bool HasChildren(uint32_t item) const { return m_items[item].hasChildren; }
    bool IsExpanded(uint32_t item) const { return m_items[item].expanded; }
    uint32_t Depth(uint32_t item) const;
    // The child of that name, or INSTALL_TREE_NONE (the parent is expanded
    // first).
    uint32_t FindChild(uint32_t parent, const char16_t* name);
    // The items shown, top to bottom.
    void VisibleItems(std::vector<uint32_t>* items) const;

private:
    struct Item {
        std::u16string path;
        std::u16string name;
        uint32_t parent;
        std::vector<uint32_t> children;
        bool hasChildren;
        bool listed;
        bool expanded;
    };
    void AddVisible(uint32_t item, std::vector<uint32_t>* items) const;

    std::vector<Item> m_items;
};

// The tree control of the dialog: a window class of this library.
constexpr int INSTALL_DIALOG_ID = 102;
constexpr int INSTALL_DIALOG_LOCATION = 101;   // static text over the edit box
constexpr int INSTALL_DIALOG_FOLDERS = 102;    // static text over the tree
constexpr int INSTALL_DIALOG_EDIT = 103;
constexpr int INSTALL_DIALOG_TREE = 104;
// Messages of the tree control (SYS_WM_USER and up).
constexpr uint32_t INSTALL_TREE_GET = 0x0400 + 0x100;          // -> InstallFolderTree*
constexpr uint32_t INSTALL_TREE_SELECT = 0x0400 + 0x101;       // wParam: item; notifies the parent
constexpr uint32_t INSTALL_TREE_GET_SELECTION = 0x0400 + 0x102;
constexpr uint32_t INSTALL_TREE_EXPAND = 0x0400 + 0x103;       // wParam: item
// The notification code a selection sends to the parent in SYS_WM_COMMAND.
constexpr uint16_t INSTALL_TREE_SELECTED = 1;
// Height of a row of the tree, in pixels.
constexpr int32_t INSTALL_TREE_ROW = 16;

// The registered program's full path ("Path", user hive first) and the
// root of the hive that holds it (root may be null); false, with an empty
// path, when there is no valid one.
bool InstallFindRegisteredPath(char16_t* path, uint32_t chars, SysKey** root);

// The registry folder (asserted set) and the product's game id.
const char16_t* InstallGetRegistryFolder();
const SysGuid& InstallGetGameId();

// ---- For this library's tests ----

// Whether InstallIsAdmin asked for an elevated relaunch.
bool InstallElevationRequestedForTest();

// Puts the registry folder, texts, game id and elevation flag back to their
// first state.
void InstallResetForTest();
// Lets go of the patch mutex this process took for a patch, as if the
// process had ended.
void OsPatchReleaseForTest();
// Checks images with key instead of the build's; null restores it. Returns
// the previous key.
const OsPatchKey* OsPatchReplaceKey(const OsPatchKey* key);
