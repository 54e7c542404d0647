#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <QDateTime>

#include <optional>

namespace kavrel {

/// The user's key-value preferences, kept in one JSON file. Keys are stored verbatim (they may
/// hold ":", "%" and "/"). The desktop program and the command-line companion share the file, so
/// every write takes a lock, re-reads the file, changes its one key and replaces the file
/// atomically; reads see changes made by the other program.
class PreferencesStore final
{
public:
    /// Opens the store over `filePath`, creating its folder. A damaged file is set aside (renamed
    /// with the suffix ".damaged") and the store starts empty. Throws LocalError when the folder
    /// cannot be created or an existing file cannot be read.
    explicit PreferencesStore(QString filePath);
    Q_DISABLE_COPY_MOVE(PreferencesStore)

    /// The file in the per-user configuration folder that both programs use.
    [[nodiscard]] static QString defaultFilePath();

    [[nodiscard]] QJsonValue value(const QString &key) const;
    [[nodiscard]] QString text(const QString &key) const;
    [[nodiscard]] bool contains(const QString &key) const;
    [[nodiscard]] QStringList keys() const;

    /// Stores `value` under `key`; false when the file could not be written (the value is then
    /// not stored, in memory either).
    [[nodiscard]] bool setValue(const QString &key, const QJsonValue &value);
    /// Removes `key`; false when the file could not be written.
    [[nodiscard]] bool remove(const QString &key);

    [[nodiscard]] const QString &filePath() const { return m_filePath; }

private:
    void refreshIfChanged() const;
    [[nodiscard]] QJsonObject readFile() const;
    [[nodiscard]] bool update(const QString &key, const std::optional<QJsonValue> &value);

    QString m_filePath;
    struct FileStamp
    {
        bool exists = false;
        QDateTime modified;
        qint64 size = 0;
        bool operator==(const FileStamp &) const = default;
    };
    [[nodiscard]] FileStamp currentStamp() const;

    mutable QJsonObject m_values;
    mutable std::optional<FileStamp> m_loadedStamp;
};

} // namespace kavrel
