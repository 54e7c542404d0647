#include "multipart_form.h"

#include <QRandomGenerator>

namespace kavrel {

namespace {

QByteArray quoted(const QString &text)
{
    QByteArray value = text.toUtf8();
    value.replace('\\', "\\\\").replace('"', "\\\"");
    // A line break would end the header; it has no place in a name.
    value.replace('\r', ' ').replace('\n', ' ');
    return '"' + value + '"';
}

} // namespace

MultipartForm::MultipartForm()
{
    // 24 random bytes as hex: no part body realistically contains the delimiter.
    QByteArray random(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    m_boundary = "kavrel-" + random.toHex();
}

void MultipartForm::beginPart(const QByteArray &disposition)
{
    m_parts += "--" + m_boundary + "\r\nContent-Disposition: form-data; " + disposition + "\r\n";
}

void MultipartForm::addField(const QString &name, const QByteArray &value)
{
    beginPart("name=" + quoted(name));
    m_parts += "\r\n" + value + "\r\n";
}

void MultipartForm::addFile(const QString &name, const QString &fileName, const QByteArray &contentType,
                            const QByteArray &data)
{
    beginPart("name=" + quoted(name) + "; filename=" + quoted(fileName));
    m_parts += "Content-Type: " + contentType + "\r\n\r\n" + data + "\r\n";
}

QByteArray MultipartForm::contentType() const
{
    return "multipart/form-data; boundary=" + m_boundary;
}

QByteArray MultipartForm::body() const
{
    return m_parts + "--" + m_boundary + "--\r\n";
}

} // namespace kavrel
