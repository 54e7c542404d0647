#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>

#include <functional>

namespace kavrel {

/// Gateway records shown on screen (history records, gallery posts), one row each, for the list
/// grid and screen readers. Each record has a key that tells it apart from the others on the page.
class RecordListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    using KeyFunction = std::function<QString(const QJsonObject &)>;

    enum Role
    {
        /// The whole record, a QJsonObject.
        recordRole = Qt::UserRole + 1,
        /// The record's key.
        keyRole,
    };

    /// `key` names a record; the display role is the text of `displayKey` ("prompt").
    RecordListModel(KeyFunction key, QString displayKey, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(RecordListModel)

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    /// The display role is the record's display text; see Role for the others.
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
    KeyFunction m_key;
    QString m_displayKey;
    QList<QJsonObject> m_records;
    QList<QString> m_keys;
};

} // namespace kavrel
