// Preferences write benchmark: PreferencesStore::setValue against a QSaveFile write of the same
// bytes into the same folder, alternating, in the same run.
//
//   build/bin/kavrel-preferences-bench [WRITES] [VALUE_CHARS]
//
// Prints the median time of both, their ratio, and the ratio of the sums over all writes.

#include "preferences_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavrel;

namespace {

double median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2] / 1e6;
}

double sum(const std::vector<qint64> &values)
{
    double total = 0;
    for (const qint64 v : values)
        total += v / 1e6;
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int writes = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    const int chars = argc > 2 ? std::max(1, atoi(argv[2])) : 100;

    QTemporaryDir dir;
    PreferencesStore store(dir.filePath(QStringLiteral("preferences.json")));
    const QString baselinePath = dir.filePath(QStringLiteral("baseline.json"));
    std::vector<qint64> storeNs;
    std::vector<qint64> saveNs;
    for (int i = 0; i < writes; ++i) {
        const QString value = QString(chars, QChar(u'a' + i % 26));
        QElapsedTimer timer;
        timer.start();
        if (!store.setValue(QStringLiteral("draft"), value))
            return 1;
        storeNs.push_back(timer.nsecsElapsed());

        // The same bytes the store wrote, written once through QSaveFile.
        const QByteArray bytes =
            QJsonDocument(QJsonObject{{QStringLiteral("draft"), value}}).toJson(QJsonDocument::Indented);
        timer.restart();
        QSaveFile file(baselinePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            return 1;
        saveNs.push_back(timer.nsecsElapsed());
    }
    std::printf("writes %d, value %d characters\n", writes, chars);
    std::printf("setValue median:       %.2f ms\n", median(storeNs));
    std::printf("QSaveFile write median: %.2f ms\n", median(saveNs));
    std::printf("ratio of medians (setValue / QSaveFile): %.2f (target at most 1.5)\n",
                median(storeNs) / median(saveNs));
    std::printf("ratio of sums over %d writes:           %.2f (target at most 1.5)\n", writes,
                sum(storeNs) / sum(saveNs));
    return 0;
}
