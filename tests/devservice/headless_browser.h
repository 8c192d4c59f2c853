#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace devservice::testing {

// Debian's Chromium, headless, driven over its DevTools pipe (file
// descriptors 3 and 4): no WebSocket client and no npm package needed.
class HeadlessBrowser {
  public:
    explicit HeadlessBrowser(const std::string& url);
    ~HeadlessBrowser();
    HeadlessBrowser(const HeadlessBrowser&) = delete;
    HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

    bool started() const { return pid_ > 0; }
    // The value of a JavaScript expression in the page.
    nlohmann::json evaluate(const std::string& expression);
    // Polls the expression until it is true or `limit` passes.
    bool waitFor(const std::string& expression, std::chrono::milliseconds limit);
    // A PNG of the page as shown.
    std::string screenshot();

  private:
    nlohmann::json command(const std::string& method, const nlohmann::json& params,
                           bool onPage = true);
    nlohmann::json readReply(int id);
    void shutdown();

    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    int nextId_ = 0;
    std::string session_;
    std::string pending_;
    std::filesystem::path profile_;
};

}  // namespace devservice::testing
