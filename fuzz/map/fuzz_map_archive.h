// The map targets' archive: a scratch one for the process, set as the
// default, holding what the full world names, so that its props and ground
// cover convert and its layers find their textures as a download's do. Its
// folder goes when the process ends normally.
#pragma once

#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "engine/map/testing/mapseeds_testing.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline void MapFuzzEnsureArchive() {
    static const bool s_ready = [] {
        IoApiInit();
        static std::string s_folder = [] {
            std::string folder = (std::filesystem::temp_directory_path() / "zv-fuzz-map-XXXXXX").string();
            return mkdtemp(folder.data()) ? folder : std::string();
        }();
        if (s_folder.empty())
            std::abort();
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(s_folder, error);
        });
        const std::string path = s_folder + "/content.dat";
        const std::u16string path16(path.begin(), path.end());
        HArchive archive = ArchiveOpen(path16.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (!archive)
            std::abort();
        ArchiveSetDefault(archive);
        return MapFuzzWriteWorldFiles();
    }();
    if (!s_ready)
        std::abort();
}
