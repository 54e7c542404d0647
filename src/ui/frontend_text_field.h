#pragma once

#include <QWidget>

class QLineEdit;

namespace kavrel {

class TextBlock;

/// A labelled text entry: the label, the text field, and under it the help text (up to 3 lines)
/// or, when set, the error text, with the field's border in the error colour meanwhile.
class FrontendTextField : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maximumHelpLines = 3;

    explicit FrontendTextField(const QString &label, const QString &helpText = {}, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(FrontendTextField)

    /// The text editor (to read, to watch, or to give keyboard hints).
    [[nodiscard]] QLineEdit *lineEdit() const { return m_edit; }
    [[nodiscard]] QString text() const;
    void setText(const QString &text);
    [[nodiscard]] QString label() const;
    void setLabel(const QString &label);
    [[nodiscard]] QString helpText() const;
    void setHelpText(const QString &text);
    /// The validation error shown under the field; empty when none.
    [[nodiscard]] QString errorText() const;
    void setErrorText(const QString &text);

public Q_SLOTS:
    /// Removes the error text (screens call it when the user edits the field).
    void clearErrorText();

Q_SIGNALS:
    void textChanged(const QString &text);
    /// The text was changed by the user (typing, pasting, an input method), not by setText.
    void textEdited(const QString &text);

protected:
    /// For derived fields: child object names start with `namePrefix` ("password" gives
    /// "passwordEdit", "passwordHelp", ...).
    FrontendTextField(const QString &namePrefix, const QString &label, const QString &helpText, QWidget *parent);
    void changeEvent(QEvent *event) override;

private:
    void showHelpOrError();
    void applyErrorLook();

    TextBlock *m_label;
    QLineEdit *m_edit;
    TextBlock *m_help;
    TextBlock *m_error;
    QString m_appliedSheet;
};

/// A field label as text fields show theirs, for a label that stands apart from its field.
[[nodiscard]] TextBlock *makeFieldLabel(const QString &text);

} // namespace kavrel
