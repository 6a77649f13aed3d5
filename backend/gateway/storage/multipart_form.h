#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace quenli::gateway::storage {

/// One part of a multipart/form-data body.
struct FormPart {
    QString name; // the form field's name
    std::optional<QString> fileName; // set for file parts, also when empty
    QByteArray contentType; // as sent; empty when the part gave none
    QByteArray body;
};

/// The parts of a multipart/form-data body, in order. `contentType` is the
/// request's header, which carries the boundary. nullopt when the body is
/// not well-formed.
std::optional<QList<FormPart>> parseMultipartForm(const QByteArray &contentType, const QByteArray &body);

/// Whether a Content-Type header names multipart/form-data.
bool isMultipartForm(const QByteArray &contentType);

} // namespace quenli::gateway::storage
