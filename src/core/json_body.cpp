#include "json_body.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kavrel {

namespace {

// Serialises one value with Qt's writer by wrapping it in an array and dropping the brackets.
QByteArray encodeValue(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

QByteArray toJsonBody(const OrderedFields &fields)
{
    QByteArray out = "{";
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        out += encodeValue(fields[i].first);
        out += ':';
        out += encodeValue(fields[i].second);
    }
    out += '}';
    return out;
}

} // namespace kavrel
