#include "frontend_dialog.h"

#include "app_motion.h"
#include "app_theme.h"
#include "overlay_support.h"
#include "ui_logging.h"
#include "widget_environment.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QVBoxLayout>

#include <QCoroSignal>

#include <memory>

namespace kavrel {

namespace {

// Hands a route's result to the coroutine waiting for it. It outlives the route, which may be
// deleted before the coroutine resumes.
class DialogWaiter final : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void delivered(int result);
};

void releaseEditors(const QList<QPointer<QWidget>> &editors)
{
    for (const QPointer<QWidget> &editor : editors) {
        if (!editor)
            continue;
        // Every listener goes except those of `destroyed`: the toolkit's own caches (the style
        // sheet's among them) listen to it to forget the editor, and a cache that is not told
        // keeps a dangling entry that the next change of skin touches.
        const QMetaObject *meta = editor->metaObject();
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod signal = meta->method(i);
            if (signal.methodType() == QMetaMethod::Signal && signal.name() != "destroyed")
                QObject::disconnect(editor, signal, nullptr, QMetaMethod());
        }
        editor->deleteLater();
    }
}

} // namespace

FrontendDialogRoute *FrontendDialogRoute::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *route = qobject_cast<FrontendDialogRoute *>(const_cast<QWidget *>(w)))
            return route;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

FrontendDialogRoute::FrontendDialogRoute(QWidget *window, bool barrierDismissible)
    : QWidget(window), m_barrierDismissible(barrierDismissible)
{
    Q_ASSERT(window);
    setObjectName(QStringLiteral("frontendDialogRoute"));
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(window->rect());
    hide();
    new OverlayFollower(this, OverlayStacking::aboveContent, [this] { setGeometry(parentWidget()->rect()); });
    markModal(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

FrontendDialogRoute::~FrontendDialogRoute()
{
    qApp->removeEventFilter(this);
    if (!m_finished) {
        // The window went away with the dialog still open: the waiting caller hears of it.
        m_finished = true;
        Q_EMIT finished(dismissed);
    }
}

void FrontendDialogRoute::open(QWidget *page)
{
    Q_ASSERT(page && !m_page);
    m_page = page;
    layout()->addWidget(page);
    m_focusBefore = parentWidget()->focusWidget();
    qApp->installEventFilter(this);
    show();
    raise();
    focusFirst();
    if (const AppMotion *motion = motionFor(this))
        AppDialogTransition::open(*motion, this);
}

void FrontendDialogRoute::done(int result)
{
    if (m_closing)
        return;
    m_closing = true;
    m_result = result;
    const AppMotion *motion = motionFor(this);
    if (QAbstractAnimation *closing = motion ? AppDialogTransition::close(*motion, this) : nullptr)
        connect(closing, &QAbstractAnimation::finished, this, &FrontendDialogRoute::finish);
    else
        finish();
}

void FrontendDialogRoute::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    qApp->removeEventFilter(this);
    hide();
    if (m_focusBefore)
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    Q_EMIT finished(m_result);
    deleteLater();
}

QList<QWidget *> FrontendDialogRoute::focusableWidgets() const
{
    QList<QWidget *> widgets;
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy())
            widgets.append(w);
    }
    return widgets;
}

void FrontendDialogRoute::focusFirst()
{
    if (m_closing)
        return;
    const QList<QWidget *> widgets = focusableWidgets();
    if (widgets.isEmpty())
        setFocus(Qt::OtherFocusReason);
    else
        widgets.first()->setFocus(Qt::TabFocusReason);
}

bool FrontendDialogRoute::focusNextPrevChild(bool next)
{
    // Tab and Backtab go round the dialog's own widgets.
    const QList<QWidget *> widgets = focusableWidgets();
    if (widgets.isEmpty())
        return true;
    const int count = static_cast<int>(widgets.size());
    const int current = static_cast<int>(widgets.indexOf(QApplication::focusWidget()));
    const int target = current < 0 ? (next ? 0 : count - 1) : (current + (next ? 1 : count - 1)) % count;
    widgets[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool FrontendDialogRoute::eventFilter(QObject *watched, QEvent *event)
{
    // Focus that lands in the window outside the dialog (and outside any dialog opened over it)
    // comes back into the dialog.
    if (event->type() == QEvent::FocusIn && watched->isWidgetType() && isVisible() && !m_closing) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget != this && widget->window() == window() && !isAncestorOf(widget) && !of(widget))
            QMetaObject::invokeMethod(this, &FrontendDialogRoute::focusFirst, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

bool FrontendDialogRoute::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys pressed in the dialog reach its widgets, never the window's shortcuts.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void FrontendDialogRoute::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), activeTheme().scheme().scrim);
}

void FrontendDialogRoute::mousePressEvent(QMouseEvent *event)
{
    // Only presses outside the dialog's panel get here.
    m_barrierPressed = true;
    event->accept();
}

void FrontendDialogRoute::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool tapped = m_barrierPressed && rect().contains(event->position().toPoint());
    m_barrierPressed = false;
    if (tapped && m_barrierDismissible)
        done(dismissed);
}

void FrontendDialogRoute::keyPressEvent(QKeyEvent *event)
{
    // Escape dismisses like a press on the barrier, so a dialog that must be answered keeps it too.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_barrierDismissible)
        done(dismissed);
    event->accept(); // keys never travel on to the window underneath
}

QCoro::Task<int> showFrontendDialog(QWidget *context, FrontendDialogBuilder builder,
                                    QList<QWidget *> editorsToRelease, bool barrierDismissible)
{
    QList<QPointer<QWidget>> editors;
    for (QWidget *editor : std::as_const(editorsToRelease))
        editors.append(editor);
    QWidget *window = context ? context->window() : nullptr;
    if (!window || !builder) {
        qCWarning(lcTheme) << "A dialog was asked for without a window or a page; it counts as dismissed";
        releaseEditors(editors);
        co_return FrontendDialogRoute::dismissed;
    }

    const auto waiter = std::make_unique<DialogWaiter>();
    auto *route = new FrontendDialogRoute(window, barrierDismissible);
    QObject::connect(route, &FrontendDialogRoute::finished, waiter.get(), &DialogWaiter::delivered);
    QWidget *page = nullptr;
    try {
        page = builder(*route);
    } catch (...) {
        delete route;
        releaseEditors(editors);
        throw;
    }
    if (!page) {
        qCWarning(lcTheme) << "A dialog builder made no page; the dialog counts as dismissed";
        delete route;
        releaseEditors(editors);
        co_return FrontendDialogRoute::dismissed;
    }
    route->open(page);
    const std::optional<int> result = co_await qCoro(waiter.get(), &DialogWaiter::delivered);
    releaseEditors(editors);
    co_return result.value_or(FrontendDialogRoute::dismissed);
}

} // namespace kavrel

#include "frontend_dialog.moc"
