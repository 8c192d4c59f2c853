// Times the studio from process start to its first painted frame, and its
// peak resident memory, over several runs of the real executable.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// One run's figures; firstFrameMs stays -1 unless the marker appeared, which main treats as a
// failed run.
struct Sample {
    double firstFrameMs = -1;  // from fork to the studio's report, dynamic loading included
    // Filled from the child's ru_maxrss, which Linux gives in kilobytes.
    long peakKb = 0;
};

double msSince(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond difference may be negative; added to the whole seconds it still comes out
    // right, e.g. 1.9 s to 2.1 s gives 1000 − 900 = 100... precisely 1e3 + (100e6 − 900e6)/1e6 =
    // 200 ms.
    return (now.tv_sec - start.tv_sec) * 1e3 + (now.tv_nsec - start.tv_nsec) / 1e6;
}

// Forks, points the child's stdout into a pipe, and execs the studio; the parent times the first
// read whose text holds the marker, then reaps the child with wait4 to get its resource usage.
Sample runOnce(const std::string& studio) {
    int out[2];
    if (pipe(out) != 0) return {};
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        setenv("VELTRANE_STUDIO_QUIT_AFTER_FIRST_FRAME", "1", 1);
        setenv("VELTRANE_STUDIO_UNATTENDED", "1", 1);
        setenv("VELTRANE_API_BASE_URL", "http://127.0.0.1:9/api/v1", 1);
        // The last argument 0 leaves a caller's own platform setting in place; the variables above
        // are always overwritten.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        execl(studio.c_str(), studio.c_str(), static_cast<char*>(nullptr));
        // If exec fails the child exits at once, the pipe reaches EOF without the marker, and the
        // sample reports no first frame.
        _exit(127);
    }
    // The parent must drop its write end, or read would never see EOF while the child runs.
    close(out[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    double reported = -1;
    while ((n = read(out[0], buf, sizeof buf)) > 0) {
        text.append(buf, std::size_t(n));
        // The whole accumulated text is searched, so a marker split across two reads is still
        // found; reading goes on to EOF so the child never blocks on a full pipe.
        if (reported < 0 && text.find("first frame after ") != std::string::npos) reported = msSince(start);
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Sample s;
    s.peakKb = usage.ru_maxrss;
    s.firstFrameMs = reported;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string studio = argc > 1 ? argv[1] : STUDIO_EXECUTABLE;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
    std::vector<double> times;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        Sample s = runOnce(studio);
        if (s.firstFrameMs < 0) {
            std::fprintf(stderr, "run %d: the studio reported no first frame\n", i + 1);
            return 1;
        }
        times.push_back(s.firstFrameMs);
        peak = std::max(peak, s.peakKb);
    }
    // The median is the element at size/2, the upper of the two middle values for an even count:
    // ten runs take index 5.
    std::sort(times.begin(), times.end());
    std::printf("start-up to first frame over %d runs: median %.0f ms, min %.0f ms, max %.0f ms\n", runs,
                times[times.size() / 2], times.front(), times.back());
    std::printf("peak resident memory: %.1f MiB\n", peak / 1024.0);
    return 0;
}
