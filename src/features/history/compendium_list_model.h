#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>

namespace kavrel {

/// The history records shown on screen, one row each, for the list grid and screen readers.
class CompendiumListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        /// The whole record, a QJsonObject.
        recordRole = Qt::UserRole + 1,
        /// The record's key (`_historyKey`).
        keyRole,
    };

    using QAbstractListModel::QAbstractListModel;
    Q_DISABLE_COPY_MOVE(CompendiumListModel)

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    /// The display role is the prompt; see Role for the others.
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<QJsonObject> &records() const { return m_records; }
    /// Shows `records`: the rows that keep their record are reported changed when it changed, and
    /// any other difference resets the model.
    void setRecords(QList<QJsonObject> records);
    /// The row of the record with `key`, or -1.
    [[nodiscard]] int rowOfKey(const QString &key) const;
    /// Reports the row of `key` changed (its progress marks changed), when it is shown.
    void touch(const QString &key);

private:
    QList<QJsonObject> m_records;
    QList<QString> m_keys;
};

} // namespace kavrel
