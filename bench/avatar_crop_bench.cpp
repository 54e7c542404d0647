// Avatar crop benchmark: a 6000 × 4000 JPEG through the real crop dialog, offscreen. Opens it,
// drags the picture in 100 steps, zooms with 20 wheel steps and presses "使用头像", while a loop
// watch notes the longest time the user-interface thread went without turning its event loop.
// The baseline, in the same run, is one plain smooth QImage::scaled of the decoded photo to 512
// pixels on the user-interface thread: what a crop that did its work there would block for at least.
// The window stands for the profile screen the dialog opens over: it shows text in the screen's
// type roles and a button before the photo is chosen, so the process has loaded its font faces (a
// cost of the first Chinese text in a process, paid by the home shell long before this dialog).
//
//   QT_QPA_PLATFORM=offscreen build/bin/kavrel-avatar-crop-bench
//
// Prints the longest gap (and the most processor time between two turns), the baseline and their
// ratio. Exits with 2 when a turn took more than 16 ms of processor time.

#include "app_motion.h"
#include "brand_notifier.h"
#include "desktop_avatar_crop.h"
#include "loop_watch.h"
#include "preferences_store.h"
#include "task_outcome.h"
#include "text_block.h"
#include "theme_controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstdio>

using namespace kavrel;
using kavrel::bench::LoopWatch;

namespace {

void spinUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void spin(int ms)
{
    spinUntil([] { return false; }, ms);
}

QString writePhoto(const QString &path)
{
    QImage photo(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient gradient(0, 0, 6000, 4000);
    gradient.setColorAt(0, QColor(30, 80, 150));
    gradient.setColorAt(1, QColor(240, 170, 70));
    painter.fillRect(photo.rect(), gradient);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37) % 360, 140, 230));
        painter.drawEllipse(QPointF((i * 997) % 6000, (i * 613) % 4000), 80 + i * 3, 80 + i * 3);
    }
    painter.end();
    photo.save(path, "JPEG", 90);
    return path;
}

void send(QWidget *target, QEvent &&event)
{
    QCoreApplication::sendEvent(target, &event);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    PreferencesStore preferences(dir.filePath("preferences.json"));
    BrandNotifier brands(preferences);
    AppMotion motion(preferences);
    ThemeController themes(app, brands, motion);
    const QString photo = writePhoto(dir.filePath("photo.jpg"));

    QWidget window;
    auto *screen = new QVBoxLayout(&window);
    for (const TextRole role : {TextRole::headlineSmall, TextRole::titleLarge, TextRole::titleMedium,
                                TextRole::bodyMedium, TextRole::bodySmall, TextRole::labelLarge})
        screen->addWidget(new TextBlock(role, QStringLiteral("我的头像与资料，点击更换头像")));
    screen->addWidget(new QPushButton(QStringLiteral("更换头像")));
    screen->addStretch();
    window.resize(1000, 800);
    window.show();
    spin(200);

    QElapsedTimer total;
    total.start();
    LoopWatch watch;
    bool finished = false;
    std::optional<QString> cropped;
    QCoro::connect(settled(cropDesktopAvatar(&window, photo)), &window,
                   [&](const Settled<std::optional<QString>> &outcome) {
                       finished = true;
                       if (outcome.value)
                           cropped = *outcome.value;
                   });
    AvatarCropView *view = nullptr;
    spinUntil([&] { return (view = window.findChild<AvatarCropView *>()) != nullptr; }, 60'000);
    if (!view) {
        std::fprintf(stderr, "the crop dialog did not open\n");
        return 1;
    }
    const qint64 openMs = total.elapsed();
    spin(300); // the opening transition
    // A second watch from here on: dragging, zooming and saving, without the opening.
    LoopWatch interaction;

    QWidget *canvas = view->canvas();
    QPointF at(180, 180);
    send(canvas, QMouseEvent(QEvent::MouseButtonPress, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                             Qt::NoModifier));
    for (int i = 0; i < 100; ++i) {
        at += QPointF(i < 50 ? 2 : -2, i % 2 ? 1 : -1);
        send(canvas, QMouseEvent(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                                 Qt::NoModifier));
    }
    send(canvas, QMouseEvent(QEvent::MouseButtonRelease, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                             Qt::NoModifier));
    for (int i = 0; i < 20; ++i) {
        const QPoint delta(0, i < 15 ? 120 : -120);
        send(canvas, QWheelEvent(at, canvas->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                                 Qt::NoScrollPhase, false));
    }
    auto *use = window.findChild<QPushButton *>(QStringLiteral("avatarCropUse"));
    use->click();
    spinUntil([&] { return finished; }, 60'000);
    spin(300); // the closing transition
    const qint64 totalMs = total.elapsed();
    const qint64 longest = watch.longestMs();
    const double longestCpu = watch.longestCpuMs();

    const double interactionCpu = interaction.longestCpuMs();
    const qint64 interactionLongest = interaction.longestMs();

    const QImage decoded(photo);
    QElapsedTimer baseline;
    baseline.start();
    const QImage scaled = decoded.scaled(512, 512, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const double baselineMs = baseline.nsecsElapsed() / 1e6;

    std::printf("photo 6000 x 4000 JPEG; dialog open after %lld ms; crop %s after %lld ms in all\n",
                static_cast<long long>(openMs), cropped ? "written" : "NOT written", static_cast<long long>(totalMs));
    std::printf("longest event-loop gap: %lld ms, ending at %lld ms (most processor time between two turns: %.1f ms)\n",
                static_cast<long long>(longest), static_cast<long long>(watch.longestAtMs()), longestCpu);
    std::printf("  of which dragging, zooming and saving: %lld ms (processor time %.1f ms)\n",
                static_cast<long long>(interactionLongest), interactionCpu);
    std::printf("baseline, one smooth QImage::scaled of the photo to %d px on the UI thread: %.1f ms\n",
                scaled.width() < scaled.height() ? scaled.width() : scaled.height(), baselineMs);
    std::printf("ratio longest turn / baseline: %.2f (processor time %.2f); target: a turn under 16 ms\n",
                longest / baselineMs, longestCpu / baselineMs);
    if (cropped)
        QFile::remove(*cropped);
    return cropped && longestCpu < 16 ? 0 : 2;
}
