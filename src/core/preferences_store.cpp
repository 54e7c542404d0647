/*
 * Caches one JSON file that another program may change at any time. Each read calls
 * refreshIfChanged(), which compares the file's stamp with the one taken at the last load and
 * reloads on a difference. Both kinds of write go through update(), which works on a fresh copy of
 * the file under a lock. The cached values and their stamp are mutable because const readers
 * refresh them, and the two have to change together.
 */
#include "preferences_store.h"

#include "file_lock.h"
#include "gateway_exception.h"
#include "logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace kavrel {

namespace {

constexpr int kLockWaitMs = 5000;

} // namespace

PreferencesStore::PreferencesStore(QString filePath) : m_filePath(std::move(filePath))
{
    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath()))
        throw LocalError(QStringLiteral("无法创建保存设置的文件夹。"));
    refreshIfChanged();
}

QString PreferencesStore::defaultFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("preferences.json"));
}

QJsonObject PreferencesStore::readFile() const
{
    QFile file(m_filePath);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw LocalError(QStringLiteral("无法读取设置文件。"));
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // An empty file fails to parse, and a valid array at the top level is no object, so both are
    // set aside as damaged.
    if (error.error == QJsonParseError::NoError && document.isObject())
        return document.object();

    // Keep the damaged file for inspection but do not let it block the program for good.
    const QString aside = m_filePath + QStringLiteral(".damaged");
    // QFile::rename() does not overwrite, so an earlier damaged copy has to go first; just the
    // latest one is kept.
    QFile::remove(aside);
    QFile::rename(m_filePath, aside);
    qCWarning(lcSession) << "preferences file was damaged and has been set aside:" << error.errorString();
    return {};
}

PreferencesStore::FileStamp PreferencesStore::currentStamp() const
{
    const QFileInfo info(m_filePath);
    if (!info.exists())
        return {};
    // The size catches a change that leaves the modification time equal but alters the length.
    return {true, info.lastModified(), info.size()};
}

void PreferencesStore::refreshIfChanged() const
{
    // An empty optional equals no stamp, so the constructor's call loads even when the file does
    // not exist.
    if (m_loadedStamp == currentStamp())
        return;
    if (!m_loadedStamp) {
        m_values = readFile(); // at opening, an unreadable file stops the caller
    } else {
        try {
            m_values = readFile();
        } catch (const LocalError &) {
            // Later reads keep the values last seen rather than failing every reader.
            qCWarning(lcSession) << "preferences file could not be re-read; keeping the values in memory";
        }
    }
    // Taken after readFile(), which may have renamed a damaged file away. After a failed re-read
    // it also holds back another attempt until the file changes again.
    m_loadedStamp = currentStamp();
}

QJsonValue PreferencesStore::value(const QString &key) const
{
    // A missing key gives an undefined value, which text() turns into an empty string, as it does
    // for a value that is not a string.
    refreshIfChanged();
    return m_values.value(key);
}

QString PreferencesStore::text(const QString &key) const
{
    return value(key).toString();
}

bool PreferencesStore::contains(const QString &key) const
{
    refreshIfChanged();
    return m_values.contains(key);
}

QStringList PreferencesStore::keys() const
{
    refreshIfChanged();
    return m_values.keys();
}

bool PreferencesStore::setValue(const QString &key, const QJsonValue &value)
{
    return update(key, value);
}

bool PreferencesStore::remove(const QString &key)
{
    return update(key, std::nullopt);
}

bool PreferencesStore::update(const QString &key, const std::optional<QJsonValue> &value)
{
    FileLock lock(m_filePath + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs)) {
        qCWarning(lcSession) << "preferences are locked by another program; the change was not saved";
        return false;
    }

    QJsonObject values;
    try {
        values = readFile(); // the other program may have changed other keys meanwhile
    } catch (const LocalError &) {
        return false;
    }
    // An empty optional means removal, while a JSON null is stored as a value.
    if (value)
        values.insert(key, *value);
    else
        values.remove(key);

    QSaveFile file(m_filePath);
    // QSaveFile writes to a temporary file and replaces the real one in commit(), so a failure
    // before that leaves the old preferences intact.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(values).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        qCWarning(lcSession) << "preferences could not be written:" << file.errorString();
        return false;
    }
    // Memory changes only after the commit. It also takes over keys the other program wrote, and
    // the new stamp spares the next read a reload.
    m_values = values;
    m_loadedStamp = currentStamp();
    return true;
}

} // namespace kavrel
