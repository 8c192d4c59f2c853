/*
 * Reads, writes and removes secrets in the desktop keyring through QtKeychain jobs, each awaited
 * as a coroutine on its finished signal. Each job is held in a unique_ptr with auto-delete off, so
 * it can still be queried after finishing and is freed when the task ends. A missing entry is a
 * normal result for reading and removing; any other error raises a PlatformException.
 */
#include "plugins/secure_storage_keychain/keychain_secure_storage.h"

#include "engine/platform_exception.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

// Any keyring failure but a missing entry means the store is unusable (locked,
// absent, refused); the message never carries the secret.
[[noreturn]] void fail(const QKeychain::Job& job) {
    throw engine::PlatformException("secure-storage-unavailable",
                            "No secure storage: " + job.errorString().toStdString());
}

template <class Job>
QCoro::Task<> run(Job* job) {
    // Without this the job would delete itself on finishing, and the error checks after the await
    // would read a freed object.
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

}  // namespace

KeychainSecureStorage::KeychainSecureStorage(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key) {
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(service_);
    job->setInsecureFallback(false);
    job->setKey(key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) fail(*job);
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStorage::write(QString key, QString value) {
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service_);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError) fail(*job);
}

QCoro::Task<> KeychainSecureStorage::remove(QString key) {
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(service_);
    job->setInsecureFallback(false);
    job->setKey(key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound) co_return;
    if (job->error() != QKeychain::NoError) fail(*job);
}
