// Creation screen benchmark, offscreen, against baselines measured in the same run:
//
// 1. Typing in a 20 000-character prompt (Chinese and ASCII, line breaks) in the text-to-image
//    screen, its draft, workbench and assist panel live: key presses and committed Chinese text,
//    half with the caret at the end and half in the middle; the time from the key to the field's
//    repaint, median, 99th percentile and maximum. Baseline: a plain QPlainTextEdit with the same
//    text in a window of the same size.
// 2. The draft's write after a pause with that text: the longest time the user-interface thread
//    goes without turning its event loop. Baseline: the same pause in the plain window.
// 3. Control+Enter to the POST "/api/images/generate" on the wire, the capabilities read and
//    request recovery on (the pending record is written before sending). The local gateway runs
//    in-process on the user-interface thread, so the moment is taken by a loopback relay in front of
//    it, on a thread of its own, when the request's first bytes pass. Baselines: a plain window
//    whose QPlainTextEdit posts the same body with a bare QNetworkAccessManager on Control+Enter,
//    and one QSaveFile write of the record's size.
//
//   QT_QPA_PLATFORM=offscreen build/bin/kavrel-creation-bench [keys]
//
// Exits with 2 when a target is missed.

#include "app_context.h"
#include "app_motion.h"
#include "blocking_wait.h"
#include "brand_notifier.h"
#include "creation_controller.h"
#include "frontend_multi_line_edit.h"
#include "gateway_sim.h"
#include "image_faults.h"
#include "loop_watch.h"
#include "page_stack.h"
#include "preferences_store.h"
#include "providers.h"
#include "theme_controller.h"
#include "viravezezada_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QShortcut>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>

using namespace kavrel;
using namespace Qt::Literals::StringLiterals;
using kavrel::bench::LoopWatch;

namespace {

constexpr QSize kWindow{1400, 900};
constexpr int kPromptLength = 20000;
constexpr int kSubmits = 15;
const QString kShortPrompt = u"海边的灯塔，晨雾"_s;

void spinUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

QString longPrompt()
{
    const QString line = u"雨夜里的霓虹街道，电影感的光 neon street at night, cinematic light 42\n"_s;
    QString text;
    while (text.size() < kPromptLength)
        text += line;
    text.truncate(kPromptLength);
    return text;
}

/// Notes when the widget it watches is painted.
class PaintWatch final : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

/// A loopback relay in front of the local gateway, on a thread of its own: it passes bytes both
/// ways and notes (on a monotonic clock) when a POST to the image route passes towards the gateway.
class WireRelay final : public QObject
{
public:
    std::atomic<qint64> postSeenNs{0};
    std::atomic<quint16> port{0};

    explicit WireRelay(quint16 target) : m_target(target)
    {
        moveToThread(&m_thread);
        connect(&m_thread, &QThread::started, this, &WireRelay::start);
        m_thread.start();
        while (port.load() == 0)
            QThread::msleep(1);
    }
    ~WireRelay() override
    {
        m_thread.quit();
        m_thread.wait();
    }

private:
    void start()
    {
        auto *server = new QTcpServer(this);
        connect(server, &QTcpServer::newConnection, this, [this, server] {
            while (QTcpSocket *client = server->nextPendingConnection()) {
                auto *gateway = new QTcpSocket(client);
                gateway->connectToHost(QHostAddress::LocalHost, m_target);
                connect(client, &QTcpSocket::readyRead, gateway, [this, client, gateway] {
                    const QByteArray bytes = client->readAll();
                    if (bytes.contains("POST /api/images/generate"))
                        postSeenNs.store(m_clock.nsecsElapsed());
                    gateway->write(bytes);
                });
                connect(gateway, &QTcpSocket::readyRead, client, [client, gateway] { client->write(gateway->readAll()); });
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                connect(gateway, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            }
        });
        server->listen(QHostAddress::LocalHost);
        port.store(server->serverPort());
    }

    quint16 m_target;
    QThread m_thread;

public:
    /// The relay's clock, started at construction; read it from any thread.
    QElapsedTimer m_clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
};

struct KeyFigures
{
    double median = 0;
    double p99 = 0;
    double max = 0;
};

/// Types `keys` keys into `field` (ASCII presses, committed Chinese text, a line break now and
/// then), the caret at the end for the first half and in the middle for the second; for each, the
/// time from the key to the field's repaint.
KeyFigures typeKeys(QPlainTextEdit *field, int keys)
{
    PaintWatch watch;
    field->viewport()->installEventFilter(&watch);
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    QList<double> times;
    for (int i = 0; i < keys; ++i) {
        if (i == keys / 2) {
            QTextCursor cursor = field->textCursor();
            cursor.setPosition(field->document()->characterCount() / 2);
            field->setTextCursor(cursor);
            spinUntil([] { return false; }, 30);
        }
        watch.painted = false;
        QElapsedTimer timer;
        timer.start();
        if (i % 40 == 39) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s);
            QApplication::sendEvent(field, &press);
        } else if (i % 2 == 0) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s);
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, u"a"_s);
            QApplication::sendEvent(field, &release);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(u"灯"_s);
            QApplication::sendEvent(field, &commit);
        }
        spinUntil([&watch] { return watch.painted; }, 500);
        times.append(timer.nsecsElapsed() / 1e6);
    }
    field->viewport()->removeEventFilter(&watch);
    std::sort(times.begin(), times.end());
    return {times.at(times.size() / 2), times.at(std::min<qsizetype>(times.size() - 1, times.size() * 99 / 100)),
            times.constLast()};
}

struct Gap
{
    qint64 wallMs = 0;
    double cpuMs = 0;
};

/// One key, then a pause long enough for the draft's write (350 ms after the last change): the
/// event loop's longest gap meanwhile.
Gap pauseAfterKey(QPlainTextEdit *field)
{
    spinUntil([] { return false; }, 600);
    LoopWatch watch;
    QInputMethodEvent commit;
    commit.setCommitString(u"塔"_s);
    QApplication::sendEvent(field, &commit);
    spinUntil([] { return false; }, 900);
    return {watch.longestMs(), watch.longestCpuMs()};
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void pressSubmit(QWidget *target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::ControlModifier);
    // Through the application, so that the window's shortcuts see the key as they would a user's.
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

/// A plain window with a QPlainTextEdit, the baseline of typing and of Control+Enter.
struct PlainWindow
{
    QWidget window;
    QPlainTextEdit *field = new QPlainTextEdit;
    QNetworkAccessManager network;

    explicit PlainWindow(const QString &text)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        field->setPlainText(text);
        window.resize(kWindow);
        window.show();
        QApplication::setActiveWindow(&window);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int keys = argc > 1 ? std::max(100, QString::fromLocal8Bit(argv[1]).toInt()) : 600;
    QTemporaryDir folder;
    qputenv("XDG_CACHE_HOME", folder.filePath(u"cache"_s).toUtf8());
    qputenv("KAVREL_REDUCED_MOTION", "1");

    sim::GatewaySim gateway;
    if (gateway.listen() == 0) {
        std::fprintf(stderr, "the local gateway did not start\n");
        return 1;
    }
    WireRelay relay(gateway.port());
    const QString origin = u"http://127.0.0.1:%1"_s.arg(relay.port.load());
    PreferencesStore preferences(folder.filePath(u"preferences.json"_s));
    AppMotion motion(preferences);
    BrandNotifier brands(preferences);
    ThemeController themes(app, brands, motion);
    SessionStore store(preferences, {origin, folder.filePath(u".cookies"_s)});
    store.gatewayClient().init();
    store.publishSignedInUser(
        blockingWait(store.gatewayClient().login(u"demo"_s, u"Kavrel-demo-1"_s)).value("user"_L1).toObject());
    store.readImageCapabilities();
    spinUntil([&store] { return store.imageCapabilitiesProvider.value().hasData(); }, 5000);
    if (store.gatewayClient().requestRecoveryEnabled() != std::optional(true)) {
        std::fprintf(stderr, "request recovery is off at the local gateway\n");
        return 1;
    }
    AppContext context{store, brands, themes, motion, {}, {}};

    const QString text = longPrompt();
    QWidget window;
    auto *pages = new PageStack(motion, &window);
    auto *screen = new ViravezezadaScreen(context);
    pages->push(screen);
    window.resize(kWindow);
    pages->resize(kWindow);
    window.show();
    QApplication::setActiveWindow(&window);
    screen->promptField()->setPlainText(text);
    spinUntil([] { return false; }, 500);

    // 1. Typing.
    const KeyFigures screenKeys = typeKeys(screen->promptField(), keys);
    // 2. The draft's write.
    const Gap screenPause = pauseAfterKey(screen->promptField());

    // 3. Control+Enter to the request on the wire, a short prompt (the gateway's limit) each time.
    // From the key to the request's first bytes at the relay, on the relay's clock.
    qint64 pressedNs = 0;
    const auto submitted = [&relay, &pressedNs] { return relay.postSeenNs.load() > pressedNs; };
    const auto sinceKey = [&relay, &pressedNs](qint64 ns) { return (ns - pressedNs) / 1e6; };
    QList<double> screenSubmit;
    QList<double> checks;
    double startedAt = 0;
    QObject::connect(&screen->controller(), &CreationController::taskStarting, screen,
                     [&] { startedAt = sinceKey(relay.m_clock.nsecsElapsed()); });
    for (int i = 0; i < kSubmits; ++i) {
        screen->promptField()->setPlainText(kShortPrompt);
        screen->promptField()->setFocus();
        spinUntil([] { return false; }, 50);
        pressedNs = relay.m_clock.nsecsElapsed();
        pressSubmit(screen->promptField());
        spinUntil(submitted, 5000);
        screenSubmit.append(sinceKey(relay.postSeenNs.load()));
        checks.append(startedAt);
        spinUntil([&store] { return !store.activeImageTaskProvider.value(); }, 10000);
        spinUntil([] { return false; }, 50);
    }

    // Baselines.
    PlainWindow plain(text);
    spinUntil([] { return false; }, 300);
    const KeyFigures plainKeys = typeKeys(plain.field, keys);
    const Gap plainPause = pauseAfterKey(plain.field);

    const QByteArray body = QJsonDocument(QJsonObject{{"prompt", kShortPrompt},
                                                      {"size", "1024x1024"},
                                                      {"quality", "high"},
                                                      {"background", "auto"},
                                                      {"output_format", "png"},
                                                      {"client_batch_index", 1}})
                                .toJson(QJsonDocument::Compact);
    QShortcut send(QKeySequence(Qt::CTRL | Qt::Key_Return), &plain.window);
    QObject::connect(&send, &QShortcut::activated, &plain.window, [&] {
        QNetworkRequest request(QUrl(origin + u"/api/images/generate"_s));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = plain.network.post(request, body);
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    });
    QList<double> plainSubmit;
    for (int i = 0; i < kSubmits; ++i) {
        plain.field->setFocus();
        spinUntil([] { return false; }, 50);
        pressedNs = relay.m_clock.nsecsElapsed();
        pressSubmit(plain.field);
        spinUntil(submitted, 5000);
        plainSubmit.append(sinceKey(relay.postSeenNs.load()));
        spinUntil([] { return false; }, 50);
    }
    const QByteArray record(420, 'r');
    QList<double> writes;
    for (int i = 0; i < kSubmits; ++i) {
        QElapsedTimer timer;
        timer.start();
        QSaveFile file(folder.filePath(u"record.json"_s));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(record);
            file.commit();
        }
        writes.append(timer.nsecsElapsed() / 1e6);
    }

    // The record as the program writes it: one change of the preferences file (locked, read again
    // and written whole, the drafts included).
    QList<double> recordWrites;
    for (int i = 0; i < kSubmits; ++i) {
        QElapsedTimer timer;
        timer.start();
        (void)preferences.setValue(u"bench_record"_s, QString::fromLatin1(record));
        recordWrites.append(timer.nsecsElapsed() / 1e6);
    }
    (void)preferences.remove(u"bench_record"_s);

    const double screenMs = median(screenSubmit);
    const double plainMs = median(plainSubmit);
    const double writeMs = median(writes);
    const double checksMs = median(checks);
    std::printf("typing, %d keys (ms)        median    p99     max\n", keys);
    std::printf("  screen                   %7.2f %7.2f %7.2f\n", screenKeys.median, screenKeys.p99, screenKeys.max);
    std::printf("  plain QPlainTextEdit     %7.2f %7.2f %7.2f\n", plainKeys.median, plainKeys.p99, plainKeys.max);
    std::printf("  ratio                    %7.2f %7.2f\n", screenKeys.median / plainKeys.median,
                screenKeys.p99 / plainKeys.p99);
    std::printf("draft write after a pause: longest loop gap %lld ms (%.2f ms processor); plain %lld ms (%.2f)\n",
                static_cast<long long>(screenPause.wallMs), screenPause.cpuMs,
                static_cast<long long>(plainPause.wallMs), plainPause.cpuMs);
    std::printf("Control+Enter to the POST (median of %d, ms): screen %.2f (checks to task start %.2f, record "
                "and sending %.2f); plain window %.2f; one QSaveFile write %.2f; difference %.2f; one "
                "preferences write of the record (file of %lld bytes) %.2f\n",
                kSubmits, screenMs, checksMs, screenMs - checksMs, plainMs, writeMs, screenMs - plainMs,
                static_cast<long long>(QFileInfo(folder.filePath(u"preferences.json"_s)).size()),
                median(recordWrites));

    bool met = true;
    met &= screenKeys.median <= 1.5 * plainKeys.median && screenKeys.p99 <= 1.5 * plainKeys.p99;
    met &= screenKeys.max <= 16;
    met &= screenPause.cpuMs <= 16;
    met &= screenMs - plainMs <= writeMs + 8;
    std::printf("targets %s\n", met ? "met" : "missed");
    delete pages;
    return met ? 0 : 2;
}
