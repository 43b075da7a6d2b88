// SPDX-License-Identifier: GPL-3.0-or-later
#include "diag/Log.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <string>

#include "diag/FMappingLog.h"
#include "diag/FileLog.h"
#include "platform/Utf.h"

namespace korvix {
namespace {

constexpr size_t kMaxLine = 2048;
constexpr int kMinLevel = 0;
constexpr int kMaxLevel = 4;

// A damaged structure can make one message come thousands of times in a row;
// after the first few, such a run is counted and summed up in one line.
constexpr uint64_t kRepeatsWritten = 3;

// Process-wide state. setupMutex guards sink and minLevel; writeMutex guards the run of repeats
// and serialises every write to the sink.
struct Logger {
    std::mutex setupMutex;
    ILog* sink = nullptr;  // non-owning: points at a singleton below
    int minLevel = 0;
    std::mutex writeMutex;
    const void* lastFormat = nullptr;  ///< the format of the run of messages going on
    uint64_t repeats = 0;              ///< messages of that run so far
};

Logger& TheLogger() {
    static Logger logger;
    return logger;
}

// Both sinks are function-local statics built on first use. The shared-memory one opens the
// supervisor's block with the default names and as a non-creator, so it never empties it.
ILog& Singleton(LogSinkKind kind) {
    if (kind == LogSinkKind::SharedMemory) {
        static CFMappingLog sharedLog(false);
        return sharedLog;
    }
    static CFileLog fileLog;
    return fileLog;
}

template <typename OpenFn>
void Setup(int minLevel, LogSinkKind kind, OpenFn open) {
    Logger& logger = TheLogger();
    std::lock_guard lock(logger.setupMutex);
    // The first set-up, or the first message, fixes the sink for the rest of the process. Later
    // calls return here without changing the level.
    if (logger.sink) return;
    ILog& sink = Singleton(kind);
    // The result of opening is ignored, so the sink is chosen even when opening failed, and its
    // writes then fail quietly.
    open(sink);
    logger.minLevel = minLevel;
    logger.sink = &sink;
}

// Chooses the default sink when none is chosen; returns the sink when a
// message of `level` is to be written, else null.
ILog* SinkFor(int level) {
    if (level < kMinLevel || level > kMaxLevel) return nullptr;
    Logger& logger = TheLogger();
    {
        std::lock_guard lock(logger.setupMutex);
        // A message before any set-up chooses the file sink on "DefaultLog.log", relative to the
        // current directory, with every level from 0 written.
        if (!logger.sink) {
            ILog& sink = Singleton(LogSinkKind::File);
            sink.OpenA("DefaultLog.log");
            logger.minLevel = 0;
            logger.sink = &sink;
        }
    }
    return level >= logger.minLevel ? logger.sink : nullptr;
}

// Writes the summary of a run of one message; the caller holds writeMutex.
void FlushRepeatsLocked(Logger& logger) {
    // Only the part of a run beyond the three written copies is summed up. A run of 10 writes 3
    // lines, then "... repeated 7 more times"; a run of 2 or 3 leaves nothing to write.
    if (logger.sink && logger.repeats > kRepeatsWritten) {
        char line[96];
        const int n = std::snprintf(line, sizeof line, "... last message repeated %llu more times\r\n",
                                    static_cast<unsigned long long>(logger.repeats - kRepeatsWritten));
        if (n > 0) logger.sink->Write(line, static_cast<size_t>(n));
    }
    logger.lastFormat = nullptr;
    logger.repeats = 0;
}

void Emit(ILog& sink, const void* format, const char* text, size_t length) {
    Logger& logger = TheLogger();
    std::lock_guard lock(logger.writeMutex);
    // Runs are told apart by format pointer only. The same format with different arguments still
    // counts as a repeat, while equal strings at different addresses do not.
    if (format == logger.lastFormat) {
        if (++logger.repeats > kRepeatsWritten) return;
    } else {
        FlushRepeatsLocked(logger);
        logger.lastFormat = format;
        logger.repeats = 1;
    }
    // The sink's result is ignored, so a full block or file never reaches the caller.
    sink.Write(text, length);
}

void DebugOutput(const char* text) {
    if (std::getenv("KORVIX_DEBUG")) std::fputs(text, stderr);
}

}  // namespace

void SetupLogW(const wchar_t* fileName, int minLevel, LogSinkKind kind) {
    // A null name is passed as empty. For the file sink, OpenA then refuses it, and every later
    // Write returns false.
    Setup(minLevel, kind, [&](ILog& sink) { sink.OpenW(fileName ? fileName : L""); });
}

void SetupLogA(const char* fileName, int minLevel, LogSinkKind kind) {
    Setup(minLevel, kind, [&](ILog& sink) { sink.OpenA(fileName ? fileName : ""); });
}

void LogWV(int level, const wchar_t* format, va_list args) {
    ILog* sink = SinkFor(level);
    if (!sink || !format) return;
    wchar_t text[kMaxLine];
    text[0] = 0;
    if (std::vswprintf(text, kMaxLine, format, args) < 0) text[kMaxLine - 1] = 0;  // cut, not lost
    std::string line = WideToUtf8(text);
    // Leaves room for "\r\n", so the line never passes 2048 bytes, even when UTF-8 needs more
    // bytes than the wide text had characters.
    if (line.size() > kMaxLine - 2) line.resize(kMaxLine - 2);
    line += "\r\n";
    Emit(*sink, format, line.data(), line.size());
}

void LogAV(int level, const char* format, va_list args) {
    ILog* sink = SinkFor(level);
    if (!sink || !format) return;
    char text[kMaxLine];
    text[0] = 0;
    const int n = std::vsnprintf(text, kMaxLine - 2, format, args);
    // n is the length the text would have had, so it is capped at the 2045 characters the buffer
    // holds. A 5000-character message becomes 2045 characters plus "\r\n", 2047 bytes, with the
    // NUL in the last byte.
    size_t length = n < 0 ? 0 : std::min(static_cast<size_t>(n), kMaxLine - 3);
    text[length++] = '\r';
    text[length++] = '\n';
    text[length] = 0;
    // Levels 0 and 1 return before Emit, so they never reach the sink and never break a run of
    // repeats.
    if (level <= 1) {
        DebugOutput(text);
        return;
    }
    Emit(*sink, format, text, length);
}

void LogW(int level, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogWV(level, format, args);
    va_end(args);
}

void LogA(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogAV(level, format, args);
    va_end(args);
}

#define KORVIX_LOG_SHORTHAND(name, level)                  \
    void name##W(const wchar_t* format, ...) {             \
        va_list args;                                      \
        va_start(args, format);                            \
        LogWV(level, format, args);                        \
        va_end(args);                                      \
    }                                                      \
    void name##A(const char* format, ...) {                \
        va_list args;                                      \
        va_start(args, format);                            \
        LogAV(level, format, args);                        \
        va_end(args);                                      \
    }                                                      \
    void name##WV(const wchar_t* format, va_list args) {   \
        LogWV(level, format, args);                        \
    }                                                      \
    void name##AV(const char* format, va_list args) {      \
        LogAV(level, format, args);                        \
    }

KORVIX_LOG_SHORTHAND(LogTrace, 1)
KORVIX_LOG_SHORTHAND(LogInfo, 2)
KORVIX_LOG_SHORTHAND(LogWarning, 3)
KORVIX_LOG_SHORTHAND(LogError, 4)
#undef KORVIX_LOG_SHORTHAND

void FlushLog() {
    Logger& logger = TheLogger();
    std::lock_guard lock(logger.writeMutex);
    // Without this call, a run's summary is written only when a different message arrives.
    FlushRepeatsLocked(logger);
}

void ResetLoggerForTesting() {
    // Flushing first writes any pending summary to the old sink before that sink is forgotten.
    FlushLog();
    Logger& logger = TheLogger();
    std::lock_guard lock(logger.setupMutex);
    logger.sink = nullptr;
    logger.minLevel = 0;
}

}  // namespace korvix
