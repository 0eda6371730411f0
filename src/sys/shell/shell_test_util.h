// Helpers the shell's tests share: program paths in the form the shell takes
// and whole-file reads and writes for the files the tests set up.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// A Linux path as the shell takes it: backslashes for slashes.
inline std::u16string Program(const std::string& linuxPath) {
    std::u16string out;
    for (char c : linuxPath)
        out += c == '/' ? u'\\' : char16_t(static_cast<unsigned char>(c));
    return out;
}

// Writes the file, with its folders, and gives it these permissions unless
// they are none.
inline void WriteText(const std::string& path, const std::string& text,
                      std::filesystem::perms perms = std::filesystem::perms::none) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    if (perms != std::filesystem::perms::none)
        std::filesystem::permissions(path, perms);
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
