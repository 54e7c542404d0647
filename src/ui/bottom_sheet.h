#pragma once

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QScrollArea;
class QToolButton;

namespace kavrel {

class FrontendDialogRoute;
class TextBlock;

/// What a bottom sheet shows.
struct BottomSheetContent
{
    QString title;
    /// The body; the sheet takes it. It scrolls inside the sheet when it is taller than the room.
    QWidget *body = nullptr;
    /// Small buttons in the title row, before the close button (the sheet takes them).
    QList<QWidget *> titleActions;
    /// The sheet's height as a part of the window's height; none makes it as tall as the body needs,
    /// up to `maximumHeightFactor` of the window.
    std::optional<qreal> heightFactor;
    /// A 24-pixel icon before the title; none when null.
    QIcon titleIcon;
};

/// A sheet that rises from the bottom edge of its window over a dimmed barrier: a panel at most
/// `maximumWidth` wide, centred, its top corners rounded, in the skin's dialog colours; a title row
/// (title, the given actions, a close button named "关闭") above the body. Escape, a press on the
/// barrier and the close button dismiss it; while it is open the focus stays inside. It is the page
/// of a FrontendDialogRoute, so it opens and closes with the dialog transition.
class BottomSheet final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maximumWidth = 760;
    static constexpr qreal maximumHeightFactor = 0.9;
    static constexpr int cornerRadius = 24;
    static constexpr QMargins padding{20, 12, 12, 20};

    BottomSheet(FrontendDialogRoute &route, BottomSheetContent content);
    Q_DISABLE_COPY_MOVE(BottomSheet)

    [[nodiscard]] QString title() const;
    [[nodiscard]] QWidget *body() const { return m_body; }
    [[nodiscard]] QToolButton *closeButton() const { return m_closeButton; }
    [[nodiscard]] QScrollArea *scrollArea() const { return m_scroll; }
    /// The panel, in this widget's coordinates.
    [[nodiscard]] QRect panelGeometry() const { return m_panelRect; }

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout();
    void applyColours();

    QPointer<FrontendDialogRoute> m_route;
    std::optional<qreal> m_heightFactor;
    QWidget *m_panel;
    TextBlock *m_title;
    QToolButton *m_closeButton;
    QScrollArea *m_scroll;
    QWidget *m_body;
    QRect m_panelRect;
};

/// Opens `content` as a bottom sheet over the window of `context` and waits until it is closed;
/// returns the result given to its route (FrontendDialogRoute::dismissed when it was dismissed).
/// Without a window the body is deleted and the answer is "dismissed".
QCoro::Task<int> showBottomSheet(QWidget *context, BottomSheetContent content);

} // namespace kavrel
