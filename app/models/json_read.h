#pragma once

// How every record reads a decoded JSON object: present values must have the
// expected JSON type (else AppException), null and absent take the record's
// default, and int-ish values are read leniently.

#include "app/models/failure.h"
#include "app/models/json_fwd.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <nlohmann/json.hpp>

#include <optional>


namespace jsonread {

// Raises unless `value` is an object; `what` names it in the failure.
void requireObject(const Json& value, const char* what);

// The value under `key`, or nullptr when it is absent or null.
const Json* present(const Json& map, const char* key);

std::optional<QString> optText(const Json& map, const char* key);
QString text(const Json& map, const char* key, const QString& fallback);
QString requiredText(const Json& map, const char* key);

std::optional<bool> optBool(const Json& map, const char* key);
bool boolean(const Json& map, const char* key, bool fallback);

std::optional<double> optReal(const Json& map, const char* key);
// A number rounded to the nearest integer, halves away from zero.
std::optional<qint64> optRounded(const Json& map, const char* key);

// Integers as they are, other numbers truncated toward zero, texts parsed as
// decimal integers; anything else (or out of range) gives nothing.
std::optional<qint64> asInt(const Json& value);
std::optional<qint64> optInt(const Json& map, const char* key);
qint64 integer(const Json& map, const char* key, qint64 fallback);

// A text as it stands; any other value as its JSON text.
QString textForm(const Json& value);

// The list under `key` (null or absent reads as empty). Raises for a value
// that is not a list.
const Json& listAt(const Json& map, const char* key);

template <class Record>
std::optional<Record> optObject(const Json& map, const char* key) {
    const Json* value = present(map, key);
    if (!value) return std::nullopt;
    requireObject(*value, key);
    return Record::fromJson(*value);
}

// Every element must be an object.
template <class Record>
QList<Record> strictList(const Json& map, const char* key) {
    QList<Record> records;
    for (const Json& element : listAt(map, key)) {
        requireObject(element, key);
        records.append(Record::fromJson(element));
    }
    return records;
}

// Elements that are not objects are skipped.
template <class Record>
QList<Record> lenientList(const Json& map, const char* key) {
    QList<Record> records;
    for (const Json& element : listAt(map, key)) {
        if (element.is_object()) records.append(Record::fromJson(element));
    }
    return records;
}

}  // namespace jsonread
