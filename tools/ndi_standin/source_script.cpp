/*
 * Turns the source description text into SourceScript values. Entries are split on ';' and fields
 * on '|'. The first field is the name, the second the kind, and the rest are key=value options
 * applied in order, so a repeated key keeps its last value. An entry is dropped whole when its
 * name is empty, its kind is unknown or any option fails.
 */
#include "tools/ndi_standin/source_script.h"

#include <charconv>
#include <sstream>

namespace standin {

namespace {

// Empty text gives no parts, and a trailing separator gives no empty last part. "a;;b" still
// yields an empty middle part, which the later checks reject.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// The whole text must be decimal digits, so "", "+5", "-1", "12ms" and values too large for int
// all give nullopt.
std::optional<int> number(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

std::optional<PictureKind> kindNamed(const std::string& name) {
    const std::pair<const char*, PictureKind> kinds[] = {
        {"still", PictureKind::Still},       {"slides", PictureKind::Slides},
        {"changing", PictureKind::Changing}, {"hidden", PictureKind::Hidden},
        {"alpha", PictureKind::Alpha},       {"refuse", PictureKind::Refuse},
        {"gone", PictureKind::Gone},
    };
    for (const auto& [word, kind] : kinds)
        if (name == word) return kind;
    return std::nullopt;
}

// Only the first '=' splits the option, so a url value may itself contain '='.
bool applyOption(SourceScript& source, const std::string& option) {
    const auto eq = option.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = option.substr(0, eq);
    const std::string value = option.substr(eq + 1);
    if (key == "url") {
        source.url = value;
        return true;
    }
    if (key == "size") {
        const auto x = value.find('x');
        const auto w = number(value.substr(0, x));
        const auto h = x == std::string::npos ? std::nullopt : number(value.substr(x + 1));
        // "640x360" is accepted. A missing 'x', a non-numeric side or a zero side rejects the
        // entry.
        if (!w || !h || *w == 0 || *h == 0) return false;
        source.width = *w;
        source.height = *h;
        return true;
    }
    const auto n = number(value);
    if (!n) return false;
    // fps must be above zero, while hold, stop and resume accept 0. A negative value for any of
    // them is rejected by number() before this point.
    if (key == "fps" && *n > 0)
        source.fps = *n;
    else if (key == "hold")
        source.hold = std::chrono::milliseconds(*n);
    else if (key == "stop")
        source.stop = std::chrono::milliseconds(*n);
    else if (key == "resume")
        source.resume = std::chrono::milliseconds(*n);
    else
        return false;
    return true;
}

}  // namespace

std::vector<SourceScript> parseSources(const std::string& text) {
    std::vector<SourceScript> sources;
    for (const std::string& entry : split(text, ';')) {
        const std::vector<std::string> fields = split(entry, '|');
        if (fields.size() < 2 || fields[0].empty()) continue;
        const auto kind = kindNamed(fields[1]);
        if (!kind) continue;
        SourceScript source;
        source.name = fields[0];
        source.kind = *kind;
        // The default url counts only sources already accepted: the first gets port 5961, the
        // second 5962, and a url= option replaces it.
        source.url = "127.0.0.1:" + std::to_string(5961 + sources.size());
        bool valid = true;
        for (std::size_t i = 2; i < fields.size() && valid; ++i)
            valid = applyOption(source, fields[i]);
        if (valid) sources.push_back(std::move(source));
    }
    return sources;
}

}  // namespace standin
