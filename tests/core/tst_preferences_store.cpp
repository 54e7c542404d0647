#include "file_lock.h"
#include "preferences_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;

class PreferencesStoreTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Keys come from other parts of the product verbatim: user ids, URLs and composite keys.
    void keysAreKeptVerbatim()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("config/preferences.json");
        const QStringList keys{"active_brand", "pending_image_request:42", "draft:user/1%2F:generate",
                               "history_hidden:https://g.example.com/a?b=c", "空格 key"};
        {
            PreferencesStore store(path);
            for (const QString &key : keys)
                QVERIFY(store.setValue(key, QJsonObject{{"k", key}}));
        }
        PreferencesStore reopened(path);
        for (const QString &key : keys)
            QCOMPARE(reopened.value(key).toObject().value("k").toString(), key);
        QVERIFY(reopened.remove(keys[1]));
        QVERIFY(!PreferencesStore(path).contains(keys[1]));
    }

    // The desktop program and the command-line companion write the same file: neither may
    // lose the other's keys, and each reads the other's changes.
    void twoProgramsShareTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        PreferencesStore desktop(path);
        PreferencesStore terminal(path);
        QVERIFY(desktop.setValue("active_brand", "pellow"));
        QVERIFY(terminal.setValue("server_url", "https://g.example.com"));
        QVERIFY(desktop.setValue("pending", QJsonObject{{"request_id", "r1"}}));

        QCOMPARE(terminal.text("active_brand"), QString("pellow"));
        QCOMPARE(terminal.value("pending").toObject().value("request_id").toString(), QString("r1"));
        QCOMPARE(desktop.text("server_url"), QString("https://g.example.com"));
    }

    // Two programs writing at once, each its own keys: every key of both is in the file.
    void twoProcessesWritingAtOnceLoseNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        constexpr int kWrites = 40;
        QProcess first;
        QProcess second;
        first.start(QStringLiteral(KAVREL_PREFERENCES_WRITER_PATH), {path, "desktop", QString::number(kWrites)});
        second.start(QStringLiteral(KAVREL_PREFERENCES_WRITER_PATH), {path, "terminal", QString::number(kWrites)});
        for (QProcess *writer : {&first, &second}) {
            QVERIFY(writer->waitForFinished(60'000));
            QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
            QCOMPARE(writer->exitCode(), 0);
        }
        const PreferencesStore store(path);
        QCOMPARE(store.keys().size(), 2 * kWrites);
        for (int i = 0; i < kWrites; ++i) {
            QCOMPARE(store.value(QString("desktop-%1").arg(i)).toInt(), i);
            QCOMPARE(store.value(QString("terminal-%1").arg(i)).toInt(), i);
        }
    }

    void damagedFileIsSetAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"active_brand\": \"tira"); // cut short by a crash of some other writer
        file.close();

        PreferencesStore store(path);
        QVERIFY(store.keys().isEmpty());
        QVERIFY(QFile::exists(path + ".damaged"));
        QVERIFY(store.setValue("active_brand", "kavrel"));
        QCOMPARE(PreferencesStore(path).text("active_brand"), QString("kavrel"));
    }

    // A program killed while it took the lock leaves a lock file behind (on Unix the lock file
    // always stays; elsewhere an empty one names no holder): the next write must not fail because
    // of it. A lock whose holder runs is respected however old.
    void lockOfAKilledWriterIsTakenOver()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        PreferencesStore store(path);
        // Killed while creating the lock, and another one killed while creating the file Qt holds
        // to remove a stale lock: both are left empty, without a holder named in them.
        for (const QString &leftoverPath : {path + ".lock", path + ".lock.rmlock"}) {
            QFile leftover(leftoverPath);
            QVERIFY(leftover.open(QIODevice::WriteOnly));
            leftover.close();
        }

        QVERIFY(store.setValue("active_brand", "kavrel"));
        QCOMPARE(PreferencesStore(path).text("active_brand"), QString("kavrel"));

        FileLock held(path + ".lock");
        QVERIFY(held.tryLock(0));
        QFile heldFile(path + ".lock");
        QVERIFY(heldFile.open(QIODevice::ReadWrite));
        QVERIFY(heldFile.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
        heldFile.close();
        QVERIFY(!store.setValue("active_brand", "tira"));
        QCOMPARE(PreferencesStore(path).text("active_brand"), QString("kavrel"));
    }

    void writeFailureIsReported()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        PreferencesStore store(path);
        QVERIFY(store.setValue("a", 1));
        // A folder where the file should be: nothing can be written there, even by root.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
        QVERIFY(!store.setValue("b", 2));
        QVERIFY(!store.contains("b"));
    }
};

QTEST_GUILESS_MAIN(PreferencesStoreTest)
#include "tst_preferences_store.moc"
