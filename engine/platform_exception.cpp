/*
 * Builds the text form of a PlatformException and renders Value trees as text for it. describe
 * visits each alternative of a value, recursing into lists and maps, and textForm places the code,
 * the message or "null" and the described details into a fixed four-part pattern.
 */
#include "engine/platform_exception.h"

#include <sstream>

namespace engine {

PlatformException::PlatformException(std::string code, std::optional<std::string> message,
                                     Value details)
    : code_(std::move(code)), message_(std::move(message)), details_(std::move(details)) {
    // Cached once so what() returns a pointer that stays valid as long as the exception does.
    what_ = textForm().toStdString();
}

QString PlatformException::textForm() const {
    // The fourth slot is always written "null".
    return QStringLiteral("PlatformException(%1, %2, %3, null)")
        .arg(QString::fromStdString(code_),
             message_ ? QString::fromStdString(*message_) : QStringLiteral("null"),
             QString::fromStdString(describe(details_)));
}

std::string describe(const Value& value) {
    struct Visitor {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(std::int32_t i) const { return std::to_string(i); }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        // Uses the stream's default precision of six significant digits, so 3.14159265 becomes
        // "3.14159".
        std::string operator()(double d) const {
            std::ostringstream s;
            s << d;
            return s.str();
        }
        // Strings are not quoted, so the string "null" reads the same as an absent value.
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const Bytes& b) const {
            // Only the length is shown, e.g. four bytes become "[4 bytes]".
            return "[" + std::to_string(b.size()) + " bytes]";
        }
        std::string operator()(const ValueList& l) const {
            std::string out = "[";
            for (std::size_t i = 0; i < l.size(); ++i) out += (i ? ", " : "") + describe(l[i]);
            return out + "]";
        }
        std::string operator()(const ValueMap& m) const {
            std::string out = "{";
            // Entries come out in stored order, with keys described like any other value.
            for (std::size_t i = 0; i < m.size(); ++i)
                out += (i ? ", " : "") + describe(m[i].first) + ": " + describe(m[i].second);
            return out + "}";
        }
    };
    return std::visit(Visitor{}, value.storage());
}

}  // namespace engine
