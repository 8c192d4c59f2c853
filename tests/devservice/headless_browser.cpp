/*
 * Launches a headless browser with the DevTools protocol on two pipes and drives it with JSON
 * messages. The child reads commands on descriptor 3 and writes replies on 4. command numbers each
 * message, appends a NUL and writes it. readReply then buffers bytes in pending_ and discards
 * events and other replies until the one with the same id arrives or 30 s pass. Pages are reached
 * through session ids that openTab adds to sessions_, and evaluate, waitFor and screenshot all go
 * through command. shutdown stops the process, closes both pipes and removes the temporary
 * profile.
 */
#include "tests/devservice/headless_browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace devservice::testing {

namespace {
using Clock = std::chrono::steady_clock;
// One limit per reply, counted afresh on each readReply call.
constexpr auto kReplyLimit = std::chrono::seconds(30);
}  // namespace

HeadlessBrowser::HeadlessBrowser(const std::string& url) {
    char pattern[] = "/tmp/devservice-chromium-XXXXXX";
    profile_ = mkdtemp(pattern);
    int commands[2], replies[2];
    // On pipe failure the object keeps pid_ -1, so started() reports false.
    if (pipe(commands) != 0 || pipe(replies) != 0) return;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The browser's standard streams go to /dev/null. Only descriptors 3 and 4 carry the protocol,
    // as --remote-debugging-pipe expects.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, commands[0], 3);
    posix_spawn_file_actions_adddup2(&actions, replies[1], 4);
    std::vector<std::string> args = {
        "/usr/bin/chromium",
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--user-data-dir=" + profile_.string(),
        "--remote-debugging-pipe",
        "--window-size=1000,900",
        "--hide-scrollbars",
        // WebRTC with a loopback service: loopback candidates, numeric ones
        // only (no multicast name announcements), sound without a click.
        "--allow-loopback-in-peer-connection",
        "--disable-features=WebRtcHideLocalIpsWithMdns",
        "--autoplay-policy=no-user-gesture-required",
        "about:blank",
    };
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the ends the child uses and keeps only its write end to 3 and its read end
    // from 4.
    close(commands[0]);
    close(replies[1]);
    toBrowser_ = commands[1];
    fromBrowser_ = replies[0];
    // With no child there is nothing to answer commands, so no tab is opened and started() stays
    // false.
    if (pid_ <= 0) return;

    // A page of our own: the tab opened at start-up is not always listed as a page.
    try {
        openTab(url);
    } catch (...) {
        shutdown();  // a constructor that throws gets no destructor
        throw;
    }
}

HeadlessBrowser::~HeadlessBrowser() { shutdown(); }

void HeadlessBrowser::shutdown() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // SIGTERM comes first, with up to 10 s polled every 20 ms, then SIGKILL and a blocking
        // wait.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
    }
    if (toBrowser_ >= 0) close(toBrowser_);
    if (fromBrowser_ >= 0) close(fromBrowser_);
    toBrowser_ = fromBrowser_ = -1;
    std::error_code ignored;
    // Errors are swallowed so a missing or partly removed profile cannot throw from the
    // destructor.
    std::filesystem::remove_all(profile_, ignored);
}

int HeadlessBrowser::openTab(const std::string& url) {
    // Tab -1 sends both calls to the browser itself, because no page session exists yet. flatten
    // lets later messages reach the page by sessionId on the same pipe.
    const auto target = command("Target.createTarget", {{"url", url}}, -1)["targetId"];
    sessions_.push_back(command("Target.attachToTarget", {{"targetId", target}, {"flatten", true}},
                                -1)["sessionId"]);
    // Pages are numbered in the order opened, so the constructor's page is 0.
    return static_cast<int>(sessions_.size()) - 1;
}

nlohmann::json HeadlessBrowser::command(const std::string& method, const nlohmann::json& params,
                                        int tab) {
    // Ids start at 1 and rise with every command, so readReply can pick this reply out from
    // earlier ones still in the pipe.
    const int id = ++nextId_;
    nlohmann::json message{{"id", id}, {"method", method}, {"params", params}};
    // at throws for a tab number that was never opened.
    if (tab >= 0) message["sessionId"] = sessions_.at(static_cast<size_t>(tab));
    std::string text = message.dump();
    text.push_back('\0');  // the pipe protocol ends every message with a NUL
    // A pipe write can be partial, so the loop resumes from where the last write stopped.
    for (size_t sent = 0; sent < text.size();) {
        const ssize_t n = write(toBrowser_, text.data() + sent, text.size() - sent);
        if (n <= 0) throw std::runtime_error("Chromium closed its pipe");
        sent += static_cast<size_t>(n);
    }
    return readReply(id);
}

nlohmann::json HeadlessBrowser::readReply(int id) {
    const auto deadline = Clock::now() + kReplyLimit;
    for (;;) {
        for (size_t end = pending_.find('\0'); end != std::string::npos;
             end = pending_.find('\0')) {
            // Parsing without exceptions turns malformed text into a discarded value, which the
            // check below skips.
            auto message = nlohmann::json::parse(pending_.substr(0, end), nullptr, false);
            pending_.erase(0, end + 1);
            if (!message.is_object() || message.value("id", -1) != id)
                continue;  // events and others' replies
            if (message.contains("error"))
                throw std::runtime_error("DevTools: " + message["error"].dump());
            return message["result"];
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) throw std::runtime_error("Chromium did not answer in time");
        pollfd fd{fromBrowser_, POLLIN, 0};
        // A poll timeout or an interrupt loops back, so the deadline is checked again before
        // waiting more.
        if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[64 * 1024];
        const ssize_t n = read(fromBrowser_, buffer, sizeof buffer);
        if (n <= 0) throw std::runtime_error("Chromium closed its pipe");
        pending_.append(buffer, static_cast<size_t>(n));
    }
}

nlohmann::json HeadlessBrowser::evaluate(const std::string& expression, int tab) {
    // A promise is waited for; the page treats the call as the user's own act.
    auto result = command("Runtime.evaluate",
                          {{"expression", expression},
                           {"returnByValue", true},
                           {"awaitPromise", true},
                           {"userGesture", true}},
                          tab);
    // A result with no value, such as undefined, comes back as JSON null.
    return result["result"].value("value", nlohmann::json());
}

bool HeadlessBrowser::waitFor(const std::string& expression, std::chrono::milliseconds limit,
                              int tab) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        // Wrapping the expression in an async function lets it be a promise or a plain value. Only
        // a result equal to true ends the wait.
        if (evaluate("(async () => Boolean(await (" + expression + ")))()", tab) == true)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

std::string HeadlessBrowser::screenshot() {
    const std::string base64 = command("Page.captureScreenshot", {{"format", "png"}})["data"];
    // Decoded bytes never outnumber their base64 text, so this buffer is large enough before it is
    // trimmed to length.
    std::string png(base64.size(), '\0');
    size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(png.data()), png.size(), base64.data(),
                          base64.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        throw std::runtime_error("screenshot was not base64");
    png.resize(length);
    return png;
}

}  // namespace devservice::testing
