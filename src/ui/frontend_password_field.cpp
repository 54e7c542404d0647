#include "frontend_password_field.h"

#include "app_theme.h"
#include "icons.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QAction>
#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

constexpr int kIconSize = 20;

const QString showToolTip = u"显示密码"_s;
const QString hideToolTip = u"隐藏密码"_s;

} // namespace

FrontendPasswordField::FrontendPasswordField(const QString &label, const QString &helpText, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"passwordField"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_label = new TextBlock(TextRole::bodyMedium, label);
    m_label->setObjectName(u"passwordLabel"_s);
    m_label->setTone(TextTone::fieldLabel);
    m_label->setPixelSize(activeTheme().field().label.font.pixelSize());
    m_label->setVisible(!label.isEmpty());
    layout->addWidget(m_label);

    m_edit = new QLineEdit;
    m_edit->setObjectName(u"passwordEdit"_s);
    m_edit->setAccessibleName(label);
    m_edit->setAccessibleDescription(helpText);
    connect(m_edit, &QLineEdit::textChanged, this, &FrontendPasswordField::textChanged);
    m_toggle = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_toggle->setObjectName(u"passwordVisibility"_s);
    connect(m_toggle, &QAction::triggered, this, [this] { setObscured(!m_obscured); });
    layout->addWidget(m_edit);
    setFocusProxy(m_edit);

    m_help = new TextBlock(TextRole::bodySmall, helpText);
    m_help->setObjectName(u"passwordHelp"_s);
    m_help->setMaximumLines(maximumHelpLines);
    layout->addWidget(m_help);

    m_error = new TextBlock(TextRole::bodySmall);
    m_error->setObjectName(u"passwordError"_s);
    m_error->setTone(TextTone::error);
    layout->addWidget(m_error);

    m_obscured = false; // so that the call below applies everything
    setObscured(true);
    showHelpOrError();
}

QString FrontendPasswordField::text() const
{
    return m_edit->text();
}

void FrontendPasswordField::setText(const QString &text)
{
    m_edit->setText(text);
}

QString FrontendPasswordField::label() const
{
    return m_label->text();
}

void FrontendPasswordField::setLabel(const QString &label)
{
    m_label->setText(label);
    m_label->setVisible(!label.isEmpty());
    m_edit->setAccessibleName(label);
}

QString FrontendPasswordField::helpText() const
{
    return m_help->text();
}

void FrontendPasswordField::setHelpText(const QString &text)
{
    m_help->setText(text);
    m_edit->setAccessibleDescription(text);
    showHelpOrError();
}

void FrontendPasswordField::setObscured(bool obscured)
{
    if (obscured == m_obscured)
        return;
    m_obscured = obscured;
    m_edit->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    // No auto-correction or suggestions either way; the echo mode changes these hints.
    Qt::InputMethodHints hints = Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
    if (obscured)
        hints |= Qt::ImhHiddenText;
    m_edit->setInputMethodHints(hints);
    m_toggle->setToolTip(obscured ? showToolTip : hideToolTip);
    m_toggle->setText(obscured ? showToolTip : hideToolTip);
    applyLook();
    Q_EMIT obscuredChanged(obscured);
}

QString FrontendPasswordField::errorText() const
{
    return m_error->text();
}

void FrontendPasswordField::setErrorText(const QString &text)
{
    m_error->setText(text);
    showHelpOrError();
    applyLook();
}

void FrontendPasswordField::clearErrorText()
{
    setErrorText(QString());
}

void FrontendPasswordField::showHelpOrError()
{
    const bool error = !m_error->text().isEmpty();
    m_error->setVisible(error);
    m_help->setVisible(!error && !m_help->text().isEmpty());
}

void FrontendPasswordField::applyLook()
{
    const AppTheme &theme = activeTheme();
    m_toggle->setIcon(
        makeIcon(m_obscured ? IconKind::eye : IconKind::eyeOff, theme.field().label.color, kIconSize));

    // The dot the characters hide behind, and the error colour on the border while there is an error.
    QString sheet = u"QLineEdit { lineedit-password-character: %1; }"_s.arg(int(obscuringCharacter));
    if (!m_error->text().isEmpty()) {
        sheet += u" QLineEdit, QLineEdit:focus { border-color: %1; }"_s.arg(styleColor(theme.scheme().error));
    }
    if (sheet != m_appliedSheet) {
        m_appliedSheet = sheet;
        m_edit->setStyleSheet(sheet);
    }
}

void FrontendPasswordField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyLook();
}

} // namespace kavrel
