#pragma once

#include <QWidget>

class QAction;
class QLineEdit;

namespace kavrel {

class TextBlock;

/// A password entry: the label, a text field whose characters show as "•" at first, an eye button
/// at its end that shows and hides them (tooltip "显示密码" while hidden, "隐藏密码" while shown), and
/// under it the help text (up to 3 lines) or, when set, the error text. Auto-correction and
/// suggestions are off.
class FrontendPasswordField final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maximumHelpLines = 3;
    static constexpr char16_t obscuringCharacter = u'\u2022';

    explicit FrontendPasswordField(const QString &label, const QString &helpText = {},
                                   QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(FrontendPasswordField)

    /// The text editor (to read, to watch, or to release after a dialog).
    [[nodiscard]] QLineEdit *lineEdit() const { return m_edit; }
    [[nodiscard]] QString text() const;
    void setText(const QString &text);

    [[nodiscard]] QString label() const;
    void setLabel(const QString &label);
    [[nodiscard]] QString helpText() const;
    void setHelpText(const QString &text);

    /// Whether the characters are hidden.
    [[nodiscard]] bool isObscured() const { return m_obscured; }
    void setObscured(bool obscured);
    /// The eye button's action: triggering it toggles the characters' visibility.
    [[nodiscard]] QAction *visibilityAction() const { return m_toggle; }

    /// The validation error shown under the field; empty when none.
    [[nodiscard]] QString errorText() const;
    void setErrorText(const QString &text);

public Q_SLOTS:
    /// Removes the error text (screens call it when the user edits the field).
    void clearErrorText();

Q_SIGNALS:
    void textChanged(const QString &text);
    void obscuredChanged(bool obscured);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyLook();
    void showHelpOrError();

    TextBlock *m_label;
    QLineEdit *m_edit;
    TextBlock *m_help;
    TextBlock *m_error;
    QAction *m_toggle;
    bool m_obscured = true;
    QString m_appliedSheet;
};

} // namespace kavrel
