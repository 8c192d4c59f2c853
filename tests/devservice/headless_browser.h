#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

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
    // Opens another page in the same browser; its number is for `tab` below
    // (the page of the constructor is 0).
    int openTab(const std::string& url);
    // The value of a JavaScript expression in a page (a promise's once it
    // settles), evaluated as if the user had acted.
    nlohmann::json evaluate(const std::string& expression, int tab = 0);
    // Polls the expression (or promise) until it is true or `limit` passes.
    bool waitFor(const std::string& expression, std::chrono::milliseconds limit, int tab = 0);
    // A PNG of the page as shown.
    std::string screenshot();

  private:
    // Sent to page `tab`, or to the browser itself when `tab` is negative.
    nlohmann::json command(const std::string& method, const nlohmann::json& params, int tab = 0);
    nlohmann::json readReply(int id);
    void shutdown();

    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    int nextId_ = 0;
    std::vector<std::string> sessions_;  // one DevTools session per page
    std::string pending_;
    std::filesystem::path profile_;
};

}  // namespace devservice::testing
