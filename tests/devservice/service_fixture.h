#pragma once

#include "devservice/service.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace devservice::testing {

using Json = nlohmann::ordered_json;

struct Reply {
    int status = 0;
    Json body;
    std::string raw;
    httplib::Headers headers;
};

// A creator of their own for each test, so tests share one running service
// without seeing each other's data.
struct Creator {
    std::string email;
    std::string password;
    std::string token;
    std::vector<std::string> streams;
};

// One real service on a free 127.0.0.1 port for the whole test binary.
class ServiceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();

    static Service& service();
    static httplib::Client client();
    static std::string origin();

    // Seeds a fresh organisation with two streams and signs its creator in.
    static Creator newCreator(bool canBroadcast = true);

    static Reply get(const std::string& path, const std::string& token = {});
    static Reply del(const std::string& path, const std::string& token = {});
    static Reply postJson(const std::string& path, const Json& body, const std::string& token = {});
    static Reply putJson(const std::string& path, const Json& body, const std::string& token = {});
    static Reply postRaw(const std::string& path, const std::string& body,
                         const std::string& contentType, const std::string& token = {});
    static Reply postMultipart(const std::string& path,
                               const httplib::MultipartFormDataItems& items,
                               const std::string& token = {});
};

Reply toReply(const httplib::Result& result);

// Files recognised by their first bytes, padded to `size` bytes.
std::string sampleWav(size_t size = 256);
std::string sampleJpeg(size_t size = 256);
std::string sampleMp4(size_t size = 256);

httplib::MultipartFormData filePart(const std::string& name, const std::string& content,
                                    const std::string& fileName = "upload.bin");
httplib::MultipartFormData textPart(const std::string& name, const std::string& value);

}  // namespace devservice::testing
