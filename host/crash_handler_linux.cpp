// Linux form of the crash handler: everything inside the handler is
// async-signal-safe (no allocation, no stdio, no locale or time zone look-ups).
#include "host/crash_handler.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Copied in at install so the handler reads fixed storage without allocating. strncpy stops one
// byte short and the arrays start zeroed, so the last byte always ends the string.
char g_executable[4096];
char g_logPath[4096];
long g_utcOffset = 0;  // seconds east of UTC, taken when the handler is installed

// A fixed 8192-byte line builder for the handler. Text past the buffer is dropped silently, and
// the buffer always stays zero-terminated.
class Text {
public:
    void add(const char* s) {
        while (*s && len_ + 1 < sizeof(buf_)) buf_[len_++] = *s++;
        buf_[len_] = 0;
    }
    // Writes value in decimal, zero-padded on the left to at least width digits; e.g. number(7, 2)
    // gives "07" and number(123, 2) gives "123". Digits are collected backwards, then reversed.
    void number(unsigned value, int width) {
        char digits[16];
        int n = 0;
        do {
            digits[n++] = char('0' + value % 10);
            value /= 10;
        } while (value && n < 16);
        while (n < width && n < 16) digits[n++] = '0';
        char out[17];
        for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
        out[n] = 0;
        add(out);
    }
    // Always eight uppercase hex digits, filled from the right; e.g. 11 gives "0000000B".
    void hex8(unsigned value) {
        static const char kDigits[] = "0123456789ABCDEF";
        char out[9];
        for (int i = 7; i >= 0; --i) {
            out[i] = kDigits[value & 0xF];
            value >>= 4;
        }
        out[8] = 0;
        add(out);
    }
    const char* c_str() const { return buf_; }
    std::size_t size() const { return len_; }

private:
    char buf_[8192] = {};
    std::size_t len_ = 0;
};

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(long z, int& y, unsigned& m, unsigned& d) {
    // Years here start in March, which is why January and February add one to y. E.g. z = 0 gives
    // era 4, doe 135080, yoe 369, doy 306 and mp 10, so month 1, day 1 and year 369 + 1600 + 1 =
    // 1970.
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int(yoe + era * 400 + (m <= 2));
}

void appendTimestamp(Text& line) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The offset is the one saved at install. Division truncates toward zero, so a moment before
    // 1970 leaves secs negative; e.g. local = -1 gives days 0 and secs -1, corrected to day -1 at
    // 86399, 23:59:59.
    const long local = long(now.tv_sec) + g_utcOffset;
    long days = local / 86400;
    long secs = local % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    int y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    line.number(unsigned(y), 4);
    line.add("-");
    line.number(m, 2);
    line.add("-");
    line.number(d, 2);
    line.add(" ");
    line.number(unsigned(secs / 3600), 2);
    line.add(":");
    line.number(unsigned(secs / 60 % 60), 2);
    line.add(":");
    line.number(unsigned(secs % 60), 2);
}

void onFatalSignal(int signal, siginfo_t*, void*) {
    Text message;
    message.add("Studio crashed on startup (code 0x");
    message.hex8(unsigned(signal));
    message.add(").");

    // An empty log path writes no log line, and also leaves the "Log:" part out of the box text.
    if (g_logPath[0]) {
        Text line;
        appendTimestamp(line);
        line.add("  ");
        line.add(message.c_str());
        line.add("\n");
        // Raw calls only: appended and synced so the line reaches disk before the process ends. A
        // failed open just skips the log.
        int fd = open(g_logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ssize_t ignored = write(fd, line.c_str(), line.size());
            (void)ignored;
            fsync(fd);
            close(fd);
        }
    }

    Text box;
    box.add(message.c_str());
    if (g_logPath[0]) {
        box.add("\n\nLog: ");
        box.add(g_logPath);
    }
    // The box is shown by a fresh copy of the executable, started with the crash flag and the box
    // text as its argument; _Fork runs no fork handlers.
    pid_t child = _Fork();
    if (child == 0) {
        char* argv[] = {g_executable, const_cast<char*>(kCrashDialogFlag), const_cast<char*>(box.c_str()),
                        nullptr};
        execv(g_executable, argv);
        // Reached only when execv fails; _exit leaves the child without running any exit handlers.
        _exit(127);
    }
    if (child > 0) {
        int status = 0;
        // Waits until the box's process ends, retrying when another signal interrupts the wait.
        // When the fork failed there is no box and this step is skipped.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Let the default action end the process, with the signal as its cause.
    struct sigaction dfl {};
    // SA_RESETHAND has already reset this signal; setting the default again here makes the raise
    // below take the default action explicitly.
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signal, &dfl, nullptr);
    raise(signal);
}

}  // namespace

namespace {

// A thread's alternate signal stack, released when the thread ends: receiver
// threads come and go with every connect.
class AltStack {
public:
    // Disables the alternate stack before freeing it, so the thread is never left with freed
    // memory as its signal stack.
    ~AltStack() {
        if (!memory_) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(memory_);
    }
    void install() {
        if (memory_) return;
        // 64 KiB per thread. If malloc fails, the thread gets no alternate stack, and an overflow
        // there cannot run the handler.
        const std::size_t size = 64 * 1024;
        memory_ = static_cast<char*>(std::malloc(size));
        if (!memory_) return;
        stack_t ss{};
        ss.ss_sp = memory_;
        ss.ss_size = size;
        sigaltstack(&ss, nullptr);
    }

private:
    char* memory_ = nullptr;
};

}  // namespace

void installCrashStackForThisThread() {
    // thread_local gives each thread its own stack, freed when the thread exits; a second call on
    // the same thread does nothing.
    static thread_local AltStack stack;
    stack.install();
}

void installCrashHandler(const char* executablePath, const char* logPath) {
    std::strncpy(g_executable, executablePath, sizeof(g_executable) - 1);
    std::strncpy(g_logPath, logPath ? logPath : "", sizeof(g_logPath) - 1);
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // Saved now because the handler may not look up the time zone; tm_gmtoff includes any daylight
    // saving in effect at install.
    g_utcOffset = local.tm_gmtoff;

    installCrashStackForThisThread();
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    // SA_ONSTACK lets the handler run even after a stack overflow. SA_RESETHAND restores the
    // default after one delivery, so a crash inside the handler ends the process instead of
    // re-entering it.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(s, &action, nullptr);
}
