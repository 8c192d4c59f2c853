// What the decoder hears in 16 kHz mono WAV files, one line per final result
// ("file<TAB>seconds<TAB>words"), with the tuning given on the command line:
// for trying decoder settings on the accuracy set quickly. --alone hears with
// one of the two decoders by itself: the general one (at the given domain
// weight) or the domain one.
//
//   heard_words [--domain-weight W] [--agreement A|off] [--lw W] [--noise N]
//               [--noise-share S] [--post FRAMES] [--alone general|domain]
//               [--sphinx -option value]... FILE.wav...

#include "plugins/speech_pocketsphinx/listening_decoder.h"
#include "plugins/speech_pocketsphinx/wav_file.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

template <typename Decoder>
void hear(Decoder& decoder, const std::vector<std::string>& files) {
    std::vector<speech::Hypothesis> heard;
    for (const std::string& file : files) {
        decoder.feed(speech::readWav(file), heard);
        decoder.finish(heard);
        for (const auto& h : heard)
            if (h.final)
                std::cout << file << '\t' << h.endSeconds << '\t' << h.words << '\n';
        heard.clear();
    }
}

}  // namespace

int main(int argc, char** argv) {
    speech::DecoderTuning tuning;
    std::string alone;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&] { return std::string(i + 1 < argc ? argv[++i] : ""); };
        if (arg == "--domain-weight") {
            tuning.domainWeight = std::stof(next());
        } else if (arg == "--agreement") {
            const std::string value = next();
            if (value == "off")
                tuning.domainAgreement.reset();
            else
                tuning.domainAgreement = std::stod(value);
        } else if (arg == "--lw") {
            tuning.languageWeight = std::stof(next());
        } else if (arg == "--noise") {
            tuning.noiseFloor = std::stoi(next());
        } else if (arg == "--noise-share") {
            tuning.noiseShare = std::stof(next());
        } else if (arg == "--post") {
            tuning.postSpeechFrames = std::stoi(next());
        } else if (arg == "--alone") {
            alone = next();
        } else if (arg == "--sphinx") {
            tuning.extraOptions.push_back(next());
            tuning.extraOptions.push_back(next());
        } else {
            files.push_back(arg);
        }
    }
    const speech::SpeechModel model = speech::SpeechModel::standard();
    if (alone.empty()) {
        speech::ListeningDecoder decoder(model, tuning);
        hear(decoder, files);
        return 0;
    }
    if (alone == "domain") tuning.domainWeight = 1.0f;
    speech::SphinxDecoder decoder(model, tuning);
    hear(decoder, files);
}
