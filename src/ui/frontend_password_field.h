#pragma once

#include "frontend_text_field.h"

class QAction;

namespace kavrel {

/// A password entry: a labelled text field whose characters show as "•" at first, with an eye
/// button at its end that shows and hides them (tooltip "显示密码" while hidden, "隐藏密码" while
/// shown). Auto-correction and suggestions are off.
class FrontendPasswordField final : public FrontendTextField
{
    Q_OBJECT

public:
    static constexpr char16_t obscuringCharacter = u'\u2022';

    explicit FrontendPasswordField(const QString &label, const QString &helpText = {},
                                   QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(FrontendPasswordField)

    /// Whether the characters are hidden.
    [[nodiscard]] bool isObscured() const { return m_obscured; }
    void setObscured(bool obscured);
    /// The eye button's action: triggering it toggles the characters' visibility.
    [[nodiscard]] QAction *visibilityAction() const { return m_toggle; }

Q_SIGNALS:
    void obscuredChanged(bool obscured);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyMaskFont();
    void applyIcon();

    QAction *m_toggle;
    bool m_obscured = true;
};

} // namespace kavrel
