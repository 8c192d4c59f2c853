#pragma once

#include "devservice/store/database.h"

#include <cstdint>
#include <string>
#include <vector>

namespace devservice {

inline constexpr const char* kDemoEmail = "demo@veltrane.local";

struct CreatorSeed {
    std::string organizationName;
    std::string slug;
    std::string creatorType;
    bool canBroadcast = true;
    std::string userName;
    std::string email;
    std::string password;
    std::vector<std::string> streamTitles;
};

struct SeededCreator {
    std::int64_t organizationId;
    std::int64_t userId;
    std::vector<std::string> streamUuids;
};

// Adds an organisation with its creator and streams.
SeededCreator seedCreator(Database& db, const CreatorSeed& seed);

// On first start adds the demo church; on every start makes the demo
// creator's password the one given.
void seedDemo(Database& db, const std::string& demoPassword);

}  // namespace devservice
