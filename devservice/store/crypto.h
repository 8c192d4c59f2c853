#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace devservice {

// Must run once before any other function here.
void initCrypto();

// Each hash takes 64 MiB and most of a core, so only a few run at once; a
// few more callers wait their turn, and past that PasswordsBusy is thrown.
struct PasswordsBusy : std::runtime_error {
    using std::runtime_error::runtime_error;
};
std::string hashPassword(std::string_view password);
bool verifyPassword(const std::string& hash, std::string_view password);
// A hash of no one's password: checked against when an e-mail is unknown,
// so a sign-in takes as long whether or not the account exists.
const std::string& decoyPasswordHash();

// Random bytes as lower-case hex: tokens, generated file names.
std::string randomHex(size_t bytes);
std::string randomUuid();

// Bearer tokens are kept only as this digest.
std::string tokenDigest(std::string_view token);

// Keyed digest for capability URLs handed to the stream's owner.
std::string keyedDigest(const std::string& key, std::string_view message);
bool equalDigests(std::string_view a, std::string_view b);

}  // namespace devservice
