#include "frontend_line_edit.h"

#include "app_theme.h"
#include "widget_environment.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace kavrel {

namespace {

// The gap Qt's line edit leaves between its text area and the text.
constexpr int kTextMargin = 2;

} // namespace

FrontendLineEdit::FrontendLineEdit(QWidget *parent) : QLineEdit(parent)
{
    hideBuiltInPlaceholder(this);
}

void FrontendLineEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // A new skin or a repolished stylesheet may bring the placeholder colour back.
    if (event->type() == QEvent::PaletteChange)
        hideBuiltInPlaceholder(this);
}

void FrontendLineEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // Text being composed (a Chinese input method's pinyin) hides the hint, as typed text does.
    m_composing = !event->preeditString().isEmpty();
    QLineEdit::inputMethodEvent(event);
    update();
}

bool FrontendLineEdit::showsHint() const
{
    // As Qt decides for its own placeholder: no text, nothing being composed, and not centred while focused.
    return !placeholderText().isEmpty() && text().isEmpty() && !m_composing &&
           !((alignment() & Qt::AlignHCenter) && hasFocus());
}

QRect FrontendLineEdit::hintRect() const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
    // Icons inside the field (actions at either end) take their side of the text area.
    for (const QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || !child->isVisible())
            continue;
        if (child->geometry().center().x() > area.center().x())
            area.setRight(qMin(area.right(), child->geometry().left() - 1));
        else
            area.setLeft(qMax(area.left(), child->geometry().right() + 1));
    }
    return area.adjusted(kTextMargin, 0, -kTextMargin, 0);
}

void FrontendLineEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    if (!showsHint())
        return;
    const TextStyle &hint = activeTheme().field().hint;
    const QRect area = hintRect();
    QPainter painter(this);
    painter.setFont(hint.font);
    painter.setPen(hint.color);
    const QString text = painter.fontMetrics().elidedText(placeholderText(), Qt::ElideRight, area.width());
    const Qt::Alignment horizontal =
        QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    painter.drawText(area, int(horizontal | Qt::AlignVCenter), text);
}

} // namespace kavrel
