/*
 * Draws a panel along its own bottom edge and runs it as a dialog that a coroutine can await.
 * showBottomSheet() hands a builder to the dialog route, and the result given to that route
 * becomes the coroutine's answer. relayout() is the one place that sets the panel's rectangle,
 * which painting and mouse handling then share; it runs on each resize and, for sheets without a
 * height factor, when the body's layout changes.
 */
#include "bottom_sheet.h"

#include "app_theme.h"
#include "frontend_dialog.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavrel {

// Without a body an empty widget stands in, so m_body is never null here. The title, close button
// and scroll area are created without a parent; the panel's layout adopts them, and the scroll
// area takes the body.
BottomSheet::BottomSheet(FrontendDialogRoute &route, BottomSheetContent content)
    : m_route(&route),
      m_heightFactor(content.heightFactor),
      m_panel(new QWidget(this)),
      m_title(new TextBlock(TextRole::titleLarge, content.title)),
      m_closeButton(new QToolButton),
      m_scroll(new QScrollArea),
      m_body(content.body ? content.body : new QWidget)
{
    setObjectName(QStringLiteral("bottomSheet"));
    m_panel->setObjectName(QStringLiteral("bottomSheetPanel"));
    m_title->setObjectName(QStringLiteral("bottomSheetTitle"));
    m_title->setMaximumLines(2);

    m_closeButton->setObjectName(QStringLiteral("bottomSheetClose"));
    m_closeButton->setText(QStringLiteral("✕"));
    m_closeButton->setToolTip(plainToolTip(QStringLiteral("关闭")));
    m_closeButton->setAccessibleName(QStringLiteral("关闭"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setFocusPolicy(Qt::StrongFocus);
    connect(m_closeButton, &QToolButton::clicked, this, [this] {
        // The route is held weakly and may already be gone when the click arrives.
        if (m_route)
            m_route->done(FrontendDialogRoute::dismissed);
    });

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(4);
    if (!content.titleIcon.isNull()) {
        auto *icon = new QLabel;
        icon->setObjectName(QStringLiteral("bottomSheetTitleIcon"));
        icon->setPixmap(content.titleIcon.pixmap(24, 24));
        titleRow->addWidget(icon, 0, Qt::AlignVCenter);
        titleRow->addSpacing(4);
    }
    titleRow->addWidget(m_title, 1, Qt::AlignVCenter);
    for (QWidget *action : std::as_const(content.titleActions))
        titleRow->addWidget(action, 0, Qt::AlignVCenter);
    titleRow->addWidget(m_closeButton, 0, Qt::AlignVCenter);

    m_scroll->setObjectName(QStringLiteral("bottomSheetScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the viewport's width, so that a tall body scrolls vertically and has no
    // sideways scrolling.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_body->setAutoFillBackground(false);
    m_scroll->setWidget(m_body);

    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(padding);
    column->setSpacing(12);
    column->addLayout(titleRow);
    column->addWidget(m_scroll, 1);

    m_body->installEventFilter(this);
    applyColours();
}

QString BottomSheet::title() const
{
    return m_title->text();
}

bool BottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    // A body that asks for another size changes a sheet that is as tall as its body.
    if (watched == m_body && event->type() == QEvent::LayoutRequest && !m_heightFactor)
        relayout();
    // The filter merely observes: the base implementation returns false, so the body still
    // receives the event.
    return QWidget::eventFilter(watched, event);
}

// Computes the panel's height and anchors it to the bottom, centred. For a 1000 by 800 widget
// without a factor, a body 300 high under a 40-high title row wants 12 + 40 + 12 + 300 + 20 + 2 =
// 386, so the panel is 760 wide with its top at 414. A body 900 high wants 986 and is held to 720,
// and the rest scrolls.
void BottomSheet::relayout()
{
    const int width = qMin(this->width(), maximumWidth);
    const int room = qRound(height() * maximumHeightFactor);
    int wanted = 0;
    if (m_heightFactor) {
        // Clamped to 0 to 1, so 0.5 of 800 gives 400 whatever the body needs.
        wanted = qRound(height() * qBound(0.0, *m_heightFactor, 1.0));
    } else {
        const int bodyWidth = width - padding.left() - padding.right();
        // Wrapping content is asked for its height at the real width, since its size hint may
        // assume another line length.
        const int bodyHeight =
            m_body->hasHeightForWidth() ? m_body->heightForWidth(bodyWidth) : m_body->sizeHint().height();
        const int titleHeight = m_title->heightForWidth(bodyWidth - 2 * m_closeButton->sizeHint().width());
        // The 12 repeats the spacing set on the panel's column in the constructor; change them
        // together.
        wanted = padding.top() + qMax(titleHeight, m_closeButton->sizeHint().height()) + 12 + bodyHeight +
                 padding.bottom() + 2;
    }
    // An explicit factor may use the full height; the 0.9 limit applies to sheets sized by their
    // body.
    const int panelHeight = qMin(qMax(wanted, 0), m_heightFactor ? height() : room);
    m_panelRect = QRect((this->width() - width) / 2, height() - panelHeight, width, panelHeight);
    m_panel->setGeometry(m_panelRect);
    update();
}

void BottomSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void BottomSheet::mousePressEvent(QMouseEvent *event)
{
    // Presses outside the panel belong to the barrier of the route underneath.
    if (m_panelRect.contains(event->position().toPoint()))
        event->accept();
    else
        event->ignore();
}

// Uses the same test as the press, so a release outside the panel is passed on to the barrier too.
void BottomSheet::mouseReleaseEvent(QMouseEvent *event)
{
    mousePressEvent(event);
}

void BottomSheet::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

// The button's stylesheet has the colours written into it and must be rebuilt when the palette
// changes; paintEvent() reads the theme afresh each time.
void BottomSheet::applyColours()
{
    const ColorScheme &scheme = activeTheme().scheme();
    m_closeButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; "
                                                "padding: 6px; font-size: 16px; } "
                                                "QToolButton:hover { background: %2; border-radius: 16px; }")
                                     .arg(styleColor(scheme.onSurfaceVariant),
                                          styleColor(withOpacity(scheme.onSurface, 0.08))));
}

void BottomSheet::paintEvent(QPaintEvent *)
{
    if (m_panelRect.isEmpty())
        return;
    const AppTheme &theme = activeTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Rounded at the top only: the bottom corners are squared off below the window's edge.
    QPainterPath panel;
    // Extends the shape 24 pixels below the panel, where the clip removes the lower corners and
    // the bottom outline. The 0.4 inset is half the 0.8 pen, which keeps the other edges' stroke
    // inside the clip.
    const QRectF area = QRectF(m_panelRect).adjusted(0.4, 0.4, -0.4, cornerRadius);
    panel.addRoundedRect(area, cornerRadius, cornerRadius);
    painter.setClipRect(m_panelRect);
    painter.fillPath(panel, theme.scheme().dialogSurface);
    painter.setPen(QPen(withOpacity(theme.scheme().primary, 0.14), 0.8));
    painter.drawPath(panel);
}

QCoro::Task<int> showBottomSheet(QWidget *context, BottomSheetContent content)
{
    // Frees the widgets on the early exit, where no sheet is built to take them over.
    const auto release = [&content] {
        delete content.body;
        qDeleteAll(content.titleActions);
    };
    if (!context || !context->window()) {
        release();
        co_return FrontendDialogRoute::dismissed;
    }
    // The builder is a local: GCC 12 destroys temporaries of a co_await expression twice.
    FrontendDialogBuilder builder = [content](FrontendDialogRoute &route) -> QWidget * {
        // The captured content is a copy that shares the same widget pointers, so the builder must
        // run no more than once: a second sheet would take the body from the first.
        return new BottomSheet(route, content);
    };
    QList<QWidget *> editors;
    const int result = co_await showFrontendDialog(context, std::move(builder), editors);
    co_return result;
}

} // namespace kavrel
