#pragma once

#include <QPointer>
#include <QScrollArea>

class QVBoxLayout;

namespace kavrel {

/// The scrolling body of a form dialog: the content with 12 of spacing above it (grown with the text
/// size), 2 at the sides and 4 below. It asks for the content's whole height, so a dialog is as tall
/// as its content until the window limits it; then the body scrolls.
class FormDialogScrollView final : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int topSpacing = 12;
    static constexpr int sideSpacing = 2;
    static constexpr int bottomSpacing = 4;

    explicit FormDialogScrollView(QWidget *content, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(FormDialogScrollView)

    [[nodiscard]] QWidget *content() const { return m_content; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void applySpacing();

    QPointer<QWidget> m_content;
    QVBoxLayout *m_layout;
};

} // namespace kavrel
