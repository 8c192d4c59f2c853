#include "devservice/options.h"
#include "devservice/service.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <pthread.h>
#include <thread>

int main(int argc, char** argv) {
    std::string error;
    auto options = devservice::parseOptions(argc, argv, error);
    if (!options) {
        std::cerr << "veltrane_devservice: " << error << "\n"
                  << "usage: veltrane_devservice --port PORT --data DIR [--demo-password PW] "
                     "[--max-upload-mb N]\n"
                  << "       [--ice-address ADDR] [--max-listeners N]\n";
        return 2;
    }

    // Blocked before any thread starts, so only the waiter below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        devservice::Service service(std::move(options->config));
        const int port = service.bind(options->port);
        // Waits for a stop signal; woken by one of our own once the service
        // has ended otherwise, so it can always be joined.
        std::atomic<bool> serving{true};
        std::thread stopper([&] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            if (serving) service.stop();
        });
        struct Joined {
            std::thread& thread;
            std::atomic<bool>& serving;
            ~Joined() {
                serving = false;
                pthread_kill(thread.native_handle(), SIGTERM);
                thread.join();
            }
        } joined{stopper, serving};
        // Scripts wait for this exact line to learn the port.
        std::printf("listening on 127.0.0.1:%d\n", port);
        std::fflush(stdout);
        service.run();
    } catch (const std::exception& e) {
        std::cerr << "veltrane_devservice: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
