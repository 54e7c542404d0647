// Thumbnail grid benchmark: 200 cached 2048-pixel pictures shown as 256-pixel thumbnails in a
// scrolling grid. Measures the longest time the user-interface thread went without turning its
// event loop (a 1 ms timer's longest gap) from the moment the window appears until every thumbnail
// is decoded and shown, against the same measurement over an idle window in the same run.
//
//   build/bin/kavrel-thumbnail-grid-bench [IMAGES]
//
// Prints both longest gaps, their difference, the most processor time the thread spent between two
// turns (the gap without time lost to other programs on a shared machine), and the time until every
// thumbnail was shown. Exits with 2 when a turn took more than 16 ms of processor time.

#include "app_motion.h"
#include "brand_notifier.h"
#include "cached_gateway_image.h"
#include "image_cache_service.h"
#include "loop_watch.h"
#include "preferences_store.h"
#include "theme_controller.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

using namespace kavrel;
using kavrel::bench::LoopWatch;

namespace {

constexpr int kColumns = 5;
constexpr int kThumbnail = 256;

QCoro::Task<QString> neverDownload(QString, QString)
{
    throw std::logic_error("every picture is cached");
    co_return QString();
}

void spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QByteArray picture(int seed)
{
    QImage image(2048, 2048, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 2048, 2048);
    gradient.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 140, 240));
    gradient.setColorAt(1, QColor::fromHsv((seed * 37 + 90) % 360, 200, 120));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPoint(600 + seed * 40, 700), 300, 300);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    QTemporaryDir dir;
    PreferencesStore preferences(dir.filePath(QStringLiteral("preferences.json")));
    BrandNotifier brands(preferences);
    AppMotion motion(preferences);
    ThemeController theme(app, brands, motion);
    ImageCacheService cache(neverDownload, dir.filePath(QStringLiteral("cache")));

    // Ten distinct 2048 x 2048 pictures, each cached under 1/10 of the URLs.
    std::vector<QByteArray> pictures;
    for (int i = 0; i < 10; ++i)
        pictures.push_back(picture(i));
    QStringList urls;
    const QString folder = cache._cacheDirectory();
    for (int i = 0; i < count; ++i) {
        const QString url = QStringLiteral("https://gateway.example/files/%1.jpg").arg(i);
        QFile file(folder + QLatin1Char('/') + ImageCacheService::_cacheFileName(url));
        if (!file.open(QIODevice::WriteOnly) || file.write(pictures[i % pictures.size()]) < 0)
            return 1;
        urls << url;
    }

    // A window of a usual size; the grid scrolls inside it.
    const QSize windowSize(kColumns * (kThumbnail + 4) + 20, 800);

    // The grid is built first (its widgets wait for a size before decoding); then the window
    // appears and the watch runs while every thumbnail is decoded and shown.
    QScrollArea window;
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    grid->setSpacing(4);
    grid->setContentsMargins(0, 0, 0, 0);
    QList<CachedGatewayImage *> views;
    for (int i = 0; i < count; ++i) {
        CachedGatewayImage::Config config{.url = urls[i], .width = kThumbnail, .height = kThumbnail};
        auto *view = new CachedGatewayImage(cache, config, content);
        grid->addWidget(view, i / kColumns, i % kColumns);
        views << view;
    }
    window.setWidget(content);
    window.resize(windowSize);

    QElapsedTimer total;
    total.start();
    LoopWatch watch;
    window.show();
    const auto allShown = [&] {
        return views.size() == count && std::all_of(views.begin(), views.end(), [](CachedGatewayImage *view) {
                   return view->state() == CachedGatewayImage::State::shown;
               });
    };
    while (!allShown() && total.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    spin(300); // the last fades
    const qint64 loadMs = total.elapsed();
    const qint64 gridLongest = watch.longestMs();
    const qint64 gridLongestAt = watch.longestAtMs();
    const double gridLongestCpu = watch.longestCpuMs();
    const bool complete = allShown();

    LoopWatch idleWatch;
    window.hide();
    spin(static_cast<int>(std::min<qint64>(loadMs, 5000)));
    const qint64 idleLongest = idleWatch.longestMs();

    const int decodedWidth = views.isEmpty() ? 0 : views.first()->imageView()->frame().width();
    std::printf("thumbnails %d (%s), decoded %d px wide from 2048, all shown after %lld ms\n", count,
                complete ? "all shown" : "NOT all shown", decodedWidth, static_cast<long long>(loadMs));
    std::printf("longest event-loop gap while loading: %lld ms (ending at %lld ms)\n",
                static_cast<long long>(gridLongest), static_cast<long long>(gridLongestAt));
    std::printf("longest gap of an idle window:        %lld ms\n", static_cast<long long>(idleLongest));
    std::printf("most processor time between two turns: %.1f ms while loading, %.1f ms idle\n",
                gridLongestCpu, idleWatch.longestCpuMs());
    std::printf("difference: %lld ms (target: the loading gap at most 16 ms)\n",
                static_cast<long long>(gridLongest - idleLongest));
    return complete && gridLongestCpu <= 16 ? 0 : 2;
}
