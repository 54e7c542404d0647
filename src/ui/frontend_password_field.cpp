#include "frontend_password_field.h"

#include "app_theme.h"
#include "icons.h"
#include "widget_environment.h"

#include <QAction>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

constexpr int kIconSize = 20;

const QString showToolTip = u"显示密码"_s;
const QString hideToolTip = u"隐藏密码"_s;

// The CJK fonts draw "•" as a full-width glyph: a 4 px dot in a 14 px cell, so a hidden password
// reads as specks far apart. Latin fonts draw it proportionally, so the mask asks for one of them
// first; only the families change, size and weight still follow the field.
QFont maskFont()
{
    QFont font;
    font.setFamilies(QStringList{u"DejaVu Sans"_s, u"Segoe UI"_s, u"Helvetica Neue"_s, u"Arial"_s,
                                 u"Liberation Sans"_s}
                     + AppTheme::fontFamilies());
    return font;
}

} // namespace

FrontendPasswordField::FrontendPasswordField(const QString &label, const QString &helpText, QWidget *parent)
    : FrontendTextField(u"password"_s, label, helpText, parent)
{
    m_toggle = lineEdit()->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_toggle->setObjectName(u"passwordVisibility"_s);
    connect(m_toggle, &QAction::triggered, this, [this] { setObscured(!m_obscured); });
    // The line edit makes the eye a button that takes no focus; it is reached with Tab right after
    // the text, and Space or Enter toggles it.
    for (QToolButton *button : lineEdit()->findChildren<QToolButton *>()) {
        if (button->defaultAction() == m_toggle) {
            button->setObjectName(u"passwordVisibilityButton"_s);
            button->setFocusPolicy(Qt::TabFocus);
        }
    }
    m_obscured = false; // so that the call below applies everything
    setObscured(true);
}

void FrontendPasswordField::setObscured(bool obscured)
{
    if (obscured == m_obscured)
        return;
    m_obscured = obscured;
    QLineEdit *edit = lineEdit();
    edit->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    applyMaskFont();
    // No auto-correction or suggestions either way; the echo mode changes these hints.
    Qt::InputMethodHints hints = Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
    if (obscured)
        hints |= Qt::ImhHiddenText;
    edit->setInputMethodHints(hints);
    m_toggle->setToolTip(obscured ? showToolTip : hideToolTip);
    m_toggle->setText(obscured ? showToolTip : hideToolTip);
    applyIcon();
    Q_EMIT obscuredChanged(obscured);
}

void FrontendPasswordField::applyMaskFont()
{
    QLineEdit *edit = lineEdit();
    // A font with nothing set lets the shown text inherit the field's font again.
    edit->setFont(m_obscured ? maskFont() : QFont());
    // The Latin font's lines are lower than the CJK font's: text margins make up the difference, so
    // the field is as high hidden as shown and as every other field.
    const int lower = qMax(0, QFontMetrics(font()).height() - QFontMetrics(edit->font()).height());
    edit->setTextMargins(0, lower / 2, 0, lower - lower / 2);
}

void FrontendPasswordField::applyIcon()
{
    m_toggle->setIcon(makeIcon(m_obscured ? IconKind::eye : IconKind::eyeOff, activeTheme().field().label.color,
                               kIconSize));
}

void FrontendPasswordField::changeEvent(QEvent *event)
{
    FrontendTextField::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyIcon();
    else if (event->type() == QEvent::FontChange)
        applyMaskFont();
}

} // namespace kavrel
