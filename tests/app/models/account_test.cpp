/*
 * Checks how AppUser and OrgSummary are built from parsed JSON through their static fromJson
 * readers. It covers every field being read, the defaults an empty object gives, and the rule that
 * one badly typed value, even inside a nested organization, makes the whole read throw
 * AppException. It also checks OrgSummary's derived values: the public channel address and the
 * case-sensitive church test.
 */
#include "app/models/account.h"

#include "app/models/json_read.h"

#include <gtest/gtest.h>

namespace {

TEST(AppUserTest, ReadsEveryFieldWithOrganizations) {
    // The id arrives as the text "12" yet reads as the number 12, the unknown "extra" key causes
    // no failure, and a null channel_url becomes an empty optional.
    const AppUser user = AppUser::fromJson(Json::parse(R"({
        "id": "12", "name": "Ada", "email": "ada@example.org", "onboarded": true, "extra": [1],
        "organizations": [{"id": 3, "name": "Grace Chapel", "slug": "grace", "theme_color": "#112233",
                           "artwork_url": "https://a/art.png", "channel_url": null,
                           "can_broadcast": true, "creator_type": "church"}]})"));
    EXPECT_EQ(user.id(), 12);
    EXPECT_EQ(user.name(), QStringLiteral("Ada"));
    EXPECT_EQ(user.email(), QStringLiteral("ada@example.org"));
    EXPECT_EQ(user.onboarded(), true);
    ASSERT_EQ(user.organizations().size(), 1);
    const OrgSummary& org = user.organizations().front();
    EXPECT_EQ(org.id(), 3);
    EXPECT_EQ(org.slug(), QStringLiteral("grace"));
    EXPECT_EQ(org.themeColor(), QStringLiteral("#112233"));
    EXPECT_EQ(org.artworkUrl(), QStringLiteral("https://a/art.png"));
    EXPECT_EQ(org.channelUrl(), std::nullopt);
    EXPECT_EQ(org.canBroadcast(), true);
    EXPECT_TRUE(org.isChurch());
}

// An empty object is accepted: optional fields become nullopt, name becomes an empty QString, and
// the organization list is empty rather than failing.
TEST(AppUserTest, DefaultsForAnEmptyObject) {
    const AppUser user = AppUser::fromJson(Json::object());
    EXPECT_TRUE(user.organizations().isEmpty());
    EXPECT_EQ(user.id(), std::nullopt);
    EXPECT_EQ(user.name(), QString());
    EXPECT_EQ(user.email(), std::nullopt);
    EXPECT_EQ(user.onboarded(), std::nullopt);
}

// Each string alone must throw: a number for text, text for a boolean, a non-object list entry, a
// wrong type inside an organization, and an object where a list belongs.
TEST(AppUserTest, WrongTypesFailTheWholeRecord) {
    for (const char* bad : {R"({"email": 5})", R"({"onboarded": "yes"})", R"({"organizations": [1]})",
                            R"({"organizations": [{"slug": false}]})", R"({"organizations": {}})"}) {
        EXPECT_THROW(AppUser::fromJson(Json::parse(bad)), AppException) << bad;
    }
}

TEST(OrgSummaryTest, PublicChannelUrl) {
    const auto org = [](const char* json) { return OrgSummary::fromJson(Json::parse(json)); };
    EXPECT_EQ(org(R"({"slug": "grace", "channel_url": "https://x/grace"})").publicChannelUrl(),
              QStringLiteral("https://x/grace"));
    // An empty channel_url counts as absent, so the address is built from the site root, then
    // "/c/", then the slug.
    EXPECT_EQ(org(R"({"slug": "grace", "channel_url": ""})").publicChannelUrl(),
              QStringLiteral("https://veltrane.tv/c/grace"));
    EXPECT_EQ(org(R"({"slug": "grace"})").publicChannelUrl(), QStringLiteral("https://veltrane.tv/c/grace"));
    // The environment variable replaces the site root, so slug "grace" gives the local root plus
    // "/c/grace". It is unset afterwards so later tests see the default root again.
    qputenv("VELTRANE_PUBLIC_SITE_URL", "http://127.0.0.1:8080");
    EXPECT_EQ(org(R"({"slug": "grace"})").publicChannelUrl(), QStringLiteral("http://127.0.0.1:8080/c/grace"));
    qunsetenv("VELTRANE_PUBLIC_SITE_URL");
}

// Only the exact lowercase "church" counts; "Church" and a missing creator_type both give false.
TEST(OrgSummaryTest, IsChurchOnlyForChurch) {
    EXPECT_FALSE(OrgSummary::fromJson(Json::parse(R"({"creator_type": "Church"})")).isChurch());
    EXPECT_FALSE(OrgSummary::fromJson(Json::object()).isChurch());
}

}  // namespace
