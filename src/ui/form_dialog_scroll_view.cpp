/*
 * Wraps a form's content in a scroll area that asks for the content's full height. The content
 * sits in a holder widget, whose layout adds the margins and supplies the sizes reported here. A
 * layout request from the holder reaches eventFilter, which has the surrounding layout ask for
 * those sizes again.
 */
#include "form_dialog_scroll_view.h"

#include "widget_environment.h"

#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kavrel {

FormDialogScrollView::FormDialogScrollView(QWidget *content, QWidget *parent)
    : QScrollArea(parent), m_content(content)
{
    setObjectName(QStringLiteral("formDialogScrollView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus); // the fields inside take the focus, not the scrolling frame
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("formDialogBody"));
    m_layout = new QVBoxLayout(holder);
    m_layout->setSpacing(0);
    if (content)
        m_layout->addWidget(content);
    applySpacing();
    // The holder needs its layout before setWidget, or it would not become visible.
    setWidget(holder);
    holder->installEventFilter(this);
}

// At a text scale of 1.5 the top margin is 12 * 1.5 = 18; the sides and bottom stay 2 and 4.
void FormDialogScrollView::applySpacing()
{
    m_layout->setContentsMargins(sideSpacing, qRound(topSpacing * textScale(this)), sideSpacing,
                                 bottomSpacing);
}

int FormDialogScrollView::heightForWidth(int width) const
{
    const QWidget *holder = widget();
    if (!holder)
        return 0;
    const int inner = width - frameWidth() * 2;
    QLayout *layout = holder->layout();
    // The total includes the layout's margins: content 300 high at text scale 1 gives 12 + 300 + 4
    // = 316.
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(inner) : layout->totalSizeHint().height();
    return height + frameWidth() * 2;
}

// QScrollArea's own hint is capped by the font height, which would make tall forms scroll too
// early.
QSize FormDialogScrollView::sizeHint() const
{
    const QWidget *holder = widget();
    const QSize hint = holder ? holder->layout()->totalSizeHint() : QSize();
    return {hint.width() + frameWidth() * 2, heightForWidth(hint.width())};
}

QSize FormDialogScrollView::minimumSizeHint() const
{
    // Any height will do: the body scrolls.
    const QWidget *holder = widget();
    const int width = holder ? holder->layout()->totalMinimumSize().width() : 0;
    // A body 316 high may shrink to 48, while one 30 high asks for just 30.
    return {width, qMin(sizeHint().height(), 48)};
}

bool FormDialogScrollView::eventFilter(QObject *watched, QEvent *event)
{
    // The body's content asks for another size: so does the scroll view, and the dialog follows.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    // QScrollArea watches the holder through this same filter to keep its scroll bars right, so
    // events must be passed on.
    return QScrollArea::eventFilter(watched, event);
}

void FormDialogScrollView::changeEvent(QEvent *event)
{
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        applySpacing();
}

} // namespace kavrel
