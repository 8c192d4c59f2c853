#pragma once

// Logs "Studio crashed on startup (code 0x…)." for a fatal signal on any
// thread, shows the crash box from a fresh process, then lets the signal end
// the process. `logPath` may be empty.
void installCrashHandler(const char* executablePath, const char* logPath);

// Every thread we start calls this first, so its stack overflow is logged too.
void installCrashStackForThisThread();

// The flag that starts the executable as the crash box.
inline constexpr const char* kCrashDialogFlag = "--crash-dialog";
