// The app's own ApiClient against the real stand-in service: every group of
// operations end to end, on 127.0.0.1.

#include "app/services/api_client.h"
#include "tests/devservice/service_fixture.h"
#include "tests/support/async.h"

using testsupport::await;

namespace {

template <class T>
std::optional<int> apiStatusOf(QCoro::Task<T>&& task) {
    try {
        await(std::move(task));
    } catch (const ApiException& e) {
        return e.statusCode();
    }
    ADD_FAILURE() << "no ApiException";
    return std::nullopt;
}

class StandIn : public devservice::testing::ServiceTest {
protected:
    void SetUp() override {
        creator = newCreator();
        api.token = QString::fromStdString(creator.token);
        stream = QString::fromStdString(creator.streams.front());
    }

    devservice::testing::Creator creator;
    ApiClient api{QString::fromStdString(origin() + "/api/v1")};
    QString stream;
};

}  // namespace

TEST_F(StandIn, SignInHomeAndSignOut) {
    api.token.reset();
    const LoginResult signedIn =
        await(api.login(" " + QString::fromStdString(creator.email) + " ", QString::fromStdString(creator.password)));
    EXPECT_EQ(api.token, signedIn.token);
    EXPECT_EQ(await(api.me()), signedIn.user);
    const CreatorHome home = await(api.creatorHome());
    EXPECT_EQ(home.streams().size(), 2);
    EXPECT_TRUE(home.canBroadcast());
    ASSERT_TRUE(home.organization());
    EXPECT_TRUE(home.organization()->isChurch());

    await(api.logout());
    EXPECT_EQ(api.token, std::nullopt);
    api.token = signedIn.token;
    EXPECT_EQ(apiStatusOf(api.creatorHome()), 401);
}

TEST_F(StandIn, ARejectedTokenRunsTheSessionsHandler) {
    bool ran = false;
    api.onUnauthorized = [&ran]() -> QCoro::Task<> {
        ran = true;
        co_return;
    };
    api.token = QStringLiteral("not-a-token");
    EXPECT_EQ(apiStatusOf(api.creatorHome()), 401);
    EXPECT_TRUE(ran);
}
