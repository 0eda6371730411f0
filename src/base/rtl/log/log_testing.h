// A log sink for tests: records every line logged while it exists. One at a
// time.
#pragma once

#include <string>
#include <vector>

class LogCapture {
public:
    struct Line {
        int severity;
        std::u16string text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> Lines() const;
    std::vector<std::u16string> Texts() const;
    // True when some line contains text.
    bool Saw(const std::u16string& text) const;
    void Clear();
};
