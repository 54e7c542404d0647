/*
 * Shows an image from a URL and tracks it through loading, shown and failed. applyConfig() first
 * settles whether the URL holds the image itself; load() then hands either those bytes or a file
 * from the cache to the image view, whose signals decide between shown and failed. Failures of the
 * fetch and of the decoding meet in fail(), which may arm the retry timer that leads back to
 * load(). A generation number makes answers of overtaken fetches harmless, and saving runs beside
 * all this with its own flag.
 */
#include "cached_gateway_image.h"

#include "api_error.h"
#include "app_theme.h"
#include "bottom_notice.h"
#include "icons.h"
#include "image_cache_service.h"
#include "image_save_flow.h"
#include "media_icons.h"
#include "progress_ring.h"
#include "rounded_panel.h"
#include "task_outcome.h"
#include "widget_environment.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>

namespace kavrel {

namespace {

constexpr int kRingDiameter = 24;
constexpr qreal kRingStroke = 2;
constexpr int kBrokenIconSize = 30;
constexpr qreal kPlaceholderOpacity = 0.25;
constexpr int kButtonSize = 42;
constexpr int kButtonMargin = 8;
constexpr int kButtonIconSize = 20;
constexpr int kButtonRingDiameter = 17;
const QString kSaveFailedFallback = QStringLiteral("图片下载失败，请稍后重试。");

} // namespace

/// The round download button drawn over an image: black at 42 % with a thin white border, a white
/// download icon, or a small white progress ring while the save runs. Its colours are fixed: it sits
/// on pictures, not on the theme's surfaces.
class _ImageDownloadButton final : public QAbstractButton
{
public:
    explicit _ImageDownloadButton(QWidget *parent) : QAbstractButton(parent), m_ring(new ProgressRing(kButtonRingDiameter, 2, this))
    {
        setObjectName(QStringLiteral("imageDownloadButton"));
        setFixedSize(kButtonSize, kButtonSize);
        setCursor(Qt::PointingHandCursor);
        setToolTip(plainToolTip(QStringLiteral("下载到手机")));
        setAccessibleName(QStringLiteral("下载到手机"));
        m_ring->setColor(QColor(Qt::white));
        m_ring->move((kButtonSize - kButtonRingDiameter) / 2, (kButtonSize - kButtonRingDiameter) / 2);
        m_ring->hide();
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 2);
        shadow->setColor(withOpacity(QColor(Qt::black), 0.35));
        setGraphicsEffect(shadow);
    }

    void setBusy(bool busy)
    {
        // Disabling blocks further clicks while the ring replaces the icon, which paintEvent()
        // leaves out as long as the ring is visible.
        setEnabled(!busy);
        m_ring->setVisible(busy);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withOpacity(QColor(Qt::white), 0.22), 1));
        painter.setBrush(withOpacity(QColor(Qt::black), 0.42));
        // Half a pixel of inset keeps the 1 px border wholly inside the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        if (!m_ring->isVisible()) {
            const QRectF icon((width() - kButtonIconSize) / 2.0, (height() - kButtonIconSize) / 2.0, kButtonIconSize,
                              kButtonIconSize);
            paintMediaIcon(painter, MediaIcon::download, icon, QColor(Qt::white));
        }
    }

private:
    ProgressRing *m_ring;
};

std::optional<QByteArray> inlineImageBytes(const QString &url)
{
    const QString trimmed = url.trimmed();
    static const QString marker = QStringLiteral("base64,");
    const qsizetype at = trimmed.indexOf(marker);
    if (!trimmed.startsWith(QStringLiteral("data:image/")) || at < 0)
        return std::nullopt;
    // Strict decoding: a stray character makes the result invalid instead of being skipped, so a
    // damaged URL isn't taken for an inline image.
    auto decoded = QByteArray::fromBase64Encoding(trimmed.mid(at + marker.size()).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

CachedGatewayImage::CachedGatewayImage(ImageCacheService &cache, Config config, QWidget *parent)
    : QWidget(parent),
      m_cache(cache),
      m_config(std::move(config)),
      m_image(new DecodedImageView(this)),
      m_ring(new ProgressRing(kRingDiameter, kRingStroke, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        // Counted when the retry starts, not when it is scheduled, so retryAttempts() excludes a
        // pending one.
        ++m_retryAttempts;
        load(true);
    });
    connect(m_image, &DecodedImageView::frameShown, this, [this] { setState(State::shown); });
    connect(m_image, &DecodedImageView::decodeFailed, this, &CachedGatewayImage::fail);
    // Must come before load(), which branches on the inline bytes found here.
    applyConfig();
    load(false);
}

CachedGatewayImage::~CachedGatewayImage() = default;

QWidget *CachedGatewayImage::downloadButton() const
{
    return m_downloadButton;
}

void CachedGatewayImage::setConfig(Config config)
{
    // Compared before the move below replaces the old URL.
    const bool reload = config.url != m_config.url;
    m_config = std::move(config);
    applyConfig();
    if (reload) {
        // A retry still pending belongs to the old URL; left running, it would force a needless
        // second download of the new one.
        m_retryTimer.stop();
        m_retryAttempts = 0;
        m_image->clear();
        load(false);
    }
}

void CachedGatewayImage::applyConfig()
{
    m_inlineBytes = inlineImageBytes(m_config.url);
    m_image->setFit(m_config.fit);
    m_image->setBorderRadius(m_config.borderRadius);
    m_image->setDecodeWidth(m_config.cacheWidth);
    if (m_config.width)
        setFixedWidth(qRound(*m_config.width));
    if (m_config.height)
        setFixedHeight(qRound(*m_config.height));
    setSizePolicy(m_config.width ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                  m_config.height ? QSizePolicy::Fixed : QSizePolicy::Preferred);

    // The button is created the first time it is wanted and afterwards only shown or hidden, so
    // m_downloadButton can stay null for the widget's whole life.
    const bool wantsButton = m_config.showDownloadButton && !m_inlineBytes;
    if (wantsButton && !m_downloadButton) {
        m_downloadButton = new _ImageDownloadButton(this);
        connect(m_downloadButton, &QAbstractButton::clicked, this, &CachedGatewayImage::saveImage);
    }
    // In every state: a picture that is still loading, or failed to show, can still be saved.
    if (m_downloadButton)
        m_downloadButton->setVisible(wantsButton);
    placeChildren();
    updateGeometry();
}

void CachedGatewayImage::load(bool forceRefresh)
{
    // Raised for inline images too, so a fetch still under way can't replace them. If load 3 is
    // waiting when load 4 starts, the answer carrying 3 is dropped.
    const quint64 generation = ++m_loadGeneration;
    setState(State::loading);
    if (m_inlineBytes) {
        m_image->showBytes(*m_inlineBytes);
        return;
    }
    QCoro::connect(settled(m_cache.cachedFileFor(m_config.url, forceRefresh)), this,
                   [this, generation](const Settled<QString> &outcome) {
                       if (generation != m_loadGeneration)
                           return; // overtaken by a newer load
                       if (outcome.failure)
                           fail();
                       else
                           showFile(*outcome.value);
                   });
}

void CachedGatewayImage::showFile(const QString &file)
{
    // The state stays loading here; only the view's frameShown signal moves it to shown.
    m_image->showFile(file);
}

void CachedGatewayImage::fail()
{
    setState(State::failed);
    // Inline bytes would fail the same way again, so only fetched images are retried.
    if (!m_inlineBytes)
        scheduleRetry();
}

void CachedGatewayImage::scheduleRetry()
{
    if (m_retryAttempts >= automaticRetries || m_retryTimer.isActive())
        return;
    // With a step of 600 ms, 0 attempts wait 600 and 1 attempt waits 1200; at 2 the check above
    // ends the series until the count is reset.
    m_retryTimer.start(m_retryStep * (m_retryAttempts + 1));
}

void CachedGatewayImage::setRetryStep(std::chrono::milliseconds step)
{
    m_retryStep = step;
    // Starting an active timer again restarts it, so the new delay counts in full from now.
    if (m_retryTimer.isActive())
        m_retryTimer.start(m_retryStep * (m_retryAttempts + 1));
}

void CachedGatewayImage::retryNow()
{
    if (m_inlineBytes)
        return;
    // Otherwise the scheduled retry would fire on top of the load started here.
    m_retryTimer.stop();
    m_retryAttempts = 0;
    load(true);
}

void CachedGatewayImage::setState(State state)
{
    // Children, cursor and geometry are refreshed even when the state repeats, as when a new URL
    // arrives during loading; the signal is sent only for a real change, and last, so listeners
    // find the widget up to date.
    const bool changed = m_state != state;
    m_state = state;
    m_ring->setVisible(state == State::loading);
    m_image->setVisible(state != State::failed);
    setCursor(state == State::failed && !m_inlineBytes ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (hasHeightForWidth())
        updateGeometry(); // the height follows the picture's aspect once it is shown
    update();
    if (changed)
        Q_EMIT stateChanged(state);
}

void CachedGatewayImage::saveImage()
{
    if (m_saving)
        return;
    m_saving = true;
    // Never null here: the only caller is this button's own click.
    m_downloadButton->setBusy(true);
    QCoro::connect(settled(saveImageWithUserFlow(this, m_cache, m_config.url, {}, m_config.pngText)), this,
                   [this](const Settled<std::optional<SavedImage>> &outcome) {
                       m_saving = false;
                       m_downloadButton->setBusy(false);
                       // Only a failure brings a notice; a flow that ends without a saved image
                       // and without a failure stays silent.
                       if (outcome.failure)
                           showBottomNotice(this, friendlyError(outcome.failure, kSaveFailedFallback));
                   });
}

QSize CachedGatewayImage::sizeHint() const
{
    const int width = m_config.width ? qRound(*m_config.width) : 320;
    return {width, hasHeightForWidth() ? heightForWidth(width) : qRound(m_config.height.value_or(defaultBoxHeight))};
}

bool CachedGatewayImage::hasHeightForWidth() const
{
    // A configured height is fixed, so only without one does the height depend on the width.
    return !m_config.height;
}

int CachedGatewayImage::heightForWidth(int width) const
{
    if (m_config.height)
        return qRound(*m_config.height);
    const QSize natural = m_image->naturalSize();
    if (m_state != State::shown || natural.isEmpty())
        return qRound(defaultBoxHeight);
    // An 800 × 600 picture at width 320 gets 320 × 600 / 800 = 240.
    return qRound(qreal(width) * natural.height() / natural.width());
}

void CachedGatewayImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void CachedGatewayImage::placeChildren()
{
    m_image->setGeometry(rect());
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
    if (m_downloadButton) {
        m_downloadButton->move(width() - kButtonMargin - kButtonSize, height() - kButtonMargin - kButtonSize);
        // Keeps the button above the image view, which covers the whole widget.
        m_downloadButton->raise();
    }
}

void CachedGatewayImage::mousePressEvent(QMouseEvent *event)
{
    // Only the error box takes presses (a tap retries); otherwise they go to the parent (a list, a viewer).
    if (m_state == State::failed && !m_inlineBytes && event->button() == Qt::LeftButton)
        event->accept();
    else
        event->ignore();
}

void CachedGatewayImage::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must also land inside, so dragging off the box before letting go cancels the
    // retry.
    if (m_state == State::failed && !m_inlineBytes && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        event->accept();
        retryNow();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CachedGatewayImage::paintEvent(QPaintEvent *)
{
    // Once shown, the image view fills the area, and a placeholder painted here would show through
    // any transparent parts.
    if (m_state == State::shown)
        return;
    const AppTheme &theme = activeTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRoundedPanel(painter, rect(),
                      {m_config.borderRadius.value_or(0), withOpacity(theme.scheme().surface, kPlaceholderOpacity), {}, 0});
    if (m_state == State::failed) {
        const QRectF icon((width() - kBrokenIconSize) / 2.0, (height() - kBrokenIconSize) / 2.0, kBrokenIconSize,
                          kBrokenIconSize);
        paintMediaIcon(painter, MediaIcon::brokenImage, icon, iconColor(theme, IconTone::muted));
    }
}

} // namespace kavrel
