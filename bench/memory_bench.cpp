// Memory benchmark: the proportional set size (PSS) of Kavrel signed in and showing the home shell,
// against an empty Qt Widgets window of the same size, both offscreen, in the same run.
//
//   build/bin/kavrel-memory-bench [RUNS] [SETTLE_MS]
//
// Starts the local gateway, signs in with kavrel-cli (the demo account), starts kavrel with that
// session until it says the home shell is on screen, lets it settle (the background picture is
// drawn off the interface thread) and reads its PSS; then the same for the empty window after its
// first paint. Prints the medians in MB and their difference. Linux only (/proc/PID/smaps_rollup).

#include "process_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString program(const char *name)
{
    return QCoreApplication::applicationDirPath() + u'/' + QLatin1String(name);
}

QProcessEnvironment environmentIn(const QTemporaryDir &home, const QString &gateway)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("KAVREL_TRACE_STARTUP"), QStringLiteral("1"));
    if (!gateway.isEmpty())
        environment.insert(QStringLiteral("KAVREL_GATEWAY_URL"), gateway);
    return environment;
}

/// Starts `path`, waits until it prints `ready`, then `settleMs`, and returns its PSS in kB.
qint64 measure(const QString &path, const QProcessEnvironment &environment, const QByteArray &ready, int settleMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(path, {});
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    while (!output.contains(ready) && clock.elapsed() < 30'000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
    }
    qint64 pss = -1;
    if (output.contains(ready)) {
        QEventLoop settle;
        QTimer::singleShot(settleMs, &settle, &QEventLoop::quit);
        settle.exec();
        pss = kavrel::bench::pssKb(QString::number(process.processId()));
    } else {
        std::fprintf(stderr, "%s did not say %s\n", qPrintable(path), ready.constData());
    }
    process.kill();
    process.waitForFinished();
    return pss;
}

double medianMb(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2] / 1024.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int settleMs = argc > 2 ? std::max(0, atoi(argv[2])) : 3000;

    QTemporaryDir home;
    QProcess gateway;
    gateway.start(program("kavrel-gateway-sim"), {QStringLiteral("--port"), QStringLiteral("0")});
    QByteArray line;
    while (!line.startsWith("listening on ") && gateway.waitForReadyRead(10'000))
        line += gateway.readLine();
    if (!line.startsWith("listening on ")) {
        std::fprintf(stderr, "the local gateway did not start\n");
        return 1;
    }
    const QString origin = QString::fromLatin1(line.mid(13).trimmed());

    QProcess login;
    login.setProcessEnvironment(environmentIn(home, origin));
    login.start(program("kavrel-cli"),
                {QStringLiteral("--gateway"), origin, QStringLiteral("login"), QStringLiteral("demo"),
                 QStringLiteral("--password-stdin")});
    login.write("Kavrel-demo-1\n");
    login.closeWriteChannel();
    if (!login.waitForFinished(30'000) || login.exitCode() != 0) {
        std::fprintf(stderr, "signing in failed: %s\n", login.readAllStandardError().constData());
        return 1;
    }

    std::vector<qint64> kavrel;
    std::vector<qint64> empty;
    for (int run = 0; run < runs; ++run) {
        kavrel.push_back(measure(program("kavrel"), environmentIn(home, origin), "home-shown", settleMs));
        empty.push_back(measure(program("kavrel-bench-empty-window"), environmentIn(home, {}), "first-paint",
                                settleMs));
    }
    gateway.kill();
    gateway.waitForFinished();
    if (std::find(kavrel.begin(), kavrel.end(), -1) != kavrel.end() ||
        std::find(empty.begin(), empty.end(), -1) != empty.end())
        return 1;

    std::printf("runs: %d (medians), %d ms after the screen was shown\n", runs, settleMs);
    std::printf("empty Qt window:         %6.1f MB PSS\n", medianMb(empty));
    std::printf("kavrel at the home shell: %6.1f MB PSS (target at most 42 MB), %.1f MB more\n", medianMb(kavrel),
                medianMb(kavrel) - medianMb(empty));
    return 0;
}
