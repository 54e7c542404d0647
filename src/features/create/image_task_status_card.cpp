/*
 * Shows the running image task from two store providers and a clock. A provider change calls
 * refresh(), which hides the card when there is no progress, and otherwise sets the title and
 * calls tick() to rewrite the waiting time and the hint. A timer repeats tick() each second; the
 * show and hide events start and stop it. The waiting time is measured from the task's start at
 * each tick and not counted up, so seconds spent hidden are not lost.
 */
#include "image_task_status_card.h"

#include "app_theme.h"
#include "providers.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QPainter>
#include <QEvent>
#include <QStyle>
#include <QProgressBar>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

/// One line of painted text, one line high whatever it says: rewriting it repaints it alone.
class ImageTaskStatusCard::ProgressLine final : public QWidget
{
public:
    ProgressLine() { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }

    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        // A repaint is enough: the size hint does not depend on the text.
        update();
    }
    // Width 0 keeps a long text from widening the card; paintEvent() shortens it with an ellipsis
    // instead.
    [[nodiscard]] QSize sizeHint() const override { return {0, QFontMetrics(font()).height()}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TextStyle &style = activeTheme().textStyle(TextRole::bodyMedium);
        QPainter painter(this);
        painter.setPen(style.color);
        painter.setFont(font());
        // Turns left into right in right-to-left layouts.
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft) | Qt::AlignVCenter;
        painter.drawText(rect(), int(align), painter.fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
    }
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange) {
            // The font is set on the widget, not just used in painting, because sizeHint()
            // measures with it. setFont() raises a font change, not a palette change, so this does
            // not call itself again.
            setFont(activeTheme().textStyle(TextRole::bodyMedium).font);
            updateGeometry();
        }
    }

private:
    QString m_text;
};

ImageTaskStatusCard::ImageTaskStatusCard(SessionStore &store, Clock clock, QWidget *parent)
    : QFrame(parent), m_store(store), m_clock(std::move(clock)), m_title(new TextBlock(TextRole::titleMedium)),
      m_bar(new QProgressBar), m_lineView(new ProgressLine), m_hint(new TextBlock(TextRole::bodySmall))
{
    setObjectName(u"imageTaskStatusCard"_s);
    setThemeRole(this, ThemeRole::card);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Has to come before refresh() below, which may read the clock through tick().
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
    m_title->setObjectName(u"statusTitle"_s);
    m_title->setWeight(QFont::Bold);
    // An empty range makes QProgressBar show a busy bar without a percentage.
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(4);
    m_bar->setAccessibleName(u"进度"_s);
    m_lineView->setObjectName(u"statusProgress"_s);
    m_lineView->setFont(activeTheme().textStyle(TextRole::bodyMedium).font);
    m_hint->setObjectName(u"statusHint"_s);
    m_hint->setTone(TextTone::onSurfaceVariant);
    m_hint->setLineHeight(1.5);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    layout->addWidget(m_title);
    layout->addWidget(m_bar);
    layout->addWidget(m_lineView);
    layout->addWidget(m_hint);

    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &ImageTaskStatusCard::tick);
    const auto follow = [this](const auto &, const auto &) { refresh(); };
    store.imageTaskProgressProvider.observe(this, follow);
    store.imageRecoveryStatusProvider.observe(this, follow);
    // Comes last, as it needs the labels, the clock and the timer set up. The card is not visible
    // yet, so the timer is left for showEvent() to start.
    refresh();
}

// Negative time, from a clock set back behind the task's start, reads as 0. 59 gives "59 秒", 60
// gives "1 分 0 秒" and 125 gives "2 分 5 秒".
QString ImageTaskStatusCard::elapsedText(qint64 seconds)
{
    seconds = qMax<qint64>(0, seconds);
    if (seconds < 60)
        return u"%1 秒"_s.arg(seconds);
    return u"%1 分 %2 秒"_s.arg(seconds / 60).arg(seconds % 60);
}

QString ImageTaskStatusCard::title(ImageTaskKind kind, bool recovering)
{
    if (recovering)
        return u"正在恢复图片结果"_s;
    return kind == ImageTaskKind::Edit ? u"正在修改图片"_s : u"正在生成图片"_s;
}

// A recovery status replaces the waiting hint however long the task has run. Without one, 119
// seconds still gives the short hint and 120 the long one.
QString ImageTaskStatusCard::hint(const std::optional<QString> &recoveryStatus, qint64 seconds)
{
    if (recoveryStatus)
        return *recoveryStatus;
    return seconds < 120 ? u"图片完成后会依次显示。可以切换页面，请保持应用运行。"_s
                         : u"等待时间较长，请保持应用运行，避免重复提交。若最终超时，可到图片记录查看结果。"_s;
}

// One of four images after 75 seconds reads "已返回 1 / 4 张 · 已等待 1 分 15 秒".
QString ImageTaskStatusCard::progressLine(const ImageTaskProgress &progress, qint64 seconds)
{
    return u"已返回 %1 / %2 张 · 已等待 "_s.arg(progress.completed).arg(progress.total) + elapsedText(seconds);
}

QString ImageTaskStatusCard::titleText() const
{
    return m_title->text();
}

QString ImageTaskStatusCard::hintText() const
{
    return m_hint->text();
}

qint64 ImageTaskStatusCard::elapsedSeconds() const
{
    const std::optional<ImageTaskProgress> &progress = m_store.imageTaskProgressProvider.value();
    return progress ? progress->startedAt.secsTo(m_clock()) : 0;
}

void ImageTaskStatusCard::refresh()
{
    const std::optional<ImageTaskProgress> &progress = m_store.imageTaskProgressProvider.value();
    // Nothing runs: the card shows nothing.
    setHidden(!progress);
    if (!progress) {
        m_timer.stop();
        return;
    }
    const std::optional<QString> &recovery = m_store.imageRecoveryStatusProvider.value();
    m_title->setText(title(progress->kind, recovery.has_value()));
    // Screen readers read the figures; the time, which changes every second, is left out of the name.
    m_lineView->setAccessibleName(u"已返回 %1 / %2 张"_s.arg(progress->completed).arg(progress->total));
    setAccessibleName(m_title->text());
    tick();
    // Starting a running timer begins its second anew, so progress that changes faster than that
    // would keep holding back the tick. While an ancestor is hidden the timer stays off and
    // showEvent() starts it later.
    if (isVisible() && !m_timer.isActive())
        m_timer.start();
}

// Can be called at any time: without progress it leaves the last texts as they are.
void ImageTaskStatusCard::tick()
{
    const std::optional<ImageTaskProgress> &progress = m_store.imageTaskProgressProvider.value();
    if (!progress)
        return;
    const qint64 seconds = elapsedSeconds();
    // The full line is kept for progressText(), since the view may paint it shortened.
    m_line = progressLine(*progress, seconds);
    m_lineView->setText(m_line);
    // The hint changes once, at two minutes; TextBlock ignores the same text.
    m_hint->setText(hint(m_store.imageRecoveryStatusProvider.value(), seconds));
}

void ImageTaskStatusCard::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // Shown again after resting: the right time at once.
    tick();
    // Without a task there is nothing to count, so showing the card starts no timer.
    if (m_store.imageTaskProgressProvider.value())
        m_timer.start();
}

void ImageTaskStatusCard::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QFrame::hideEvent(event);
}

} // namespace kavrel
