#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

namespace kavrel {

class AppMotion;

/// The window's navigator: a stack of full-size pages. The top page is shown; pages below keep
/// their state. `push` lays a page on top, `pop` removes it, `replace` swaps the top page and
/// `replaceAll` leaves only the new page (after sign-in or sign-out). Pages are owned by the
/// stack and deleted when they leave it. A page uncovered by `pop` gets the keyboard back where it
/// was when the page above was pushed.
class PageStack final : public QWidget
{
    Q_OBJECT

public:
    explicit PageStack(const AppMotion &motion, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(PageStack)

    void push(QWidget *page);
    /// Removes the top page unless it is the last one; returns whether a page was removed.
    bool pop();
    void replace(QWidget *page);
    void replaceAll(QWidget *page);

    [[nodiscard]] QWidget *top() const;
    [[nodiscard]] int depth() const { return static_cast<int>(m_pages.size()); }
    /// Whether `page` is the topmost page of this stack.
    [[nodiscard]] bool isTop(const QWidget *page) const { return page && page == top(); }

    /// The stack that holds `widget`, or null.
    [[nodiscard]] static PageStack *of(const QWidget *widget);
    /// The page of the nearest stack that holds `widget` (the widget itself when it is a page), or
    /// null when no stack holds it.
    [[nodiscard]] static QWidget *pageOf(const QWidget *widget);

Q_SIGNALS:
    void topChanged(QWidget *top);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void present(QWidget *page, QWidget *covered, bool animate);
    void discard(QWidget *page);

    struct Entry
    {
        QPointer<QWidget> page;
        QPointer<QWidget> focus; ///< the widget of this page that had the keyboard when it was covered
    };

    const AppMotion &m_motion;
    std::vector<Entry> m_pages;
};

/// Whether `widget` is on the page the user works with: the stack page that holds it (however deep
/// it sits, for example the home shell inside the start-up gate) is its stack's top page, and no
/// dialog is open over its window. A widget that no stack holds counts as on top when no dialog is
/// open. Window-wide keyboard shortcuts of a screen act only while this holds.
[[nodiscard]] bool isOnTopmostPage(const QWidget *widget);

} // namespace kavrel
