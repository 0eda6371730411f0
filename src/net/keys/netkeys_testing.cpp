/*
 * Parses key files into a map from name to bytes, and hands out the two paths the build defines.
 * Each line loses its comment and outer blanks, is split at the first equals sign, and is checked
 * in full before its value is stored. The first bad line ends the read, leaving the entries before
 * it in the map.
 */
#include "net/keys/netkeys_testing.h"

#include <cctype>
#include <fstream>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    // The cast keeps a char with a negative value out of tolower, which is undefined for it.
    c = char(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

bool NetKeyFileRead(const char* path, NetKeyValues* values, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = std::string("cannot read ") + path;
        return false;
    }
    values->clear();
    std::string raw;
    int lineNumber = 0;
    while (std::getline(in, raw)) {
        ++lineNumber;
        // Without a '#', find returns npos and substr keeps the whole line.
        std::string line = Trim(raw.substr(0, raw.find('#')));
        if (line.empty())
            continue;
        size_t eq = line.find('=');
        std::string name = eq == std::string::npos ? "" : Trim(line.substr(0, eq));
        std::string hex = eq == std::string::npos ? "" : Trim(line.substr(eq + 1));
        bool ok = !name.empty() && !hex.empty();
        for (char c : name)
            ok = ok && (std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_');
        for (char c : hex)
            ok = ok && HexDigit(c) >= 0;
        if (!ok || values->count(name)) {
            *error = std::string(path) + ":" + std::to_string(lineNumber) + ": " + raw;
            return false;
        }
        // An odd number of digits gets a leading zero, so ABC is read as 0A BC and not as AB 0C.
        if (hex.size() & 1)
            hex.insert(hex.begin(), '0');
        std::vector<uint8_t> bytes;
        for (size_t k = 0; k < hex.size(); k += 2)
            bytes.push_back(uint8_t(HexDigit(hex[k]) << 4 | HexDigit(hex[k + 1])));
        (*values)[name] = bytes;
    }
    return true;
}

const char* NetKeysTestingKeyFile() { return ZV_KEY_FILE_PATH; }

const char* NetKeysTestingPrivateFile() { return ZV_TEST_PRIVATE_KEY_FILE_PATH; }
