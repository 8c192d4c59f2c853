#pragma once

#include "devservice/store/database.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace devservice {

class ListenRelay;
class WhipIngest;

struct ServiceConfig {
    std::filesystem::path dataDir;
    std::string demoPassword = "studio-demo";
    std::size_t maxUploadBytes = 100u * 1024u * 1024u;
    // The Debian King James text is read through its own reader program.
    std::string bibleProgram = "/usr/bin/bible";
    // The one local address WebRTC media uses (publishers and listeners):
    // like the HTTP side, nothing listens beyond loopback unless asked.
    std::string iceAddress = "127.0.0.1";
    // Listeners playing the relayed audio at once, over all streams.
    std::size_t maxListeners = 50;
};

// What every route shares: storage, limits and the addresses it hands out.
struct ServiceContext {
    ServiceConfig config;
    Database& db;
    std::filesystem::path filesDir;
    std::string serverKey;  // keys capability URLs; never leaves the data folder
    std::string origin;     // "http://127.0.0.1:PORT", known once bound
    WhipIngest* ingest = nullptr;
    ListenRelay* relay = nullptr;

    std::string apiUrl(const std::string& path) const { return origin + "/api/v1" + path; }
    std::string mediaUrl(const std::string& fileName) const {
        return origin + "/media/" + fileName;
    }
    std::string listenUrl(const std::string& streamUuid) const {
        return origin + "/listen/" + streamUuid;
    }
    std::string whepUrl(const std::string& streamUuid) const {
        return origin + "/whep/" + streamUuid;
    }
};

}  // namespace devservice
