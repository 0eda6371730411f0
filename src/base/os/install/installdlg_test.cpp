/*
 * Runs the folder dialog of the installation against a scripted user. A test sets up folders on
 * disk, queues its steps in a SysUserScript and only then calls Choose, since the steps are
 * carried out while the dialog is open. What a step reads from the dialog goes into locals
 * captured by reference, and these are checked after Choose has returned. The checks cover the
 * returned path, the message boxes and what is left on disk.
 */
#include "base/os/install/install_fixture.h"
#include "base/os/install/install_internal.h"
#include "base/rtl/str/str.h"
#include "sys/fs/fs.h"
#include "sys/user/dialog.h"
#include "sys/user/user_testing.h"
#include "testing/zv_test.h"

#include <map>

namespace {

class InstallDialogTest : public InstallScene {
protected:
    void TearDown() override {
        // The scripted user state is reset before the base class takes the scene down, and a
        // result other than 0 fails the test that has just run.
        EXPECT_EQ(SysUserTestReset(), 0u);
        InstallScene::TearDown();
    }

    // Runs the dialog with the proposal; result in *chosen.
    bool Choose(const std::u16string& proposal, std::u16string* chosen) {
        // One buffer serves both ways: the proposal goes in and the chosen folder comes out of the
        // same array. It is copied out after a cancel too, so a test can see that the proposal
        // came back unchanged.
        char16_t path[SYS_MAX_PATH];
        StrCopy(path, proposal.c_str(), SYS_MAX_PATH);
        bool ok = InstallChooseFolder(SYS_MAX_PATH, path);
        *chosen = path;
        return ok;
    }

    static std::u16string Text(SysHwnd dialog, int id) {
        char16_t text[SYS_MAX_PATH];
        // Id 0 stands for the dialog itself, whose text is its title, so that title and controls
        // can be read in one loop.
        if (id)
            SysGetDlgItemText(dialog, id, text, SYS_MAX_PATH);
        else
            SysGetWindowText(dialog, text, SYS_MAX_PATH);
        return text;
    }

    static SysHwnd Tree(SysHwnd dialog) { return SysGetDlgItem(dialog, INSTALL_DIALOG_TREE); }
    static InstallFolderTree* Folders(SysHwnd dialog) {
        // The tree control hands out a pointer to its folder tree as the message result. The tests
        // use it only inside a step, while the dialog and its tree exist.
        return reinterpret_cast<InstallFolderTree*>(SysSendMessage(Tree(dialog), INSTALL_TREE_GET, 0, 0));
    }
    static uint32_t Selection(SysHwnd dialog) {
        return uint32_t(SysSendMessage(Tree(dialog), INSTALL_TREE_GET_SELECTION, 0, 0));
    }
    // The key is sent rather than posted, so it has been handled when the call returns and the
    // edit field can be read at once.
    static void Key(SysHwnd dialog, uint32_t key) { SysSendMessage(Tree(dialog), SYS_WM_KEYDOWN, key, 0); }
};

TEST_F(InstallDialogTest, ShowsItsTextsAndCancels) {
    std::u16string proposal = Wide(Root("/opt/Zavrenne"));
    std::map<int, std::u16string> texts;
    std::u16string chosen;
    {
    // The inner block ends this script before the second one, "closer", is made further down.
    SysUserScript user;
    user.Step([&](SysHwnd dialog) {
            for (int id : {0, INSTALL_DIALOG_LOCATION, INSTALL_DIALOG_EDIT, INSTALL_DIALOG_FOLDERS, SYS_IDOK,
                           SYS_IDCANCEL})
                texts[id] = Text(dialog, id);
            return true;
        })
        .Click(SYS_IDCANCEL);
    EXPECT_FALSE(Choose(proposal, &chosen));
    }
    // A cancel hands back the path exactly as it was passed in.
    EXPECT_EQ(chosen, proposal);
    EXPECT_EQ(texts[0], u"Select installation folder");
    EXPECT_EQ(texts[INSTALL_DIALOG_LOCATION], u"&Location");
    EXPECT_EQ(texts[INSTALL_DIALOG_FOLDERS], u"&Folders");
    EXPECT_EQ(texts[INSTALL_DIALOG_EDIT], proposal);
    EXPECT_EQ(texts[SYS_IDOK], u"OK");
    EXPECT_EQ(texts[SYS_IDCANCEL], u"Cancel");
    // Showing a proposal and cancelling makes no folder, not even the missing level above it.
    EXPECT_FALSE(Exists(Root("/opt")));

    // Closing the window has to count as a cancel, so Choose returns false here as well.
    SysUserScript closer;
    closer.Close();
    EXPECT_FALSE(Choose(proposal, &chosen));
}

TEST_F(InstallDialogTest, ATypedFolderIsValidatedAndReturned) {
    std::filesystem::create_directories(Root("/games"));
    SysUserScript user;
    // The typed text carries a "." level and a trailing backslash. Both are gone from the result,
    // because the validation writes the cleaned full path back.
    user.Type(INSTALL_DIALOG_EDIT, Wide(Root("/games/./Zv")) + u"\\").Click(SYS_IDOK);
    std::u16string chosen;
    EXPECT_TRUE(Choose(u"", &chosen));
    EXPECT_EQ(chosen, Wide(Root("/games/Zv")));
    EXPECT_FALSE(Exists(Root("/games/Zv")));   // tested, then taken away again
    EXPECT_TRUE(user.MessageBoxes().empty());
}

TEST_F(InstallDialogTest, AnInvalidFolderKeepsTheDialogOpen) {
    SysUserScript user;
    // Set by the step that follows the refused OK. It can only run if the dialog is still there,
    // and the handle then shows who owned the message box.
    SysHwnd seen = nullptr;
    user.Type(INSTALL_DIALOG_EDIT, u"")
        .Click(SYS_IDOK)
        .Step([&](SysHwnd dialog) {
            seen = dialog;
            return true;
        })
        .Click(SYS_IDCANCEL);
    std::u16string chosen;
    EXPECT_FALSE(Choose(Wide(Root("/x")), &chosen));
    std::vector<SysUserScript::Box> boxes = user.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with position 0 looks at the start only, so this is a "begins with" test that leaves
    // the system's own error text open.
    EXPECT_EQ(boxes[0].text.rfind(u"Invalid folder name ", 0), 0u);
    EXPECT_EQ(boxes[0].text.substr(boxes[0].text.size() - 4), u" (3)");
    EXPECT_EQ(boxes[0].caption, u"Invalid folder name");
    EXPECT_EQ(boxes[0].owner, seen);   // the dialog owns it
}

TEST_F(InstallDialogTest, TheTreeListsFoldersAndProposesTheProductFolderInThem) {
    // The names mix upper and lower case and include one with a leading dot. The expected list
    // ignores case in its order, with "Apps" before "apps2", and leaves out ".hidden" as well as
    // the plain file "afile".
    for (const char* folder : {"/games/old", "/Apps", "/apps2", "/.hidden", "/zeta"})
        std::filesystem::create_directories(Root(folder));
    WriteBytes(Root("/afile"), Bytes{1});
    std::vector<std::u16string> names;
    std::vector<bool> marks;
    std::u16string proposed;
    SysUserScript user;
    user.Step([&](SysHwnd dialog) {
            InstallFolderTree* folders = Folders(dialog);
            uint32_t root = folders->Root();
            if (root == INSTALL_TREE_NONE)
                return false;
            // The root is expanded first, and its children are read after that.
            folders->Expand(root);
            for (uint32_t child : folders->Children(root)) {
                names.push_back(folders->Name(child));
                marks.push_back(folders->HasChildren(child));
            }
            uint32_t games = folders->FindChild(root, u"games");
            // Selecting a folder puts that folder plus the product name into the edit field:
            // "/games" becomes "/games/Zavrenne".
            SysSendMessage(Tree(dialog), INSTALL_TREE_SELECT, games, 0);
            proposed = Text(dialog, INSTALL_DIALOG_EDIT);
            return true;
        })
        .Click(SYS_IDOK);
    std::u16string chosen;
    EXPECT_TRUE(Choose(u"", &chosen));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Apps", u"apps2", u"games", u"zeta"}));
    EXPECT_EQ(proposed, Wide(Root("/games/Zavrenne")));
    EXPECT_EQ(chosen, proposed);
    // OK made this folder for its test and removed it again.
    EXPECT_FALSE(Exists(Root("/games/Zavrenne")));
}

TEST_F(InstallDialogTest, TheKeyboardWalksTheTree) {
    std::filesystem::create_directories(Root("/a/inner"));
    std::filesystem::create_directories(Root("/b"));
    std::vector<std::u16string> edits;
    std::vector<bool> bMarks;
    SysUserScript user;
    user.Step([&](SysHwnd dialog) {
            InstallFolderTree* folders = Folders(dialog);
            // Called after a key to record what the edit field proposes. Five calls give the five
            // entries compared at the end.
            auto note = [&] { edits.push_back(Text(dialog, INSTALL_DIALOG_EDIT)); };
            Key(dialog, SYS_VK_DOWN);    // nothing selected: the root
            note();
            Key(dialog, SYS_VK_RIGHT);   // opens the root
            Key(dialog, SYS_VK_RIGHT);   // to its first child, "a"
            note();
            Key(dialog, SYS_VK_DOWN);    // "b"
            note();
            Key(dialog, SYS_VK_RIGHT);   // "b" has no subfolders: loses its mark
            // Asked only after the Right key, since opening "b" is what shows that it is empty.
            bMarks.push_back(folders->HasChildren(Selection(dialog)));
            Key(dialog, SYS_VK_LEFT);    // up to the root
            note();
            Key(dialog, SYS_VK_LEFT);    // closes it
            bMarks.push_back(folders->IsExpanded(folders->Root()));
            Key(dialog, SYS_VK_UP);      // nothing above the root
            note();
            return true;
        })
        .Click(SYS_IDCANCEL);
    std::u16string chosen;
    EXPECT_FALSE(Choose(u"", &chosen));
    // The separator and product name are appended by hand, as the scene's root is given without a
    // trailing separator.
    const std::u16string top = Wide(Root("")) + u"\\Zavrenne";
    // In order: the root, "a", "b", the root again after Left, and still the root after Up had
    // nowhere to go.
    EXPECT_EQ(edits, (std::vector<std::u16string>{top, Wide(Root("/a/Zavrenne")), Wide(Root("/b/Zavrenne")), top,
                                                  top}));
    // The first value is the mark of "b", the second the expanded state of the root after Left
    // closed it.
    EXPECT_EQ(bMarks, (std::vector<bool>{false, false}));
}

}  // namespace
