// The template store: folders and templates listed from the user data
// folder, read lazily, saved through a new file moved into place.
#include "game/account/accounttemplate.h"

#include "base/compress/bitio.h"
#include "base/os/install/install.h"
#include "base/os/ospath.h"
#include "core/error/error.h"
#include "game/account/accounttemplate_internal.h"
#include "game/comm/commcli.h"
#include "sys/fs/fs.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Lists the template files below the user data folder, reads a template's contents when they are
// first asked for, and writes or deletes its file on request. Records and folders live in id
// tables, with maps beside them that find an id by a key made from name, store and type. Names
// pass through AccountTemplateSanitizeName before they become a record or a path. The file is
// changed first and the tables after it, so a failed save or delete leaves the list as it was.
// Changes to the list are broadcast with the template's id, and a finished load with the type.
// This array is indexed by type.
const char16_t* const s_directory[ACCOUNT_TEMPLATE_TYPES] = {u"Templates/Skills", u"Templates/Equipment"};
const char16_t s_extension[] = u".txt";

// A template file is a code of a few dozen characters; reading stops here.
constexpr uint32_t TEMPLATE_FILE_MAX_BYTES = 4096;

// The store belongs to the account context, so every call that goes through here needs that
// context to be present.
AccountTemplateStore* Store() {
    AccountTemplateStore* store = AccountCliGetTemplateStore();
    ASSERT_MSG(store, "account context");
    return store;
}

void Broadcast(uint32_t msgId, uint32_t word) { CommCliBroadcast(msgId, &word); }

// Folds only A to Z; other letters keep their case. The name "PvE\Nuke" with store 0 and type 1
// becomes "pve\nuke", a null, "0" and "1".
std::u16string Key(const std::u16string& name, uint32_t store, uint32_t type) {
    std::u16string key = name;
    for (char16_t& c : key) {
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    }
    // A null cannot occur in a name, so the name can never run into the two characters after it.
    // Store and type take one character each, which keeps keys of different stores or types apart.
    key += u'\0';
    key += char16_t(u'0' + store);
    key += char16_t(u'0' + type);
    return key;
}

// Reuses the id released last before it grows the table, so an id kept after its template is gone
// may later stand for another one. Id 0 means "none" to the enumerations, whose loops begin at 1,
// so slot 0 must never be handed out.
template <class TRecord>
uint32_t AddId(AccountTemplateIds<TRecord>* ids, std::unique_ptr<TRecord> record) {
    uint32_t id;
    if (!ids->freeIds.empty()) {
        id = ids->freeIds.back();
        ids->freeIds.pop_back();
    } else {
        id = uint32_t(ids->refs.size());
        ids->refs.emplace_back();
    }
    record->id = id;
    ids->refs[id] = std::move(record);
    return id;
}

// The slot stays in the table as null, so the other ids keep their meaning. Code that walks the
// table has to skip such gaps.
template <class TRecord>
void ReleaseId(AccountTemplateIds<TRecord>* ids, uint32_t id) {
    ids->refs[id].reset();
    ids->freeIds.push_back(id);
}

// The pointer is borrowed from the table and is good only until the template is destroyed. An id
// that is not in use is a caller's error and asserts.
AccountTemplateRecord* Record(uint32_t templateId) {
    AccountTemplateStore* store = Store();
    ASSERT_MSG(store->templates.Validate(templateId), "m_templateIdManager.Validate(templateId)");
    return store->templates.refs[templateId].get();
}

// The type's folder in the program's path form, or empty.
std::u16string TypeFolder(uint32_t type) {
    ASSERT_MSG(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
    char16_t userData[SYS_MAX_PATH];
    InstallGetUserDataPath(userData, SYS_MAX_PATH);
    // Without a user data path there is no folder; an empty result makes a scan list nothing and a
    // file access fail.
    if (!userData[0])
        return {};
    std::u16string folder = userData;
    // Adds a separator only where the path lacks one, so the folder never gets two in a row.
    if (folder.back() != u'\\' && folder.back() != u'/')
        folder += u'\\';
    folder += s_directory[type];
    return folder;
}

// The file of a sanitised name: inside the type's folder by construction
// (the name has no empty, "." or ".." part and no drive); empty when the
// path would not fit.
std::u16string TemplateFile(uint32_t type, const std::u16string& name) {
    const std::u16string folder = TypeFolder(type);
    if (folder.empty() || name.empty() || name.front() == u'\\')
        return {};
    std::u16string path = folder + u'\\' + name + s_extension;
    // A path of exactly SYS_MAX_PATH characters is refused too, as it would leave no room for the
    // terminating null.
    if (path.size() >= SYS_MAX_PATH)
        return {};
    return path;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The path of an entry relative to folder, without extension when asked.
std::u16string Relative(const std::u16string& folder, const char16_t* path, bool dropExt) {
    // Cuts by length and does not compare, so path must really begin with folder. With the
    // extension dropped, "PvE\Nuke.txt" below the folder gives "PvE\Nuke".
    std::u16string rel = path;
    if (rel.size() <= folder.size())
        return {};
    rel.erase(0, folder.size());
    while (!rel.empty() && IsSeparator(rel.front()))
        rel.erase(0, 1);
    if (dropExt) {
        const size_t slash = rel.find_last_of(u"\\/");
        const size_t dot = rel.rfind(u'.');
        // The dot counts only after the last separator; otherwise a dot in a sub-folder's name
        // would cut the path in the middle.
        if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash))
            rel.erase(dot);
    }
    return rel;
}

// An empty result means the name was refused.
std::u16string Sanitized(const char16_t* name) {
    char16_t out[ACCOUNT_TEMPLATE_NAME_CHARS];
    return AccountTemplateSanitizeName(name, out, ACCOUNT_TEMPLATE_NAME_CHARS) ? std::u16string(out) : std::u16string();
}

// Adds to the tables what is not yet listed and removes nothing. A missing folder simply leaves
// the list empty.
void Scan(uint32_t type) {
    AccountTemplateStore* store = Store();
    const std::u16string folder = TypeFolder(type);
    if (folder.empty())
        return;
    const std::u16string pattern = folder + u"\\*";

    TArray<PathFileEntry> dirs;
    PathFindFiles(&dirs, pattern.c_str(), PATH_FIND_DIRS | PATH_FIND_RECURSE);
    for (const PathFileEntry& entry : dirs) {
        const std::u16string name = Sanitized(Relative(folder, entry.path, false).c_str());
        if (name.empty())
            continue;
        // Folders belong to no store, so they use 0 here; the unload has to build the same key to
        // find them again.
        const std::u16string key = Key(name, 0, type);
        if (store->folderByKey.count(key))
            continue;
        auto record = std::make_unique<AccountTemplateFolder>();
        record->name = name;
        record->type = type;
        store->folderByKey[key] = AddId(&store->folders, std::move(record));
    }

    TArray<PathFileEntry> files;
    PathFindFiles(&files, (pattern + s_extension).c_str(), PATH_FIND_FILES | PATH_FIND_RECURSE);
    for (const PathFileEntry& entry : files) {
        // Two files whose names differ in case (or only in dropped
        // characters) key alike and are listed once.
        const std::u16string name = Sanitized(Relative(folder, entry.path, true).c_str());
        if (name.empty())
            continue;
        const std::u16string key = Key(name, ACCOUNT_TEMPLATE_STORE_LOCAL, type);
        if (store->templateByKey.count(key))
            continue;
        auto record = std::make_unique<AccountTemplateRecord>();
        record->name = name;
        record->store = ACCOUNT_TEMPLATE_STORE_LOCAL;
        record->type = type;
        // A first word of 0 marks the contents as not read yet. Get opens the file when it meets
        // such a record, so a scan never reads the files themselves.
        std::memset(record->data, 0, sizeof record->data);
        store->templateByKey[key] = AddId(&store->templates, std::move(record));
    }
}

bool ReadFileText(const std::u16string& path, std::string* text) {
    SysFile* file = SysCreateFile(path.c_str(), SYS_FILE_ACCESS_READ, SYS_FILE_SHARE_READ, SYS_OPEN_EXISTING, 0);
    if (!file)
        return false;
    char buffer[TEMPLATE_FILE_MAX_BYTES + 1];
    uint32_t got = 0;
    // At most the limit is read, and a longer file is cut there without an error.
    const bool ok = SysReadFile(file, 0, buffer, TEMPLATE_FILE_MAX_BYTES, &got);
    // Closed before the result is looked at, so a failed read does not leave the file open.
    SysCloseFile(file);
    if (!ok)
        return false;
    text->assign(buffer, got);
    return true;
}

// Writes text as the file at path: into a new file beside it, then moved
// into place. Without overwrite an existing file fails the save; with it,
// only the file of this very name is replaced.
bool WriteFileText(const std::u16string& path, const std::string& text, bool overwrite) {
    // Creates the folders on the way to the file, so a template named "PvE\Nuke" can be saved
    // before its sub-folder exists.
    if (PathCreateDirectory(path.c_str(), PATH_CREATE_ALL | PATH_CREATE_FILE_PATH) != PATH_CREATE_OK)
        return false;
    // An early answer before anything is written. The move at the end still guards against a file
    // that turns up in between.
    if (!overwrite && SysGetFileAttributes(path.c_str()) != SYS_INVALID_FILE_ATTRIBUTES)
        return false;
    std::u16string temp;
    SysFile* file = nullptr;
    // Tries up to 16 names beside the target: ".new0" to ".new9", then ".new0x" to ".new5x".
    // Creating only new files means a leftover from an earlier save is stepped over, not
    // overwritten.
    for (uint32_t n = 0; n < 16 && !file; ++n) {
        temp = path + u".new" + char16_t(u'0' + n % 10) + (n >= 10 ? u"x" : u"");
        file = SysCreateFile(temp.c_str(), SYS_FILE_ACCESS_WRITE, SYS_FILE_SHARE_NONE, SYS_CREATE_NEW, 0);
        // Only a name already taken is worth another try; other errors would just repeat under the
        // next name.
        if (!file && SysGetLastError() != SYS_ERROR_FILE_EXISTS)
            return false;
    }
    if (!file)
        return false;
    const bool written = SysWriteFile(file, 0, text.data(), uint32_t(text.size()), nullptr);
    SysCloseFile(file);
    if (!written) {
        SysDeleteFile(temp.c_str());
        return false;
    }
    if (overwrite) {
        // The move does not replace a file, so the old one has to go first. A directory of that
        // name is left alone and fails the save.
        const uint32_t attributes = SysGetFileAttributes(path.c_str());
        if (attributes != SYS_INVALID_FILE_ATTRIBUTES &&
            ((attributes & SYS_FILE_ATTRIBUTE_DIRECTORY) || !SysDeleteFile(path.c_str()))) {
            SysDeleteFile(temp.c_str());
            return false;
        }
    }
    if (!SysMoveFile(temp.c_str(), path.c_str())) {   // never replaces a file that appeared meanwhile
        SysDeleteFile(temp.c_str());
        return false;
    }
    return true;
}

// Refuses a bad name or unencodable data before it touches the disk, and changes the tables only
// once the file is in place. data must be at least as long as the record's data array, which is
// copied whole whatever the type.
bool Save(uint32_t storeId, const char16_t* name, uint32_t type, const uint32_t* data, bool overwrite,
          uint32_t* error) {
    ASSERT_MSG(storeId < ACCOUNT_TEMPLATE_STORES, "store < ACCOUNT_TEMPLATE_STORES");
    ASSERT_MSG(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    const std::u16string clean = Sanitized(name);
    if (clean.empty()) {
        *error = ACCOUNT_TEMPLATE_ERROR_NAME;
        return false;
    }
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.InitArray(&bytes);
    if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        TemplateSkillData skill;
        std::memcpy(&skill, data, sizeof skill);
        TemplateBitsWriteSkill(&writer, skill);
    } else {
        TemplateEquipData equip;
        std::memcpy(&equip, data, sizeof equip);
        if (!TemplateBitsWriteEquipment(&writer, equip)) {
            *error = ACCOUNT_TEMPLATE_ERROR_DATA;
            return false;
        }
    }
    // Brings out the last bits that do not fill a whole unit, so it has to come before the bytes
    // are turned into text.
    writer.Flush();
    TArray<char> text;
    TemplateCodeBytesToText(&text, bytes);

    // Names are keyed without case: a template saved under another case of
    // a listed name is that template, and its file keeps the listed name so
    // that a file system that tells case apart does not get a second file.
    AccountTemplateStore* store = Store();
    // With "Nuke" listed, saving "NUKE" gives the same key, so Nuke.txt is written and no second
    // template appears.
    const std::u16string key = Key(clean, storeId, type);
    auto found = store->templateByKey.find(key);
    const std::u16string& fileName =
        found != store->templateByKey.end() ? store->templates.refs[found->second]->name : clean;
    const std::u16string path = TemplateFile(type, fileName);
    if (path.empty() || !WriteFileText(path, std::string(text.begin(), text.end()), overwrite)) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }
    // The record keeps its id and its listed name; only the data changes, so ids held by windows
    // stay good.
    if (found != store->templateByKey.end()) {
        std::memcpy(store->templates.refs[found->second]->data, data, sizeof(AccountTemplateRecord::data));
        Broadcast(UI_MSG_TEMPLATE_CHANGED, found->second);
        return true;
    }
    auto record = std::make_unique<AccountTemplateRecord>();
    record->name = clean;
    record->store = storeId;
    record->type = type;
    std::memcpy(record->data, data, sizeof record->data);
    const uint32_t id = AddId(&store->templates, std::move(record));
    store->templateByKey[key] = id;
    Broadcast(UI_MSG_TEMPLATE_ADDED, id);
    return true;
}

// The key is built from the record and must be erased before the record is freed. By the time the
// message goes out the id names nothing, so a listener can drop it but not look it up. The file is
// not touched here.
void DestroyTemplate(AccountTemplateStore* store, uint32_t id) {
    AccountTemplateRecord* record = store->templates.refs[id].get();
    store->templateByKey.erase(Key(record->name, record->store, record->type));
    ReleaseId(&store->templates, id);
    Broadcast(UI_MSG_TEMPLATE_REMOVED, id);
}

// The type must be the template's own. The first successful read is kept in the record, and later
// calls are answered from there without opening the file.
bool Get(uint32_t templateId, uint32_t type, uint32_t* data, size_t bytes, uint32_t* error) {
    uint32_t local;
    if (!error)
        error = &local;
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    AccountTemplateRecord* record = Record(templateId);
    ASSERT_MSG(record->type == type, "recordBase->type == type");
    // Cleared first, so a caller that overlooks the result sees zeros and not old contents.
    std::memset(data, 0, bytes);
    if (!record->data[0]) {
        // Only templates of the local store have a file to read from; a record of another store
        // must already hold its data.
        ASSERT_MSG(record->store == ACCOUNT_TEMPLATE_STORE_LOCAL, "ACCOUNT_TEMPLATE_STORE_LOCAL == record->store");
        const std::u16string path = TemplateFile(type, record->name);
        std::string text;
        if (path.empty() || !ReadFileText(path, &text)) {
            *error = ACCOUNT_TEMPLATE_ERROR_FILE;
            return false;
        }
        TArray<uint8_t> bits;
        TemplateCodeTextToBytes(&bits, text.c_str());
        CBitReader reader;
        reader.InitArray(bits);
        bool ok;
        if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
            TemplateSkillData skill{};
            ok = TemplateBitsReadSkill(&skill, &reader);
            // A skill that is not allowed leaves an empty slot, and the others keep their
            // positions.
            for (uint32_t& s : skill.skill) {
                if (!TemplateSkillAllowed(s))
                    s = 0;
            }
            std::memcpy(record->data, &skill, sizeof skill);
        } else {
            TemplateEquipData equip{};
            ok = TemplateBitsReadEquipment(&equip, &reader);
            std::memcpy(record->data, &equip, sizeof equip);
        }
        if (!ok) {
            // Wipes what a failed decode left behind. The record counts as unread again, and the
            // next call goes back to the file.
            std::memset(record->data, 0, sizeof record->data);
            *error = ACCOUNT_TEMPLATE_ERROR_DATA;
            return false;
        }
    }
    std::memcpy(data, record->data, bytes);
    return true;
}

}  // namespace

bool AccountTemplateSanitizeName(const char16_t* name, char16_t* out, uint32_t chars) {
    ASSERT(chars > 0);
    out[0] = u'\0';
    if (!name)
        return false;
    while (*name && *name <= 0x20)
        ++name;
    while (*name == u'.')
        ++name;
    std::u16string kept;
    for (; *name && kept.size() < ACCOUNT_TEMPLATE_NAME_CHARS - 1; ++name) {
        const char16_t c = *name;
        // Dots go wherever they stand, so no "." or ".." part can remain and the only extension is
        // the one added later. A "/" is dropped as well, not turned into a separator: "a/b"
        // becomes "ab".
        if (c < 0x20 || std::u16string_view(u".*:/<>|\"?").find(c) != std::u16string_view::npos)
            continue;
        kept += c;
    }
    // The "\" stays for sub-folders, but only between parts that hold
    // something: a leading one (or two, a network path) would lead out of
    // the template folder. Blanks around a part are dropped with it.
    std::u16string clean;
    size_t start = 0;
    // The comparison includes the end, so the last part is handled too; the step past it then ends
    // the loop.
    while (start <= kept.size()) {
        size_t end = kept.find(u'\\', start);
        if (end == std::u16string::npos)
            end = kept.size();
        std::u16string part = kept.substr(start, end - start);
        while (!part.empty() && part.back() <= 0x20)
            part.pop_back();
        size_t lead = 0;
        while (lead < part.size() && part[lead] <= 0x20)
            ++lead;
        part.erase(0, lead);
        if (!part.empty()) {
            if (!clean.empty())
                clean += u'\\';
            clean += part;
        }
        start = end + 1;
    }
    // The terminating null needs room: with chars at 8, a name of 7 characters fits and one of 8
    // is refused.
    if (clean.empty() || clean.size() >= chars)
        return false;
    std::copy(clean.begin(), clean.end(), out);
    out[clean.size()] = u'\0';
    return true;
}

// Announces every template as removed, whatever its store, while folders go without a message. The
// files stay on disk.
void AccountTemplateStoreClear(AccountTemplateStore* store) {
    for (uint32_t id = 1; id < store->templates.refs.size(); ++id) {
        if (store->templates.refs[id])
            DestroyTemplate(store, id);
    }
    store->templates = {};
    store->folders = {};
    store->folderByKey.clear();
    store->templateByKey.clear();
    // Back to "not loaded", so the next load scans again. The two entries are named one by one; a
    // further type would need its own here.
    store->state[0] = store->state[1] = 0;
}

// The state is 0 for not loaded, 1 while scanning and 2 once listed. A call in state 1 or 2
// returns at once and sends no second ready message, so a window opened later has to ask
// AccountCliTemplateIsReady.
void AccountCliTemplateLoad(uint32_t type) {
    ASSERT_MSG(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
    AccountTemplateStore* store = Store();
    if (store->state[type] != 0)
        return;
    store->state[type] = 1;
    Scan(type);
    store->state[type] = 2;
    Broadcast(UI_MSG_TEMPLATES_READY, type);
}

bool AccountCliTemplateIsReady(uint32_t type) {
    ASSERT_MSG(type < ACCOUNT_TEMPLATE_TYPES, "type < arrsize(m_state)");
    return Store()->state[type] == 2;
}

// Takes out the type's folders and its local templates; templates of other stores stay listed.
// Afterwards the type can be loaded again, which is how files changed on disk get noticed.
void AccountCliTemplateUnload(uint32_t type) {
    ASSERT_MSG(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
    AccountTemplateStore* store = Store();
    for (uint32_t id = 1; id < store->folders.refs.size(); ++id) {
        AccountTemplateFolder* folder = store->folders.refs[id].get();
        if (folder && folder->type == type) {
            store->folderByKey.erase(Key(folder->name, 0, type));
            ReleaseId(&store->folders, id);
        }
    }
    for (uint32_t id = 1; id < store->templates.refs.size(); ++id) {
        AccountTemplateRecord* record = store->templates.refs[id].get();
        if (record && record->type == type && record->store == ACCOUNT_TEMPLATE_STORE_LOCAL)
            DestroyTemplate(store, id);
    }
    store->state[type] = 0;
}

namespace {

// Looks for the first place where the filter occurs, with case, and refuses names that have
// another "\" after it. The filter "PvE\" takes "PvE\Nuke" but not "PvE\Old\Nuke". A null or empty
// filter matches at the start, so it takes only names outside any sub-folder.
bool MatchesFilter(const std::u16string& name, const char16_t* filterPath) {
    const std::u16string filter = filterPath ? filterPath : u"";
    const size_t at = name.find(filter);
    return at != std::u16string::npos && name.find(u'\\', at + filter.size()) == std::u16string::npos;
}

}  // namespace

// Start with *id at 0 and pass the last answer back in; at the end it is 0 again. Since slots
// never move, the template just returned may be deleted before the next call. One added meanwhile
// may get a lower, reused id and be passed over.
bool AccountCliTemplateEnum(uint32_t type, const char16_t* filterPath, uint32_t* id) {
    AccountTemplateStore* store = Store();
    for (uint32_t next = *id + 1; next < store->templates.refs.size(); ++next) {
        const AccountTemplateRecord* record = store->templates.refs[next].get();
        if (!record)
            continue;
        *id = next;
        if (record->type == type && record->store == ACCOUNT_TEMPLATE_STORE_LOCAL &&
            MatchesFilter(record->name, filterPath))
            return true;
    }
    *id = 0;
    return false;
}

bool AccountCliTemplateDirEnum(uint32_t type, const char16_t* filterPath, uint32_t* id) {
    AccountTemplateStore* store = Store();
    for (uint32_t next = *id + 1; next < store->folders.refs.size(); ++next) {
        const AccountTemplateFolder* folder = store->folders.refs[next].get();
        if (!folder)
            continue;
        *id = next;
        if (folder->type == type && MatchesFilter(folder->name, filterPath))
            return true;
    }
    *id = 0;
    return false;
}

// Gives the last part only, "Nuke" for "PvE\Nuke". The text belongs to the record and ends with
// it.
const char16_t* AccountCliTemplateGetName(uint32_t templateId) {
    const std::u16string& name = Record(templateId)->name;
    const size_t slash = name.rfind(u'\\');
    return name.c_str() + (slash == std::u16string::npos ? 0 : slash + 1);
}

// Unlike a template's name, this is the whole path below the type's folder.
const char16_t* AccountCliTemplateDirGetName(uint32_t dirId) {
    AccountTemplateStore* store = Store();
    ASSERT_MSG(store->folders.Validate(dirId), "m_templateDirIdManager.Validate(dirId)");
    return store->folders.refs[dirId]->name.c_str();
}

uint32_t AccountCliTemplateGetStore(uint32_t templateId) { return Record(templateId)->store; }
uint32_t AccountCliTemplateGetType(uint32_t templateId) { return Record(templateId)->type; }

void AccountCliTemplateGetFolder(uint32_t type, char16_t* path, uint32_t chars) {
    ASSERT(chars > 0);
    const std::u16string folder = TypeFolder(type);
    path[0] = u'\0';
    // A path that does not fit with its terminating null is left empty, never cut short.
    if (folder.size() < chars) {
        std::copy(folder.begin(), folder.end(), path);
        path[folder.size()] = u'\0';
    }
}

bool AccountCliTemplateGetSkills(uint32_t templateId, TemplateSkillData* data, uint32_t* error) {
    return Get(templateId, ACCOUNT_TEMPLATE_TYPE_SKILL, reinterpret_cast<uint32_t*>(data), sizeof *data, error);
}

bool AccountCliTemplateGetEquip(uint32_t templateId, TemplateEquipData* data, uint32_t* error) {
    return Get(templateId, ACCOUNT_TEMPLATE_TYPE_EQUIP, reinterpret_cast<uint32_t*>(data), sizeof *data, error);
}

bool AccountCliTemplateSaveSkills(uint32_t store, const char16_t* name, const TemplateSkillData& data,
                                  uint32_t* error) {
    uint32_t local;
    // Save copies a full record's worth of words, so the skill data goes into a zeroed array of
    // that length first.
    uint32_t words[50] = {};
    std::memcpy(words, &data, sizeof data);
    return Save(store, name, ACCOUNT_TEMPLATE_TYPE_SKILL, words, true, error ? error : &local);
}

bool AccountCliTemplateSaveEquip(uint32_t store, const char16_t* name, const TemplateEquipData& data,
                                 uint32_t* error) {
    uint32_t local;
    // Passed on directly, so the equipment data itself has to cover the record's full data array.
    return Save(store, name, ACCOUNT_TEMPLATE_TYPE_EQUIP, reinterpret_cast<const uint32_t*>(&data), true,
                error ? error : &local);
}

void AccountCliTemplateRename(uint32_t templateId, const char16_t* newName, uint32_t* error) {
    ASSERT_MSG(newName, "newName");
    ASSERT_MSG(templateId, "templateId");
    uint32_t local;
    if (!error)
        error = &local;
    AccountTemplateRecord* record = Record(templateId);
    uint32_t data[50];
    std::memcpy(data, record->data, sizeof data);
    // Saves without overwrite, so a name already on disk fails. That also covers a new name that
    // differs only in case: it leads to the same file, which the delete below would otherwise
    // remove.
    Save(record->store, newName, record->type, data, false, error);
    if (*error != ACCOUNT_TEMPLATE_ERROR_NONE)
        return;
    AccountCliTemplateDelete(templateId, error);
}

// For a local template the file goes first; if that fails, the template stays listed and can be
// tried again. Templates of other stores have only their record to remove.
bool AccountCliTemplateDelete(uint32_t templateId, uint32_t* error) {
    uint32_t local;
    if (!error)
        error = &local;
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    AccountTemplateRecord* record = Record(templateId);
    if (record->store == ACCOUNT_TEMPLATE_STORE_LOCAL) {
        const std::u16string path = TemplateFile(record->type, record->name);
        if (path.empty() || !SysDeleteFile(path.c_str())) {
            *error = ACCOUNT_TEMPLATE_ERROR_FILE;
            return false;
        }
    }
    DestroyTemplate(Store(), templateId);
    return true;
}

// Decodes into two scratch records and keeps only the type. A null code is treated as an empty
// one.
uint32_t AccountCliTemplateCodeGetType(const char16_t* code) {
    TArray<uint8_t> bytes;
    TemplateCodeWideToBytes(&bytes, code ? code : u"");
    CBitReader reader;
    reader.InitArray(bytes);
    TemplateSkillData skill{};
    TemplateEquipData equip{};
    return TemplateBitsReadAny(&reader, &skill, &equip);
}

void AccountCliTemplateSkillsToCode(const TemplateSkillData& data, TArray<char16_t>* code) { TemplateCode(data, code); }
bool AccountCliTemplateEquipToCode(const TemplateEquipData& data, TArray<char16_t>* code) {
    return TemplateCodeFromEquip(data, code);
}

// The decoder's own status is not passed on: whatever the reason, a failure is reported as a data
// error. error may be null.
bool AccountCliTemplateSkillsFromCode(const char16_t* code, TemplateSkillData* data, uint32_t* error) {
    uint32_t status;
    const bool ok = TemplateCodeToSkills(code, data, &status);
    if (error)
        *error = ok ? ACCOUNT_TEMPLATE_ERROR_NONE : ACCOUNT_TEMPLATE_ERROR_DATA;
    return ok;
}

bool AccountCliTemplateEquipFromCode(const char16_t* code, TemplateEquipData* data, uint32_t* error) {
    uint32_t status;
    const bool ok = TemplateCodeToEquip(code, data, &status);
    if (error)
        *error = ok ? ACCOUNT_TEMPLATE_ERROR_NONE : ACCOUNT_TEMPLATE_ERROR_DATA;
    return ok;
}

void AccountCliTemplateSkillsClearUnusedSecondary(TemplateSkillData* data) { TemplateSkillsDropUnusedSecondary(data); }
bool AccountCliTemplateSkillsUsesSecondary(const TemplateSkillData& data) { return TemplateSkillsUsesSecondary(data); }
