#pragma once

#include <QByteArray>
#include <QString>

namespace kavrel {

/// A multipart/form-data body written into memory, so that it can go out through the same
/// send-once path as any other body (a QHttpMultiPart is always rewound and sent again by the
/// transport when a connection closes before the answer).
class MultipartForm final
{
public:
    MultipartForm();

    void addField(const QString &name, const QByteArray &value);
    /// A file part; `fileName` is sent as UTF-8 inside quotes, with quotes and backslashes escaped.
    void addFile(const QString &name, const QString &fileName, const QByteArray &contentType,
                 const QByteArray &data);

    /// "multipart/form-data; boundary=..."
    [[nodiscard]] QByteArray contentType() const;
    /// The whole body, closing delimiter included.
    [[nodiscard]] QByteArray body() const;

private:
    void beginPart(const QByteArray &disposition);

    QByteArray m_boundary;
    QByteArray m_parts;
};

} // namespace kavrel
