/*
 * Adapts the acoustic model to one speaker from recorded sentences by running sphinxtrain's
 * programs in a scratch folder beside the profile. The programs run in order: model conversion,
 * feature extraction, bw alignment and mllr_solve. The resulting MLLR transform is then tested by
 * listening to every sentence with and without it, on two threads at once. The new profile
 * replaces the old one only when the score says to keep it. Cancellation travels as the Cancelled
 * exception from runProgram or misheardWords and turns into an empty result. Every other failure
 * is a non-permanent DecoderError.
 */
#include "plugins/speech_pocketsphinx/voice_adaptation.h"

#include "plugins/speech_pocketsphinx/edit_distance.h"
#include "plugins/speech_pocketsphinx/listening_decoder.h"
#include "plugins/speech_pocketsphinx/pronunciations.h"
#include "plugins/speech_pocketsphinx/wav_file.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace speech {

namespace {

namespace fs = std::filesystem;

// Adaptation errors are never marked permanent, since new recordings or a retry can succeed.
[[noreturn]] void fail(const std::string& sentence) { throw DecoderError(sentence, false); }

// Thrown only to unwind a cancelled run; run() catches it and returns nullopt.
struct Cancelled {};

// Runs a program to its end, or kills it once `cancelled` turns true; each
// line it prints goes to `onLine`. A program that fails ends the adaptation
// with `what` and the last lines it printed.
void runProgram(const std::string& program, const QStringList& arguments,
                const std::atomic<bool>& cancelled, const std::string& what,
                const std::function<void(const QString&)>& onLine = {}) {
    // Both of the program's output channels are merged, so the tail of its output includes its
    // error messages.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromStdString(program), arguments);
    // A program that cannot be started within 10 s ends the adaptation.
    if (!process.waitForStarted(10000))
        fail(what + ": " + program + " cannot be started (is sphinxtrain installed?).");
    QStringList tail;
    auto read = [&] {
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            if (onLine) onLine(line);
            tail.append(line);
            // Only the last three lines are kept for the failure message.
            if (tail.size() > 3) tail.removeFirst();
        }
    };
    // The loop polls every 100 ms so that output is passed on and cancellation is noticed while
    // the program runs.
    while (!process.waitForFinished(100)) {
        read();
        if (cancelled) {
            process.kill();
            // After a kill, the loop waits up to 5 s for the process to go before unwinding.
            process.waitForFinished(5000);
            throw Cancelled{};
        }
        // waitForFinished also returns false once no process is running, so without this check the
        // loop would never end after the program has exited.
        if (process.state() == QProcess::NotRunning) break;
    }
    read();
    // A crash or a non-zero exit code fails the step with the last lines joined by " / ".
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail(what + " failed: " + tail.join(QStringLiteral(" / ")).toStdString());
}

// The options a model's feature extraction was trained with ("-feat 1s_c_d_dd").
std::map<std::string, std::string> featureParameters(const fs::path& model) {
    std::map<std::string, std::string> parameters;
    std::ifstream in(model / "feat.params");
    // Reads whitespace-separated pairs. A missing file gives an empty map, and a repeated name
    // keeps its last value.
    for (std::string name, value; in >> name >> value;) parameters[name] = value;
    return parameters;
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A sentence as the adaptation reads it: its samples and its words.
struct Sentence {
    std::vector<std::int16_t> samples;
    std::vector<std::string> words;
};

// How many words listening gets wrong in the sentences with this model.
std::size_t misheardWords(const SpeechModel& model, const std::vector<Sentence>& sentences,
                          const std::function<void()>& onSentence,
                          const std::atomic<bool>& cancelled) {
    // Each call builds its own decoder, so the two calls that run in parallel share no decoder
    // state.
    ListeningDecoder decoder(model);
    std::size_t misheard = 0;
    for (const Sentence& sentence : sentences) {
        if (cancelled) throw Cancelled{};
        std::vector<Hypothesis> heard;
        decoder.feed(sentence.samples, heard);
        decoder.finish(heard);
        std::vector<std::string> words;
        for (const Hypothesis& hypothesis : heard) {
            // Only final hypotheses count. Partials repeat words that a later final holds.
            if (!hypothesis.final) continue;
            for (std::string& word : wordsOf(hypothesis.words)) words.push_back(std::move(word));
        }
        // Errors are summed over all sentences as editDistance between the heard words and the
        // sentence's words.
        misheard += editDistance(words, sentence.words);
        onSentence();
    }
    return misheard;
}

}  // namespace

TrainingTools TrainingTools::fromEnvironment() {
    TrainingTools tools;
    // Only the sphinxtrain folder comes from the environment. An unset or empty variable keeps the
    // default.
    if (const char* folder = std::getenv("VELTRANE_SPHINXTRAIN_DIR"); folder && *folder)
        tools.sphinxtrain = folder;
    return tools;
}

// Expands PocketSphinx's quantised sendump into the float mixture_weights file that bw reads.
void writeMixtureWeights(const std::string& sendump, const std::string& mixtureWeights) {
    std::ifstream in(sendump, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::size_t at = 0;
    auto readInt = [&]() -> std::int32_t {
        // Every read is bounds-checked, so a truncated file fails instead of reading past the end.
        if (at + 4 > bytes.size()) fail("The speech model's sendump is damaged.");
        std::int32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        at += 4;
        return value;
    };
    // A header of strings, each after its length; an empty one ends it.
    for (std::int32_t length; (length = readInt()) != 0;) {
        if (length < 0 || at + std::size_t(length) > bytes.size())
            fail("The speech model's sendump is damaged.");
        at += std::size_t(length);
    }
    const std::int32_t codewords = readInt();
    const std::int32_t senones = readInt();
    // The bytes after the header must be a whole number of codeword-by-senone tables. For example,
    // 4 codewords and 10 senones with 120 bytes left give 3 streams; 121 bytes would fail.
    if (codewords <= 0 || senones <= 0 || (bytes.size() - at) % (std::size_t(codewords) * senones))
        fail("The speech model's sendump is damaged.");
    const std::size_t streams = (bytes.size() - at) / (std::size_t(codewords) * senones);

    // Stored stream by stream and codeword by codeword; written senone by
    // senone, then stream, then codeword.
    std::vector<float> weights(std::size_t(senones) * streams * codewords);
    const double logBase = std::log(1.0001);
    for (std::size_t f = 0; f < streams; ++f)
        for (std::size_t c = 0; c < std::size_t(codewords); ++c)
            for (std::size_t s = 0; s < std::size_t(senones); ++s) {
                // Each byte q stands for a weight of 1.0001 raised to -(q·1024). A byte of 0 gives
                // 1.0, and a byte of 1 gives about 0.903.
                const unsigned quantised = bytes[at + (f * codewords + c) * senones + s];
                weights[(s * streams + f) * codewords + c] =
                    float(std::exp(-double(quantised << 10) * logBase));
            }
    // Each senone's mixture for each stream is scaled to sum to 1.
    for (std::size_t mixture = 0; mixture < std::size_t(senones) * streams; ++mixture) {
        float* first = weights.data() + mixture * codewords;
        double sum = 0;
        for (std::size_t c = 0; c < std::size_t(codewords); ++c) sum += first[c];
        for (std::size_t c = 0; c < std::size_t(codewords); ++c) first[c] = float(first[c] / sum);
    }

    std::ofstream out(mixtureWeights, std::ios::binary);
    std::string header = "s3\nversion 1.0\n";
    const std::string end = "endhdr\n";
    while ((header.size() + end.size()) % 4) header += ' ';
    header += end;
    out << header;
    // After the text header comes a marker word, followed by the three dimensions and the total
    // count of floats.
    const std::uint32_t head[] = {0x11223344u, std::uint32_t(senones), std::uint32_t(streams),
                                  std::uint32_t(codewords), std::uint32_t(weights.size())};
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    out.write(reinterpret_cast<const char*>(weights.data()),
              std::streamsize(weights.size() * sizeof(float)));
    if (!out) fail("The training files cannot be written.");
}

VoiceAdaptation::VoiceAdaptation(SpeechModel model, TrainingTools tools)
    : model_(std::move(model)), tools_(std::move(tools)) {}

std::optional<AdaptationScore> VoiceAdaptation::run(const std::vector<TrainingClip>& clips,
                                                    const std::string& profileFolder,
                                                    const Progress& progress,
                                                    const std::atomic<bool>& cancelled) const {
    if (clips.empty()) fail("There are no recordings to train with.");
    const fs::path profile(profileFolder);
    // The scratch folder is "<profile>.work" in the same parent folder. Renaming its profile
    // folder into place at the end then stays within one filesystem.
    const fs::path work = profile.parent_path() / (profile.filename().string() + ".work");
    std::error_code ignored;
    // Leftovers from an interrupted run are removed before starting.
    fs::remove_all(work, ignored);
    fs::create_directories(work / "wav");
    fs::create_directories(work / "features");
    fs::create_directories(work / "counts");
    fs::create_directories(work / "profile");
    // Cleanup deletes the scratch folder on every way out of run, including throws and
    // cancellation.
    struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } cleanup{work};
    auto report = [&](double fraction) {
        if (progress) progress(fraction);
    };
    AdaptationScore score;

    try {
        const fs::path model(model_.acousticModel);
        // bw reads a text model definition and plain mixture weights; the
        // model ships both in PocketSphinx's compact forms.
        runProgram(tools_.mdefConverter,
                   {QStringLiteral("-text"), QString::fromStdString((model / "mdef").string()),
                    QString::fromStdString((work / "mdef.txt").string())},
                   cancelled, "Preparing the model");
        // A mixture_weights file that the model ships is used as it is. Otherwise one is expanded
        // into the scratch folder.
        const fs::path weights = fs::exists(model / "mixture_weights")
                                     ? model / "mixture_weights"
                                     : work / "mixture_weights";
        if (!fs::exists(weights)) writeMixtureWeights((model / "sendump").string(), weights);
        report(0.05);

        // Every word said must have a pronunciation.
        const std::map<std::string, std::string> pronunciations =
            firstPronunciations({model_.dictionary, model_.domainDictionary});
        std::set<std::string> needed;
        std::vector<Sentence> sentences;
        std::ofstream ids(work / "clips.fileids");
        std::ofstream transcripts(work / "clips.transcription");
        for (std::size_t i = 0; i < clips.size(); ++i) {
            // Written afresh in the plain form sphinx_fe reads.
            const std::vector<std::int16_t> samples = readWav(clips[i].audioPath);
            if (samples.empty())
                fail(fs::path(clips[i].audioPath).filename().string() +
                     " is not a 16 kHz mono 16-bit WAV recording.");
            char name[16];
            // Clips are named clip001, clip002 and so on. The name is padded to three digits, and
            // more digits are used past 999.
            std::snprintf(name, sizeof name, "clip%03zu", i + 1);
            writeWav((work / "wav" / (std::string(name) + ".wav")).string(), samples);
            std::string said;
            Sentence sentence{samples, {}};
            for (std::string word : wordsOf(clips[i].words)) {
                // Words are lowercased before lookup, and an unknown word stops the run before any
                // program is run.
                for (char& c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
                if (!pronunciations.count(word))
                    fail("The recognizer does not know the word “" + word + "”.");
                needed.insert(word);
                said += (said.empty() ? "" : " ") + word;
                sentence.words.push_back(std::move(word));
            }
            sentences.push_back(std::move(sentence));
            ids << name << '\n';
            // Each transcript line wraps the words in sentence markers and ends with the clip's
            // name. It is written in the same order as the fileids, so bw pairs them line by line.
            transcripts << "<s> " << said << " </s> (" << name << ")\n";
        }
        ids.close();
        transcripts.close();
        std::ofstream dictionary(work / "clips.dict");
        for (const std::string& word : needed) dictionary << word << ' ' << pronunciations.at(word) << '\n';
        dictionary.close();

        // bw must extract features the way the model was trained, so its options are taken from
        // the model's feat.params. Each option has a fallback in case the file or the name is
        // absent.
        const auto features = featureParameters(model);
        auto feature = [&](const std::string& name, const std::string& fallback) {
            const auto it = features.find(name);
            return QString::fromStdString(it == features.end() ? fallback : it->second);
        };
        auto path = [](const fs::path& p) { return QString::fromStdString(p.string()); };
        runProgram(tools_.featureExtractor,
                   {QStringLiteral("-argfile"), path(model / "feat.params"),
                    QStringLiteral("-samprate"), QStringLiteral("16000"), QStringLiteral("-c"),
                    path(work / "clips.fileids"), QStringLiteral("-di"), path(work / "wav"),
                    QStringLiteral("-do"), path(work / "features"), QStringLiteral("-ei"),
                    QStringLiteral("wav"), QStringLiteral("-eo"), QStringLiteral("mfc"),
                    QStringLiteral("-mswav"), QStringLiteral("yes")},
                   cancelled, "Reading the recordings");
        report(0.15);

        // Aligns each clip to its words and counts what the model heard. Its
        // normalisation is "current": bw reads each clip whole.
        std::size_t aligned = 0;
        std::size_t refused = 0;
        runProgram(
            tools_.sphinxtrain + "/bw",
            {QStringLiteral("-hmmdir"), path(model), QStringLiteral("-moddeffn"),
             path(work / "mdef.txt"), QStringLiteral("-ts2cbfn"),
             QLatin1Char('.') + feature("-model", "ptm") + QLatin1Char('.'),
             QStringLiteral("-feat"), feature("-feat", "1s_c_d_dd"), QStringLiteral("-svspec"),
             feature("-svspec", "0-12/13-25/26-38"), QStringLiteral("-cmn"),
             QStringLiteral("current"), QStringLiteral("-agc"), feature("-agc", "none"),
             QStringLiteral("-dictfn"), path(work / "clips.dict"), QStringLiteral("-fdictfn"),
             path(model / "noisedict"), QStringLiteral("-ctlfn"), path(work / "clips.fileids"),
             QStringLiteral("-lsnfn"), path(work / "clips.transcription"),
             QStringLiteral("-accumdir"), path(work / "counts"), QStringLiteral("-mixwfn"),
             path(weights), QStringLiteral("-cepdir"), path(work / "features")},
            cancelled, "Aligning the recordings", [&](const QString& line) {
                // Lines ending in " ignored" count as clips that bw refused. Lines starting with
                // "utt>" count toward progress over 0.15–0.55.
                if (line.endsWith(QStringLiteral(" ignored"))) ++refused;
                if (!line.startsWith(QStringLiteral("utt>"))) return;
                ++aligned;
                report(0.15 + 0.4 * double(aligned) / double(clips.size()));
            });
        // Some refused clips are tolerated; the run fails only when every clip was refused.
        if (refused == clips.size()) fail("None of the recordings matched its words.");

        runProgram(tools_.sphinxtrain + "/mllr_solve",
                   {QStringLiteral("-meanfn"), path(model / "means"), QStringLiteral("-varfn"),
                    path(model / "variances"), QStringLiteral("-outmllrfn"),
                    path(work / "profile" / kVoiceTransform), QStringLiteral("-accumdir"),
                    path(work / "counts")},
                   cancelled, "Computing the adaptation");
        // mllr_solve can exit normally without writing a transform, so the file is checked.
        if (!fs::exists(work / "profile" / kVoiceTransform))
            fail("Computing the adaptation gave no result.");
        report(0.6);

        SpeechModel untrained = model_;
        untrained.voiceProfile.clear();
        SpeechModel trained = model_;
        // The trained model points at the scratch profile, so it can be tested before it replaces
        // anything.
        trained.voiceProfile = (work / "profile").string();
        std::mutex reporting;
        std::size_t listened = 0;
        // Both listening threads report here, and the mutex keeps the count and the progress calls
        // serialised. The denominator leaves one step over, so that with 10 sentences the last
        // listen reaches about 0.98 and only the final report gives 1.0.
        auto onSentence = [&] {
            const std::lock_guard hold(reporting);
            report(0.6 + 0.4 * double(++listened) / double(2 * sentences.size() + 1));
        };
        // Both listen at once, each about half a second per second of speech.
        auto withTraining = std::async(std::launch::async, [&] {
            return misheardWords(trained, sentences, onSentence, cancelled);
        });
        score.misheardUntrained = misheardWords(untrained, sentences, onSentence, cancelled);
        // get() also rethrows any exception from the training thread, including Cancelled.
        score.misheardTrained = withTraining.get();
    } catch (const Cancelled&) {
        return std::nullopt;
    } catch (const fs::filesystem_error& error) {
        fail(std::string("The training files cannot be written: ") + error.what());
    }
    // When the score is not kept, the existing profile stays as it was and Cleanup discards the
    // new one.
    if (!score.kept()) return score;

    // The new profile replaces the old one whole.
    const fs::path old = profile.parent_path() / (profile.filename().string() + ".old");
    fs::remove_all(old, ignored);
    // The old profile is moved aside rather than deleted first, so it exists under some name until
    // the new one is in place.
    if (fs::exists(profile)) fs::rename(profile, old);
    fs::rename(work / "profile", profile);
    fs::remove_all(old, ignored);
    report(1.0);
    return score;
}

}  // namespace speech
