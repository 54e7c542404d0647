// Start-up benchmark: process start to the splash's first paint, to its text being painted (one
// frame later), and to the first request that reaches the gateway, against an empty Qt Widgets
// window started the same way in the same run.
//
//   build/bin/kavrel-startup-bench [RUNS]
//
// Prints the medians in milliseconds and the ratios to the empty window. A second baseline, the
// same window showing one line of Chinese text in the skins' font families, shows how much of the
// difference is the font system's own start-up, which no window showing Chinese text avoids.

#include "app_theme.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct Timing
{
    double firstPaintMs = -1;
    double textShownMs = -1;
    double firstRequestMs = -1;
};

// Starts `program`, waits for "first-paint" on its standard output (and, with a server, for
// "text-shown" and the first bytes of a request), then ends it.
Timing measure(const QString &program, const QStringList &arguments, QTcpServer *gateway)
{
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("KAVREL_TRACE_STARTUP"), QStringLiteral("1"));
    if (gateway) {
        environment.insert(QStringLiteral("KAVREL_GATEWAY_URL"),
                           QStringLiteral("http://127.0.0.1:%1").arg(gateway->serverPort()));
    }
    process.setProcessEnvironment(environment);

    Timing timing;
    QElapsedTimer clock;
    QEventLoop loop;
    const auto done = [&] {
        if (timing.firstPaintMs >= 0 && (!gateway || (timing.textShownMs >= 0 && timing.firstRequestMs >= 0)))
            loop.quit();
    };
    QByteArray output;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        output += process.readAllStandardOutput();
        const double now = clock.nsecsElapsed() / 1e6;
        if (output.contains("first-paint") && timing.firstPaintMs < 0)
            timing.firstPaintMs = now;
        if (output.contains("text-shown") && timing.textShownMs < 0)
            timing.textShownMs = now;
        done();
    });
    QList<QTcpSocket *> sockets;
    if (gateway) {
        QObject::connect(gateway, &QTcpServer::newConnection, &loop, [&] {
            while (QTcpSocket *socket = gateway->nextPendingConnection()) {
                sockets << socket;
                QObject::connect(socket, &QTcpSocket::readyRead, &loop, [&] {
                    if (timing.firstRequestMs < 0)
                        timing.firstRequestMs = clock.nsecsElapsed() / 1e6;
                    done();
                });
            }
        });
    }
    QTimer::singleShot(20'000, &loop, &QEventLoop::quit);
    clock.start();
    process.start(program, arguments);
    loop.exec();
    process.kill();
    process.waitForFinished();
    if (gateway)
        QObject::disconnect(gateway, nullptr, &loop, nullptr);
    qDeleteAll(sockets);
    return timing;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
    const QString directory = QCoreApplication::applicationDirPath();

    QTcpServer gateway;
    if (!gateway.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "cannot listen on loopback\n");
        return 1;
    }

    const QString baseline = directory + QStringLiteral("/kavrel-bench-empty-window");
    const QStringList withText{QStringLiteral("--text"), kavrel::AppTheme::fontFamilies().join(u',')};
    std::vector<double> emptyPaint, textPaint, kavrelPaint, kavrelText, kavrelRequest;
    for (int i = 0; i < runs; ++i) {
        // Alternate the programs so that a slow moment of the machine hits all alike.
        emptyPaint.push_back(measure(baseline, {}, nullptr).firstPaintMs);
        textPaint.push_back(measure(baseline, withText, nullptr).firstPaintMs);
        const Timing kavrel = measure(directory + QStringLiteral("/kavrel"), {}, &gateway);
        kavrelPaint.push_back(kavrel.firstPaintMs);
        kavrelText.push_back(kavrel.textShownMs);
        kavrelRequest.push_back(kavrel.firstRequestMs);
    }

    const double empty = median(emptyPaint);
    const double text = median(textPaint);
    const double paint = median(kavrelPaint);
    const double complete = median(kavrelText);
    const double request = median(kavrelRequest);
    std::printf("runs: %d (medians)\n", runs);
    std::printf("empty Qt window, first paint:   %7.1f ms\n", empty);
    std::printf("same with Chinese text:         %7.1f ms   ratio %.2f\n", text, text / empty);
    std::printf("kavrel, splash first paint:     %7.1f ms   ratio %.2f   (%.2f to the text window)\n", paint,
                paint / empty, paint / text);
    std::printf("kavrel, splash text painted:    %7.1f ms   ratio %.2f   (%.2f to the text window)\n", complete,
                complete / empty, complete / text);
    std::printf("kavrel, first gateway request:  %7.1f ms   ratio %.2f   (%.2f to the text window)\n", request,
                request / empty, request / text);
    return paint > 0 && complete > 0 && request > 0 && text > 0 ? 0 : 1;
}
