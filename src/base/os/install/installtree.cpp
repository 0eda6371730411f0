// The folders of the install-folder dialog.
#include "core/error/error.h"
#include "base/os/install/install_internal.h"
#include "sys/shell/shell.h"

#include <algorithm>

// Keeps the folder tree in one flat list, m_items, where parent and children are named by index,
// because adding items may move the list in memory. InsertRoot must come first and makes item 0.
// Expand reads a folder's subfolders on first use only, and VisibleItems walks down from item 0
// through the expanded folders, a parent before its children.
bool InstallFolderTree::InsertRoot() {
    ASSERT(m_items.empty());
    SysShellFolderItem root;
    if (!SysShellGetBrowseRoot(&root))
        return false;
    m_items.push_back({root.path, root.name, INSTALL_TREE_NONE, {}, true, false, false});
    return true;
}

void InstallFolderTree::Expand(uint32_t item) {
    ASSERT(item < m_items.size());
    if (!m_items[item].listed) {
        m_items[item].listed = true;
        std::vector<uint32_t> children;
        if (SysShellBrowse* browse = SysShellBeginBrowse(m_items[item].path.c_str())) {
            SysShellFolderItem found;
            while (SysShellNextFolder(browse, &found)) {
                children.push_back(uint32_t(m_items.size()));
                m_items.push_back({found.path, found.name, item, {},
                                   (found.flags & SYS_SHELL_ITEM_HAS_SUBFOLDERS) != 0, false, false});
            }
            SysShellEndBrowse(browse);
        }
        // Sorts the indices and not the items: folders found as b, a become items 1, 2 and the
        // child list 2, 1.
        std::sort(children.begin(), children.end(), [this](uint32_t a, uint32_t b) {
            return SysShellCompareNames(m_items[a].name.c_str(), m_items[b].name.c_str()) < 0;
        });
        m_items[item].children = std::move(children);
        // An empty folder and one that cannot be browsed end alike: no children, not expanded, and
        // not read again.
        if (m_items[item].children.empty())
            m_items[item].hasChildren = false;
    }
    m_items[item].expanded = m_items[item].hasChildren;
}

void InstallFolderTree::Collapse(uint32_t item) {
    ASSERT(item < m_items.size());
    // Folders below keep their own expanded state, so they show as before when this one is
    // expanded again.
    m_items[item].expanded = false;
}

uint32_t InstallFolderTree::Depth(uint32_t item) const {
    uint32_t depth = 0;
    for (uint32_t parent = m_items[item].parent; parent != INSTALL_TREE_NONE; parent = m_items[parent].parent)
        ++depth;
    return depth;
}

uint32_t InstallFolderTree::FindChild(uint32_t parent, const char16_t* name) {
    // Looking up a child leaves the parent expanded when it has subfolders.
    Expand(parent);
    for (uint32_t child : m_items[parent].children)
        if (m_items[child].name == name)
            return child;
    return INSTALL_TREE_NONE;
}

void InstallFolderTree::AddVisible(uint32_t item, std::vector<uint32_t>* items) const {
    items->push_back(item);
    if (m_items[item].expanded)
        for (uint32_t child : m_items[item].children)
            AddVisible(child, items);
}

void InstallFolderTree::VisibleItems(std::vector<uint32_t>* items) const {
    items->clear();
    if (!m_items.empty())
        AddVisible(0, items);
}
