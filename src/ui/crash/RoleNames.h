// SPDX-License-Identifier: GPL-3.0-or-later
// Fixed names shared by the three roles of the desktop program (supervisor,
// worker, reporter). The GUIDs are literal and identical in every build; the
// POSIX objects made from them carry the user id, since /dev/shm and the
// semaphore namespace are shared by every user of the machine.
#pragma once

#include <string>

namespace korvix::ui {

inline constexpr char kSupervisorLockGuid[] = "{3C06F0C0-AB95-426d-B356-CAAF2F20A922}";
inline constexpr char kWorkerLockGuid[] = "{7E99BEDA-7D57-4eee-A9E5-E17E07BB68BB}";
inline constexpr char kCrashEventGuid[] = "{fb5cecde-724d-40f9-acac-4a31c1afd39e}";
inline constexpr char kRestartEventGuid[] = "{AAD5E1ED-2DC0-44e5-8333-9C63A9D285E9}";

inline constexpr char kSupervisorLogName[] = "kprlog.log";
inline constexpr char kFirstDumpName[] = "kprdump0.dmp";

/// "/<guid>-<uid>": the name of a named semaphore standing for an event.
[[nodiscard]] std::string EventName(const char* guid);

}  // namespace korvix::ui
