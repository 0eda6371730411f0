/*
 * Keeps logged lines in file-wide state so that a test can look at them later. Construction claims
 * and empties the record and then registers CaptureSink, which appends lines as they arrive;
 * destruction undoes both. The readers search or convert a copy that Lines takes under s_lock.
 */
#include "base/rtl/log/log_testing.h"

#include "base/rtl/log/log.h"

#include <mutex>

namespace {

std::mutex s_lock;
std::vector<LogCapture::Line> s_lines;
bool s_active = false;

void CaptureSink(int severity, const char16_t* text) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_lines.push_back({severity, text});
}

}  // namespace

LogCapture::LogCapture() {
    {
        std::lock_guard<std::mutex> hold(s_lock);
        if (s_active)
            __builtin_trap();   // two captures would share one record
        s_active = true;
        s_lines.clear();
    }
    if (!LogAddSink(CaptureSink))
        __builtin_trap();
}

LogCapture::~LogCapture() {
    // Called before s_lock is taken: if the log holds a lock of its own while it runs a sink, the
    // opposite order could deadlock.
    LogRemoveSink(CaptureSink);
    std::lock_guard<std::mutex> hold(s_lock);
    s_active = false;
    s_lines.clear();
}

std::vector<LogCapture::Line> LogCapture::Lines() const {
    std::lock_guard<std::mutex> hold(s_lock);
    return s_lines;
}

std::vector<std::u16string> LogCapture::Texts() const {
    std::vector<std::u16string> texts;
    for (const Line& line : Lines())
        texts.push_back(line.text);
    return texts;
}

bool LogCapture::Saw(const std::u16string& text) const {
    for (const Line& line : Lines()) {
        if (line.text.find(text) != std::u16string::npos)
            return true;
    }
    return false;
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> hold(s_lock);
    s_lines.clear();
}
