#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

namespace devservice {

using FormFields = QList<QPair<QByteArray, QByteArray>>; // name, content; in body order

// Parses a multipart/form-data body. An empty form (just the closing delimiter) is valid; anything that is
// not a complete, well-formed form gives nothing.
std::optional<FormFields> parseMultipart(const QByteArray &body, const QByteArray &contentType);

} // namespace devservice
