#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

namespace kavrel {

/// A text field with an action button (e.g. sending an e-mail code): side by side, 12 apart, the
/// field taking the rest of the width, when the width is at least 360 (grown with the text size);
/// otherwise the field above and the button below it at the end edge. It lays out again on every
/// change of width.
class FrontendFieldWithAction final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int sideBySideWidth = 360;
    static constexpr int spacing = 12;

    FrontendFieldWithAction(QWidget *field, QAbstractButton *button, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(FrontendFieldWithAction)

    [[nodiscard]] QWidget *field() const { return m_field; }
    [[nodiscard]] QAbstractButton *button() const { return m_button; }
    /// The width from which field and button stand side by side.
    [[nodiscard]] int thresholdWidth() const;
    /// Whether they stand side by side at the current width.
    [[nodiscard]] bool isSideBySide() const { return width() >= thresholdWidth(); }

private:
    QPointer<QWidget> m_field;
    QPointer<QAbstractButton> m_button;
};

} // namespace kavrel
