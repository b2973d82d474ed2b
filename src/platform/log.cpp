/*
 * Sends log lines to one process-wide sink, or to standard error when none is set. The sink runs
 * with the mutex held, which keeps lines from mixing; a sink must therefore not log or call
 * setLogSink itself, or it would deadlock.
 */
#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace engine {
namespace {

std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}

LogSink& currentSink() {
  static LogSink sink;
  return sink;
}

}  // namespace

void logLine(const std::string& line) {
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::lock_guard lock(sinkMutex());
  if (currentSink()) {
    currentSink()(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

void log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Measuring uses up a va_list, so the first pass gets a copy and the second the original.
  va_list copy;
  va_copy(copy, args);
  int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (needed > 0) {
    text.resize(static_cast<size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(needed));
  }
  va_end(args);
  logLine(text);
}

LogSink setLogSink(LogSink sink) {
  std::lock_guard lock(sinkMutex());
  LogSink previous = std::move(currentSink());
  currentSink() = std::move(sink);
  return previous;
}

}  // namespace engine
