// strtool: writes the game's string files from a table of our own wording.
//
//   strtool english <table> <folder>
//       the English string files (language 0) that hold the table's ids,
//       each whole (1024 strings) and named by its archive file id in
//       decimal, as the file server serves them; an id of such a file that
//       the table lacks reads "#id".
//   strtool files
//       the English string files' ids, one a line: "<index> <file id>".
//   strtool utf16 <text> <file>
//       a UTF-8 text (the licence agreement, the announcements) as the game
//       reads downloaded text: UTF-16 with a byte-order mark, CR LF line
//       breaks.
//
// A table line is "ID wording" ('#' starts a comment line; the wording is
// UTF-8 and runs to the end of the line, "\n" standing for a line break; an
// id alone has an empty wording).
#include "toolargs.h"

#include <algorithm>

#include "base/file/file.h"
#include "engine/text/text.h"
#include "engine/text/textstrfile_testing.h"
#include "game/const/textdata.h"

#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t LANGUAGE_ENGLISH = 0;

int Usage(const char* why) {
    if (why)
        std::fprintf(stderr, "strtool: %s\n", why);
    std::fprintf(why ? stderr : stdout,
                 "usage: strtool english <table> <folder>   write the English string files of the table's ids\n"
                 "       strtool files                       the English string files' ids\n"
                 "       strtool utf16 <text> <file>         a UTF-8 text as UTF-16 with a byte-order mark\n");
    return why ? 2 : 0;
}

// UTF-8 to UTF-16; false on a malformed sequence.
bool Utf16(const std::string& text, std::u16string* out) {
    out->clear();
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = uint8_t(text[i]);
        uint32_t code = 0;
        size_t more = 0;
        if (c < 0x80)
            code = c;
        else if ((c & 0xE0) == 0xC0)
            code = c & 0x1F, more = 1;
        else if ((c & 0xF0) == 0xE0)
            code = c & 0x0F, more = 2;
        else if ((c & 0xF8) == 0xF0)
            code = c & 0x07, more = 3;
        else
            return false;
        if (more && i + more >= text.size())
            return false;
        for (size_t k = 1; k <= more; ++k) {
            const uint8_t next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        i += more + 1;
        if (code >= 0x10000) {
            code -= 0x10000;
            *out += char16_t(0xD800 + (code >> 10));
            *out += char16_t(0xDC00 + (code & 0x3FF));
        } else {
            *out += char16_t(code);
        }
    }
    return true;
}

// The table: id -> wording. A bad line is an error with its number.
bool ReadTable(const std::string& path, std::map<uint32_t, std::u16string>* table) {
    // Only a plain file of a sane size: a device or a pipe would feed the
    // line reader without end.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > (64 << 20)) {
        std::fprintf(stderr, "strtool: %s: not a table file\n", path.c_str());
        return false;
    }
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "strtool: %s: cannot be read\n", path.c_str());
        return false;
    }
    std::string line;
    for (uint32_t number = 1; std::getline(file, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // An id alone is an empty wording (the text system's grammatical
        // markers read as nothing).
        const size_t space = std::min(line.find_first_of(" \t"), line.size());
        uint32_t id = 0;
        if (!ToolParseNumber(line.substr(0, space).c_str(), TEXT_STRING_COUNT - 1, &id)) {
            std::fprintf(stderr, "strtool: %s:%u: no string id\n", path.c_str(), number);
            return false;
        }
        std::string wording = line.substr(std::min(line.find_first_not_of(" \t", space), line.size()));
        for (size_t at = 0; (at = wording.find("\\n", at)) != std::string::npos;)
            wording.replace(at, 2, "\n"), ++at;
        std::u16string text;
        if (!Utf16(wording, &text)) {
            std::fprintf(stderr, "strtool: %s:%u: the wording is not UTF-8\n", path.c_str(), number);
            return false;
        }
        if (table->count(id)) {
            std::fprintf(stderr, "strtool: %s:%u: string %u twice\n", path.c_str(), number, id);
            return false;
        }
        (*table)[id] = text;
    }
    return true;
}

uint32_t FileIdOf(uint32_t index) {
    const char16_t* const* files = ConstTextGetFileIds(LANGUAGE_ENGLISH);
    if (!files || index >= CONST_TEXT_FILES || !files[index])
        return 0;
    return ExtractArchiveFileId(files[index]);
}

int WriteEnglish(const std::string& tablePath, const std::string& folder) {
    if (!ToolIsFolder(folder)) {
        std::fprintf(stderr, "strtool: %s: no folder\n", folder.c_str());
        return 1;
    }
    std::map<uint32_t, std::u16string> table;
    if (!ReadTable(tablePath, &table))
        return 1;
    // The files that hold the table's ids, each whole.
    std::map<uint32_t, uint32_t> lastOfFile;
    for (const auto& [id, text] : table)
        lastOfFile[id / TEXT_STRINGS_PER_FILE] = (id / TEXT_STRINGS_PER_FILE + 1) * TEXT_STRINGS_PER_FILE - 1;
    for (const auto& [index, last] : lastOfFile) {
        const uint32_t fileId = FileIdOf(index);
        if (!fileId) {
            std::fprintf(stderr, "strtool: English has no string file for ids from %u\n", index * TEXT_STRINGS_PER_FILE);
            return 1;
        }
        std::vector<TextStringFileEntry> entries;
        for (uint32_t id = index * TEXT_STRINGS_PER_FILE; id <= last; ++id) {
            auto it = table.find(id);
            if (it != table.end()) {
                entries.push_back({it->second});
            } else {
                std::u16string unknown = u"#";
                for (char c : std::to_string(id))
                    unknown += char16_t(c);
                entries.push_back({unknown});
            }
        }
        const std::vector<uint8_t> bytes = TextStringFileWrite(entries);
        const std::string path = folder + "/" + std::to_string(fileId);
        if (const char* why = ToolWriteWholeFile(path, std::string(bytes.begin(), bytes.end()))) {
            std::fprintf(stderr, "strtool: %s: %s\n", path.c_str(), why);
            return 1;
        }
    }
    return 0;
}

// Downloaded texts are small: a bound keeps a wrong argument from reading
// a huge file.
constexpr uint64_t MAX_TEXT_BYTES = 1u << 20;

int WriteUtf16(const std::string& in, const std::string& out) {
    // Written in place, the text would be lost before it was converted.
    if (ToolSameFile(in, out)) {
        std::fprintf(stderr, "strtool: %s: the output would overwrite the input\n", out.c_str());
        return 1;
    }
    std::vector<uint8_t> data;
    if (const char* why = ToolReadRegularFile(in, MAX_TEXT_BYTES, &data)) {
        std::fprintf(stderr, "strtool: %s: %s\n", in.c_str(), why);
        return 1;
    }
    std::string lf;
    for (uint8_t c : data)
        if (c != '\r')
            lf += char(c);
    std::u16string text;
    if (!Utf16(lf, &text)) {
        std::fprintf(stderr, "strtool: %s: not UTF-8\n", in.c_str());
        return 1;
    }
    std::string bytes = "\xFF\xFE";
    auto put = [&bytes](char16_t c) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    };
    for (char16_t c : text) {
        if (c == u'\n')
            put(u'\r');
        put(c);
    }
    if (const char* why = ToolWriteWholeFile(out, bytes)) {
        std::fprintf(stderr, "strtool: %s: %s\n", out.c_str(), why);
        return 1;
    }
    return 0;
}

int ListFiles() {
    for (uint32_t index = 0; index < CONST_TEXT_FILES; ++index)
        if (const uint32_t fileId = FileIdOf(index))
            std::printf("%u %u\n", index, fileId);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && ToolWantsHelp(argv[1]))
        return Usage(nullptr);
    if (argc == 4 && std::string(argv[1]) == "english")
        return WriteEnglish(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "utf16")
        return WriteUtf16(argv[2], argv[3]);
    if (argc == 2 && std::string(argv[1]) == "files")
        return ListFiles();
    if (argc < 2)
        return Usage("a command is needed");
    if (std::string(argv[1]) != "english" && std::string(argv[1]) != "files" && std::string(argv[1]) != "utf16")
        return Usage(ToolUnknown("command", argv[1]).c_str());
    return Usage("wrong number of arguments");
}
