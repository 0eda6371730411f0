// The text forms of links, Internet shortcuts and desktop entries, and the
// reader of user-dirs.dirs. Everything here reads files from the user's
// disk, so any bytes give an answer and nothing more.
#include "sys/shell/shell_internal.h"

#include "sys/fs/fs_path.h"
#include "sys/text/utf.h"
#include "sys/kernel/lasterror.h"
#include "sys/kernel/process.h"

#include <cstdlib>
#include <cstring>

namespace {

// Turns shell links and addresses into text and back, and finds folders in the text of a user-dirs
// file. SysShellParseKeyFile splits [group] and key=value text into a flat list, which
// SysShellParseLink and SysShellParseUrl search with SysShellFindKey. In the other direction,
// SysShellFormatDesktopLink writes a desktop entry and appends the block from SysShellFormatLink,
// so SysShellParseLink can read the link back from the same text. A program's arguments pass
// through two layers, first SysShellExecQuote and then SysShellDesktopEscape. No state is kept
// between calls.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Works without the locale and leaves bytes outside A to Z alone, so UTF-8 sequences pass
// unchanged.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(text[i]) != LowerAscii(prefix[i]))
            return false;
    return true;
}

size_t Length(const char16_t* text) {
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// The UTF-8 of a terminated field; false for broken UTF-16 or a line break.
bool FieldToUtf8(const char16_t* field, std::string* out) {
    size_t units = Length(field);
    // A line break inside a value would begin a new line in the key file and so could add a key of
    // its own.
    for (size_t i = 0; i < units; ++i)
        if (field[i] == u'\r' || field[i] == u'\n')
            return false;
    return SysUtf16ToUtf8(field, units, out);
}

// Copies UTF-8 into a field of chars units; false when broken or too long.
bool Utf8ToField(std::string_view text, char16_t* field, size_t chars) {
    std::u16string wide;
    if (!SysUtf8ToUtf16(text.data(), text.size(), &wide) || wide.size() >= chars)
        return false;
    // What a link file cannot hold, it cannot have held.
    for (char16_t c : wide)
        if (c == 0 || c == u'\r' || c == u'\n')
            return false;
    // The extra unit brings the terminator along. The size check above left room for it: with
    // chars 260 a text may have 259 units.
    std::memcpy(field, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return true;
}

bool HasControl(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

// The Linux path of a program path, for the lines desktops read.
bool ToLinux(const char16_t* path, std::string* out) {
    char linuxPath[SYS_FS_LINUX_PATH_BYTES];
    if (SysFsPathToLinux(path, linuxPath) != 0)
        return false;
    *out = linuxPath;
    return true;
}

bool HasImageExtension(const char16_t* path) {
    size_t n = Length(path);
    // ext must be given in lower case, as only the path's letters are folded: "A.PNG" matches
    // ".png".
    auto endsWith = [&](const char16_t* ext) {
        size_t e = Length(ext);
        if (n < e)
            return false;
        for (size_t i = 0; i < e; ++i) {
            char16_t c = path[n - e + i];
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + 32);
            if (c != ext[i])
                return false;
        }
        return true;
    };
    return endsWith(u".png") || endsWith(u".svg") || endsWith(u".xpm");
}

// The link's arguments, split with the platform's rules, each quoted for an
// Exec line.
bool ExecArguments(const char16_t* arguments, std::string* out) {
    std::string utf8;
    if (!SysUtf16ToUtf8(arguments, Length(arguments), &utf8))
        return false;
    // The split takes the first word as a program name by other rules; a
    // stand-in keeps every real argument under the argument rules.
    std::string line = "x " + utf8;
    int argc = 0;
    char** argv = SysCommandLineToArgv(line.c_str(), &argc);
    if (!argv)
        return argc == 0;
    for (int i = 1; i < argc; ++i) {
        *out += ' ';
        *out += SysShellExecQuote(argv[i]);
    }
    SysFreeArgv(argv);
    return true;
}

}  // namespace

// Lines with no "=", with an empty key or before the first group are dropped without an error.
// Keys are trimmed, while values keep their blanks for the reader to judge: "a = b" gives key "a"
// and value " b". Repeated keys are kept in file order.
void SysShellParseKeyFile(std::string_view text, std::vector<SysShellKeyLine>* lines) {
    lines->clear();
    std::string group;
    // Kept apart from an empty group name, because "[]" is a header too.
    bool inGroup = false;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final line break end is npos: substr took the rest, and this empties text so
        // that the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string_view trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';')
            continue;
        if (trimmed[0] == '[') {
            // A header without "]" is skipped, and the keys after it still count to the group
            // before.
            size_t close = trimmed.find(']');
            if (close == std::string_view::npos)
                continue;
            group.assign(trimmed.substr(1, close - 1));
            inGroup = true;
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string_view::npos || !inGroup)
            continue;
        std::string_view key = Trim(line.substr(0, equals));
        if (key.empty())
            continue;
        lines->push_back({group, std::string(key), std::string(line.substr(equals + 1))});
    }
}

// The first match wins, so a later repeat has no effect. The pointer leads into lines and holds
// until that vector changes or goes.
const std::string* SysShellFindKey(const std::vector<SysShellKeyLine>& lines, std::string_view group,
                                   std::string_view key) {
    for (const SysShellKeyLine& line : lines)
        if (line.group == group && line.key == key)
            return &line.value;
    return nullptr;
}

bool SysShellFormatLink(const SysShellLink& link, std::string* text) {
    struct Field {
        const char* key;
        const char16_t* value;
    };
    const Field fields[] = {
        {"Target", link.target},           {"Arguments", link.arguments},
        {"WorkingFolder", link.workingFolder}, {"Description", link.description},
        {"IconPath", link.iconPath},
    };
    text->clear();
    if (!link.target[0]) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return false;
    }
    *text += '[';
    *text += SYS_SHELL_LINK_GROUP;
    *text += "]\n";
    for (const Field& field : fields) {
        if (!field.value[0])
            continue;
        std::string utf8;
        if (!FieldToUtf8(field.value, &utf8)) {
            SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
            return false;
        }
        *text += field.key;
        *text += '=';
        *text += utf8;
        *text += '\n';
    }
    // The index is written whenever there is an icon path, even as 0, and also when it is set
    // without a path.
    if (link.iconIndex != 0 || link.iconPath[0])
        *text += "IconIndex=" + std::to_string(link.iconIndex) + "\n";
    return true;
}

// Missing optional keys leave the zeros from the memset, so they read as empty text and index 0.
// One bad field refuses the whole link, and a false return may leave link partly filled.
bool SysShellParseLink(std::string_view text, SysShellLink* link) {
    std::memset(link, 0, sizeof *link);
    std::vector<SysShellKeyLine> lines;
    SysShellParseKeyFile(text, &lines);
    struct Field {
        const char* key;
        char16_t* value;
        size_t chars;
    };
    const Field fields[] = {
        {"Target", link->target, SYS_MAX_PATH},
        {"Arguments", link->arguments, SYS_SHELL_MAX_ARGUMENTS},
        {"WorkingFolder", link->workingFolder, SYS_MAX_PATH},
        {"Description", link->description, SYS_SHELL_MAX_DESCRIPTION},
        {"IconPath", link->iconPath, SYS_MAX_PATH},
    };
    for (const Field& field : fields) {
        const std::string* value = SysShellFindKey(lines, SYS_SHELL_LINK_GROUP, field.key);
        if (value && !Utf8ToField(*value, field.value, field.chars))
            return false;
    }
    if (!link->target[0])
        return false;
    if (const std::string* index = SysShellFindKey(lines, SYS_SHELL_LINK_GROUP, "IconIndex")) {
        // A decimal 32-bit number, nothing else.
        std::string_view digits = *index;
        bool negative = !digits.empty() && digits[0] == '-';
        if (negative)
            digits.remove_prefix(1);
        // Ten digits is the length of 2147483647, and the largest ten-digit number fits in
        // int64_t, so the loop cannot overflow. A lone "-" fails here as empty.
        if (digits.empty() || digits.size() > 10)
            return false;
        int64_t value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        if (negative)
            value = -value;
        // The range is checked after the sign is applied, so "-2147483648" passes and "2147483648"
        // does not.
        if (value < INT32_MIN || value > INT32_MAX)
            return false;
        link->iconIndex = int32_t(value);
    }
    return true;
}

// Laxer than SysShellIsWebAddress: any scheme or none will do, as long as the text is not empty,
// fits and holds no control characters. That last rule keeps out line breaks, which would split
// the written key line.
bool SysShellIsShortcutAddress(std::string_view url) {
    return !url.empty() && url.size() < SYS_SHELL_MAX_URL && !HasControl(url);
}

// Writes the address as it is, with no escapes, so it must have passed SysShellIsShortcutAddress
// first.
std::string SysShellFormatUrlFile(std::string_view url) {
    std::string text = "[";
    text += SYS_SHELL_URL_GROUP;
    text += "]\nURL=";
    text += url;
    text += '\n';
    return text;
}

// Takes the shortcut group's URL raw, or else a desktop entry's URL, unescaped, if its Type is
// Link. A URL in the shortcut group settles the matter: when that one is refused, the desktop
// entry is not tried.
bool SysShellParseUrl(std::string_view text, std::string* url) {
    url->clear();
    std::vector<SysShellKeyLine> lines;
    SysShellParseKeyFile(text, &lines);
    if (const std::string* value = SysShellFindKey(lines, SYS_SHELL_URL_GROUP, "URL")) {
        *url = *value;
    } else {
        const std::string* type = SysShellFindKey(lines, SYS_SHELL_DESKTOP_GROUP, "Type");
        const std::string* address = SysShellFindKey(lines, SYS_SHELL_DESKTOP_GROUP, "URL");
        if (!type || Trim(*type) != "Link" || !address)
            return false;
        // Blanks after "=" are not the value's; a leading blank of its own
        // is written "\s", and blanks at its end are kept.
        std::string_view escaped = *address;
        while (!escaped.empty() && IsBlank(escaped.front()))
            escaped.remove_prefix(1);
        *url = SysShellDesktopUnescape(escaped);
    }
    // Checked after unescaping, since an escaped "\n" turns into a real line break only there.
    if (!SysShellIsShortcutAddress(*url)) {
        url->clear();
        return false;
    }
    return true;
}

std::string SysShellDesktopEscape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        // Readers drop blanks after "=", so a space at the start is written "\s" while later ones
        // stay: " a b" becomes "\sa b".
        case ' ': out += i == 0 ? "\\s" : " "; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string SysShellDesktopUnescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and stays.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default:
            out += '\\';
            out += text[i];
            break;
        }
    }
    return out;
}

// A doubled "%" keeps desktops from reading a field code in the argument. For example, 5% $x
// becomes "5%% \$x", quotes included.
std::string SysShellExecQuote(std::string_view argument) {
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    out += '"';
    return out;
}

// Gives the whole text, or leaves it empty with the last error set. The link's own block is made
// first, because that refuses a missing target and broken fields before anything is written; it is
// appended last.
bool SysShellFormatDesktopLink(const SysShellLink& link, std::string_view name, std::string* text) {
    text->clear();
    std::string group;
    if (!SysShellFormatLink(link, &group))
        return false;
    auto fail = [&] {
        text->clear();
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return false;
    };
    std::string target;
    if (!SysUtf16ToUtf8(link.target, Length(link.target), &target))
        return fail();

    *text += "[Desktop Entry]\n";
    // A web target makes a Link entry with no Exec line; its arguments and other fields are kept
    // in the appended block alone.
    if (SysShellIsWebAddress(target)) {
        *text += "Type=Link\n";
        *text += "Name=" + SysShellDesktopEscape(name) + "\n";
        *text += "URL=" + SysShellDesktopEscape(target) + "\n";
    } else {
        std::string program;
        std::string exec;
        if (!ToLinux(link.target, &program))
            return fail();
        // Quoting for the Exec line comes first and escaping for the file after: "$" becomes "\$"
        // and then "\\$" in the text. A reader undoes the two in reverse, so swapping them would
        // change the command.
        exec = SysShellExecQuote(program);
        if (!ExecArguments(link.arguments, &exec))
            return fail();
        *text += "Type=Application\n";
        *text += "Name=" + SysShellDesktopEscape(name) + "\n";
        if (link.description[0]) {
            std::string comment;
            FieldToUtf8(link.description, &comment);   // checked by SysShellFormatLink
            *text += "Comment=" + SysShellDesktopEscape(comment) + "\n";
        }
        *text += "Exec=" + SysShellDesktopEscape(exec) + "\n";
        if (link.workingFolder[0]) {
            std::string folder;
            if (!ToLinux(link.workingFolder, &folder))
                return fail();
            *text += "Path=" + SysShellDesktopEscape(folder) + "\n";
        }
        // Programs carry no icons here; only an image file can be one.
        if (link.iconPath[0] && HasImageExtension(link.iconPath)) {
            std::string icon;
            if (!ToLinux(link.iconPath, &icon))
                return fail();
            *text += "Icon=" + SysShellDesktopEscape(icon) + "\n";
        }
        *text += "Terminal=false\n";
    }
    *text += "\n" + group;
    return true;
}

std::string SysShellFormatDesktopUrl(std::string_view url, std::string_view name) {
    std::string text = "[Desktop Entry]\nType=Link\n";
    text += "Name=" + SysShellDesktopEscape(name) + "\n";
    text += "URL=" + SysShellDesktopEscape(url) + "\n";
    return text;
}

// A later usable line replaces an earlier one, so the last wins; unusable lines are passed over
// and leave path as it was. With home "/h", the line KEY="$HOME/Desk/" gives "/h/Desk".
bool SysShellParseUserDirs(std::string_view text, std::string_view key, const std::string& home,
                           std::string* path) {
    bool found = false;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = Trim(line);
        // The "=" must follow the key at once, so a longer name that begins with key does not
        // match. The size test comes first because line[key.size()] is read after it.
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=')
            continue;
        std::string_view rest = line.substr(key.size() + 1);
        if (rest.empty() || rest[0] != '"')
            continue;
        // A shell word in double quotes: a backslash takes the next character.
        std::string value;
        size_t i = 1;
        bool closed = false;
        for (; i < rest.size(); ++i) {
            if (rest[i] == '\\' && i + 1 < rest.size()) {
                value += rest[++i];
            } else if (rest[i] == '"') {
                closed = true;
                break;
            } else {
                value += rest[i];
            }
        }
        // Anything but blanks after the closing quote, a comment included, refuses the line.
        if (!closed || !Trim(rest.substr(i + 1)).empty())
            continue;
        std::string folder;
        // $HOME counts only as a whole name: "$HOMEX/a" is refused, as are relative paths.
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
            folder = home + value.substr(5);
        else if (!value.empty() && value[0] == '/')
            folder = value;
        else
            continue;
        // The root "/" keeps its slash. An empty home can still leave nothing, which the next
        // check drops.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (folder.empty() || std::memchr(folder.data(), 0, folder.size()))
            continue;
        *path = folder;
        found = true;
    }
    return found;
}

// Takes http or https in either case of letters and needs something after it: the bare scheme is
// refused, and so is one followed by a third slash.
bool SysShellIsWebAddress(std::string_view text) {
    size_t scheme;
    if (StartsWithNoCase(text, "http://"))
        scheme = 7;
    else if (StartsWithNoCase(text, "https://"))
        scheme = 8;
    else
        return false;
    if (text.size() >= SYS_SHELL_MAX_URL || text.size() == scheme || text[scheme] == '/')
        return false;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        // Printable ASCII alone gets through, so other characters must arrive percent-encoded
        // already.
        if (u <= 0x20 || u >= 0x7F || std::strchr("\"<>\\^`{|}", c))
            return false;
    }
    return true;
}

// Wants a letter, then letters, digits, "+", "-" or "." up to a colon. A colon after a single
// letter is a drive, as in "C:\x", so a scheme needs two characters: "ab:" passes with i at 2.
bool SysShellHasScheme(std::u16string_view text) {
    auto isLetter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (text.empty() || !isLetter(text[0]))
        return false;
    for (size_t i = 1; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u':')
            return i >= 2;
        if (!isLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    return false;
}
