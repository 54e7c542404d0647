/*
 * Splits a multipart/form-data body into its parts by walking from one boundary delimiter to the
 * next. The boundary comes from the Content-Type header, through the same parameter reader that
 * later takes the name and file name from each part's headers. Broken framing anywhere discards
 * the whole result.
 */
#include "multipart.h"

namespace kavrel::sim {

namespace {

// A parameter of a header value such as `form-data; name="prompt"; filename="a.png"`.
std::optional<QByteArray> headerParameter(const QByteArray &value, const QByteArray &name)
{
    for (const QByteArray &piece : value.split(';')) {
        const QByteArray item = piece.trimmed();
        const qsizetype eq = item.indexOf('=');
        // Skips pieces without "=" (-1), such as "form-data", and those with nothing before it
        // (0). The caller passes `name` in lower case, since only the piece is lowered here.
        if (eq <= 0 || item.left(eq).trimmed().toLower() != name)
            continue;
        QByteArray parameter = item.mid(eq + 1).trimmed();
        if (parameter.size() >= 2 && parameter.startsWith('"') && parameter.endsWith('"'))
            parameter = parameter.mid(1, parameter.size() - 2);
        return parameter;
    }
    return std::nullopt;
}

} // namespace

std::optional<QList<FormPart>> parseFormData(const QByteArray &contentType, const QByteArray &body)
{
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
        return std::nullopt;
    const std::optional<QByteArray> boundary = headerParameter(contentType, "boundary");
    if (!boundary || boundary->isEmpty())
        return std::nullopt;

    const QByteArray delimiter = "--" + *boundary;
    qsizetype at = body.indexOf(delimiter);
    if (at < 0)
        return std::nullopt;
    QList<FormPart> parts;
    while (true) {
        // `at` stands on a delimiter at the top of each round. A body of just "--B--" for boundary
        // B therefore gives an empty list, not a failure.
        at += delimiter.size();
        if (body.mid(at, 2) == "--")
            return parts; // the closing delimiter
        if (body.mid(at, 2) != "\r\n")
            return std::nullopt;
        at += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", at);
        if (headersEnd < 0)
            return std::nullopt;
        // The line break before a delimiter belongs to the delimiter, so it is searched for
        // together with it and stays out of the data.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headersEnd + 4);
        if (next < 0)
            return std::nullopt;

        FormPart part;
        for (const QByteArray &line : body.mid(at, headersEnd - at).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = QString::fromUtf8(headerParameter(value, "name").value_or(QByteArray()));
                const std::optional<QByteArray> fileName = headerParameter(value, "filename");
                // The presence of the parameter decides, so an empty filename="" still makes a
                // file part.
                part.isFile = fileName.has_value();
                part.fileName = QString::fromUtf8(fileName.value_or(QByteArray()));
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        part.data = body.mid(headersEnd + 4, next - headersEnd - 4);
        parts.append(part);
        // Skips the line break only, to stand on the next delimiter's dashes.
        at = next + 2;
    }
}

} // namespace kavrel::sim
