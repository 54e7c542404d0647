#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

namespace kavrel {

class AppMotion;

/// The window's navigator: a stack of full-size pages. The top page is shown; pages below keep
/// their state. `push` lays a page on top, `pop` removes it, `replace` swaps the top page and
/// `replaceAll` leaves only the new page (after sign-in or sign-out). Pages are owned by the
/// stack and deleted when they leave it.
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
    /// Whether `page` is the topmost page (keyboard shortcuts of a screen act only then).
    [[nodiscard]] bool isTop(const QWidget *page) const { return page && page == top(); }

    /// The stack that holds `widget`, or null.
    [[nodiscard]] static PageStack *of(const QWidget *widget);

Q_SIGNALS:
    void topChanged(QWidget *top);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void present(QWidget *page, QWidget *covered, bool animate);
    void discard(QWidget *page);

    const AppMotion &m_motion;
    std::vector<QPointer<QWidget>> m_pages;
};

} // namespace kavrel
