// Typed parses, completions and spoken parses per second. Each benchmark
// cycles through a few realistic inputs, including ones that fail.

#include "app/scripture/books.h"
#include "app/scripture/inline_completion.h"
#include "app/scripture/reference.h"
#include "app/scripture/spoken.h"

#include <benchmark/benchmark.h>

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Eight typed references feed both typedParse and nextVerse; the header says some inputs fail, so
// the failing paths are timed alongside the ones that succeed.
const QStringList typedRefs{
    u"John 3:16"_s,      u"1 cor 13:4-7"_s,      u"Song of Solomon 2:1"_s, u"Psalm 119:176"_s,
    u"Phil 4:13"_s,      u"Revelation 22:21"_s,  u"III John 1:15"_s,       u"Xyz 1:1"_s,
};

// Seven partial queries feed both bookCompletion and inlineHint, so the two are measured over the
// same inputs.
const QStringList typedQueries{
    u"ge"_s, u"jo"_s, u"1 cor 13"_s, u"jn 3:16"_s, u"song of s"_s, u"phil 4"_s, u"xyz"_s,
};

// Twenty words each, as a recognizer delivers them mid-sermon.
const QStringList transcripts{
    u"turn with me to first Corinthians chapter thirteen verse four where Paul says love is "
    "patient and love is kind"_s,
    u"so in John 3 16 Jesus says this and then as Romans 8 28 says all things work for good"_s,
    u"Psalm twenty three verse one the Lord is my shepherd I shall not want he makes me lie "
    "down there"_s,
    u"and we will come back to that after the next song so please stay with us for a "
    "short moment"_s,
};

// Runs `run` on one input per iteration, taking the list in turn and wrapping round, so with eight
// inputs iteration nine uses the first again; DoNotOptimize keeps each result alive so the call
// cannot be dropped as unused.
template <typename Run>
void cycle(benchmark::State& state, const QStringList& inputs, Run run) {
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(inputs[i]));
        i = (i + 1) % inputs.size();
    }
    // One item per iteration, so the reported rate is inputs handled per second.
    state.SetItemsProcessed(state.iterations());
}

void typedParse(benchmark::State& state) {
    cycle(state, typedRefs, [](const QString& text) { return scripture::parseScriptureRef(text); });
}

void nextVerse(benchmark::State& state) {
    cycle(state, typedRefs, [](const QString& text) { return scripture::nextVerseRef(text); });
}

void bookCompletion(benchmark::State& state) {
    cycle(state, typedQueries,
          [](const QString& text) { return scripture::inferBookCompletion(text); });
}

void inlineHint(benchmark::State& state) {
    cycle(state, typedQueries, [](const QString& text) {
        // The selection is an empty range at the end of the text, and only the ghost part of the
        // hint is returned to be kept alive.
        return scripture::inlineHintAfterEdit(text, {text.size(), text.size()}, true).ghost;
    });
}

void spokenParse(benchmark::State& state) {
    cycle(state, transcripts,
          [](const QString& text) { return scripture::parseSpokenReference(text); });
}

}  // namespace

// Each registration times one function over its own input list through cycle.
BENCHMARK(typedParse);
BENCHMARK(nextVerse);
BENCHMARK(bookCompletion);
BENCHMARK(inlineHint);
BENCHMARK(spokenParse);
