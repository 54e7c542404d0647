/*
 * Keeps full-size pages in a list whose last entry is the one shown, and moves widgets and
 * keyboard focus to match. The list is changed before the pages are shown, so a slot on topChanged
 * already reads the new top and depth. Pushing and replacing share one path that lays the new page
 * over the old one, while popping uncovers a page that kept its state. The lookups by widget climb
 * the parent chain, so they work from anywhere inside a page.
 */
#include "page_stack.h"

#include "app_motion.h"
#include "frontend_dialog.h"

#include <QApplication>
#include <QResizeEvent>

#include <algorithm>
#include <utility>

namespace kavrel {

PageStack::PageStack(const AppMotion &motion, QWidget *parent) : QWidget(parent), m_motion(motion) {}

QWidget *PageStack::top() const
{
    // Null for an empty stack, and also when the top page was deleted elsewhere, because the
    // entry's QPointer clears itself.
    return m_pages.empty() ? nullptr : m_pages.back().page.data();
}

PageStack *PageStack::of(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<PageStack *>(w))
            return stack;
    }
    return nullptr;
}

QWidget *PageStack::pageOf(const QWidget *widget)
{
    // Starts at the widget itself, so a page yields itself. With nested stacks the innermost page
    // is found first.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<PageStack *>(w->parentWidget()))
            return const_cast<QWidget *>(w);
    }
    return nullptr;
}

bool isOnTopmostPage(const QWidget *widget)
{
    if (!widget)
        return false;
    if (QWidget *page = PageStack::pageOf(widget)) {
        if (!static_cast<PageStack *>(page->parentWidget())->isTop(page))
            return false;
    }
    // A dialog over the window holds the keyboard until its closing animation has begun.
    const auto routes = widget->window()->findChildren<FrontendDialogRoute *>();
    return std::none_of(routes.cbegin(), routes.cend(), [](const FrontendDialogRoute *route) { return !route->isClosing(); });
}

void PageStack::present(QWidget *page, QWidget *covered, bool animate)
{
    page->setParent(this);
    page->setGeometry(rect());
    page->show();
    page->raise();
    if (animate)
        AppPageTransitionsBuilder::push(m_motion, page, covered);
    if (covered)
        covered->hide();
    // Focus moves after the covered page is hidden; push has to record the old focus before coming
    // here.
    page->setFocus(Qt::OtherFocusReason);
    Q_EMIT topChanged(page);
}

void PageStack::discard(QWidget *page)
{
    if (!page)
        return;
    page->hide();
    // Deletion waits for the event loop, so a page can ask to be replaced from one of its own
    // signal handlers.
    page->deleteLater();
}

void PageStack::push(QWidget *page)
{
    QWidget *covered = top();
    // A non-null covered page means the list is not empty, so back() is valid here. Focus outside
    // that page is not recorded.
    if (QWidget *focused = QApplication::focusWidget(); covered && focused && covered->isAncestorOf(focused))
        m_pages.back().focus = focused;
    m_pages.push_back({page, {}});
    present(page, covered, covered != nullptr);
}

bool PageStack::pop()
{
    if (m_pages.size() < 2)
        return false;
    QWidget *leaving = m_pages.back().page;
    m_pages.pop_back();
    if (leaving)
        AppPageTransitionsBuilder::pop(m_motion, leaving);
    discard(leaving);
    if (QWidget *page = top()) {
        page->setGeometry(rect());
        // Must come before the focus test below: a widget inside a hidden page never reports
        // itself as visible.
        page->show();
        // The keyboard goes back to where it was on this page, when that widget can still take it.
        QWidget *focus = std::exchange(m_pages.back().focus, nullptr);
        if (focus && focus->isVisible() && focus->isEnabled())
            focus->setFocus(Qt::OtherFocusReason);
        else
            page->setFocus(Qt::OtherFocusReason);
        Q_EMIT topChanged(page);
    }
    return true;
}

void PageStack::replace(QWidget *page)
{
    QWidget *old = top();
    if (!m_pages.empty())
        m_pages.pop_back();
    m_pages.push_back({page, {}});
    present(page, old, old != nullptr);
    discard(old);
}

void PageStack::replaceAll(QWidget *page)
{
    QWidget *old = top();
    std::vector<Entry> gone;
    gone.swap(m_pages);
    m_pages.push_back({page, {}});
    present(page, old, old != nullptr);
    for (const Entry &each : gone)
        discard(each.page);
}

void PageStack::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Covered pages are resized too, so they already fit when uncovered.
    for (const Entry &entry : m_pages) {
        if (entry.page)
            entry.page->setGeometry(rect());
    }
}

} // namespace kavrel
