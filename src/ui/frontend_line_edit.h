#pragma once

#include <QLineEdit>

class QInputMethodEvent;

namespace kavrel {

/// The line edit of the text fields. Its placeholder text (the hint) is drawn in the theme's hint
/// style, which is smaller than the field's text; Qt would draw it in the field's own font. The
/// placeholder stays the line edit's own property, so it is set and read (and announced) as usual.
class FrontendLineEdit final : public QLineEdit
{
    Q_OBJECT

public:
    explicit FrontendLineEdit(QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(FrontendLineEdit)

    /// Whether an input method is composing text (a pinyin being typed) in the field.
    [[nodiscard]] bool isComposing() const { return m_composing; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    [[nodiscard]] bool showsHint() const;
    /// Where the hint goes: the text area, less the margins and the icons inside the field.
    [[nodiscard]] QRect hintRect() const;

    bool m_composing = false;
};

} // namespace kavrel
