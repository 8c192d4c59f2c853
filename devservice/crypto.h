#pragma once

#include <string>
#include <string_view>

namespace devservice {

// Must run once before any other function here.
void initCrypto();

std::string hashPassword(std::string_view password);
bool verifyPassword(const std::string& hash, std::string_view password);

// Random bytes as lower-case hex: tokens, generated file names.
std::string randomHex(size_t bytes);
std::string randomUuid();

// Bearer tokens are kept only as this digest.
std::string tokenDigest(std::string_view token);

// Keyed digest for capability URLs handed to the stream's owner.
std::string keyedDigest(const std::string& key, std::string_view message);
bool equalDigests(std::string_view a, std::string_view b);

}  // namespace devservice
