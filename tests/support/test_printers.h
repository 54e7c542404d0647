/*
 * Registers four optional types with Qt's meta-type system so they can be columns of a test table,
 * and gives three of them a printer for failed comparisons, in which an empty optional reads as
 * none.
 */
#pragma once

// How QtTest names and prints the optional values that table-driven tests compare.

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QJsonObject>)

namespace QTest {

template <>
inline char *toString(const std::optional<QString> &value)
{
    // QtTest frees the returned text with delete[], hence the qstrdup copy.
    return value ? QTest::toString(*value) : qstrdup("none");
}

template <>
inline char *toString(const std::optional<int> &value)
{
    return value ? QTest::toString(*value) : qstrdup("none");
}

template <>
inline char *toString(const std::optional<qint64> &value)
{
    return value ? QTest::toString(*value) : qstrdup("none");
}

} // namespace QTest
