// The random operator for a long run: every action the console enables, at
// random, against the stand-in service as its own process, answers late at
// random, every invariant checked after each step. Prints the steps run, the
// time they took and what broke, if anything.
//   console_random_operator [steps=100000] [seed=1]
#include "tests/app/console/random_operator.h"
#include "tests/support/devservice_process.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("unknown");
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const long steps = argc > 1 ? std::max(1L, std::atol(argv[1])) : 100000;
    const unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 1;
    std::printf("load average before: %s\n", qPrintable(loadAverage()));

    testsupport::DevServiceProcess service;
    if (!service.running()) return std::fprintf(stderr, "the stand-in service did not start\n"), 1;
    QElapsedTimer wall;
    wall.start();
    randomoperator::Outcome outcome;
    {
        randomoperator::Operator person(service.port(), testsupport::DevServiceProcess::kDemoEmail,
                                        testsupport::DevServiceProcess::kDemoPassword, seed);
        outcome = person.run(steps);
    }
    std::printf("seed %u: %ld of %ld steps in %.0f s, %zu broken; load average after: %s\n", seed,
                outcome.steps, steps, wall.elapsed() / 1000.0, outcome.broken.size(), qPrintable(loadAverage()));
    for (const auto& line : outcome.broken) std::printf("  %s\n", line.c_str());
    return outcome.broken.empty() ? 0 : 1;
}
