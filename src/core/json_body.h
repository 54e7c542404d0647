#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace kavrel {

/// Fields of a JSON object in the order they are written. QJsonObject sorts its keys, so bodies
/// whose key order is fixed are built from this list instead.
using OrderedFields = QList<QPair<QString, QJsonValue>>;

/// Writes the fields as one compact JSON object, keys in list order.
[[nodiscard]] QByteArray toJsonBody(const OrderedFields &fields);

} // namespace kavrel
