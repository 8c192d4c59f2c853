/*
 * Wraps libsodium for password hashes, random tokens and BLAKE2b digests, all returned as
 * lower-case hex. hashPassword and verifyPassword each hold a HashSlot for their whole run.
 * HashSlot's counters are static, so the limit covers every thread in the process. equalDigests
 * compares in constant time for digests of equal length.
 */
#include "devservice/store/crypto.h"

#include <sodium.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace devservice {

namespace {
// sodium_bin2hex writes a terminating NUL, so the buffer needs 2n+1 bytes; pop_back drops it, and
// 16 bytes become 32 characters.
std::string toHex(const unsigned char* data, size_t size) {
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), data, size);
    hex.pop_back();
    return hex;
}

// At most kHashing hashes at a time and kWaiting callers in line.
class HashSlot {
  public:
    HashSlot() {
        std::unique_lock lock(mutex_);
        // A caller is turned away only when both limits are full: with 2 hashing and 6 waiting,
        // the ninth caller gets PasswordsBusy.
        if (running_ >= kHashing && waiting_ >= kWaiting)
            throw PasswordsBusy("Too many sign-ins at once. Try again in a moment.");
        ++waiting_;
        free_.wait(lock, [] { return running_ < kHashing; });
        --waiting_;
        ++running_;
    }
    // The count drops under the lock, but the notify comes after the lock is released, so the
    // woken waiter can take the mutex at once. One slot freed wakes one waiter.
    ~HashSlot() {
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        free_.notify_one();
    }

  private:
    static constexpr int kHashing = 2;
    static constexpr int kWaiting = 6;
    static inline std::mutex mutex_;
    static inline std::condition_variable free_;
    static inline int running_ = 0;
    static inline int waiting_ = 0;
};
}  // namespace

void initCrypto() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
}

std::string hashPassword(std::string_view password) {
    HashSlot slot;
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return hash;
}

bool verifyPassword(const std::string& hash, std::string_view password) {
    HashSlot slot;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

const std::string& decoyPasswordHash() {
    // Built on first use from a random password no caller knows. That first call pays a full hash
    // and takes a slot.
    static const std::string decoy = hashPassword(randomHex(16));
    return decoy;
}

std::string randomHex(size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    randombytes_buf(buffer.data(), buffer.size());
    return toHex(buffer.data(), buffer.size());
}

std::string randomUuid() {
    unsigned char b[16];
    randombytes_buf(b, sizeof b);
    // Sets the version 4 and RFC 4122 variant bits, then formats the bytes as hex groups of
    // 8-4-4-4-12.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    std::string hex = toHex(b, sizeof b);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20);
}

std::string tokenDigest(std::string_view token) {
    unsigned char out[32];
    // A null key with length 0 makes this an unkeyed digest; keyedDigest below differs only by
    // passing the key.
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    return toHex(out, sizeof out);
}

std::string keyedDigest(const std::string& key, std::string_view message) {
    unsigned char out[32];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), reinterpret_cast<const unsigned char*>(key.data()),
                       key.size());
    return toHex(out, sizeof out);
}

bool equalDigests(std::string_view a, std::string_view b) {
    // The lengths are checked first because sodium_memcmp compares a fixed count of bytes; only
    // the contents are compared in constant time.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace devservice
