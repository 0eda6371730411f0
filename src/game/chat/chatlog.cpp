/*
 * Holds the shown chat lines in a ring of 512 slots, hands them back oldest first and writes them
 * to numbered text files. ChatLogAdd overwrites the slot at writeIndex and steps on, so readers
 * start at writeIndex and skip empty slots. A dump has two stages: ChatLogDump joins the coded
 * lines of channels not hidden and starts a decode, then the decoder calls WriteDump, which picks
 * a number and creates the file. s_dumpJob marks a decode in flight, so that a newer dump or the
 * end of the log can cancel it.
 */
#include "game/chat/chatlog.h"

#include "base/os/install/install.h"
#include "base/os/ospath.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/log/log.h"
#include "base/rtl/program/path.h"
#include "base/rtl/str/str.h"
#include "client/pref/pref.h"
#include "client/pref/prconst.h"
#include "core/error/error.h"
#include "engine/text/text.h"
#include "game/chat/chatlog_internal.h"
#include "game/comm/commcli.h"
#include "sys/fs/fs.h"
#include "sys/kernel/lasterror.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Borrowed, not owned: the harness keeps the object alive until it sets another or null.
const ChatLogFake* s_fake = nullptr;

bool IsWhite(char16_t c) { return c == u' ' || (c >= 9 && c <= 13); }
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

constexpr uint32_t COMM_TYPE_NOT_LOGGED = 7;
constexpr uint32_t TEXT_LINE_BREAK = 2;
constexpr uint32_t TEXT_DUMP_WRITTEN = 37650;
constexpr uint32_t TEXT_DUMP_NO_NUMBER = 37651;

// The dump being decoded: the decoder calls back with it (once).
struct DumpJob {
    bool pending = false;
};
DumpJob s_dumpJob;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The number a listed dump file name carries: the three characters before
// its extension, read as a decimal number; CHAT_DUMP_NUMBERS when it has
// none.
uint32_t DumpNumberOf(const char16_t* name) {
    const char16_t* dot = nullptr;
    for (const char16_t* c = name; *c; ++c)
        if (*c == u'.')
            dot = c;
    if (!dot || dot - name < 3)
        return CHAT_DUMP_NUMBERS;
    uint32_t number = 0;
    // "zv007.txt" starts at the first 0 and gives 7; "zv12.txt" starts at the v, so it counts as
    // having no number.
    const char16_t* at = dot - 3;
    if (!IsDigit(*at))
        return CHAT_DUMP_NUMBERS;
    for (; at < dot && IsDigit(*at); ++at)
        number = number * 10 + uint32_t(*at - u'0');
    return number;
}

// The text as UTF-16LE with every line feed made CR LF and one terminating
// 0, as the dump files hold it.
std::vector<uint8_t> DumpBytes(const char16_t* text) {
    std::vector<uint8_t> bytes;
    // Splitting by value puts the low byte first whatever the machine's own byte order.
    auto put = [&bytes](char16_t c) {
        bytes.push_back(uint8_t(c & 0xFF));
        bytes.push_back(uint8_t(c >> 8));
    };
    for (const char16_t* c = text; *c; ++c) {
        if (*c == u'\n')
            put(u'\r');
        put(*c);
    }
    put(0);
    return bytes;
}

void ShowPath(uint32_t stringId, const char16_t* path) {
    CommCliDisplayText(CHAT_CHANNEL_NOTICE, TextEncode(stringId, TEXT_PARAM_LITERAL_FIRST, path, 0));
}

// The decoded log: into the next free dump file.
void WriteDump(void*, const char16_t* text) {
    // Cleared before any early return, so a later dump does not try to cancel a decode that has
    // already called back.
    s_dumpJob.pending = false;
    char16_t userData[SYS_MAX_PATH];
    InstallGetUserDataPath(userData, SYS_MAX_PATH);
    char16_t folder[SYS_MAX_PATH];
    PathCombine(folder, userData, CHAT_DUMP_FOLDER, SYS_MAX_PATH);
    if (!userData[0] || PathCreateDirectory(folder, PATH_CREATE_ALL) != PATH_CREATE_OK)
        return;
    char16_t pattern[SYS_MAX_PATH];
    PathCombine(pattern, folder, u"zv???.txt", SYS_MAX_PATH);
    TArray<PathFileEntry> entries;
    PathFindFiles(&entries, pattern, PATH_FIND_FILES);
    std::vector<std::u16string> names;
    for (uint32_t k = 0; k < entries.Count(); ++k)
        names.emplace_back(PathGetFileName(entries[k].path));
    const std::vector<uint8_t> bytes = DumpBytes(text);
    // A number taken between the listing and the open is passed over: an
    // existing dump is never written over.
    for (;;) {
        // Rebuilt on every pass: adding to names can move the strings and leave old pointers
        // dangling.
        std::vector<const char16_t*> listed;
        for (const std::u16string& n : names)
            listed.push_back(n.c_str());
        const uint32_t number = ChatDumpChooseNumber(listed.data(), uint32_t(listed.size()));
        if (number >= CHAT_DUMP_NUMBERS) {
            ShowPath(TEXT_DUMP_NO_NUMBER, folder);
            return;
        }
        char16_t name[16];
        StrPrintf(name, 16, u"zv%03u.txt", number);
        char16_t path[SYS_MAX_PATH];
        PathCombine(path, folder, name, SYS_MAX_PATH);
        // Creating with SYS_CREATE_NEW is what claims the number, as it fails on a file that
        // already exists.
        SysFile* file = SysCreateFile(path, SYS_FILE_ACCESS_WRITE, SYS_FILE_SHARE_NONE, SYS_CREATE_NEW, 0);
        if (!file) {
            if (SysGetLastError() != SYS_ERROR_FILE_EXISTS) {
                LogMsg(LOG_SEVERITY_WARNING, u"Chat dump: %s cannot be created (%#x)", path, SysGetLastError());
                return;
            }
            // Listing the lost name makes the next pass choose another number: if zv008.txt was
            // just taken, 8 becomes the highest and 9 is tried. Each retry uses up a number, so
            // the loop ends.
            names.emplace_back(name);
            continue;
        }
        const bool written = SysWriteFile(file, 0, bytes.data(), uint32_t(bytes.size()), nullptr);
        SysCloseFile(file);
        if (!written) {
            LogMsg(LOG_SEVERITY_WARNING, u"Chat dump: %s could not be written (%#x)", path, SysGetLastError());
            return;
        }
        ShowPath(TEXT_DUMP_WRITTEN, path);
        return;
    }
}

}  // namespace

uint32_t ChatCommTypeGetHideFlag(uint32_t commType) {
    ASSERT_MSG(commType < COMM_TYPES, "commType < COMM_TYPES");
    switch (commType) {
    case 0:
        return 4;
    case 1:
    case 11:
        return 9;
    case 3:
        return 8;
    case 6:
        return 6;
    case 9:
        return 7;
    case 12:
        return 10;
    default:
        return PREF_FLAGS;
    }
}

uint32_t ChatCommTypeIsHidden(uint32_t commType) {
    const uint32_t flag = ChatCommTypeGetHideFlag(commType);
    // PREF_FLAGS stands for "no flag" and must not reach PrefGetFlag as an index.
    return flag == PREF_FLAGS ? 0 : PrefGetFlag(flag);
}

void ChatTrimName(char16_t* dest, const char16_t* source, uint32_t destCharCount) {
    ASSERT_MSG(dest, "dest");
    ASSERT_MSG(source, "source");
    ASSERT_MSG(destCharCount, "destCharCount");
    // One unit is kept for the terminator; a count of 0 would wrap round here, hence the assertion
    // above.
    const uint32_t room = destCharCount - 1;
    uint32_t used = 0;
    const char16_t* at = source;
    while (used < room) {
        // White space is copied only together with the word after it. In "Ana [TAG]" the space is
        // skipped, the bracket ends the loop and "Ana" remains, while the leading spaces of "  Ana
        // Lee" stay.
        const char16_t* runStart = at;
        while (IsWhite(*at))
            ++at;
        // Tested only at the start of a word, so a bracket inside one, as in "Ana(x)", is copied.
        if (!*at || *at == u'(' || *at == u'[')
            break;
        const char16_t* end = at;
        while (*end && !IsWhite(*end))
            ++end;
        for (const char16_t* c = runStart; c < end && used < room; ++c)
            dest[used++] = *c;
        at = end;
    }
    // A pair cut in half leaves its lead behind: drop it.
    if (used && IsHighSurrogate(dest[used - 1]))
        --used;
    dest[used] = 0;
}

void ChatLogDump() {
    if (s_fake && s_fake->dump) {
        s_fake->dump();
        return;
    }
    ChatLog* log = ChatLogGet();
    if (!log)
        return;
    TArray<char16_t> buffer;
    for (uint32_t k = 0; k < CHAT_LOG_SIZE; ++k) {
        // Starting at writeIndex gives age order whether or not the ring is full. After three
        // lines writeIndex is 3: slots 3 to 511 are empty and skipped, then 0, 1 and 2 follow.
        const ChatLogEntry& entry = log->ring[(log->writeIndex + k) % CHAT_LOG_SIZE];
        if (!entry.text || ChatCommTypeIsHidden(entry.commType))
            continue;
        TextAppendBufCoded(&buffer, entry.text.get());
        // Two breaks leave a blank line after every entry.
        TextAppendBufId(&buffer, TEXT_LINE_BREAK);
        TextAppendBufId(&buffer, TEXT_LINE_BREAK);
    }
    // With no lines, or all of them on hidden channels, no file is made and nothing is said.
    if (!buffer.Count() || !buffer[0])
        return;
    // One job record serves all dumps, so an unfinished decode gives way to the new one.
    if (s_dumpJob.pending)
        TextDecodeCancel(WriteDump, &s_dumpJob);
    // Set before the call, so that a callback made during TextDecode is not undone afterwards.
    s_dumpJob.pending = true;
    TextDecode(buffer.Ptr(), WriteDump, &s_dumpJob);
}

void ChatLogCancelDump() {
    if (s_dumpJob.pending)
        TextDecodeCancel(WriteDump, &s_dumpJob);
    s_dumpJob.pending = false;
}

uint32_t ChatDumpChooseNumber(const char16_t* const* names, uint32_t count) {
    // The initializer marks only number 0 as taken, the rest start false; 0 is therefore not
    // handed out.
    bool taken[CHAT_DUMP_NUMBERS] = {true};
    uint32_t highest = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t number = DumpNumberOf(names[k]);
        if (number >= CHAT_DUMP_NUMBERS)
            continue;
        taken[number] = true;
        highest = number > highest ? number : highest;
    }
    // Names 1 and 7 give 8, leaving the gap alone. Once 999 is present this test fails and the
    // search below takes the lowest gap, which is 1 if 999 stands alone.
    if (highest + 1 < CHAT_DUMP_NUMBERS)
        return highest + 1;
    for (uint32_t number = 1; number < CHAT_DUMP_NUMBERS; ++number)
        if (!taken[number])
            return number;
    return CHAT_DUMP_NUMBERS;
}

void ChatLogAdd(const char16_t* codedText, uint32_t commType) {
    ASSERT_MSG(codedText, "text");
    ChatLog* log = ChatLogGet();
    if (!log || commType == COMM_TYPE_NOT_LOGGED)
        return;
    const uint32_t units = StrLen(codedText) + 1;
    ChatLogEntry& slot = log->ring[log->writeIndex];
    slot.commType = commType;
    slot.time = TimeGetFileTime();
    // The slot owns its copy; this assignment frees the line it replaces, so pointers from
    // ChatLogGetEntry to that line end here.
    slot.text = std::make_unique<char16_t[]>(units);
    StrCopy(slot.text.get(), codedText, units);
    log->writeIndex = (log->writeIndex + 1) % CHAT_LOG_SIZE;
}

const char16_t* ChatLogGetEntry(uint32_t* position, uint32_t* commType, uint64_t* time) {
    ASSERT_MSG(position, "index");
    ASSERT_MSG(commType, "type");
    ChatLog* log = ChatLogGet();
    if (!log)
        return nullptr;
    // *position counts from the oldest slot, not from the start of the array, so a line added
    // between two calls shifts what it refers to.
    for (; *position < CHAT_LOG_SIZE; ++*position) {
        const ChatLogEntry& entry = log->ring[(log->writeIndex + *position) % CHAT_LOG_SIZE];
        if (!entry.text)
            continue;
        ++*position;
        *commType = entry.commType;
        if (time)
            *time = entry.time;
        return entry.text.get();
    }
    *commType = COMM_TYPES;
    if (time)
        *time = 0;
    return nullptr;
}

void ChatLogSetFake(const ChatLogFake* fake) { s_fake = fake; }
