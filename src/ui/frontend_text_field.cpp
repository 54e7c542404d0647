/*
 * Combines a label, a line editor and a help or error text in one column. The child widgets hold
 * the texts themselves, and the getters read them back from there. Each change of the error,
 * clearing included, goes through setErrorText(), which updates the visible line, the accessible
 * description and the border before it announces a new error.
 */
#include "frontend_text_field.h"

#include "app_theme.h"
#include "frontend_line_edit.h"
#include "overlay_support.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

TextBlock *makeFieldLabel(const QString &text)
{
    auto *label = new TextBlock(TextRole::bodyMedium, text);
    label->setTone(TextTone::fieldLabel);
    label->setPixelSize(activeTheme().field().label.font.pixelSize());
    return label;
}

// The prefix is joined to fixed endings, so a plain field is named "textFieldField" and its editor
// "textFieldEdit".
FrontendTextField::FrontendTextField(const QString &label, const QString &helpText, QWidget *parent)
    : FrontendTextField(u"textField"_s, label, helpText, parent)
{
}

FrontendTextField::FrontendTextField(const QString &namePrefix, const QString &label, const QString &helpText,
                                     QWidget *parent)
    : QWidget(parent)
{
    setObjectName(namePrefix + u"Field"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_label = makeFieldLabel(label);
    m_label->setObjectName(namePrefix + u"Label"_s);
    m_label->setVisible(!label.isEmpty());
    layout->addWidget(m_label);

    m_edit = new FrontendLineEdit;
    m_edit->setObjectName(namePrefix + u"Edit"_s);
    m_edit->setAccessibleName(label);
    connect(m_edit, &QLineEdit::textChanged, this, &FrontendTextField::textChanged);
    connect(m_edit, &QLineEdit::textEdited, this, &FrontendTextField::textEdited);
    layout->addWidget(m_edit);
    // Giving the focus to the whole field puts the cursor in the editor.
    setFocusProxy(m_edit);

    m_help = new TextBlock(TextRole::bodySmall, helpText);
    m_help->setObjectName(namePrefix + u"Help"_s);
    m_help->setMaximumLines(maximumHelpLines);
    layout->addWidget(m_help);

    m_error = new TextBlock(TextRole::bodySmall);
    m_error->setObjectName(namePrefix + u"Error"_s);
    m_error->setTone(TextTone::error);
    layout->addWidget(m_error);

    // Needs both text blocks and the editor in place; it hides the error line, still empty here,
    // and the help line when there is no help.
    showHelpOrError();
}

QString FrontendTextField::text() const
{
    return m_edit->text();
}

void FrontendTextField::setText(const QString &text)
{
    m_edit->setText(text);
}

QString FrontendTextField::label() const
{
    return m_label->text();
}

void FrontendTextField::setLabel(const QString &label)
{
    m_label->setText(label);
    m_label->setVisible(!label.isEmpty());
    m_edit->setAccessibleName(label);
}

QString FrontendTextField::helpText() const
{
    return m_help->text();
}

void FrontendTextField::setHelpText(const QString &text)
{
    m_help->setText(text);
    showHelpOrError();
}

QString FrontendTextField::errorText() const
{
    return m_error->text();
}

void FrontendTextField::setErrorText(const QString &text)
{
    // Setting the same text again stops here, so repeated validation with an unchanged result is
    // not announced again.
    if (text == m_error->text())
        return;
    // The text has to be stored first, because both calls below read it from m_error to tell
    // whether there is an error.
    m_error->setText(text);
    showHelpOrError();
    applyErrorLook();
    // Screen readers hear a new error once, and read it with the field from then on.
    if (!text.isEmpty())
        announceAlert(m_error);
}

void FrontendTextField::clearErrorText()
{
    setErrorText(QString());
}

void FrontendTextField::showHelpOrError()
{
    const bool error = !m_error->text().isEmpty();
    m_error->setVisible(error);
    // The help text is only hidden, not dropped, so it comes back when the error is cleared.
    m_help->setVisible(!error && !m_help->text().isEmpty());
    m_edit->setAccessibleDescription(error ? m_error->text() : m_help->text());
}

void FrontendTextField::applyErrorLook()
{
    // The error colour on the border while there is an error, focused or not.
    QString sheet;
    if (!m_error->text().isEmpty()) {
        sheet = u"QLineEdit, QLineEdit:focus { border-color: %1; }"_s.arg(styleColor(activeTheme().scheme().error));
    }
    // Setting a style sheet makes Qt restyle the editor, so an unchanged one is skipped, as on a
    // palette change without an error. An empty sheet gives the border its usual look again.
    if (sheet != m_appliedSheet) {
        m_appliedSheet = sheet;
        m_edit->setStyleSheet(sheet);
    }
}

void FrontendTextField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The sheet holds the error colour as fixed text, so it must be rebuilt when the theme's
    // colours change.
    if (event->type() == QEvent::PaletteChange)
        applyErrorLook();
}

} // namespace kavrel
