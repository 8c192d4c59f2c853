/*
 * Builds organisation and user records from service JSON through the jsonread helpers, and derives
 * the church flag and the public channel address from them.
 */
#include "app/models/account.h"

#include "app/config.h"
#include "app/models/json_read.h"

using namespace jsonread;

OrgSummary OrgSummary::fromJson(const Json& map) {
    OrgSummary org;
    // optInt accepts numbers or numeric strings and gives nothing for anything it cannot read.
    org.id_ = optInt(map, "id");
    org.name_ = text(map, "name", QString());
    org.slug_ = text(map, "slug", QString());
    org.themeColor_ = optText(map, "theme_color");
    org.artworkUrl_ = optText(map, "artwork_url");
    org.channelUrl_ = optText(map, "channel_url");
    org.canBroadcast_ = optBool(map, "can_broadcast");
    org.creatorType_ = optText(map, "creator_type");
    return org;
}

bool OrgSummary::isChurch() const { return creatorType_ == QStringLiteral("church"); }

QString OrgSummary::publicChannelUrl() const {
    if (channelUrl_ && !channelUrl_->isEmpty()) return *channelUrl_;
    // An absent or empty channel address falls back here: slug "grace" gives the public site URL
    // followed by "/c/grace".
    return config::publicSiteUrl() + QStringLiteral("/c/") + slug_;
}

AppUser AppUser::fromJson(const Json& map) {
    AppUser user;
    // Any organisation entry that is not an object makes the whole user fail to parse.
    user.organizations_ = strictList<OrgSummary>(map, "organizations");
    user.id_ = optInt(map, "id");
    user.name_ = text(map, "name", QString());
    user.email_ = optText(map, "email");
    user.onboarded_ = optBool(map, "onboarded");
    return user;
}
