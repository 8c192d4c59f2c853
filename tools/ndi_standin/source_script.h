#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace standin {

enum class PictureKind {
    Still,     // one picture for ever
    Slides,    // a new numbered slide every `hold`
    Changing,  // every frame differs
    Hidden,    // alternates two pictures that differ only between sampled rows
    Alpha,     // a still picture with a transparent alpha channel
    Refuse,    // no receiver can be created for it
    Gone,      // connects, but every capture answers at once with nothing
};

// One source as the environment describes it:
//   NAME|KIND[|size=WxH][|fps=N][|hold=MS][|stop=MS][|resume=MS][|url=TEXT]
// `stop` and `resume` count from the connect: video pauses in between.
struct SourceScript {
    std::string name;
    std::string url;
    PictureKind kind = PictureKind::Still;
    int width = 1280;
    int height = 720;
    int fps = 30;
    std::chrono::milliseconds hold{3000};
    std::optional<std::chrono::milliseconds> stop;
    std::optional<std::chrono::milliseconds> resume;
};

// Sources separated by ';'. Malformed entries are skipped.
std::vector<SourceScript> parseSources(const std::string& text);

}  // namespace standin
