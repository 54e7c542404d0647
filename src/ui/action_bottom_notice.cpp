/*
 * Shows a message bar with an action button and a close button along the bottom of a window.
 * showActionBottomNotice clears the bars already in that window, then builds a new one as the
 * window's direct child. From then on the bar looks after itself: it recomputes its place through
 * relayout, takes its colours from the active theme, and deletes itself when a button is clicked
 * or a BottomNotice turns up in the same window.
 */
#include "action_bottom_notice.h"

#include "app_theme.h"
#include "bottom_notice.h"
#include "overlay_support.h"
#include "widget_environment.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

namespace kavrel {

namespace {

constexpr int kPaddingX = 16;
constexpr int kPaddingY = 8;

} // namespace

ActionBottomNotice::ActionBottomNotice(QWidget *window, const QString &message, const QString &actionLabel,
                                       std::function<void()> action)
    : QWidget(window),
      m_label(new QLabel(message, this)),
      m_actionButton(new QPushButton(actionLabel, this)),
      m_closeButton(new QToolButton(this)),
      m_action(std::move(action))
{
    setObjectName(QStringLiteral("actionBottomNotice"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAccessibleName(message);

    m_label->setObjectName(QStringLiteral("actionBottomNoticeMessage"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextStyle(m_label, TextRole::bodyMedium);

    m_actionButton->setObjectName(QStringLiteral("actionBottomNoticeAction"));
    setButtonKind(m_actionButton, ButtonKind::text);
    m_actionButton->setCursor(Qt::PointingHandCursor);
    connect(m_actionButton, &QPushButton::clicked, this, [this] {
        // The action runs from a local copy because it may call showActionBottomNotice, which
        // deletes this notice at once, and m_action with it.
        const std::function<void()> action = m_action;
        deleteLater();
        if (action)
            action();
    });

    m_closeButton->setObjectName(QStringLiteral("actionBottomNoticeClose"));
    m_closeButton->setText(QStringLiteral("✕"));
    m_closeButton->setToolTip(plainToolTip(QStringLiteral("关闭")));
    m_closeButton->setAutoRaise(true);
    connect(m_closeButton, &QToolButton::clicked, this, &QObject::deleteLater);

    auto *layout = new QHBoxLayout(this);
    // The right margin is 16 / 2 = 8, half the left one, so the close button sits nearer the edge.
    layout->setContentsMargins(kPaddingX, kPaddingY, kPaddingX / 2, kPaddingY);
    layout->setSpacing(8);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_actionButton);
    layout->addWidget(m_closeButton);
    // Styled before the first relayout, since the button's font weight of 600 can change the room
    // its text needs.
    applyColours();

    new OverlayFollower(this, OverlayStacking::aboveAll, [this] { relayout(); });
    // A failure bar shown later takes this bar's place.
    window->installEventFilter(this);
    // Placed before show, so the bar does not first appear at a default position.
    relayout();
    show();
    raise();
    announceAlert(this);
}

QString ActionBottomNotice::message() const
{
    return m_label->text();
}

bool ActionBottomNotice::eventFilter(QObject *watched, QEvent *event)
{
    // Polished rather than added: when a child is added it is still being constructed.
    if (watched == parentWidget() && event->type() == QEvent::ChildPolished) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (qobject_cast<BottomNotice *>(child))
            deleteLater();
    }
    // The window's events are only watched here, not consumed, so the window still handles them.
    return QWidget::eventFilter(watched, event);
}

void ActionBottomNotice::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // applyColours sets style sheets on the child widgets alone, so it does not send a StyleChange
    // back here and loop.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyColours();
}

void ActionBottomNotice::applyColours()
{
    // The text colour is the counterpart of the ToolTipBase that paintEvent fills the bar with;
    // change the two together or the text may stop being legible.
    const QPalette colours = activeTheme().palette();
    const QString text = styleColor(colours.color(QPalette::ToolTipText));
    m_label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(text));
    m_closeButton->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(text));
    // The action reads in the bar's own text colour, set apart by weight and underline: an accent
    // colour is not legible on the inverse colours of every skin.
    m_actionButton->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; border: none; font-weight: 600; "
                       "text-decoration: underline;")
            .arg(text));
}

void ActionBottomNotice::relayout()
{
    const QWidget *window = parentWidget();
    const int width = qMin(maximumWidth, window->width() - 2 * sideMargin);
    // The wrapping label makes the height depend on the width, so a narrower window can give a
    // taller bar. heightForWidth returns -1 when a layout has no such dependence, and the size
    // hint is used then.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((window->width() - width) / 2, window->height() - bottomMargin - height, width, height);
}

void ActionBottomNotice::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = activeTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bar;
    // The corners outside this path are left unpainted, and the window's content shows through
    // them.
    bar.addRoundedRect(QRectF(rect()), theme.field().radius, theme.field().radius);
    painter.fillPath(bar, theme.palette().color(QPalette::ToolTipBase));
}

// Returns null without a context. Otherwise the window owns the notice, which may delete itself at
// a click, so a plain pointer kept by the caller can go stale.
ActionBottomNotice *showActionBottomNotice(QWidget *context, const QString &message, const QString &actionLabel,
                                           std::function<void()> action)
{
    if (!context)
        return nullptr;
    QWidget *window = context->window();
    // Only direct children are searched, because that is where the constructor puts a notice. Old
    // bars are deleted at once rather than with deleteLater, so none is still there when the new
    // one shows.
    for (BottomNotice *old : window->findChildren<BottomNotice *>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    for (ActionBottomNotice *old : window->findChildren<ActionBottomNotice *>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    auto *notice = new ActionBottomNotice(window, message, actionLabel, std::move(action));
    keepNoticeWithPage(notice, context);
    return notice;
}

} // namespace kavrel
