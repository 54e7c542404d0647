/*
 * Shows one feedback record as a clickable card and works out how tall such a card is without
 * needing a widget. heightFor repeats in numbers the layout the constructor builds, using the same
 * padding, spacing and line limits, so a change to one needs the same change in the other. bind
 * copies the record and fills the widgets from it; the copy is later sent with the activation
 * signal and read again when the theme changes. Line counts are kept in a cache shared by all
 * cards.
 */
#include "feedback_card.h"

#include "app_style.h"
#include "app_theme.h"
#include "card_pill.h"
#include "feedback_icons.h"
#include "feedback_utils.h"
#include "local_time_format.h"
#include "reward_icons.h"
#include "text_block.h"
#include "widget_environment.h"
#include "wrapped_text.h"

#include <QEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kavrel {

namespace {

constexpr int kTitlePixels = 16;
constexpr int kStatusPixels = 12;
constexpr int kContentLines = 2;
constexpr int kReplyLines = 2;

// The count of wrapped lines is looked up by the font's family, size and weight, the width, the
// cap and the text, so a new font or width gives a new key and not a stale count. The cache is a
// plain static without a lock, so calls must stay on one thread.
int linesOf(const QString &text, TextRole role, int width, int maximum)
{
    if (text.isEmpty())
        return 0;
    // The grid asks for every row's height at each relayout (a page shown, the spinner shown or
    // hidden): breaking the same texts into lines again each time would cost a frame.
    static QHash<QString, int> remembered;
    constexpr qsizetype kRememberedTexts = 4096;
    const TextStyle &style = activeTheme().textStyle(role);
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|")
                            .arg(style.font.family())
                            .arg(style.font.pixelSize())
                            .arg(style.font.weight())
                            .arg(width)
                            .arg(maximum) +
                        text;
    if (const auto found = remembered.constFind(key); found != remembered.constEnd())
        return *found;
    // Emptying the whole cache at 4096 entries bounds its memory; the counts come back one by one
    // as they are asked for.
    if (remembered.size() >= kRememberedTexts)
        remembered.clear();
    const int lines = WrappedText(text, style.font, width, 0, maximum).lineCount();
    remembered.insert(key, lines);
    return lines;
}

// Used for both measuring and showing, because the prefix takes part in the wrapping and may push
// the answer onto a second line.
QString replyLine(const QString &reply)
{
    return QStringLiteral("管理员回复：") + reply;
}

/// A reply box: the primary colour at 8 %, rounded.
class ReplyBox final : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(activeTheme().scheme().primary, 0.08));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

} // namespace

// Sets text, colours and font together, so it works both for a new status and for a new theme. The
// font is a copy, which leaves the theme's own text style unchanged.
void styleStatusPill(CardPill &pill, const QString &status)
{
    const ColorScheme &scheme = activeTheme().scheme();
    const QColor colour = feedbackStatusColor(status, scheme.primary, scheme.error);
    pill.setText(feedbackStatusLabel(status));
    pill.setColours(withOpacity(colour, 0.14), colour, Qt::transparent);
    QFont font = activeTheme().textStyle(TextRole::bodySmall).font;
    font.setPixelSize(kStatusPixels);
    font.setBold(true);
    pill.setTextFont(font);
}

FeedbackCard::FeedbackCard(QWidget *parent)
    : QWidget(parent),
      m_title(new TextBlock(TextRole::titleMedium)),
      m_status(new CardPill),
      m_content(new TextBlock(TextRole::bodyMedium)),
      m_typePill(new CardPill),
      m_categoryPill(new CardPill),
      m_timePill(new CardPill),
      m_repliedPill(new CardPill),
      m_replyBox(new ReplyBox),
      m_reply(new TextBlock(TextRole::bodySmall))
{
    setObjectName(QStringLiteral("feedbackCard"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    m_title->setObjectName(QStringLiteral("feedbackCardTitle"));
    m_title->setMaximumLines(1);
    m_title->setPixelSize(kTitlePixels);
    m_title->setWeight(QFont::Bold);
    m_status->setObjectName(QStringLiteral("feedbackCardStatus"));
    m_content->setObjectName(QStringLiteral("feedbackCardContent"));
    m_content->setMaximumLines(kContentLines);
    m_typePill->setObjectName(QStringLiteral("feedbackCardType"));
    m_categoryPill->setObjectName(QStringLiteral("feedbackCardCategory"));
    m_timePill->setObjectName(QStringLiteral("feedbackCardTime"));
    m_repliedPill->setObjectName(QStringLiteral("feedbackCardReplied"));
    m_repliedPill->setText(QStringLiteral("已回复"));
    m_replyBox->setObjectName(QStringLiteral("feedbackCardReplyBox"));
    m_reply->setObjectName(QStringLiteral("feedbackCardReply"));
    m_reply->setMaximumLines(kReplyLines);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(m_title, 1, Qt::AlignVCenter);
    titleRow->addWidget(m_status, 0, Qt::AlignVCenter);

    auto *pills = new QHBoxLayout;
    pills->setSpacing(6);
    for (CardPill *pill : {m_typePill, m_categoryPill, m_timePill, m_repliedPill})
        pills->addWidget(pill);
    pills->addStretch(1);

    auto *replyColumn = new QVBoxLayout(m_replyBox);
    replyColumn->setContentsMargins(replyPadding, replyPadding, replyPadding, replyPadding);
    replyColumn->addWidget(m_reply);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    column->addLayout(titleRow);
    column->addWidget(m_content);
    column->addLayout(pills);
    column->addWidget(m_replyBox);
    // Takes up any height beyond the content, so the rows stay at the top and are not spread
    // apart.
    column->addStretch(1);
    applyColours();
}

// Sums the fixed rows first, then adds the content and the reply only when present, as bind hides
// them otherwise. For example, with a title row and pills 24 high each, the base is 32 + 24 + 8 +
// 24 = 88. Two content lines of 20 add 40 + 8, and one reply line of 16 adds 8 + 20 + 16, giving
// 180.
int FeedbackCard::heightFor(const QJsonObject &record, int width)
{
    const int inner = std::max(1, width - 2 * padding);
    int height =
        2 * padding +
        std::max(CardPill::defaultHeight, activeTheme().textStyle(TextRole::titleMedium).linePixels()) +
        spacing + CardPill::defaultHeight;
    const int content = linesOf(feedbackField(record, "content"), TextRole::bodyMedium, inner, kContentLines);
    if (content > 0)
        height += content * activeTheme().textStyle(TextRole::bodyMedium).linePixels() + spacing;
    if (const QString reply = feedbackReply(record); !reply.isEmpty()) {
        // The reply wraps inside the box's own padding too: a card 360 wide leaves 328 for the
        // content and 308 for the reply.
        const int lines = linesOf(replyLine(reply), TextRole::bodySmall, inner - 2 * replyPadding, kReplyLines);
        height +=
            spacing + 2 * replyPadding + lines * activeTheme().textStyle(TextRole::bodySmall).linePixels();
    }
    return height;
}

// Sets the texts and the optional parts' visibility on every call, so a card can be bound again
// without showing remains of the earlier record.
void FeedbackCard::bind(const QJsonObject &record)
{
    m_record = record;
    const QString title = feedbackText(record.value(QLatin1String("title")));
    m_title->setText(title);
    const QString status = feedbackField(record, "status");
    styleStatusPill(*m_status, status);
    const QString content = feedbackField(record, "content");
    m_content->setText(content);
    m_content->setVisible(!content.isEmpty());
    m_typePill->setText(feedbackTypeLabel(feedbackField(record, "type")));
    const QString category = feedbackField(record, "category");
    m_categoryPill->setText(feedbackCategoryLabel(category));
    m_categoryPill->setVisible(!category.isEmpty());
    m_timePill->setText(formatLocalTime(record.value(QLatin1String("created_at"))));
    const QString reply = feedbackReply(record);
    m_repliedPill->setVisible(!reply.isEmpty());
    m_replyBox->setVisible(!reply.isEmpty());
    m_reply->setText(reply.isEmpty() ? QString() : replyLine(reply));
    setAccessibleName(title + QStringLiteral("，") + feedbackStatusLabel(status));
    update();
}

// The pills hold colours and icons drawn in them, so a theme change needs them set again. The
// constructor calls this before any bind, when m_record is still empty, and bind later restyles
// the status pill.
void FeedbackCard::applyColours()
{
    const ColorScheme &scheme = activeTheme().scheme();
    const QColor muted = scheme.onSurfaceVariant;
    const QColor fill = withOpacity(scheme.onSurface, 0.06);
    const QColor border = withOpacity(scheme.outlineVariant, 0.6);
    const QList<QPair<CardPill *, FeedbackIcon>> pills{{m_typePill, FeedbackIcon::tag},
                                                       {m_categoryPill, FeedbackIcon::folder},
                                                       {m_repliedPill, FeedbackIcon::reply}};
    for (const auto &[pill, icon] : pills) {
        pill->setColours(fill, muted, border);
        pill->setIcon(makeFeedbackIcon(icon, muted, CardPill::iconSize));
    }
    m_timePill->setColours(fill, muted, border);
    m_timePill->setIcon(makeRewardIcon(RewardIcon::clock, muted, CardPill::iconSize));
    styleStatusPill(*m_status, feedbackField(m_record, "status"));
}

void FeedbackCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CardStyle &card = activeTheme().card();
    QPainterPath outline;
    // The inset keeps a border up to 1.4 pixels wide inside the widget, since a pen is centred on
    // its path.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7), 16, 16);
    painter.fillPath(outline, card.fill);
    painter.setPen(QPen(card.border, card.borderWidth));
    painter.drawPath(outline);
    if (hasFocus())
        AppStyle::drawFocusRing(painter, QRectF(rect()), 16, activeTheme().scheme().focusRing);
}

void FeedbackCard::mousePressEvent(QMouseEvent *event)
{
    // Taken, so that the release comes here too.
    event->setAccepted(event->button() == Qt::LeftButton);
}

// Qt sends the release to the widget that took the press, even outside it, so the position check
// lets a press be cancelled by dragging off the card.
void FeedbackCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT activated(m_record);
}

void FeedbackCard::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        Q_EMIT activated(m_record);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Refreshes the pills, which store their colours; the card's outline and the reply box read the
// theme at each paint.
void FeedbackCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyColours();
}

} // namespace kavrel
