#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kavrel::sim {

/// One part of a multipart/form-data body.
struct FormPart
{
    QString name;
    QString fileName; ///< empty for a text field
    bool isFile = false;
    QByteArray contentType;
    QByteArray data;
};

/// The parts of a multipart/form-data body, given the request's Content-Type header; nothing
/// when the header names no boundary or the body is not framed by it.
[[nodiscard]] std::optional<QList<FormPart>> parseFormData(const QByteArray &contentType, const QByteArray &body);

} // namespace kavrel::sim
