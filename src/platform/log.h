#pragma once
// The debug log. Every line goes to the current sink (standard error by default);
// tests install a capturing sink through LogCapture.
#include <functional>
#include <string>

namespace engine {

// printf-style, one line per call (a trailing newline is added when missing).
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const std::string& line);

using LogSink = std::function<void(const std::string& line)>;
// Replaces the sink and returns the previous one. Thread-safe.
LogSink setLogSink(LogSink sink);

}  // namespace engine
