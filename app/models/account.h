/*
 * Declares immutable records for an organisation and for the signed-in user. Each is created only
 * through fromJson, because the default constructors are private. Most fields are optional, so an
 * absent JSON value stays distinct from false, zero or empty, while name and slug default to empty
 * text instead. Equality compares every field.
 */
#pragma once

#include "app/models/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

// The organisation (channel owner) a creator works for.
class OrgSummary {
public:
    static OrgSummary fromJson(const Json& map);

    std::optional<qint64> id() const { return id_; }
    const QString& name() const { return name_; }
    const QString& slug() const { return slug_; }
    const std::optional<QString>& themeColor() const { return themeColor_; }
    const std::optional<QString>& artworkUrl() const { return artworkUrl_; }
    const std::optional<QString>& channelUrl() const { return channelUrl_; }
    std::optional<bool> canBroadcast() const { return canBroadcast_; }
    const std::optional<QString>& creatorType() const { return creatorType_; }

    // True only when the creator type is exactly "church"; an absent type gives false.
    bool isChurch() const;
    // The channel's own address when the service gives one, else the public
    // site's "/c/{slug}" page.
    QString publicChannelUrl() const;

    bool operator==(const OrgSummary&) const = default;

private:
    OrgSummary() = default;

    std::optional<qint64> id_;
    QString name_;
    QString slug_;
    std::optional<QString> themeColor_;
    std::optional<QString> artworkUrl_;
    std::optional<QString> channelUrl_;
    std::optional<bool> canBroadcast_;
    std::optional<QString> creatorType_;
};

// The signed-in creator.
class AppUser {
public:
    static AppUser fromJson(const Json& map);

    const QList<OrgSummary>& organizations() const { return organizations_; }
    std::optional<qint64> id() const { return id_; }
    const QString& name() const { return name_; }
    const std::optional<QString>& email() const { return email_; }
    // An absent value stays empty instead of becoming false, so callers can tell that the state is
    // unknown.
    std::optional<bool> onboarded() const { return onboarded_; }

    bool operator==(const AppUser&) const = default;

private:
    AppUser() = default;

    QList<OrgSummary> organizations_;
    std::optional<qint64> id_;
    QString name_;
    std::optional<QString> email_;
    std::optional<bool> onboarded_;
};
