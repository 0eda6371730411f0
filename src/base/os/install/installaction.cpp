// The install actions and the run that does or undoes them.
#include "core/error/error.h"
#include "base/os/install/install_internal.h"
#include "base/os/oserror.h"
#include "base/os/ospath.h"
#include "base/os/osreg.h"
#include "base/os/osservice.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/program/path.h"
#include "base/rtl/str/str.h"
#include "sys/fs/fs.h"
#include "sys/shell/shell.h"

namespace {

// Gives the old program file the names ".000" to ".099" to move to.
constexpr unsigned IMAGE_MOVE_NAMES = 100;

// dst must hold SYS_MAX_PATH units, as the path members of the actions here do.
void CopyPath(char16_t* dst, const char16_t* src) {
    ASSERT(src);
    StrCopy(dst, src, SYS_MAX_PATH);
}

// ---- Folders ----

class FolderAction : public InstallAction {
public:
    // kept makes Undo leave the folder alone, whether or not Do made it.
    FolderAction(uint32_t flags, const char16_t* path, bool kept) : InstallAction(flags), m_kept(kept) {
        CopyPath(m_path, path);
    }

    bool Do() override {
        // m_created is what Undo later climbs to. If \a exists and the path is \a\b\c, it receives
        // \a\b, and Undo takes away c and then b, each only when empty.
        uint32_t error = InstallCreateFolder(m_path, m_created, SYS_MAX_PATH);
        if (error) {
            LogMsg(LOG_SEVERITY_WARNING, u"Install: cannot make the folder %s [%u]", m_path, error);
            m_path[0] = 0;
            return false;
        }
        // Tells Undo that m_created has a meaning. An empty m_created after a Do says the folder
        // was already there, while without a Do it says nothing.
        m_done = true;
        return true;
    }

    // Only what this installation made goes again: a folder that was there
    // before stays, empty or not. Without a Do (the uninstallation), the
    // folder goes when it is left empty, and its parents stay: nothing
    // tells which of them an earlier installation made.
    void Undo() override {
        if (m_kept || !m_path[0])
            return;
        if (m_done)
            InstallRemoveCreatedFolder(m_path, m_created);
        else
            PathRemoveDirectory(m_path, 0);
    }

private:
    char16_t m_path[SYS_MAX_PATH];
    char16_t m_created[SYS_MAX_PATH] = {};
    bool m_kept;
    bool m_done = false;
};

// ---- Files ----

class ImageAction : public InstallAction {
public:
    // The image is not copied: data has to stay valid until Do has run.
    ImageAction(uint32_t flags, const void* data, uint32_t bytes, const char16_t* path)
        : InstallAction(flags), m_data(data), m_bytes(bytes) {
        CopyPath(m_path, path);
    }

    bool Do() override {
        // The file opens without being truncated. When that fails, the file in the way is moved to
        // a numbered name and the open is tried once more on the freed path.
        SysFile* file = Open();
        if (!file) {
            OsPatchMoveAside(m_path, IMAGE_MOVE_NAMES);
            file = Open();
        }
        if (!file) {
            OS_LOG_FAILURE(LOG_SEVERITY_WARNING, SysCreateFile, m_path);
            m_path[0] = 0;
            return false;
        }
        // Read straight after the open, before another system call can replace the last error.
        // With SYS_OPEN_ALWAYS a successful open still reports whether the file was there, and
        // that decides below if a failed write may delete it.
        const bool made = SysGetLastError() != SYS_ERROR_ALREADY_EXISTS;
        uint32_t written = 0;
        bool ok = true;
        // Writing starts at offset 0 over what the file held, so the size is set afterwards to cut
        // off an old tail: 700 bytes over a file of 900 leave 200 stale bytes until then. An empty
        // image skips the write and just sets the size to 0.
        if (m_bytes && (!SysWriteFile(file, 0, m_data, m_bytes, &written) || written != m_bytes))
            ok = OS_FAILED(LOG_SEVERITY_WARNING, SysWriteFile, m_path, false);
        else if (!SysSetFileSize(file, m_bytes))
            ok = OS_FAILED(LOG_SEVERITY_WARNING, SysSetFileSize, m_path, false);
        else if (!SysFlushFileBuffers(file))
            ok = OS_FAILED(LOG_SEVERITY_WARNING, SysFlushFileBuffers, m_path, false);
        // Closed before the deletion below, since the file is open without sharing. A failed close
        // counts as a failed write.
        if (!SysCloseFile(file))
            ok = false;
        if (!ok) {
            // A program file this run made and could not fill goes again, so
            // that the rollback can take its folder away too.
            if (made)
                SysDeleteFile(m_path);
            m_path[0] = 0;
            return false;
        }
        OsSetFileAccessAll(m_path);
        InstallSetCreatedMode(m_path, INSTALL_MODE_PROGRAM);
        return true;
    }

    // A running program can be deleted on this system, and its folder
    // removed while it still runs, so no deferred clean-up is needed.
    void Undo() override {
        // A file that is already gone is the wanted outcome, so that error is not logged.
        if (m_path[0] && !SysDeleteFile(m_path) && SysGetLastError() != SYS_ERROR_FILE_NOT_FOUND)
            OS_LOG_FAILURE(LOG_SEVERITY_WARNING, SysDeleteFile, m_path);
    }

private:
    SysFile* Open() {
        return SysCreateFile(m_path, SYS_FILE_ACCESS_WRITE, SYS_FILE_SHARE_NONE, SYS_OPEN_ALWAYS, 0);
    }

    const void* m_data;
    uint32_t m_bytes;
    char16_t m_path[SYS_MAX_PATH];
};

// Writes a small file from its own copy of the data, so the caller's buffer may go once the action
// is built. Unlike ImageAction, it creates the file anew and does not move an obstacle aside.
class FileAction : public InstallAction {
public:
    FileAction(uint32_t flags, const void* data, uint32_t bytes, const char16_t* path)
        : InstallAction(flags), m_bytes(bytes) {
        CopyPath(m_path, path);
        m_data = bytes ? MEM_ALLOC(bytes) : nullptr;
        if (bytes)
            MemCopy(m_data, data, bytes);
    }
    ~FileAction() override { MemFree(m_data); }

    bool Do() override {
        SysFile* file = SysCreateFile(m_path, SYS_FILE_ACCESS_WRITE, SYS_FILE_SHARE_NONE, SYS_CREATE_ALWAYS, 0);
        uint32_t written = 0;
        // The byte count is compared for an empty file too: the write is skipped, written stays 0
        // and equals m_bytes. A short write fails even when the call itself succeeded.
        bool ok = file && (!m_bytes || SysWriteFile(file, 0, m_data, m_bytes, &written)) && written == m_bytes;
        if (file && !SysCloseFile(file))
            ok = false;
        if (!ok) {
            m_path[0] = 0;
            return false;
        }
        InstallSetCreatedMode(m_path, INSTALL_MODE_FILE);
        return true;
    }

    void Undo() override {
        if (m_path[0])
            SysDeleteFile(m_path);
    }

private:
    void* m_data;
    uint32_t m_bytes;
    char16_t m_path[SYS_MAX_PATH];
};

// Does its work on Undo alone: it clears files that the program made later and that would keep a
// folder from being empty. Undo runs backwards through the list, so this action has to stand after
// the action of the folder it empties. A rollback that passes it deletes the matching files as
// well.
class DeleteFilesAction : public InstallAction {
public:
    DeleteFilesAction(uint32_t flags, const char16_t* pattern) : InstallAction(flags) { CopyPath(m_pattern, pattern); }

    bool Do() override { return true; }

    void Undo() override {
        TArray<PathFileEntry> entries;
        // The pattern is matched now, not when the action was built, so files made since then are
        // found.
        PathFindFiles(&entries, m_pattern, PATH_FIND_FILES);
        for (const PathFileEntry& entry : entries)
            SysDeleteFile(entry.path);
    }

private:
    char16_t m_pattern[SYS_MAX_PATH];
};

// ---- Shell links ----

class ShortcutAction : public InstallAction {
public:
    // Null arguments are stored as an empty text, so Do can copy them without a check.
    ShortcutAction(uint32_t flags, const char16_t* arguments, const char16_t* path, const char16_t* target)
        : InstallAction(flags) {
        CopyPath(m_path, path);
        CopyPath(m_target, target);
        StrCopy(m_arguments, arguments ? arguments : u"", SYS_SHELL_MAX_ARGUMENTS);
    }

    bool Do() override {
        // Zeroed, so that the fields not filled in below are 0. It is on the heap because it holds
        // a whole path and a whole argument text.
        SysShellLink* link = static_cast<SysShellLink*>(MEM_ALLOC_ZERO(sizeof(SysShellLink)));
        StrCopy(link->target, m_target, SYS_MAX_PATH);
        StrCopy(link->arguments, m_arguments, SYS_SHELL_MAX_ARGUMENTS);
        bool ok = SysShellSaveLink(m_path, link);
        MemFree(link);
        if (!ok) {
            OS_LOG_FAILURE(LOG_SEVERITY_WARNING, SysShellSaveLink, m_path);
            m_path[0] = 0;
            return false;
        }
        if (m_flags & INSTALL_ACTION_NOTIFY) {
            char16_t folder[SYS_MAX_PATH];
            PathGetDir(folder, m_path, SYS_MAX_PATH);
            uint32_t length = StrLen(folder);
            if (length > 1 && (folder[length - 1] == u'\\' || folder[length - 1] == u'/'))
                folder[length - 1] = 0;
            SysShellChangeNotify(SYS_SHELL_NOTIFY_UPDATE_DIR, folder, nullptr);
        }
        return true;
    }

    void Undo() override {
        if (m_path[0])
            SysShellDeleteLink(m_path);
    }

private:
    char16_t m_path[SYS_MAX_PATH];
    char16_t m_target[SYS_MAX_PATH];
    char16_t m_arguments[SYS_SHELL_MAX_ARGUMENTS];
};

// Keeps its own copy of the address until it is destroyed. Undo removes the file with the same
// call as a shortcut's.
class WebLinkAction : public InstallAction {
public:
    WebLinkAction(uint32_t flags, const char16_t* path, const char* url) : InstallAction(flags) {
        CopyPath(m_path, path);
        ASSERT(url);
        m_url = StrDup(url);
    }
    ~WebLinkAction() override { MemFree(m_url); }

    bool Do() override {
        if (SysShellSaveInternetShortcut(m_path, m_url))
            return true;
        OS_LOG_FAILURE(LOG_SEVERITY_WARNING, SysShellSaveInternetShortcut, m_path);
        m_path[0] = 0;
        return false;
    }

    void Undo() override {
        if (m_path[0])
            SysShellDeleteLink(m_path);
    }

private:
    char16_t m_path[SYS_MAX_PATH];
    char* m_url;
};

// Adds nothing on Do; it takes the game's entry away when undone, which includes the rollback of a
// run that got past it.
class GameExplorerAction : public InstallAction {
public:
    GameExplorerAction(uint32_t flags, const SysGuid& game) : InstallAction(flags), m_game(game) {}

    bool Do() override { return true; }
    void Undo() override { SysShellGameExplorerRemove(&m_game); }

private:
    SysGuid m_game;
};

// ---- Registry values ----

class RegAction : public InstallAction {
public:
    // type selects the member Do writes: m_text for SYS_REG_SZ, otherwise m_number. The builders
    // set that member after construction, so it must be filled before Do.
    RegAction(uint32_t flags, SysKey* root, const char16_t* keyPath, const char16_t* name, uint32_t type)
        : InstallAction(flags), m_root(root), m_type(type) {
        ASSERT(root);
        ASSERT(keyPath);
        ASSERT(name);
        m_keyPath = StrDup(keyPath);
        m_name = StrDup(name);
    }
    ~RegAction() override {
        // m_key is null unless a Do left it open, and m_text is null for a number, so the calls
        // here must accept null.
        OsRegCloseKey(m_key);
        MemFree(m_keyPath);
        MemFree(m_name);
        MemFree(m_text);
    }

    bool Do() override {
        // The key stays open after a success; the open handle is how Undo knows that this object
        // wrote the value.
        uint32_t result = SysRegCreateKeyEx(m_root, m_keyPath, SYS_KEY_ALL_ACCESS, &m_key, nullptr);
        // An empty name asks for the key alone, with no value in it.
        if (result == SYS_REG_SUCCESS && m_name[0]) {
            if (m_type == SYS_REG_SZ)
                result = SysRegSetValueEx(m_key, m_name, SYS_REG_SZ, m_text, StrBytes(m_text));
            else
                result = SysRegSetValueEx(m_key, m_name, SYS_REG_DWORD, &m_number, sizeof(m_number));
        }
        if (result == SYS_REG_SUCCESS)
            return true;
        LogMsg(LOG_SEVERITY_INFO, u"Install: registry %s\\%s refused [%u]", m_keyPath, m_name, result);
        OsRegCloseKey(m_key);
        m_key = nullptr;
        // A null root marks the action as having nothing to undo.
        m_root = nullptr;
        return false;
    }

    void Undo() override {
        if (!m_root)
            return;
        // Skipped when no Do ran, as in the uninstallation: there is no open key then, and the
        // request to delete the whole key below is all that is made.
        if (m_key && m_name[0])
            SysRegDeleteValue(m_key, m_name);
        OsRegCloseKey(m_key);
        m_key = nullptr;
        SysRegDeleteKey(m_root, m_keyPath);
    }

    char16_t* m_text = nullptr;
    uint32_t m_number = 0;

private:
    SysKey* m_root;
    char16_t* m_keyPath;
    char16_t* m_name;
    uint32_t m_type;
    SysKey* m_key = nullptr;
};

}  // namespace

// ---- The list ----

InstallActionList::~InstallActionList() {
    // Head is asked again on every turn, because the deleted action can no longer lead to its
    // neighbour.
    while (InstallAction* action = Head())
        delete action;   // unlinks itself
}

// With scope 0 nothing is skipped, and an action with neither place flag runs in both scopes.
bool InstallActionSkipped(const InstallAction* action, uint32_t scope) {
    return (scope == INSTALL_ACTION_MACHINE && (action->m_flags & INSTALL_ACTION_USER)) ||
           (scope == INSTALL_ACTION_USER && (action->m_flags & INSTALL_ACTION_MACHINE));
}

// Example: the machine-wide folder fails first, so scope becomes INSTALL_ACTION_USER and later
// machine-wide actions are passed over. The per-user folder is then tried; if it fails too, scope
// is no longer 0, and the run stops unless that action is optional.
bool InstallRunActions(InstallActionList* list) {
    ASSERT(list);
    uint32_t scope = 0;
    InstallAction* stopped = nullptr;
    for (InstallAction* action = list->Head(); action; action = list->Next(action)) {
        if (InstallActionSkipped(action, scope))
            continue;
        if (action->Do()) {
            // An action without a place flag adds 0 here, so its success leaves the choice of
            // place open.
            scope |= action->m_flags & INSTALL_ACTION_PLACES;
            continue;
        }
        uint32_t place = action->m_flags & INSTALL_ACTION_PLACES;
        // Comes before the test for optional: even a required action may fail here, since the
        // other place still has its chance.
        if (place && !scope) {
            scope = place == INSTALL_ACTION_MACHINE ? INSTALL_ACTION_USER : INSTALL_ACTION_MACHINE;
            continue;
        }
        if (action->m_flags & INSTALL_ACTION_OPTIONAL)
            continue;
        stopped = action;
        break;
    }
    if (!stopped)
        return true;
    // Starts at the failed action itself, which has forgotten its target. The scope test is the
    // same as on the way forward, so actions of the place given up are not undone.
    for (InstallAction* action = stopped; action; action = list->Prev(action))
        if (!InstallActionSkipped(action, scope))
            action->Undo();
    return false;
}

// The caller supplies the scope, as there may have been no run to settle it; 0 undoes the actions
// of both places. Going backwards lets files leave before the folders listed ahead of them.
void InstallUndoActions(InstallActionList* list, uint32_t scope) {
    ASSERT(list);
    for (InstallAction* action = list->Tail(); action; action = list->Prev(action))
        if (!InstallActionSkipped(action, scope))
            action->Undo();
}

// ---- Builders ----

InstallAction* InstallNewFolderAction(uint32_t flags, const char16_t* path) {
    return new FolderAction(flags, path, false);
}

InstallAction* InstallNewKeptFolderAction(uint32_t flags, const char16_t* path) {
    return new FolderAction(flags, path, true);
}

InstallAction* InstallNewImageAction(uint32_t flags, const void* data, uint32_t bytes, const char16_t* path) {
    // Null data is accepted for zero bytes only, which is the form a list built just for undoing
    // can use.
    ASSERT(data || !bytes);
    return new ImageAction(flags, data, bytes, path);
}

InstallAction* InstallNewFileAction(uint32_t flags, const void* data, uint32_t bytes, const char16_t* path) {
    ASSERT(data || !bytes);
    return new FileAction(flags, data, bytes, path);
}

InstallAction* InstallNewShortcutAction(uint32_t flags, const char16_t* arguments, const char16_t* path,
                                        const char16_t* target) {
    return new ShortcutAction(flags, arguments, path, target);
}

InstallAction* InstallNewWebLinkAction(uint32_t flags, const char16_t* path, const char* url) {
    return new WebLinkAction(flags, path, url);
}

InstallAction* InstallNewDeleteFilesAction(uint32_t flags, const char16_t* pattern) {
    return new DeleteFilesAction(flags, pattern);
}

InstallAction* InstallNewRegStringAction(uint32_t flags, SysKey* root, const char16_t* keyPath,
                                         const char16_t* name, const char16_t* text) {
    ASSERT(text);
    // The constructor takes what both kinds of value share; the text is copied in afterwards and
    // freed by the action's destructor.
    RegAction* action = new RegAction(flags, root, keyPath, name, SYS_REG_SZ);
    action->m_text = StrDup(text);
    return action;
}

InstallAction* InstallNewRegNumberAction(uint32_t flags, SysKey* root, const char16_t* keyPath,
                                         const char16_t* name, uint32_t value) {
    RegAction* action = new RegAction(flags, root, keyPath, name, SYS_REG_DWORD);
    action->m_number = value;
    return action;
}

InstallAction* InstallNewGameExplorerAction(uint32_t flags, const SysGuid& game) {
    return new GameExplorerAction(flags, game);
}
