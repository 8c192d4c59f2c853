#pragma once

#include "engine/value.h"

#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace engine::codec {

// Raised for bytes that are not a well-formed encoding.
class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Bytes encode(const Value& value);
Value decode(std::span<const std::uint8_t> bytes);

struct MethodCall {
    std::string method;
    Value arguments;
};

Bytes encodeMethodCall(const MethodCall& call);
MethodCall decodeMethodCall(std::span<const std::uint8_t> bytes);

Bytes encodeSuccess(const Value& result);
Bytes encodeError(const std::string& code, const std::optional<std::string>& message,
                  const Value& details);

// Success gives the value; an error envelope raises PlatformException.
// An empty reply is the not-implemented answer and raises
// PlatformException("notImplemented", ...).
Value decodeReply(std::span<const std::uint8_t> bytes);

}  // namespace engine::codec
