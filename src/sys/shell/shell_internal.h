// Pieces of the shell shared by its files, its tests and its fuzz targets:
// the text forms of links, shortcuts and desktop entries, the reader of the
// user's folder names, the checks "open" makes, and where the folders are.
#pragma once

#include "sys/shell/shell.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- Key files ----
//
// Links, shortcuts and desktop entries are key files: "[group]" lines and
// "key=value" lines below them, UTF-8. Blank lines and lines starting with
// "#" or ";" are comments; "\r\n" ends a line as "\n" does. Keys lose the
// blanks around them; values are kept as written. Lines that are neither are
// passed over, as are keys before the first group.

struct SysShellKeyLine {
    std::string group;
    std::string key;
    std::string value;
};
void SysShellParseKeyFile(std::string_view text, std::vector<SysShellKeyLine>* lines);
// The first value of key in group, or null.
const std::string* SysShellFindKey(const std::vector<SysShellKeyLine>& lines, std::string_view group,
                                   std::string_view key);

// Larger link files are not read: they are no links of ours.
constexpr size_t SYS_SHELL_MAX_LINK_FILE = 64 * 1024;

// Our link's group, in plain link files and desktop entries alike (desktop
// entries allow further groups named "X-...").
constexpr const char* SYS_SHELL_LINK_GROUP = "X-Zavrenne Link";
constexpr const char* SYS_SHELL_URL_GROUP = "InternetShortcut";
constexpr const char* SYS_SHELL_DESKTOP_GROUP = "Desktop Entry";

// The link group's text. False (last error SYS_ERROR_INVALID_PARAMETER) for
// an empty target, a line break in a text or broken UTF-16.
bool SysShellFormatLink(const SysShellLink& link, std::string* text);
// Reads the link group of a link file or desktop entry. False when the group
// or its target is missing, a text is broken UTF-8 or does not fit, or the
// icon index is no number.
bool SysShellParseLink(std::string_view text, SysShellLink* link);

// True for an address an Internet shortcut may hold: not empty, no controls,
// shorter than SYS_SHELL_MAX_URL.
bool SysShellIsShortcutAddress(std::string_view url);
std::string SysShellFormatUrlFile(std::string_view url);
// The address of an Internet shortcut file, or of a desktop entry of type
// Link. False when there is none or it is not a shortcut address.
bool SysShellParseUrl(std::string_view text, std::string* url);

// ---- Desktop entries ----

// A string value: "\" "\n" "\t" "\r" and a leading blank escaped.
std::string SysShellDesktopEscape(std::string_view text);
std::string SysShellDesktopUnescape(std::string_view text);
// One argument of an Exec line, quoted: inside double quotes, the double
// quote, backquote, dollar and backslash take a backslash, and % is doubled. The whole line is then escaped as a
// string value.
std::string SysShellExecQuote(std::string_view argument);
// The desktop entry of a link named name (the file's name without its
// extension): Type=Application running the target with its arguments, or
// Type=Link for an http(s) target; the link group follows. False as
// SysShellFormatLink, and for a target or folder that is no Linux path.
bool SysShellFormatDesktopLink(const SysShellLink& link, std::string_view name, std::string* text);
std::string SysShellFormatDesktopUrl(std::string_view url, std::string_view name);

// ---- The user's folder names ----

// The folder that user-dirs.dirs names with key (e.g. "XDG_DESKTOP_DIR"):
// the last line "KEY="$HOME/..."" or "KEY="/..."" wins; other forms are
// passed over. "$HOME" is home. False when no line names one.
bool SysShellParseUserDirs(std::string_view text, std::string_view key, const std::string& home,
                           std::string* path);

// ---- Open ----

// An http:// or https:// address (any case) with a host, of printable ASCII
// other than blanks and the characters addresses must escape (" < > \ ^ ` {
// | }), shorter than SYS_SHELL_MAX_URL.
bool SysShellIsWebAddress(std::string_view text);
// Text that starts with a scheme ("mailto:", "file:", ...): letters, then
// letters, digits, "+", "-" or ".", then ":", the scheme two or more long
// (one letter and ":" is a drive).
bool SysShellHasScheme(std::u16string_view text);

// ---- Folders and the record ----

// The Linux path of a special folder (without SYS_SHELL_FOLDER_CREATE),
// whether or not it exists; 0 or the error SysShellGetFolderPath reports.
uint32_t SysShellFolderLinuxPath(uint32_t folder, std::string* path);
// The top of folder browsing, as a Linux path.
std::string SysShellBrowseRootLinux();

// True for the file systems (statfs magic numbers) the browser lists when
// mounted: local disks and memory file systems.
bool SysShellIsListedFileSystem(uint64_t magic);

void SysShellAddRecord(uint32_t kind, uint32_t result, uint32_t value, bool launched,
                       std::u16string_view verb, std::u16string_view file,
                       std::u16string_view parameters, std::u16string_view directory);
// One line to the log procedure.
void SysShellLog(const std::string& line);
// UTF-16 of a UTF-8 text, with "?" for what cannot be converted (for logs and
// records only).
std::u16string SysShellLossyWide(std::string_view text);
std::string SysShellLossyUtf8(std::u16string_view text);
