#pragma once

#include <QIcon>
#include <QPlainTextEdit>

class QInputMethodEvent;
class QLabel;

namespace kavrel {

/// A multi-line plain-text field. It shows between `minimumLines` and `maximumLines` lines of text
/// (counting wrapped lines) and scrolls beyond; its height changes only when the number of lines it
/// shows changes. Pasted rich text arrives as its plain text. Tab moves the focus on, as in the
/// other fields. An optional icon sits at its trailing edge, outside the text. Its placeholder text
/// (the hint) is drawn in the theme's hint style, as the line edits draw theirs, wrapped within the
/// lines the field shows.
class FrontendMultiLineEdit final : public QPlainTextEdit
{
    Q_OBJECT

public:
    FrontendMultiLineEdit(int minimumLines, int maximumLines, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(FrontendMultiLineEdit)

    [[nodiscard]] int minimumLines() const { return m_minimumLines; }
    [[nodiscard]] int maximumLines() const { return m_maximumLines; }
    /// The number of lines the field is sized for now (the text's lines within the bounds).
    [[nodiscard]] int shownLines() const { return m_shownLines; }
    /// Whether an input method is composing text (a pinyin being typed) in the field.
    [[nodiscard]] bool isComposing() const { return m_composing; }

    void setTrailingIcon(const QIcon &icon);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    /// The text's line count (wrapped lines included), up to one more than the maximum.
    [[nodiscard]] int textLines() const;
    /// The text's line count within the bounds.
    [[nodiscard]] int wantedLines() const;
    [[nodiscard]] int heightForLines(int lines) const;
    void updateShownLines();
    void placeTrailingIcon();

    int m_minimumLines;
    int m_maximumLines;
    int m_shownLines;
    bool m_composing = false;
    QLabel *m_trailingIcon = nullptr;
    QIcon m_icon;
};

} // namespace kavrel
