/*
 * Starts the built service binary as a child process and checks it only from outside. The checks
 * cover the first stdout line naming its port, a login over HTTP, and the exit status after
 * SIGTERM. They also cover refusal of a second instance on one data folder and peak memory under a
 * burst of wrong passwords. Process pipes the child's stdout back, can send its stderr to a file,
 * and its destructor terminates and reaps any child not already stopped. Each test makes its own
 * mkdtemp folder and removes it at the end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Runs the real executable and reads what it prints first.
struct Process {
    pid_t pid = -1;
    FILE* out = nullptr;

    // If pipe fails, the object keeps pid -1 and no stream, so firstLine returns an empty string.
    explicit Process(std::vector<std::string> args, const std::string& errorFile = "") {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        if (!errorFile.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // argv[0] must be a full path because posix_spawn does not search PATH. environ passes
        // this test's environment through to the child.
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Only the child now holds the write end, so fgets sees end of file once the child exits.
        // That lets firstLine return for a service that fails before printing.
        close(fds[1]);
        out = fdopen(fds[0], "r");
    }
    // stopAndStatus sets pid to -1, so a child it already stopped is not signalled or waited for
    // again here.
    ~Process() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        if (out) fclose(out);
    }
    // Blocks until the process prints a line or exits; the service prints at
    // once or fails, so this cannot hang for long.
    std::string firstLine() {
        char buffer[256] = {};
        // A line longer than 255 characters comes back in pieces. An empty result means end of
        // file, a read error or no stream.
        if (!out || !fgets(buffer, sizeof buffer, out)) return {};
        return buffer;
    }
    int port() {
        const std::string line = firstLine();
        const std::string prefix = "listening on 127.0.0.1:";
        return line.rfind(prefix, 0) == 0 ? std::atoi(line.c_str() + prefix.size()) : -1;
    }
    // The most memory the process has held, in MiB.
    long peakMiB() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
        return -1;
    }
    int stopAndStatus() {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }
};

std::filesystem::path tempDir() {
    char pattern[] = "/tmp/devservice-exe-XXXXXX";
    // Each call makes a new, uniquely named folder under /tmp.
    return mkdtemp(pattern);
}

TEST(ServiceExecutable, PortZeroPicksAFreePortAndNamesItFirst) {
    const auto dir = tempDir();
    Process service(
        {DEVSERVICE_BINARY, "--port", "0", "--data", dir.string(), "--demo-password", "other-pw"});
    const std::string line = service.firstLine();
    ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
    const int port = std::atoi(line.c_str() + std::string("listening on 127.0.0.1:").size());
    ASSERT_GT(port, 0);

    httplib::Client client("127.0.0.1", port);
    auto ok =
        client.Post("/api/v1/auth/login",
                    R"({"email":"demo@veltrane.local","password":"other-pw"})", "application/json");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_TRUE(std::filesystem::exists(dir / "devservice.sqlite3"));

    const int status = service.stopAndStatus();
    // A clean stop on SIGTERM must be a normal exit with code 0, not death by the signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::filesystem::remove_all(dir);
}

TEST(ServiceExecutable, RestartKeepsDataAndTakesTheNewDemoPassword) {
    const auto dir = tempDir();
    // Both runs share one folder. A successful login on the second run shows that the password
    // given at restart is the one accepted.
    for (const char* password : {"first-pw", "second-pw"}) {
        Process service({DEVSERVICE_BINARY, "--port", "0", "--data", dir.string(),
                         "--demo-password", password});
        const std::string line = service.firstLine();
        const int port = std::atoi(line.c_str() + std::string("listening on 127.0.0.1:").size());
        ASSERT_GT(port, 0) << line;
        httplib::Client client("127.0.0.1", port);
        auto login = client.Post(
            "/api/v1/auth/login",
            std::string(R"({"email":"demo@veltrane.local","password":")") + password + "\"}",
            "application/json");
        ASSERT_TRUE(login);
        EXPECT_EQ(login->status, 200) << password;
    }
    std::filesystem::remove_all(dir);
}

TEST(ServiceExecutable, BadCommandLineExitsWithUsage) {
    // 99999 is above the largest TCP port, 65535. The service must print nothing on stdout and
    // exit with status 2.
    Process service({DEVSERVICE_BINARY, "--port", "99999", "--data", "/tmp"});
    EXPECT_EQ(service.firstLine(), "");
    const int status = service.stopAndStatus();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

// A keep-alive client that sends nothing more does not hold up a stop.
TEST(ServiceExecutable, StopsAtOnceWithAnIdleClientConnected) {
    const auto dir = tempDir();
    Process service({DEVSERVICE_BINARY, "--port", "0", "--data", dir.string()});
    const int port = service.port();
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    // The kept-alive connection stays open after its reply, so the stop below must not wait on it.
    client.set_keep_alive(true);
    ASSERT_TRUE(client.Get("/c/grace-chapel"));
    const auto start = std::chrono::steady_clock::now();
    const int status = service.stopAndStatus();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Two seconds bounds the whole SIGTERM-to-exit time, so any wait on the idle connection would
    // fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    std::filesystem::remove_all(dir);
}

// One service per data folder: a second one says why it cannot start.
TEST(ServiceExecutable, SecondServiceOnOneFolderRefusesToStart) {
    const auto dir = tempDir();
    Process first({DEVSERVICE_BINARY, "--port", "0", "--data", dir.string()});
    // port() reads the first line, which also ensures the first instance is up before the second
    // starts.
    ASSERT_GT(first.port(), 0);
    const auto errors = dir / "second.err";
    // Stderr goes to a file inside the folder so the refusal message can be read after the child
    // exits.
    Process second({DEVSERVICE_BINARY, "--port", "0", "--data", dir.string()}, errors.string());
    EXPECT_EQ(second.firstLine(), "");
    const int status = second.stopAndStatus();
    // Refusal is exit status 1, distinct from the status 2 of a bad command line.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    std::ifstream in(errors);
    const std::string said((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(said.find("another stand-in service is already using " + dir.string()),
              std::string::npos)
        << said;
    std::filesystem::remove_all(dir);
}

// Password hashes are memory-hard; a burst of wrong sign-ins must not add
// up to gigabytes.
TEST(ServiceExecutable, BurstOfWrongSignInsStaysWithinMemory) {
    const auto dir = tempDir();
    Process service({DEVSERVICE_BINARY, "--port", "0", "--data", dir.string()});
    const int port = service.port();
    ASSERT_GT(port, 0);
    std::vector<std::future<int>> attempts;
    // 24 concurrent sign-ins with a wrong password. Each must end in 401 or 429; a failed or
    // timed-out request shows up as status 0.
    for (int i = 0; i < 24; ++i)
        attempts.push_back(std::async(std::launch::async, [port] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(30, 0);
            auto reply = client.Post("/api/v1/auth/login",
                                     R"({"email":"demo@veltrane.local","password":"wrong"})",
                                     "application/json");
            return reply ? reply->status : 0;
        }));
    for (auto& attempt : attempts) {
        const int status = attempt.get();
        EXPECT_TRUE(status == 401 || status == 429) << status;
    }
    // The high-water mark is read while the service still runs and after every reply, so it covers
    // the whole burst.
    EXPECT_LT(service.peakMiB(), 400);
    std::filesystem::remove_all(dir);
}

}  // namespace
