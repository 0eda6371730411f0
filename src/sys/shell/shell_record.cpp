// The record of shell calls, the log of refusals, and the shell services that
// have nothing to do on this system but to be recorded.
#include "sys/shell/shell.h"

#include "core/error/error.h"
#include "sys/fs/fs_path.h"
#include "sys/text/utf.h"
#include "sys/shell/shell_internal.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace {

// Keeps a bounded list of shell calls in memory behind one mutex, and passes log lines to a
// replaceable handler. SysShellAddRecord cuts and stores the strings of a call, dropping the
// oldest entry past the limit; readers ask for the count and then copy entries out by index. The
// change notice and game explorer functions do their work by adding such an entry. The log handler
// sits in an atomic of its own, apart from the list's mutex.
struct Entry {
    uint32_t kind;
    uint32_t result;
    uint32_t value;
    bool launched;
    std::u16string verb;
    std::u16string file;
    std::u16string parameters;
    std::u16string directory;
};

std::mutex s_lock;
std::deque<Entry> s_entries;

void DefaultLog(const char* line) { std::fprintf(stderr, "%s\n", line); }

// Null stands for DefaultLog, so logging works before a handler is set.
std::atomic<SysShellLogProc> s_log{nullptr};

// Needs chars of at least 1, since chars - 1 would wrap at 0. With chars 4, "abcdef" becomes "abc"
// and a terminator.
void CopyCut(char16_t* dst, size_t chars, const std::u16string& text) {
    size_t n = text.size() < chars - 1 ? text.size() : chars - 1;
    std::memcpy(dst, text.data(), n * sizeof(char16_t));
    dst[n] = 0;
}

std::u16string GuidText(const SysGuid* game) {
    char16_t text[40];
    SysGuidToString(game, text, 40);
    return text;
}

}  // namespace

void SysShellAddRecord(uint32_t kind, uint32_t result, uint32_t value, bool launched,
                       std::u16string_view verb, std::u16string_view file,
                       std::u16string_view parameters, std::u16string_view directory) {
    auto cut = [](std::u16string_view text) {
        return std::u16string(text.substr(0, SYS_SHELL_RECORD_CHARS - 1));
    };
    // The strings are copied before the lock is taken, so other threads do not wait on the
    // allocations.
    Entry entry{kind, result, value, launched, cut(verb), cut(file), cut(parameters), cut(directory)};
    std::lock_guard<std::mutex> hold(s_lock);
    s_entries.push_back(std::move(entry));
    if (s_entries.size() > SYS_SHELL_RECORD_KEPT)
        s_entries.pop_front();
}

uint32_t SysShellGetRecordCount() {
    std::lock_guard<std::mutex> hold(s_lock);
    return uint32_t(s_entries.size());
}

// Index 0 is the oldest entry kept. Once the list is full, a new record moves the others down by
// one, so an index may name another entry on the next call.
bool SysShellGetRecord(uint32_t index, SysShellRecord* record) {
    ASSERT(record);
    std::lock_guard<std::mutex> hold(s_lock);
    if (index >= s_entries.size())
        return false;
    const Entry& entry = s_entries[index];
    record->kind = entry.kind;
    record->result = entry.result;
    record->value = entry.value;
    record->launched = entry.launched;
    CopyCut(record->verb, sizeof record->verb / sizeof record->verb[0], entry.verb);
    CopyCut(record->file, SYS_SHELL_RECORD_CHARS, entry.file);
    CopyCut(record->parameters, SYS_SHELL_RECORD_CHARS, entry.parameters);
    CopyCut(record->directory, SYS_SHELL_RECORD_CHARS, entry.directory);
    return true;
}

void SysShellClearRecord() {
    std::lock_guard<std::mutex> hold(s_lock);
    s_entries.clear();
}

// Null brings the default back. The result is not null even when no handler was set, so a caller
// can hand it back later.
SysShellLogProc SysShellSetLogProc(SysShellLogProc proc) {
    SysShellLogProc previous = s_log.exchange(proc);
    return previous ? previous : DefaultLog;
}

void SysShellLog(const std::string& line) {
    // The line may carry text from outside: no controls reach the log.
    std::string clean = line;
    // Bytes from 0x80 up pass, so UTF-8 text survives; a line break becomes "?", which keeps one
    // call to one line.
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    SysShellLogProc proc = s_log.load();
    (proc ? proc : DefaultLog)(clean.c_str());
}

std::u16string SysShellLossyWide(std::string_view text) {
    std::u16string wide;
    if (SysUtf8ToUtf16(text.data(), text.size(), &wide))
        return wide;
    wide.clear();
    for (char c : text)
        wide += static_cast<unsigned char>(c) < 0x80 ? char16_t(c) : u'?';
    return wide;
}

std::string SysShellLossyUtf8(std::u16string_view text) {
    return SysUtf16ToUtf8Lossy(text.data(), text.size());
}

void SysShellChangeNotify(uint32_t event, const char16_t* path1, const char16_t* path2) {
    // The event goes into value, the first path into file and the second into parameters; null
    // paths are stored as empty text.
    SysShellAddRecord(SYS_SHELL_RECORD_CHANGE_NOTIFY, 0, event, false, u"", path1 ? path1 : u"",
                      path2 ? path2 : u"", u"");
}

bool SysShellGameExplorerAdd(const SysGuid* game, const char16_t* binaryPath,
                             const char16_t* installFolder) {
    ASSERT(game);
    SysShellAddRecord(SYS_SHELL_RECORD_GAME_ADD, 0, 0, false, u"", GuidText(game),
                      binaryPath ? binaryPath : u"", installFolder ? installFolder : u"");
    return true;
}

bool SysShellGameExplorerRemove(const SysGuid* game) {
    ASSERT(game);
    SysShellAddRecord(SYS_SHELL_RECORD_GAME_REMOVE, 0, 0, false, u"", GuidText(game), u"", u"");
    return true;
}

bool SysShellIsMediaCenter() { return false; }
