// The install-folder dialog: an edit box with the folder and a tree of the
// computer's folders. Every folder the user confirms is validated.
#include "core/error/error.h"
#include "base/os/install/install.h"
#include "base/os/install/install_internal.h"
#include "base/os/oswindow.h"
#include "base/rtl/log/log.h"
#include "base/rtl/program/path.h"
#include "base/rtl/str/str.h"
#include "sys/fs/fs.h"
#include "sys/sysinfo/sysinfo.h"
#include "sys/user/dialog.h"

namespace {

// Used both to register the class and in DIALOG_ITEMS; the dialog can create its tree only while
// the two agree.
const char TREE_CLASS[] = "Morwick_Folder_Tree";
constexpr int32_t TREE_INDENT = 12;
constexpr int32_t TREE_MARGIN = 4;

// ---- The tree control ----

struct TreeState {
    // One TreeState belongs to each tree window: it is made in SYS_WM_CREATE, kept in the window's
    // user data and deleted in SYS_WM_NCDESTROY.
    InstallFolderTree tree;
    uint32_t selected = INSTALL_TREE_NONE;
    // Counts rows of VisibleItems, not item numbers, so what it points at shifts when an item
    // above opens or closes.
    uint32_t top = 0;   // the first row shown
    // Borrowed from whoever sent SYS_WM_SETFONT; the tree does not delete it.
    SysGdiObject* font = nullptr;
};

// Null before SYS_WM_CREATE and after SYS_WM_NCDESTROY, which is why TreeProc tests it.
TreeState* GetTree(SysHwnd window) {
    return reinterpret_cast<TreeState*>(SysGetWindowLongPtr(window, SYS_GWLP_USERDATA));
}

// Counts whole rows: a client height of 100 gives 100 / 16 = 6. The minimum of 1 keeps Select from
// scrolling past the row it wants to show, as row - 0 + 1 would.
int32_t VisibleRowCount(SysHwnd window) {
    SysRect client;
    SysGetClientRect(window, &client);
    int32_t rows = (client.bottom - client.top) / INSTALL_TREE_ROW;
    return rows > 0 ? rows : 1;
}

// Makes item the selection, scrolls it into view and tells the parent. Selecting the same item
// again does nothing, so the parent hears of changes only.
void Select(SysHwnd window, TreeState* state, uint32_t item) {
    if (item == INSTALL_TREE_NONE || item == state->selected)
        return;
    state->selected = item;
    // Keep the selection in view.
    std::vector<uint32_t> rows;
    state->tree.VisibleItems(&rows);
    for (uint32_t row = 0; row < rows.size(); ++row) {
        if (rows[row] != item)
            continue;
        // Scrolls by the least that shows the row. With top 0 and 6 rows shown, row 8 gives top =
        // 8 - 6 + 1 = 3, so rows 3 to 8 are in view.
        const uint32_t shown = uint32_t(VisibleRowCount(window));
        if (row < state->top)
            state->top = row;
        else if (row >= state->top + shown)
            state->top = row - shown + 1;
    }
    SysInvalidateRect(window, nullptr, true);
    // Sent last, because the parent asks for the selection while it handles this message. The
    // control's id goes in the low 16 bits and the code above them: id 104 with code 1 is 0x10068.
    SysSendMessage(SysGetParent(window), SYS_WM_COMMAND,
                   uintptr_t(SysGetDlgCtrlID(window)) | uintptr_t(INSTALL_TREE_SELECTED) << 16,
                   reinterpret_cast<intptr_t>(window));
}

void OnKey(SysHwnd window, TreeState* state, uintptr_t key) {
    InstallFolderTree& tree = state->tree;
    // With nothing selected yet, whatever key is pressed selects the root and does no more. In an
    // empty tree Root is INSTALL_TREE_NONE, which Select ignores.
    if (state->selected == INSTALL_TREE_NONE) {
        Select(window, state, tree.Root());
        return;
    }
    const uint32_t item = state->selected;
    std::vector<uint32_t> rows;
    tree.VisibleItems(&rows);
    // Ends at rows.size() when the selected item is not shown, for example inside a closed parent;
    // the bounds tests below then make up and down do nothing.
    size_t at = 0;
    while (at < rows.size() && rows[at] != item)
        ++at;
    switch (key) {
    case SYS_VK_UP:
        if (at > 0 && at < rows.size())
            Select(window, state, rows[at - 1]);
        break;
    case SYS_VK_DOWN:
        if (at + 1 < rows.size())
            Select(window, state, rows[at + 1]);
        break;
    case SYS_VK_RIGHT:
        // The first press opens the item and a second one moves to its first child. An item that
        // proves to have no subfolders loses its mark, and further presses do nothing.
        if (!tree.IsExpanded(item) && tree.HasChildren(item)) {
            tree.Expand(item);
            SysInvalidateRect(window, nullptr, true);
        } else if (tree.IsExpanded(item) && !tree.Children(item).empty()) {
            Select(window, state, tree.Children(item)[0]);
        }
        break;
    case SYS_VK_LEFT:
        // Closes an open item first; on a closed one it moves to the parent, and at the root it
        // stops.
        if (tree.IsExpanded(item)) {
            tree.Collapse(item);
            SysInvalidateRect(window, nullptr, true);
        } else if (tree.Parent(item) != INSTALL_TREE_NONE) {
            Select(window, state, tree.Parent(item));
        }
        break;
    default:
        break;
    }
}

void OnClick(SysHwnd window, TreeState* state, int32_t y, bool toggle) {
    std::vector<uint32_t> rows;
    state->tree.VisibleItems(&rows);
    // y is relative to the client area, so the scrolled rows are added: with top 3, y = 40 gives 3
    // + 40 / 16 = row 5. A negative y counts as the first row shown.
    const uint32_t row = state->top + uint32_t(y < 0 ? 0 : y / INSTALL_TREE_ROW);
    if (row >= rows.size())
        return;
    // Looked up before Select, which may change top.
    const uint32_t item = rows[row];
    // Selected before it is toggled, so closing an item cannot hide the selection among its
    // children.
    Select(window, state, item);
    if (toggle) {
        if (state->tree.IsExpanded(item))
            state->tree.Collapse(item);
        else
            state->tree.Expand(item);
        SysInvalidateRect(window, nullptr, true);
    }
}

void OnPaint(SysHwnd window, TreeState* state) {
    SysPaintStruct paint;
    SysDc* dc = SysBeginPaint(window, &paint);
    if (!dc)
        return;
    SysRect client;
    SysGetClientRect(window, &client);
    SysFillRect(dc, &client, SysGetSysColorBrush(SYS_COLOR_WINDOW));
    // Null when no font was set; the old object is put back below only if one was replaced, and
    // before the paint ends.
    SysGdiObject* previous = state->font ? SysSelectObject(dc, state->font) : nullptr;
    SysSetBkMode(dc, SYS_TRANSPARENT);
    std::vector<uint32_t> rows;
    state->tree.VisibleItems(&rows);
    int32_t y = 0;
    // Starts at the first row shown and stops once y passes the bottom, so a row cut off by the
    // edge is still drawn.
    for (uint32_t row = state->top; row < rows.size() && y < client.bottom; ++row, y += INSTALL_TREE_ROW) {
        const uint32_t item = rows[row];
        const bool selected = item == state->selected;
        if (selected) {
            SysRect band{client.left, y, client.right, y + INSTALL_TREE_ROW};
            SysFillRect(dc, &band, SysGetSysColorBrush(SYS_COLOR_BTNFACE));
        }
        // An item of depth 2 has its mark at 4 + 2 * 12 = 28 and its name one indent further, at
        // 40.
        const int32_t x = TREE_MARGIN + int32_t(state->tree.Depth(item)) * TREE_INDENT;
        // The blank keeps names aligned where there is no mark.
        const char16_t* mark = state->tree.HasChildren(item) ? (state->tree.IsExpanded(item) ? u"-" : u"+") : u" ";
        SysSetTextColor(dc, SysGetSysColor(SYS_COLOR_WINDOWTEXT));
        SysTextOut(dc, x, y, mark, 1);
        SysTextOut(dc, x + TREE_INDENT, y, state->tree.Name(item), int32_t(StrLen(state->tree.Name(item))));
    }
    if (previous)
        SysSelectObject(dc, previous);
    SysEndPaint(window, &paint);
}

intptr_t TreeProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    TreeState* state = GetTree(window);
    switch (message) {
    case SYS_WM_CREATE:
        SysSetWindowLongPtr(window, SYS_GWLP_USERDATA, reinterpret_cast<intptr_t>(new TreeState));
        return 0;
    case SYS_WM_NCDESTROY:
        delete state;
        // Cleared so that a later message finds no state instead of a deleted one; the message
        // then goes on to the default handling.
        SysSetWindowLongPtr(window, SYS_GWLP_USERDATA, 0);
        break;
    case SYS_WM_SETFONT:
        if (state)
            state->font = reinterpret_cast<SysGdiObject*>(wParam);
        return 0;
    case SYS_WM_GETFONT:
        return state ? reinterpret_cast<intptr_t>(state->font) : 0;
    case SYS_WM_PAINT:
        if (state) {
            OnPaint(window, state);
            return 0;
        }
        break;
    case SYS_WM_KEYDOWN:
        if (state)
            OnKey(window, state, wParam);
        return 0;
    case SYS_WM_LBUTTONDOWN:
    case SYS_WM_LBUTTONDBLCLK:
        SysSetFocus(window);
        // The high half of lParam is y. The cast to int16_t keeps its sign, so 0xFFFE arrives as
        // -2 and not as 65534.
        if (state)
            OnClick(window, state, int16_t(uint32_t(lParam) >> 16), message == SYS_WM_LBUTTONDBLCLK);
        return 0;
    case INSTALL_TREE_GET:
        return reinterpret_cast<intptr_t>(state ? &state->tree : nullptr);
    case INSTALL_TREE_SELECT:
        if (state)
            Select(window, state, uint32_t(wParam));
        return 0;
    case INSTALL_TREE_GET_SELECTION:
        // INSTALL_TREE_NONE widens to 4294967295 where intptr_t has 64 bits, not to -1; callers
        // have to cast the result to uint32_t before they compare it.
        return state ? intptr_t(state->selected) : intptr_t(INSTALL_TREE_NONE);
    case INSTALL_TREE_EXPAND:
        if (state) {
            state->tree.Expand(uint32_t(wParam));
            SysInvalidateRect(window, nullptr, true);
        }
        return 0;
    default:
        break;
    }
    return SysDefWindowProc(window, message, wParam, lParam);
}

void RegisterTreeClass() {
    // Remains false after a failure, so the next dialog tries to register again.
    static bool s_registered;
    if (s_registered)
        return;
    SysWndClass windowClass{};
    windowClass.proc = TreeProc;
    windowClass.cursor = SysLoadCursor(SYS_IDC_ARROW);
    windowClass.className = TREE_CLASS;
    // A class left by an earlier registration in this process is as good.
    s_registered = SysRegisterClass(&windowClass) != 0 || SysGetLastError() == SYS_ERROR_CLASS_ALREADY_EXISTS;
}

// ---- The dialog ----

struct DialogState {
    // Points at the copy in InstallChooseFolder, which outlives the modal dialog.
    const char16_t* initial;
    // Filled by OnOk, after the folder has passed validation.
    char16_t result[SYS_MAX_PATH];
    SysGdiObject* font;
    // Whether SYS_WM_DESTROY has to delete the font; a stock font is not ours to delete.
    bool ownFont;
};

// The texts are null here: OnInitDialog sets the captions from DIALOG_TEXTS and fills the edit box
// with the initial folder.
const SysDialogItem DIALOG_ITEMS[] = {
    {"Static", SYS_SS_LEFT, 0, 6, 6, 244, 8, INSTALL_DIALOG_LOCATION, nullptr},
    {"Edit", SYS_ES_LEFT | SYS_ES_AUTOHSCROLL | SYS_WS_BORDER | SYS_WS_TABSTOP, 0, 6, 17, 244, 14,
     INSTALL_DIALOG_EDIT, nullptr},
    {"Static", SYS_SS_LEFT, 0, 6, 36, 244, 8, INSTALL_DIALOG_FOLDERS, nullptr},
    {TREE_CLASS, SYS_WS_BORDER | SYS_WS_TABSTOP | SYS_WS_VSCROLL, 0, 6, 47, 244, 127, INSTALL_DIALOG_TREE,
     nullptr},
    {"Button", SYS_BS_DEFPUSHBUTTON | SYS_WS_TABSTOP, 0, 257, 4, 50, 14, uint16_t(SYS_IDOK), nullptr},
    {"Button", SYS_BS_PUSHBUTTON | SYS_WS_TABSTOP, 0, 257, 22, 50, 14, uint16_t(SYS_IDCANCEL), nullptr},
};

const SysDialogTemplate DIALOG = {
    SYS_WS_POPUP | SYS_WS_CAPTION | SYS_WS_SYSMENU | SYS_DS_MODALFRAME | SYS_DS_SETFONT,
    0,
    21,
    24,
    313,
    178,
    nullptr,
    u"MS Sans Serif",
    8,
    uint16_t(sizeof(DIALOG_ITEMS) / sizeof(DIALOG_ITEMS[0])),
    DIALOG_ITEMS,
};

const InstallDialogText DIALOG_TEXTS[] = {
    {0, INSTALL_TEXT_SELECT_FOLDER},
    {SYS_IDOK, INSTALL_TEXT_OK},
    {SYS_IDCANCEL, INSTALL_TEXT_CANCEL},
    {INSTALL_DIALOG_LOCATION, INSTALL_TEXT_LOCATION},
    {INSTALL_DIALOG_FOLDERS, INSTALL_TEXT_FOLDERS},
};

// Null until SYS_WM_INITDIALOG has stored the state.
DialogState* GetDialog(SysHwnd dialog) {
    return reinterpret_cast<DialogState*>(SysGetWindowLongPtr(dialog, SYS_DWLP_USER));
}

void OnInitDialog(SysHwnd dialog, DialogState* state) {
    SysSetWindowLongPtr(dialog, SYS_DWLP_USER, reinterpret_cast<intptr_t>(state));
    OsWindowCenterOnScreen(dialog);
    InstallSetDialogTexts(dialog, sizeof(DIALOG_TEXTS) / sizeof(DIALOG_TEXTS[0]), DIALOG_TEXTS);

    SysOsVersion version;
    SysGetOsVersion(&version);
    if (version.platformId == SYS_VER_PLATFORM_WIN32_WINDOWS) {
        state->font = SysGetStockObject(SYS_DEFAULT_GUI_FONT);
        state->ownFont = false;
    } else {
        SysFontDesc desc{};
        desc.height = 12;
        desc.weight = SYS_FW_NORMAL;
        desc.charSet = SYS_DEFAULT_CHARSET;
        desc.outPrecision = SYS_OUT_TT_ONLY_PRECIS;
        desc.clipPrecision = SYS_CLIP_DEFAULT_PRECIS;
        desc.quality = SYS_DEFAULT_QUALITY;
        desc.pitchAndFamily = SYS_VARIABLE_PITCH | SYS_FF_SWISS;
        StrCopy(desc.faceName, u"MS Shell Dlg", SYS_FACE_CHARS);
        state->font = SysCreateFont(&desc);
        state->ownFont = state->font != nullptr;
    }
    // If no font could be made, the controls keep the one they have.
    if (state->font)
        for (int id : {INSTALL_DIALOG_EDIT, INSTALL_DIALOG_LOCATION, INSTALL_DIALOG_FOLDERS, SYS_IDOK, SYS_IDCANCEL})
            SysSendDlgItemMessage(dialog, id, SYS_WM_SETFONT, reinterpret_cast<uintptr_t>(state->font), 0);

    // Leaves room for the terminator in the SYS_MAX_PATH buffer that OnOk reads into.
    SysSendDlgItemMessage(dialog, INSTALL_DIALOG_EDIT, SYS_EM_LIMITTEXT, SYS_MAX_PATH - 1, 0);
    SysSetDlgItemText(dialog, INSTALL_DIALOG_EDIT, state->initial);
    SysHwnd tree = SysGetDlgItem(dialog, INSTALL_DIALOG_TREE);
    InstallFolderTree* folders =
        reinterpret_cast<InstallFolderTree*>(SysSendMessage(tree, INSTALL_TREE_GET, 0, 0));
    // Without a root the tree stays empty, but the dialog goes on, since a folder can still be
    // typed. Nothing is selected here, so the edit box keeps the initial folder until the user
    // picks one.
    if (folders && !folders->InsertRoot())
        LogMsg(LOG_SEVERITY_WARNING, "InstallChooseFolder: no folders to show [%u]", SysGetLastError());
}

// A folder picked in the tree proposes the product's folder inside it.
void OnTreeSelection(SysHwnd dialog, DialogState* state) {
    SysHwnd tree = SysGetDlgItem(dialog, INSTALL_DIALOG_TREE);
    InstallFolderTree* folders =
        reinterpret_cast<InstallFolderTree*>(SysSendMessage(tree, INSTALL_TREE_GET, 0, 0));
    uint32_t item = uint32_t(SysSendMessage(tree, INSTALL_TREE_GET_SELECTION, 0, 0));
    // Without a usable selection the edit box goes back to the folder the dialog opened with,
    // dropping what was typed.
    if (!folders || item == INSTALL_TREE_NONE || !folders->Path(item)[0]) {
        SysSetDlgItemText(dialog, INSTALL_DIALOG_EDIT, state->initial);
        return;
    }
    char16_t path[SYS_MAX_PATH];
    PathCombine(path, folders->Path(item), IInStrGetLocalizedGameName(), SYS_MAX_PATH);
    SysSetDlgItemText(dialog, INSTALL_DIALOG_EDIT, path);
}

void OnOk(SysHwnd dialog, DialogState* state) {
    char16_t path[SYS_MAX_PATH];
    SysGetDlgItemText(dialog, INSTALL_DIALOG_EDIT, path, SYS_MAX_PATH);
    // A refused folder leaves the dialog open. The buffer is passed with its size, and what it
    // holds after the check is what gets stored.
    if (!InstallValidateFolder(dialog, SYS_MAX_PATH, path))
        return;
    StrCopy(state->result, path, SYS_MAX_PATH);
    SysEndDialog(dialog, 1);
}

intptr_t DialogProc(SysHwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    DialogState* state = GetDialog(dialog);
    switch (message) {
    case SYS_WM_INITDIALOG:
        // GetDialog returned null for this message; the state comes in lParam from
        // InstallChooseFolder.
        OnInitDialog(dialog, reinterpret_cast<DialogState*>(lParam));
        return 1;
    case SYS_WM_COMMAND: {
        const int id = int(wParam & 0xFFFF);
        const uint16_t code = uint16_t(wParam >> 16);
        // Commands can arrive before the state is stored, while the controls are being made.
        if (!state)
            return 0;
        if (id == INSTALL_DIALOG_TREE && code == INSTALL_TREE_SELECTED) {
            OnTreeSelection(dialog, state);
            return 1;
        }
        if (id == SYS_IDOK && code == SYS_BN_CLICKED) {
            OnOk(dialog, state);
            return 1;
        }
        if (id == SYS_IDCANCEL && code == SYS_BN_CLICKED) {
            SysEndDialog(dialog, 0);
            return 1;
        }
        return 0;
    }
    case SYS_WM_DESTROY:
        if (state && state->ownFont)
            SysDeleteObject(state->font);
        // Cleared so that nothing uses the font through the state after its deletion.
        if (state)
            state->font = nullptr;
        return 0;
    default:
        return 0;
    }
}

}  // namespace

bool InstallChooseFolder(uint32_t chars, char16_t* path) {
    ASSERT(path);
    ASSERT(chars);
    RegisterTreeClass();
    // A copy, so the caller's path stays untouched while the dialog is open.
    char16_t initial[SYS_MAX_PATH];
    StrCopy(initial, path, SYS_MAX_PATH);
    DialogState state{};
    state.initial = initial;
    intptr_t result = SysDialogBoxIndirectParam(OsWindowGetCurrent(), &DIALOG, DialogProc,
                                                reinterpret_cast<intptr_t>(&state));
    ASSERT(result != -1);
    // OnOk ends the dialog with 1 and cancelling with 0; path then keeps what the caller put in
    // it.
    if (result != 1)
        return false;
    StrCopy(path, state.result, chars);
    return true;
}
