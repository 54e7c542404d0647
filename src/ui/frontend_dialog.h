#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>

namespace kavrel {

/// A dialog inside a window, above everything else there: a barrier dims the window and the
/// dialog's page fills it (a StableFormDialog draws its panel at the top centre). While it is open
/// the keyboard focus stays inside it and the window's shortcuts are held back. A press on the barrier
/// and Escape dismiss it, unless it was opened with `barrierDismissible` false. It opens with
/// the dialog transition of the window's motion (a fade while growing from 98 % from the top centre)
/// and closes with its reverse, none with reduced motion.
class FrontendDialogRoute final : public QWidget
{
    Q_OBJECT

public:
    /// The result of a dialog dismissed by the barrier, by Escape or by the window going away.
    static constexpr int dismissed = 0;

    /// The route that holds `widget`, or null.
    [[nodiscard]] static FrontendDialogRoute *of(const QWidget *widget);

    /// An empty route over `window` (a top-level widget); it shows when it gets its page.
    FrontendDialogRoute(QWidget *window, bool barrierDismissible);
    ~FrontendDialogRoute() override;
    Q_DISABLE_COPY_MOVE(FrontendDialogRoute)

    /// Takes `page`, shows the route and moves the focus into it.
    void open(QWidget *page);
    [[nodiscard]] QWidget *page() const { return m_page; }
    [[nodiscard]] bool barrierDismissible() const { return m_barrierDismissible; }

    /// Closes the dialog with `result`; later calls are ignored. `finished` follows the closing
    /// animation, and then the route deletes itself.
    void done(int result);
    [[nodiscard]] bool isClosing() const { return m_closing; }

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    /// The dialog is closed and its closing animation is over.
    void finished(int result);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void finish();
    void focusFirst();
    [[nodiscard]] QList<QWidget *> focusableWidgets() const;

    QPointer<QWidget> m_page;
    QPointer<QWidget> m_focusBefore;
    bool m_barrierDismissible;
    bool m_barrierPressed = false;
    bool m_closing = false;
    bool m_finished = false;
    int m_result = dismissed;
};

/// Builds the page of a dialog for its route. It may throw; the failure then reaches the caller of
/// showFrontendDialog.
using FrontendDialogBuilder = std::function<QWidget *(FrontendDialogRoute &route)>;

/// Opens the page that `builder` makes as a dialog over the window of `context`, waits until it is
/// closed and its closing animation is over, then releases every editor in `editorsToRelease`
/// (their connections are dropped and they are deleted), and returns the result passed to
/// FrontendDialogRoute::done, or FrontendDialogRoute::dismissed. The editors are released also when
/// building the page fails, and the failure is passed on.
QCoro::Task<int> showFrontendDialog(QWidget *context, FrontendDialogBuilder builder,
                                    QList<QWidget *> editorsToRelease = {}, bool barrierDismissible = true);

} // namespace kavrel
