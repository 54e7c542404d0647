/*
 * Lets the user pick a square of a picture and writes it out as a small PNG. cropDesktopAvatar
 * decodes on a worker thread, shows the view in a dialog, renders on a worker again and hands back
 * the file's path. The view keeps just a zoom and an offset from the centre; painting and
 * rendering both derive the square from these through _source, so the result matches what was on
 * screen. Painting uses the scaled copies, rendering the full picture.
 */
#include "desktop_avatar_crop.h"

#include "app_theme.h"
#include "bottom_notice.h"
#include "frontend_dialog.h"
#include "gateway_exception.h"
#include "stable_form_dialog.h"
#include "task_outcome.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <chrono>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

constexpr int kOutputSide = 512;
constexpr int kSliderScale = 10; // the slider counts tenths

// Shifts the corner so that the square lies inside the picture. `side` must not exceed the
// picture's width or height, or the upper bounds would turn negative.
QRectF clampedSquare(const QSizeF &picture, qreal side, const QPointF &corner)
{
    return QRectF(qBound(0.0, corner.x(), picture.width() - side), qBound(0.0, corner.y(), picture.height() - side),
                  side, side);
}

} // namespace

// For 4000 × 3000 at zoom 2 the side is 3000 / 2 = 1500 and the centred corner (1250, 750). An
// offset of (2000, 0) asks for x = 3250 and is held at 4000 - 1500 = 2500. A zoom below 1 would
// make the square larger than the short side, so callers keep it at 1 or more.
QRectF _source(const QSizeF &picture, qreal zoom, const QPointF &offset)
{
    const qreal side = qMin(picture.width(), picture.height()) / zoom;
    const QPointF centred((picture.width() - side) / 2, (picture.height() - side) / 2);
    return clampedSquare(picture, side, centred + offset);
}

AvatarCropPicture decodeAvatarPicture(const QString &path, int displayShortSide)
{
    QImageReader reader(path);
    reader.setAutoTransform(true); // EXIF orientation
    const QSize raw = reader.size();
    const int shortSide = qMin(raw.width(), raw.height());
    if (raw.isValid() && shortSide > AvatarCropPicture::kMaxShortSide) {
        // Decoded smaller right away: enough for 4× zoom, and a large photo stays within Qt's
        // allocation limit instead of being refused.
        const qreal factor = qreal(AvatarCropPicture::kMaxShortSide) / shortSide;
        // An 8000 × 6000 photo gets the factor 4096 / 6000 and is decoded at 5461 × 4096. The size
        // must be set before read(), which does the decoding.
        reader.setScaledSize(QSize(qRound(raw.width() * factor), qRound(raw.height() * factor)));
    }
    AvatarCropPicture result;
    result.picture = reader.read();
    if (result.picture.isNull())
        throw LocalError(QString());
    result.picture = result.picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int side = qMin(result.picture.width(), result.picture.height());
    // A picture already small enough is used as the first copy unscaled; enlarging it would cost
    // memory and add no detail.
    QImage level = side > displayShortSide
                       ? result.picture.scaled(result.picture.size() * (qreal(displayShortSide) / side),
                                               Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       : result.picture;
    // Three copies, each half of the one before: a short side of 1440 gives 1440, 720 and 360.
    // paintCanvas relies on this order and on at least one copy being there.
    for (int i = 0; i < 3 && !level.isNull(); ++i) {
        result.display << level;
        level = level.scaled(level.size() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return result;
}

// Draws from the full picture, not from a display copy, so that a strong zoom keeps the detail
// there is. The canvas starts transparent, which preserves the picture's alpha in the PNG.
QString renderAvatar(const QImage &picture, const QRectF &source)
{
    QImage canvas(kOutputSide, kOutputSide, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the canvas is saved, so that drawing is finished
        // by then.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawImage(QRectF(0, 0, kOutputSide, kOutputSide), picture, source);
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !canvas.save(&buffer, "PNG"))
        throw LocalError(QString());
    // The time in microseconds keeps names of successive crops apart; should two still coincide,
    // the open below fails instead of replacing the earlier file.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const QString path = QDir(QDir::tempPath()).filePath(u"kavrel-avatar-%1.png"_s.arg(micros));
    QFile file(path);
    // NewOnly: a file of that name is never overwritten (nor followed if it is a link).
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw LocalError(QString());
    // flush() is part of the check because write() may merely fill a buffer, and a full disk would
    // show up later. A partial file is removed; a complete one stays on disk for the caller.
    if (file.write(png) != png.size() || !file.flush()) {
        file.remove();
        throw LocalError(QString());
    }
    return path;
}

AvatarCropView::AvatarCropView(AvatarCropPicture picture, QWidget *parent)
    : QWidget(parent), m_picture(std::move(picture)), m_canvas(new QWidget), m_slider(new QSlider(Qt::Horizontal)),
      m_zoomLabel(new QLabel)
{
    setObjectName(u"avatarCropView"_s);
    setFocusPolicy(Qt::StrongFocus);
    auto *hint = new TextBlock(TextRole::bodyMedium, u"拖动图片调整位置，滑动下方滑块缩放。"_s);
    hint->setTone(TextTone::onSurfaceVariant);
    m_canvas->setObjectName(u"avatarCropCanvas"_s);
    m_canvas->setFixedSize(viewSide, viewSide);
    m_canvas->setCursor(Qt::OpenHandCursor);
    // The canvas is a plain QWidget: its painting, mouse and wheel events are handled in
    // eventFilter, which spares a subclass.
    m_canvas->installEventFilter(this);
    m_slider->setObjectName(u"avatarCropZoom"_s);
    m_slider->setRange(kSliderScale, 4 * kSliderScale);
    m_slider->setValue(kSliderScale);
    m_zoomLabel->setObjectName(u"avatarCropZoomLabel"_s);
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) { setZoom(qreal(value) / kSliderScale); });
    auto *zoomRow = new QHBoxLayout;
    zoomRow->addWidget(m_slider, 1);
    zoomRow->addWidget(m_zoomLabel);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(hint);
    column->addWidget(m_canvas, 0, Qt::AlignHCenter);
    column->addLayout(zoomRow);
    // Fills the zoom label, which has no text until setZoom runs.
    setZoom(1.0);
}

// Rounds to tenths and then limits to 1 to 4, so 1.26 becomes 1.3 and repeated steps of 0.1 gather
// no floating-point drift. The slider, wheel and keys all come through here.
void AvatarCropView::setZoom(qreal zoom)
{
    // The offset stays: the square is clamped again when drawn.
    m_zoom = qBound(1.0, qRound(zoom * kSliderScale) / qreal(kSliderScale), 4.0);
    m_zoomLabel->setText(QString::number(m_zoom, 'f', 1) + u"×"_s);
    // Without the blocker, setValue would emit valueChanged and call setZoom a second time.
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(qRound(m_zoom * kSliderScale));
    m_canvas->update();
}

QRectF AvatarCropView::source() const
{
    return _source(m_picture.picture.size(), m_zoom, m_offset);
}

void AvatarCropView::dragBy(const QPointF &delta)
{
    if (m_processing)
        return;
    const QSizeF size = m_picture.picture.size();
    // Starts from the square as drawn, already clamped, so an offset that a lower zoom has pushed
    // out of range does not have to be dragged back first. At 4000 × 3000 and zoom 2, dragging 36
    // view pixels to the right moves the corner 36 × 1500 / 360 = 150 picture pixels left, from
    // 1250 to 1100.
    const QRectF current = source();
    const qreal side = current.width();
    // The picture follows the pointer: the square moves the other way, in picture pixels.
    const QRectF moved = clampedSquare(size, side, current.topLeft() - delta * (side / m_canvas->width()));
    // Taken back from the clamped corner, so pulling on against an edge stores nothing and the way
    // back responds at once. In the example the offset becomes 1100 - 1250 = -150.
    m_offset = moved.topLeft() - QPointF((size.width() - side) / 2, (size.height() - side) / 2);
    m_canvas->update();
}

// Freezes the crop while it is rendered: the slider is disabled here, while dragging, wheel and
// keys test the flag themselves. setZoom does not test it.
void AvatarCropView::setProcessing(bool processing)
{
    m_processing = processing;
    m_slider->setEnabled(!processing);
}

void AvatarCropView::paintCanvas()
{
    QPainter painter(m_canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square = source();
    // The smallest copy that still has a pixel for every device pixel of the view.
    const qreal needed = m_canvas->width() * m_canvas->devicePixelRatioF();
    // Copies run from largest to smallest, so the last one that passes is the smallest sufficient
    // one; if none passes, the largest is used. For 4000 × 3000 with copies 1920, 960 and 480 wide
    // and 360 pixels needed, zoom 1 picks 480 (3000 × 480 / 4000 = 360), zoom 2 picks 960 and zoom
    // 4 picks 1920.
    const QImage *copy = &m_picture.display.constFirst();
    for (const QImage &level : m_picture.display) {
        if (square.width() * level.width() / m_picture.picture.width() >= needed)
            copy = &level;
    }
    // Converts picture coordinates to those of the chosen copy, for example 960 / 4000 = 0.24.
    const qreal k = qreal(copy->width()) / m_picture.picture.width();
    painter.drawImage(QRectF(m_canvas->rect()), *copy, QRectF(square.topLeft() * k, square.size() * k));
    painter.setPen(QPen(withOpacity(activeTheme().scheme().outline, 0.6), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1-wide pen on whole pixels and keeps the frame inside the
    // canvas.
    painter.drawRect(QRectF(m_canvas->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

bool AvatarCropView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_canvas)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        paintCanvas();
        return true;
    case QEvent::MouseButtonPress:
        if (!m_processing) {
            m_dragFrom = static_cast<QMouseEvent *>(event)->position();
            m_canvas->setCursor(Qt::ClosedHandCursor);
            // Moves the keyboard focus to the view, so that the arrows and zoom keys work right
            // after a press on the picture.
            setFocus(Qt::MouseFocusReason);
        }
        return true;
    case QEvent::MouseMove:
        if (m_dragFrom) {
            const QPointF now = static_cast<QMouseEvent *>(event)->position();
            dragBy(now - *m_dragFrom);
            // dragBy takes the distance since the last move, not since the press, so the start
            // point advances with the pointer.
            m_dragFrom = now;
        }
        return true;
    case QEvent::MouseButtonRelease:
        m_dragFrom.reset();
        m_canvas->setCursor(Qt::OpenHandCursor);
        return true;
    case QEvent::Wheel:
        if (!m_processing) {
            // A usual wheel notch is 120 units, so 240 gives two steps and changes the zoom by
            // 0.2.
            const int steps = static_cast<QWheelEvent *>(event)->angleDelta().y() / 120;
            setZoom(m_zoom + steps * zoomStep);
        }
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void AvatarCropView::keyPressEvent(QKeyEvent *event)
{
    if (m_processing)
        return QWidget::keyPressEvent(event);
    const qreal step = event->modifiers().testFlag(Qt::ShiftModifier) ? 40 : 8;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        setZoom(m_zoom + zoomStep);
        break;
    case Qt::Key_Minus:
        setZoom(m_zoom - zoomStep);
        break;
    case Qt::Key_Left:
        dragBy({-step, 0});
        break;
    case Qt::Key_Right:
        dragBy({step, 0});
        break;
    case Qt::Key_Up:
        dragBy({0, -step});
        break;
    case Qt::Key_Down:
        dragBy({0, step});
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

namespace {

constexpr int kCropped = 1;

// The parameters are taken by value because they live in the coroutine's frame; references could
// dangle while it is suspended. An exception from the worker comes out at the co_await.
QCoro::Task<AvatarCropPicture> decodeOnWorker(QString path, int displayShortSide)
{
    QFuture<AvatarCropPicture> decoding =
        QtConcurrent::run([path, displayShortSide] { return decodeAvatarPicture(path, displayShortSide); });
    co_return co_await decoding;
}

QCoro::Task<QString> renderOnWorker(QImage picture, QRectF source)
{
    QFuture<QString> rendering = QtConcurrent::run([picture, source] { return renderAvatar(picture, source); });
    co_return co_await rendering;
}

} // namespace

QCoro::Task<std::optional<QString>> cropDesktopAvatar(QWidget *screen, QString path)
{
    // The screen may be destroyed during decoding; the guarded pointer turns null then, and the
    // check after the wait returns none without opening a dialog.
    const QPointer<QWidget> context(screen);
    const qreal ratio = screen ? screen->devicePixelRatioF() : 1.0;
    // Painted up to 4× zoom without losing sharpness.
    AvatarCropPicture decoded = co_await decodeOnWorker(path, qCeil(AvatarCropView::viewSide * 4 * ratio));
    if (!context || !context->isVisible())
        co_return std::nullopt;

    // Shared because the dialog's handlers write the path while this coroutine reads it after the
    // dialog has closed.
    auto result = std::make_shared<QString>();
    FrontendDialogBuilder builder = [decoded = std::move(decoded), result](FrontendDialogRoute &route) -> QWidget * {
        auto *view = new AvatarCropView(decoded);
        auto *cancel = new QPushButton(u"取消"_s);
        cancel->setObjectName(u"avatarCropCancel"_s);
        setButtonKind(cancel, ButtonKind::text);
        auto *use = new QPushButton(u"使用头像"_s);
        use->setObjectName(u"avatarCropUse"_s);
        auto *dialog = new StableFormDialog(u"裁剪头像"_s, view, {cancel, use});
        dialog->setObjectName(u"avatarCropDialog"_s);
        QObject::connect(cancel, &QPushButton::clicked, &route, [&route] { route.done(FrontendDialogRoute::dismissed); });
        QObject::connect(use, &QPushButton::clicked, view, [view, cancel, use, result, &route] {
            // Set before source() is read, so that the square on screen stays the one being
            // rendered.
            view->setProcessing(true);
            cancel->setEnabled(false);
            use->setEnabled(false);
            use->setText(u"处理中…"_s);
            // With `view` as the context the handler is dropped if the dialog goes away during
            // rendering, so it does not touch a route or buttons that no longer exist.
            QCoro::connect(settled(renderOnWorker(view->picture(), view->source())), view,
                           [view, cancel, use, result, &route](const Settled<QString> &outcome) {
                               if (outcome.value) {
                                   *result = *outcome.value;
                                   // The path is stored before the route ends, since the waiting
                                   // coroutine reads it once the dialog closes.
                                   route.done(kCropped);
                                   return;
                               }
                               // A failure leaves the dialog open with zoom and offset unchanged,
                               // so the user can adjust and try again or cancel.
                               view->setProcessing(false);
                               cancel->setEnabled(true);
                               use->setEnabled(true);
                               use->setText(u"使用头像"_s);
                               showBottomNotice(view, u"裁剪失败，请换一张图片重试。"_s);
                           });
        });
        return dialog;
    };
    const int outcome = co_await showFrontendDialog(screen, std::move(builder), {}, false);
    if (outcome != kCropped || result->isEmpty())
        co_return std::nullopt;
    co_return *result;
}

} // namespace kavrel
