#pragma once

#include <QPointer>
#include <QWidget>

namespace kavrel {

/// Centres a page's content: the child as wide as the space allows up to a maximum width, centred
/// horizontally; a child that grows vertically takes the whole height, any other is centred
/// vertically at the height it asks for.
class FrontendPageFrame final : public QWidget
{
    Q_OBJECT

public:
    FrontendPageFrame(QWidget *child, int maximumWidth, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(FrontendPageFrame)

    [[nodiscard]] QWidget *child() const { return m_child; }
    [[nodiscard]] int maximumContentWidth() const { return m_maximumWidth; }
    void setMaximumContentWidth(int width);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    QPointer<QWidget> m_child;
    int m_maximumWidth;
};

} // namespace kavrel
