/*
 * Fills the database with accounts for development. seedCreator inserts one organisation, its
 * user, and its streams with a live board each, while seedDemo uses it once for the demo church
 * and otherwise only resets the demo password. Ids come from lastInsertId right after each insert,
 * so the inserts must stay in this order.
 */
#include "devservice/store/seed.h"

#include "devservice/http/http_support.h"
#include "devservice/store/crypto.h"

#include <optional>
#include <utility>

namespace devservice {

SeededCreator seedCreator(Database& db, const CreatorSeed& seed) {
    const std::string passwordHash = hashPassword(seed.password);
    return db.transaction([&] {
        SeededCreator out{};
        // slug and email are UNIQUE, so seeding a slug or email that already exists makes an
        // insert fail.
        db.prepare(
              "INSERT INTO organizations (name, slug, creator_type, can_broadcast, theme_color) "
              "VALUES (?, ?, ?, ?, ?)")
            .bindAll(seed.organizationName, seed.slug, seed.creatorType, seed.canBroadcast ? 1 : 0,
                     "#14b8a6")
            .run();
        out.organizationId = db.lastInsertId();
        db.prepare(
              "INSERT INTO users (organization_id, name, email, password_hash) VALUES (?, ?, ?, ?)")
            .bindAll(out.organizationId, seed.userName, seed.email, passwordHash)
            .run();
        out.userId = db.lastInsertId();
        for (const auto& title : seed.streamTitles) {
            std::string uuid = randomUuid();
            db.prepare(
                  "INSERT INTO streams (uuid, organization_id, title, description) VALUES (?, ?, "
                  "?, ?)")
                .bindAll(uuid, out.organizationId, title,
                         "Audio stream of " + seed.organizationName)
                .run();
            // lastInsertId here is still the stream just inserted, so each stream gets its own
            // live board row with every optional column null.
            db.prepare("INSERT INTO live_boards (stream_id, updated_at) VALUES (?, ?)")
                .bindAll(db.lastInsertId(), utcNow())
                .run();
            out.streamUuids.push_back(uuid);
        }
        return out;
    });
}

void seedDemo(Database& db, const std::string& demoPassword) {
    // The check and the insert are one transaction: a first start never
    // seeds twice.
    db.transaction([&] {
        std::optional<std::pair<std::int64_t, std::string>> demo;
        {
            // The statement is scoped so it is gone before any write; the email column is NOCASE,
            // so this lookup ignores ASCII case.
            auto s = db.prepare("SELECT id, password_hash FROM users WHERE email = ?");
            s.bindAll(kDemoEmail);
            if (s.step()) demo.emplace(s.integer(0), s.text(1));
        }
        if (!demo) {
            seedCreator(db, CreatorSeed{"Grace Chapel",
                                        "grace-chapel",
                                        "church",
                                        true,
                                        "Demo Creator",
                                        kDemoEmail,
                                        demoPassword,
                                        {"Sunday Service", "Midweek Prayer"}});
        } else if (!verifyPassword(demo->second, demoPassword)) {
            // An existing demo user keeps its hash when the given password already verifies; only
            // a mismatch is rehashed.
            db.prepare("UPDATE users SET password_hash = ? WHERE id = ?")
                .bindAll(hashPassword(demoPassword), demo->first)
                .run();
        }
    });
}

}  // namespace devservice
