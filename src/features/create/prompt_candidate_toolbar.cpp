/*
 * Builds the candidate switcher's head and moves its buttons between two places as the width
 * changes. The constructor puts the three buttons into one group widget, which starts in the row
 * beside the label. Each resize compares the new width with the computed one-row width, and when
 * the answer changes, the group moves between that row and a scroll area underneath. The flag
 * m_oneRow must match where the group really is, because a call that finds it unchanged does
 * nothing.
 */
#include "prompt_candidate_toolbar.h"

#include "app_theme.h"
#include "creation_icons.h"
#include "icons.h"
#include "media_icons.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

// Equals the 18-pixel icon plus the row's spacing of 8, so it must follow a change to either.
constexpr int kLabelGap = 26;
constexpr int kGroupGap = 12;

/// The label in the accent colour, on one line.
TextBlock *accentLabel(const QString &text, const QColor &accent)
{
    auto *label = new TextBlock(TextRole::labelLarge, text);
    label->setObjectName(u"candidateLabel"_s);
    label->setWeight(QFont::Bold);
    label->setMaximumLines(1);
    label->setColor(accent);
    return label;
}

// The action is copied into the click handler and connected only when it holds something, since
// calling an empty std::function throws. The tooltip doubles as the accessible name because the
// button shows only an icon.
QPushButton *arrowButton(MediaIcon icon, const QString &tooltip, const std::function<void()> &action)
{
    auto *button = new QPushButton;
    setButtonKind(button, ButtonKind::text);
    button->setIcon(makeMediaIcon(icon, activeTheme().scheme().primary, 22));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(PromptCandidateToolbar::arrowSide, PromptCandidateToolbar::arrowSide);
    button->setToolTip(plainToolTip(tooltip));
    button->setAccessibleName(tooltip);
    button->setEnabled(bool(action));
    if (action)
        QObject::connect(button, &QPushButton::clicked, button, [action] { action(); });
    return button;
}

} // namespace

PromptCandidateToolbar::PromptCandidateToolbar(const QString &label, const QString &previousTooltip,
                                               const QString &nextTooltip, const QColor &accent,
                                               std::function<void()> onShowAll, std::function<void()> onPrevious,
                                               std::function<void()> onNext, QWidget *parent)
    : QWidget(parent), m_icon(new IconView(makeCreationIcon(CreationIcon::edit, Qt::black, iconSide), iconSide)),
      m_label(accentLabel(label, accent)), m_group(new QWidget), m_showAll(new QPushButton(u"查看全部"_s)),
      m_previous(arrowButton(MediaIcon::previous, previousTooltip, onPrevious)),
      m_next(arrowButton(MediaIcon::next, nextTooltip, onNext)), m_row(new QHBoxLayout),
      m_groupScroll(new QScrollArea)
{
    setObjectName(u"promptCandidateToolbar"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_showAll->setObjectName(u"showAllCandidates"_s);
    m_previous->setObjectName(u"previousCandidate"_s);
    m_next->setObjectName(u"nextCandidate"_s);
    setButtonKind(m_showAll, ButtonKind::text);
    // As wide as its caption plus 16 (its style's padding counted in), at least 64.
    m_showAll->setMinimumWidth(
        qMax(showAllMinimumWidth, m_showAll->fontMetrics().horizontalAdvance(m_showAll->text()) + showAllPadding));
    // This button stays enabled without an action, unlike the arrows, so the check is made at the
    // click.
    connect(m_showAll, &QPushButton::clicked, this, [onShowAll] {
        if (onShowAll)
            onShowAll();
    });

    auto *group = new QHBoxLayout(m_group);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(0);
    group->addWidget(m_showAll);
    group->addWidget(m_previous);
    group->addWidget(m_next);
    m_group->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_groupScroll->setFrameShape(QFrame::NoFrame);
    // The group keeps its own size in the area, so a narrow viewport scrolls it and the buttons
    // are not squeezed.
    m_groupScroll->setWidgetResizable(false);
    m_groupScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_groupScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_groupScroll->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_groupScroll->setFixedHeight(arrowSide);
    m_groupScroll->viewport()->setAutoFillBackground(false);
    // Hidden explicitly, because the group starts in the row and the area is still empty.
    m_groupScroll->hide();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    m_row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_row->addWidget(m_label, 1, Qt::AlignVCenter);
    m_row->addWidget(m_group, 0, Qt::AlignVCenter);
    column->addLayout(m_row);
    column->addWidget(m_groupScroll);
}

QString PromptCandidateToolbar::label() const
{
    return m_label->text();
}

// Adds up the parts from their size hints and not from the current arrangement, so the layout does
// not flip back and forth at one width. A label of 70 and a show-all button of 64 give 70 + 26 +
// 12 + (64 + 96) = 268.
int PromptCandidateToolbar::oneRowWidth() const
{
    const int labelWidth = m_label->sizeHint().width();
    const int groupWidth = qMax(m_showAll->minimumWidth(), m_showAll->sizeHint().width()) + 2 * arrowSide;
    return labelWidth + kLabelGap + kGroupGap + groupWidth;
}

void PromptCandidateToolbar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width() >= oneRowWidth());
}

void PromptCandidateToolbar::arrange(bool oneRow)
{
    if (oneRow == m_oneRow)
        return;
    m_oneRow = oneRow;
    if (oneRow) {
        // takeWidget gives up the area's ownership before the row's layout adopts the group.
        m_groupScroll->takeWidget();
        m_row->addWidget(m_group, 0, Qt::AlignVCenter);
        m_group->show();
        m_groupScroll->hide();
    } else {
        m_row->removeWidget(m_group);
        m_groupScroll->setWidget(m_group);
        // Changing the parent hides a widget, so both branches show the group again.
        m_group->show();
        m_groupScroll->show();
    }
}

} // namespace kavrel
