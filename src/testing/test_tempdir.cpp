// The tests' temporary folders (zv_test.h): one per call under a root of
// the process, which the test runner removes when every test passed. Its
// own library, so that the fuzz targets that link the window tests'
// libraries without the test runner get the same definition.
#include "testing/zv_test.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

std::string s_tempRoot;

}  // namespace

std::string ZvTestTempRoot() { return s_tempRoot; }

std::string ZvTestTempDir() {
    namespace fs = std::filesystem;
    static std::atomic<int> s_next{0};
    if (s_tempRoot.empty()) {
        const char* base = std::getenv("ZV_TEST_TMP");
        fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
        root /= "zv-" + std::to_string(getpid());
        fs::create_directories(root);
        s_tempRoot = root.string();
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "global";
    for (char& c : name)
        if (c == '/')
            c = '_';
    fs::path dir = fs::path(s_tempRoot) / (name + "." + std::to_string(s_next++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}
