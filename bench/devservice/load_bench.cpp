// Figures for the stand-in service under a congregation, against the real
// executable on loopback:
//   1. N listen pages polling their state every half second for S seconds
//      while the studio asks for its home and its user, and clients trickle
//      their headers: answers, failures, p50/p99/max, trickling clients cut off;
//   2. 100 WHIP offer + DELETE cycles: threads and descriptors before and after;
//   3. B listeners in headless Chromium playing a published tone: the
//      service's CPU, threads, descriptors and memory meanwhile.
// usage: devservice_load_bench [--listeners N] [--seconds S] [--browsers B]
#include "tests/devservice/headless_browser.h"
#include "tests/devservice/tone_publisher.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Declared for posix_spawn, which hands this process's environment on to the service.
extern char** environ;

using namespace std::chrono;
using Json = nlohmann::json;
using devservice::testing::HeadlessBrowser;
using devservice::testing::TonePublisher;

namespace {

// Runs the service executable with a fresh temporary data directory on a port it picks, and reads
// that port from the service's first line of output. On destruction it stops the service and
// removes the directory.
struct Service {
    pid_t pid = -1;
    int port = -1;
    std::filesystem::path dir;

    Service() {
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/devservice-bench-XXXXXX";
        dir = mkdtemp(pattern);
        // The child's standard output goes to the pipe's write end. The read end is closed in the
        // child, so only this process reads.
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string data = dir.string();
        // Port 0 lets the service choose a free port, which is why its announcement is read back
        // below.
        std::vector<std::string> args = {DEVSERVICE_BINARY, "--port", "0", "--data", data,
                                         "--max-listeners", "100"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end is closed so that fgets sees end of file if the child
        // exits without writing.
        close(fds[1]);
        FILE* out = fdopen(fds[0], "r");
        char line[256] = {};
        // The port follows the fixed prefix: a line ending in :41234 gives 41234. With no line,
        // port stays -1 and main stops.
        if (fgets(line, sizeof line, out))
            port = std::atoi(line + std::string("listening on 127.0.0.1:").size());
        fclose(out);
    }
    ~Service() {
        // waitpid reaps the child after SIGTERM, before its data directory is removed.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        std::filesystem::remove_all(dir);
    }

    // Threads, descriptors, resident and peak memory (MiB), CPU seconds.
    struct Figures {
        int threads = 0, fds = 0;
        long rssMiB = 0, peakMiB = 0;
        double cpuSeconds = 0;
    };
    // Reads the child's /proc entries. From status it takes Threads, and VmRSS and VmHWM in KiB,
    // divided down to MiB. It counts the entries under fd, and takes CPU time from stat.
    Figures figures() const {
        Figures f;
        const std::string proc = "/proc/" + std::to_string(pid);
        std::ifstream status(proc + "/status");
        for (std::string line; std::getline(status, line);) {
            // rfind at position 0 tests for a prefix; atoi skips the spaces after the label.
            if (line.rfind("Threads:", 0) == 0) f.threads = std::atoi(line.c_str() + 8);
            if (line.rfind("VmRSS:", 0) == 0) f.rssMiB = std::atol(line.c_str() + 6) / 1024;
            if (line.rfind("VmHWM:", 0) == 0) f.peakMiB = std::atol(line.c_str() + 6) / 1024;
        }
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(proc + "/fd")) ++f.fds;
        std::ifstream stat(proc + "/stat");
        std::string all((std::istreambuf_iterator<char>(stat)), {});
        // The command name in parentheses may hold spaces, so fields are split after the last
        // closing parenthesis; the first one there is field 3.
        std::istringstream fields(all.substr(all.rfind(')') + 2));
        std::string field;
        long ticks = 0;
        // Fields 14 and 15 are utime and stime in clock ticks; the loop stops after 15.
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i == 14 || i == 15) ticks += std::atol(field.c_str());
        // Ticks divided by ticks per second: 250 ticks at 100 a second give 2.5 CPU seconds.
        f.cpuSeconds = double(ticks) / double(sysconf(_SC_CLK_TCK));
        return f;
    }
};

void print(const char* what, const Service::Figures& f) {
    std::printf("  %-28s threads %4d  fds %5d  rss %5ld MiB  peak %5ld MiB\n", what, f.threads,
                f.fds, f.rssMiB, f.peakMiB);
}

// Filled from many threads at once: samples are added under the mutex, and failures are counted in
// an atomic.
struct Latencies {
    std::mutex mutex;
    std::vector<double> ms;
    std::atomic<int> failures{0};
    void add(double value) {
        std::lock_guard lock(mutex);
        ms.push_back(value);
    }
    // Sorts in place and reads quantiles by index: with 200 samples, p50 is index 100 and p99 is
    // index 198. The min keeps the index inside the vector, and an empty set prints zeros.
    void report(const char* what) {
        std::sort(ms.begin(), ms.end());
        auto at = [&](double q) {
            return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))];
        };
        std::printf("  %-28s %6zu answered, %d failed; p50 %6.2f ms  p99 %6.2f ms  max %7.2f ms\n",
                    what, ms.size(), failures.load(), at(0.5), at(0.99),
                    ms.empty() ? 0 : ms.back());
    }
};

double elapsedMs(steady_clock::time_point since) {
    return duration<double, std::milli>(steady_clock::now() - since).count();
}

// Only status 200 counts as answered with its time. A failed connection or any other status counts
// as a failure.
void timedGet(httplib::Client& client, const std::string& path, const httplib::Headers& headers,
              Latencies& into) {
    const auto start = steady_clock::now();
    auto reply = client.Get(path, headers);
    if (reply && reply->status == 200)
        into.add(elapsedMs(start));
    else
        ++into.failures;
}

// Opens a bare TCP socket to the service on loopback, outside any HTTP client, so bytes can be
// sent a line at a time.
int rawConnect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

// Runs three loads together until end: the listener pages, one studio client, and 30 sockets that
// send one header line every two seconds. Meanwhile this thread samples the service once a second.
void congregation(const Service& service, const std::string& token, const std::string& stream,
                  int listeners, int durationSeconds) {
    std::printf(
        "\n%d listeners polling every 0.5 s for %d s, the studio every 0.2 s, 30 clients "
        "trickling headers\n",
        listeners, durationSeconds);
    print("before", service.figures());
    const auto end = steady_clock::now() + seconds(durationSeconds);
    Latencies listen, studio;
    std::vector<std::thread> threads;
    for (int i = 0; i < listeners; ++i) {
        // The threads capture locals by reference; all of them are joined before those locals go
        // out of scope.
        threads.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", service.port);
            client.set_keep_alive(true);
            client.set_read_timeout(10, 0);
            // Start times are spread over the first half second: with 200 listeners, listener 100
            // starts at 250 ms, so the polls do not all arrive together.
            auto next = steady_clock::now() + milliseconds(500 * i / listeners);
            while (next < end) {
                std::this_thread::sleep_until(next);
                timedGet(client, "/listen/" + stream + "/state", {}, listen);
                // next advances by a fixed step, not from now, so a slow answer does not shift
                // later polls; a poll that falls behind runs at once.
                next += milliseconds(500);
            }
        });
    }
    threads.emplace_back([&] {
        httplib::Client client("127.0.0.1", service.port);
        client.set_keep_alive(true);
        const httplib::Headers auth{{"Authorization", "Bearer " + token}};
        while (steady_clock::now() < end) {
            timedGet(client, "/api/v1/creator/home", auth, studio);
            timedGet(client, "/api/v1/me", auth, studio);
            std::this_thread::sleep_for(milliseconds(200));
        }
    });
    std::vector<int> tricklers;
    for (int i = 0; i < 30; ++i) tricklers.push_back(rawConnect(service.port));
    std::atomic<int> cutOff{0};
    threads.emplace_back([&] {
        std::vector<bool> open(tricklers.size(), true);
        for (int line = 0; steady_clock::now() < end; ++line) {
            for (size_t t = 0; t < tricklers.size(); ++t) {
                if (!open[t]) continue;
                const std::string text = line == 0 ? "GET /api/v1/me HTTP/1.1\r\n"
                                                   : "X-Slow: " + std::to_string(line) + "\r\n";
                pollfd p{tricklers[t], POLLIN, 0};
                // A socket counts as cut off when it becomes readable or hung up, or when a send
                // fails; from then on it is skipped. MSG_NOSIGNAL keeps a failed send from raising
                // SIGPIPE.
                if ((poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP))) ||
                    send(tricklers[t], text.data(), text.size(), MSG_NOSIGNAL) < 0) {
                    open[t] = false;
                    ++cutOff;
                }
            }
            std::this_thread::sleep_for(seconds(2));
        }
    });
    // Threads, descriptors and resident memory keep their highest sample. VmHWM is already a
    // high-water mark, so its latest reading is kept.
    Service::Figures peak = service.figures();
    while (steady_clock::now() < end) {
        std::this_thread::sleep_for(seconds(1));
        const auto now = service.figures();
        peak.threads = std::max(peak.threads, now.threads);
        peak.fds = std::max(peak.fds, now.fds);
        peak.rssMiB = std::max(peak.rssMiB, now.rssMiB);
        peak.peakMiB = now.peakMiB;
    }
    // The sockets are closed only after the trickling thread has joined, so it never sends on a
    // closed descriptor.
    for (auto& t : threads) t.join();
    for (int fd : tricklers) close(fd);
    listen.report("listen state");
    studio.report("studio (home, me)");
    std::printf("  %-28s %d of %zu cut off\n", "trickling clients", cutOff.load(),
                tricklers.size());
    print("highest while loaded", peak);
}

std::string synthetic() {
    return devservice::testing::syntheticOffer();
}

void whipCycles(const Service& service, const std::string& whipPath) {
    std::printf("\n100 WHIP offer + DELETE cycles\n");
    httplib::Client client("127.0.0.1", service.port);
    // Three cycles run first, followed by a one-second pause, so the before figures come after the
    // first sessions have been made and removed.
    for (int i = 0; i < 3; ++i) {
        auto r = client.Post(whipPath, synthetic(), "application/sdp");
        // Each session is ended by a DELETE to the Location header of the offer's answer.
        if (r) client.Delete(r->get_header_value("Location"));
    }
    std::this_thread::sleep_for(seconds(1));
    const auto before = service.figures();
    print("before", before);
    const auto start = steady_clock::now();
    int failed = 0;
    for (int i = 0; i < 100; ++i) {
        auto r = client.Post(whipPath, synthetic(), "application/sdp");
        // Only a 201 counts as a created session; a failed offer is counted and nothing is
        // deleted.
        if (!r || r->status != 201) {
            ++failed;
            continue;
        }
        client.Delete(r->get_header_value("Location"));
    }
    // The time per cycle covers both the offer and the DELETE, and failed cycles are included in
    // the hundred.
    const double perCycle = elapsedMs(start) / 100;
    std::this_thread::sleep_for(seconds(2));
    print("after", service.figures());
    std::printf("  %.1f ms a cycle, %d failed\n", perCycle, failed);
}

// Publishes a tone over WHIP and measures the service with no listener. It then opens one browser
// page per listener, starts playback in each, and measures again while they play.
void browserListeners(const Service& service, const std::string& whipPath,
                      const std::string& stream, int browsers) {
    std::printf("\n%d listeners in headless Chromium playing a published tone\n", browsers);
    TonePublisher publisher;
    httplib::Client client("127.0.0.1", service.port);
    auto published = client.Post(whipPath, publisher.offer(), "application/sdp");
    if (!published || published->status != 201) {
        std::printf("  the tone could not be published\n");
        return;
    }
    publisher.answer(published->body);
    std::this_thread::sleep_for(seconds(2));
    const auto publishing = service.figures();
    std::this_thread::sleep_for(seconds(5));
    // CPU seconds over the five-second wait give cores: 0.5 CPU seconds over 5 s is 0.1 cores.
    const double publishingCores = (service.figures().cpuSeconds - publishing.cpuSeconds) / 5;
    print("publishing, no listener", publishing);

    const std::string url =
        "http://127.0.0.1:" + std::to_string(service.port) + "/listen/" + stream;
    HeadlessBrowser browser(url);
    // The browser opens with one page, and browsers minus one more tabs are added; pages are
    // addressed by index from 0.
    for (int i = 1; i < browsers; ++i) browser.openTab(url);
    // A script that returns the packets received and total audio energy of the page's inbound
    // audio, or zeros while listenPeer does not exist yet.
    const std::string stats = R"((async () => {
        if (!window.listenPeer) return [0, 0];
        let packets = 0, energy = 0;
        (await listenPeer.getStats()).forEach((s) => {
          if (s.type === "inbound-rtp" && s.kind === "audio") {
            packets = s.packetsReceived || 0; energy = s.totalAudioEnergy || 0;
          }
        });
        return [packets, energy];
      })())";
    for (int i = 0; i < browsers; ++i) {
        browser.waitFor("document.readyState === 'complete'", seconds(20), i);
        browser.evaluate("document.getElementById('play').click()", i);
    }
    int playing = 0;
    for (int i = 0; i < browsers; ++i)
        playing += browser.waitFor("(await " + stats + ")[0] > 50", seconds(30), i) ? 1 : 0;
    std::printf("  %d of %d pages receiving\n", playing, browsers);

    const auto before = service.figures();
    const auto start = steady_clock::now();
    std::this_thread::sleep_for(seconds(20));
    const auto after = service.figures();
    // The measured elapsed time, not the requested 20 s, divides the CPU seconds, in case the
    // sleep ran long.
    const double wall = elapsedMs(start) / 1000;
    print("with the listeners", after);
    std::printf("  service CPU %.3f cores over %.0f s (%.3f cores before the listeners joined)\n",
                (after.cpuSeconds - before.cpuSeconds) / wall, wall, publishingCores);
    // Set high so that the first page's figures replace them.
    double lowestEnergy = 1e9;
    long fewestPackets = 1L << 40;
    for (int i = 0; i < browsers; ++i) {
        const auto s = browser.evaluate(stats, i);
        fewestPackets = std::min(fewestPackets, s[0].get<long>());
        lowestEnergy = std::min(lowestEnergy, s[1].get<double>());
    }
    std::printf("  fewest packets in a page %ld, lowest audio energy %.4f\n", fewestPackets,
                lowestEnergy);
}

}  // namespace

int main(int argc, char** argv) {
    int listeners = 200, duration = 30, browsers = 20;
    // Flags are read in pairs. An unknown flag is skipped together with its value, and a flag left
    // without a value at the end is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (flag == "--listeners") listeners = value;
        if (flag == "--seconds") duration = value;
        if (flag == "--browsers") browsers = value;
    }
    // Ignoring SIGPIPE keeps a write to a socket that the service has closed from ending the
    // bench.
    signal(SIGPIPE, SIG_IGN);
    Service service;
    if (service.port <= 0) {
        std::fprintf(stderr, "the service did not start\n");
        return 1;
    }
    httplib::Client client("127.0.0.1", service.port);
    // Signs in with the demo account, reads the stream's uuid from the home answer, and goes live
    // to get the WHIP address.
    auto login = client.Post("/api/v1/auth/login",
                             R"({"email":"demo@veltrane.local","password":"studio-demo"})",
                             "application/json");
    const std::string token = Json::parse(login->body)["token"];
    const httplib::Headers auth{{"Authorization", "Bearer " + token}};
    const std::string stream =
        Json::parse(client.Get("/api/v1/creator/home", auth)->body)["stream"]["uuid"];
    auto live =
        client.Post("/api/v1/streams/" + stream + "/go-live", auth, "{}", "application/json");
    const std::string whipUrl = Json::parse(live->body)["publish"]["whip_url"];
    // Only the path from /whip/ onward is kept, since requests go through clients that are already
    // bound to host and port.
    const std::string whipPath = whipUrl.substr(whipUrl.find("/whip/"));
    std::printf("stand-in service on port %d (pid %d)\n", service.port, service.pid);
    print("idle", service.figures());

    congregation(service, token, stream, listeners, duration);
    whipCycles(service, whipPath);
    // With --browsers 0 the browser part is skipped.
    if (browsers > 0) browserListeners(service, whipPath, stream, browsers);
    return 0;
}
