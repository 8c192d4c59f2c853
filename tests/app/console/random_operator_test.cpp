// The random operator, a few hundred steps a seed, against the stand-in
// service in this process. VELTRANE_RANDOM_SEED replays one seed.

#include "tests/app/console/random_operator.h"
#include "tests/devservice/service_fixture.h"

#include <QUrl>

namespace {

// Each test runs against the fixture's service, and newCreator and origin are called on it.
class RandomOperator : public devservice::testing::ServiceTest {};

TEST_F(RandomOperator, EverythingAtOnceBreaksNothing) {
    std::vector<unsigned> seeds = {1, 2, 3};
    // A non-empty VELTRANE_RANDOM_SEED replaces the three default seeds with that one. toUInt
    // gives 0 for text that is not a number, so such a value replays seed 0.
    if (const QByteArray chosen = qgetenv("VELTRANE_RANDOM_SEED"); !chosen.isEmpty()) seeds = {chosen.toUInt()};
    for (unsigned seed : seeds) {
        // Each seed signs in as its own creator from newCreator.
        const devservice::testing::Creator creator = newCreator();
        // Only the port of origin() is passed on, not the whole URL.
        randomoperator::Operator person(QUrl(QString::fromStdString(origin())).port(),
                                        QString::fromStdString(creator.email),
                                        QString::fromStdString(creator.password), seed);
        // The run takes 250 steps per seed.
        const randomoperator::Outcome outcome = person.run(250);
        std::string broken;
        for (const auto& line : outcome.broken) broken += "\n  " + line;
        // EXPECT rather than ASSERT, so a broken seed does not stop the other seeds. The message
        // names the seed to replay and lists each broken line on its own indented line.
        EXPECT_TRUE(outcome.broken.empty()) << "seed " << seed << " (replay with VELTRANE_RANDOM_SEED=" << seed
                                            << "):" << broken;
    }
}

}  // namespace
