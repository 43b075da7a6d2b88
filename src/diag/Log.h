// SPDX-License-Identifier: GPL-3.0-or-later
// The process-wide logger. A line is exactly the printf-style formatted text
// followed by "\r\n": no time stamp, level tag or process id. Levels run from
// 0 to 4; a message below the process's minimum level, or outside 0..4, is
// dropped. Logging never fails to its caller and never throws.
#pragma once

#include <cstdarg>

namespace korvix {

enum class LogSinkKind {
    File = 0,           ///< CFileLog
    SharedMemory = 1,   ///< CFMappingLog opening the supervisor's block
};

/// Chooses the sink once per process: opens the singleton of `kind` with
/// `fileName` and sets the minimum level. Does nothing once a sink is chosen.
void SetupLogW(const wchar_t* fileName, int minLevel, LogSinkKind kind);
void SetupLogA(const char* fileName, int minLevel, LogSinkKind kind);

/// Wide form: formats into at most 2048 characters, appends "\r\n", converts
/// to UTF-8 (at most 2048 bytes) and writes to the sink, levels 0 to 4.
/// Before any set-up, a CFileLog on "DefaultLog.log" in the current directory
/// with minimum level 0 is chosen.
void LogW(int level, const wchar_t* format, ...);
void LogWV(int level, const wchar_t* format, va_list args);
/// 8-bit form: the same, except that levels 0 and 1 go to the debug output
/// (standard error, only when KORVIX_DEBUG is set) and never to the sink.
void LogA(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogAV(int level, const char* format, va_list args);

// Shorthands with a fixed level.
void LogTraceW(const wchar_t* format, ...);    // level 1
void LogInfoW(const wchar_t* format, ...);     // level 2
void LogWarningW(const wchar_t* format, ...);  // level 3
void LogErrorW(const wchar_t* format, ...);    // level 4
void LogTraceA(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogInfoA(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogWarningA(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogErrorA(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogTraceWV(const wchar_t* format, va_list args);
void LogInfoWV(const wchar_t* format, va_list args);
void LogWarningWV(const wchar_t* format, va_list args);
void LogErrorWV(const wchar_t* format, va_list args);
void LogTraceAV(const char* format, va_list args);
void LogInfoAV(const char* format, va_list args);
void LogWarningAV(const char* format, va_list args);
void LogErrorAV(const char* format, va_list args);

/// Writes what is pending: the count of a run of one repeated message. A
/// message given more than three times in a row (the same format) is written
/// three times; the rest of the run becomes one line
/// "... last message repeated N more times".
void FlushLog();

/// For tests only: forgets the chosen sink and minimum level, so the next
/// call chooses again. The singletons themselves live on.
void ResetLoggerForTesting();

}  // namespace korvix
