/*
 * Encodes Value trees into a tagged little-endian byte format and decodes them back, with
 * envelopes for method calls and replies. Writer appends a tag byte and then the payload. Reader
 * walks a span with a bounds-checked position and throws CodecError on truncated input, unknown
 * tags or nesting that is too deep. Every public decode must use up all the bytes. A method call
 * is the name as a string value followed by the arguments value. A reply starts with an envelope
 * byte: 0 for a result, 1 for code, message-or-null and details.
 */
#include "engine/codec.h"

#include "engine/platform_exception.h"

#include <bit>
#include <cstring>
#include <limits>

namespace engine::codec {
namespace {

// Type tags of the wire format.
enum Tag : std::uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kBytes = 8,
    kList = 12,
    kMap = 13,
};

// Nesting deeper than this is refused, so hostile bytes cannot exhaust the stack.
constexpr int kMaxDepth = 64;

// raw copies host memory byte for byte, so the wire order matches the host order only on
// little-endian machines; this assertion stops the build on any other machine.
static_assert(std::endian::native == std::endian::little, "the wire format is little-endian");

class Writer {
public:
    Bytes out;

    void byte(std::uint8_t b) { out.push_back(b); }
    template <class T>
    void raw(T v) {
        std::uint8_t buf[sizeof(T)];
        std::memcpy(buf, &v, sizeof(T));
        out.insert(out.end(), buf, buf + sizeof(T));
    }
    // Compact length: below 254 it takes one byte, otherwise a marker 254 with two bytes or 255
    // with four. For example, 300 is written as 254, 0x2C, 0x01.
    void size(std::size_t n) {
        if (n < 254) {
            byte(static_cast<std::uint8_t>(n));
        } else if (n <= 0xffff) {
            byte(254);
            raw(static_cast<std::uint16_t>(n));
        } else {
            byte(255);
            raw(static_cast<std::uint32_t>(n));
        }
    }
    // Pads with zero bytes, measured from the start of this output buffer; Reader::align measures
    // from the start of its span, so both agree only when decoding starts where encoding started.
    void align(std::size_t a) {
        while (out.size() % a) byte(0);
    }
    void value(const Value& v) {
        std::visit([this](const auto& x) { write(x); }, v.storage());
    }

private:
    void write(std::monostate) { byte(kNull); }
    void write(bool b) { byte(b ? kTrue : kFalse); }
    void write(std::int32_t i) { byte(kInt32); raw(i); }
    void write(std::int64_t i) { byte(kInt64); raw(i); }
    // The padding follows the tag: a double at the start of a message has its tag at offset 0,
    // seven zero bytes, and then its eight bytes at offsets 8 to 15.
    void write(double d) { byte(kFloat64); align(8); raw(d); }
    void write(const std::string& s) {
        byte(kString);
        size(s.size());
        out.insert(out.end(), s.begin(), s.end());
    }
    void write(const Bytes& b) {
        byte(kBytes);
        size(b.size());
        out.insert(out.end(), b.begin(), b.end());
    }
    void write(const ValueList& l) {
        byte(kList);
        size(l.size());
        for (const auto& e : l) value(e);
    }
    void write(const ValueMap& m) {
        byte(kMap);
        size(m.size());
        // Each entry is written as the key and then the value, in the map's own order; Reader
        // rebuilds the entries in the order it reads them.
        for (const auto& [k, v] : m) {
            value(k);
            value(v);
        }
    }
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}

    bool atEnd() const { return pos_ == in_.size(); }

    // Every read goes through need first, so pos_ never moves past the end of the span.
    std::uint8_t byte() {
        need(1);
        return in_[pos_++];
    }
    template <class T>
    T raw() {
        need(sizeof(T));
        T v;
        std::memcpy(&v, in_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }
    std::size_t size() {
        std::uint8_t b = byte();
        if (b < 254) return b;
        if (b == 254) return raw<std::uint16_t>();
        return raw<std::uint32_t>();
    }
    void align(std::size_t a) {
        // For example, pos_ 3 with a = 8 gives (8 - 3) % 8 = 5 bytes of padding; pos_ 8 gives (8 -
        // 0) % 8 = 0.
        std::size_t pad = (a - pos_ % a) % a;
        need(pad);
        pos_ += pad;
    }
    std::string string() {
        std::size_t n = size();
        need(n);
        std::string s(reinterpret_cast<const char*>(in_.data() + pos_), n);
        pos_ += n;
        return s;
    }
    Value value(int depth = 0) {
        // Depth counts the enclosing containers: the root is 0 and each container's elements are
        // one level deeper, so anything inside more than 64 containers is refused.
        if (depth > kMaxDepth) throw CodecError("value nested too deeply");
        switch (byte()) {
            case kNull: return Value();
            case kTrue: return Value(true);
            case kFalse: return Value(false);
            case kInt32: return Value(raw<std::int32_t>());
            case kInt64: return Value(raw<std::int64_t>());
            case kFloat64: align(8); return Value(raw<double>());
            case kString: return Value(string());
            case kBytes: {
                std::size_t n = size();
                need(n);
                Bytes b(in_.begin() + pos_, in_.begin() + pos_ + n);
                pos_ += n;
                return Value(std::move(b));
            }
            case kList: {
                std::size_t n = size();
                // A count larger than the bytes that remain fails here, before reserve allocates
                // room for it.
                need(n);  // every element takes at least one byte
                ValueList l;
                l.reserve(n);
                for (std::size_t i = 0; i < n; ++i) l.push_back(value(depth + 1));
                return Value(std::move(l));
            }
            case kMap: {
                std::size_t n = size();
                // Each entry takes at least a key byte and a value byte, hence 2n.
                need(n * 2);
                ValueMap m;
                m.reserve(n);
                for (std::size_t i = 0; i < n; ++i) {
                    // The key is read into a local first because the order in which function
                    // arguments are evaluated is unspecified; passing both value() calls straight
                    // to emplace_back could read the value before the key.
                    Value k = value(depth + 1);
                    m.emplace_back(std::move(k), value(depth + 1));
                }
                return Value(std::move(m));
            }
            default: throw CodecError("unknown type tag");
        }
    }

private:
    void need(std::size_t n) const {
        // Compares n with the remaining count rather than computing pos_ + n, so a huge n cannot
        // wrap around.
        if (n > in_.size() - pos_) throw CodecError("message ends too early");
    }
    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
};

void expectEnd(const Reader& r) {
    if (!r.atEnd()) throw CodecError("trailing bytes after the value");
}

}  // namespace

Bytes encode(const Value& value) {
    Writer w;
    w.value(value);
    return std::move(w.out);
}

Value decode(std::span<const std::uint8_t> bytes) {
    Reader r(bytes);
    Value v = r.value();
    expectEnd(r);
    return v;
}

// The two values are written back to back with no envelope byte, the name first; decodeMethodCall
// reads them in the same order.
Bytes encodeMethodCall(const MethodCall& call) {
    Writer w;
    w.value(Value(call.method));
    w.value(call.arguments);
    return std::move(w.out);
}

MethodCall decodeMethodCall(std::span<const std::uint8_t> bytes) {
    Reader r(bytes);
    Value name = r.value();
    auto method = name.getIf<std::string>();
    if (!method) throw CodecError("method name is not text");
    MethodCall call{*method, r.value()};
    expectEnd(r);
    return call;
}

Bytes encodeSuccess(const Value& result) {
    Writer w;
    // The envelope byte occupies offset 0 and shifts the payload, and padding for any double
    // counts it; decodeReply also reads from offset 0, so the two align the same way.
    w.byte(0);
    w.value(result);
    return std::move(w.out);
}

Bytes encodeError(const std::string& code, const std::optional<std::string>& message,
                  const Value& details) {
    Writer w;
    w.byte(1);
    w.value(Value(code));
    // A missing message is written as null, which decodeReply turns back into an empty optional.
    w.value(message ? Value(*message) : Value());
    w.value(details);
    return std::move(w.out);
}

Value decodeReply(std::span<const std::uint8_t> bytes) {
    // A zero-length reply is the agreed not-implemented answer, not a truncated message.
    if (bytes.empty()) throw PlatformException("notImplemented", "No handler answered the method.");
    Reader r(bytes);
    std::uint8_t kind = r.byte();
    if (kind == 0) {
        Value v = r.value();
        expectEnd(r);
        return v;
    }
    if (kind != 1) throw CodecError("unknown reply envelope");
    Value code = r.value();
    Value message = r.value();
    Value details = r.value();
    expectEnd(r);
    auto codeText = code.getIf<std::string>();
    if (!codeText) throw CodecError("error code is not text");
    std::optional<std::string> messageText;
    // The message must be text or null; any other type is malformed.
    if (auto m = message.getIf<std::string>()) messageText = *m;
    else if (!message.isNull()) throw CodecError("error message is not text");
    throw PlatformException(*codeText, messageText, std::move(details));
}

}  // namespace engine::codec
