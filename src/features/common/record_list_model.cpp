/*
 * Serves JSON records to Qt views and keeps their keys in a parallel list, so that row n of one
 * belongs to row n of the other. setRecords() fills both, and later lookups by key read the stored
 * keys without calling the key function again.
 */
#include "record_list_model.h"

namespace kavrel {

RecordListModel::RecordListModel(KeyFunction key, QString displayKey, QObject *parent)
    : QAbstractListModel(parent), m_key(std::move(key)), m_displayKey(std::move(displayKey))
{
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    const QJsonObject &record = m_records[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return record.value(m_displayKey).toVariant().toString();
    case recordRole:
        return QVariant::fromValue(record);
    case keyRole:
        return m_keys[index.row()];
    default:
        return {};
    }
}

QHash<int, QByteArray> RecordListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(recordRole, "record");
    names.insert(keyRole, "key");
    return names;
}

void RecordListModel::setRecords(QList<QJsonObject> records)
{
    QList<QString> keys;
    keys.reserve(records.size());
    for (const QJsonObject &record : std::as_const(records))
        keys.append(m_key(record));
    // With keys a, b, c on both sides and a new b, just row 1 is reported and views keep their
    // selection and scroll position. Keys b, a, c or a, b lead to the reset below.
    if (keys == m_keys) {
        // The same records in the same order: only those that changed are reported.
        for (int row = 0; row < records.size(); ++row) {
            if (records[row] != m_records[row]) {
                m_records[row] = records[row];
                Q_EMIT dataChanged(index(row), index(row));
            }
        }
        return;
    }
    beginResetModel();
    m_records = std::move(records);
    m_keys = std::move(keys);
    endResetModel();
}

// If two records share a key, the first row is found, and touch() reports that one alone.
int RecordListModel::rowOfKey(const QString &key) const
{
    return static_cast<int>(m_keys.indexOf(key));
}

void RecordListModel::touch(const QString &key)
{
    if (const int row = rowOfKey(key); row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}

} // namespace kavrel
