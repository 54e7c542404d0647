/*
 * Lays out the compose form as one scrolling column and keeps it in step with a
 * FeedbackComposeController. Clicks on the type cards and category chips go to the controller, and
 * its changed signal runs applyState(), which writes the choices and the busy state back to the
 * widgets. The two texts stay in their fields until submit() hands them over. A notice comes back
 * as a centred message, while a success is passed on as submitted and then closes the page. The
 * page does not close itself while a submission runs.
 */
#include "feedback_compose_screen.h"

#include "app_brand.h"
#include "app_context.h"
#include "app_style.h"
#include "app_theme.h"
#include "app_title_bar.h"
#include "busy_button.h"
#include "center_notice.h"
#include "choice_chip.h"
#include "feedback_compose_controller.h"
#include "feedback_icons.h"
#include "feedback_utils.h"
#include "frontend_multi_line_edit.h"
#include "frontend_section.h"
#include "frontend_text_field.h"
#include "page_stack.h"
#include "screen_page.h"
#include "text_block.h"
#include "theme_controller.h"
#include "widget_environment.h"
#include "wrap_layout.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kavrel {

namespace {

constexpr int kColumnWidth = 760;
// Used for both the fixed height and the size hint, so the two cannot disagree.
constexpr int kTypeCardHeight = 72;
/// How long the content field waits after gaining focus before it is brought into view (the
/// on-screen keyboard of touch devices settles meanwhile).
constexpr int kRevealDelayMs = 260;

/// One of the two type cards: a title over a subtitle in a rounded box, drawn in the skin's accent
/// when chosen. A checkable button, so a QButtonGroup makes the pair a single choice.
class _TypeCard final : public QAbstractButton
{
public:
    _TypeCard(const QString &title, QString subtitle) : m_subtitle(std::move(subtitle))
    {
        setText(title);
        setCheckable(true);
        // Tab has to reach the card as well as a click; paintEvent() draws the focus ring for it.
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kTypeCardHeight);
        // Reads the member, because the parameter was moved from in the initializer list. Both
        // texts are joined since text() holds only the title.
        setAccessibleName(title + QStringLiteral("，") + m_subtitle);
    }

    // QAbstractButton brings no useful hint of its own. The width is only a starting point: both
    // cards have the same stretch in their row.
    [[nodiscard]] QSize sizeHint() const override { return {160, kTypeCardHeight}; }

protected:
    // Looks the theme up on each paint and stores no colour in the card, so a repaint is enough to
    // pick up a new theme.
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = activeTheme();
        const QColor accent = theme.brand().accent;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 2 px pen of a chosen card is centred on the outline and reaches 1 px outside the
        // box. The inset keeps that half inside the widget: in a card 160 wide the box runs from 1
        // to 159.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(isChecked() ? accent : withOpacity(theme.scheme().outlineVariant, 0.8),
                            isChecked() ? 2 : 1));
        painter.setBrush(isChecked() ? withOpacity(accent, 0.14) : withOpacity(theme.scheme().surface, 0.6));
        painter.drawRoundedRect(box, 14, 14);
        if (hasFocus())
            AppStyle::drawFocusRing(painter, QRectF(rect()), 14, theme.scheme().focusRing);

        QFont titleFont = theme.textStyle(TextRole::titleMedium).font;
        titleFont.setBold(true);
        const QFont subtitleFont = theme.textStyle(TextRole::bodySmall).font;
        // Title and subtitle share this rectangle, one aligned to its top and the other to its
        // bottom, so no line height is measured. At a height of 72 the box is 70 high and this
        // area 50; larger fonts have to fit into that.
        const QRectF inner = box.adjusted(14, 10, -14, -10);
        painter.setFont(titleFont);
        painter.setPen(isChecked() ? accent : theme.scheme().onSurface);
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop, text());
        painter.setFont(subtitleFont);
        painter.setPen(theme.scheme().onSurfaceVariant);
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, m_subtitle);
    }

private:
    QString m_subtitle;
};

// Every type other than "wish" gets the feedback wording.
QString headerText(const QString &type)
{
    return type == QLatin1String("wish") ? QStringLiteral("写下你希望新增的能力")
                                         : QStringLiteral("写下你遇到的问题或建议");
}

} // namespace

FeedbackComposeScreen::FeedbackComposeScreen(AppContext &context, const QString &initialType, QWidget *parent)
    : QWidget(parent),
      m_context(context),
      m_controller(new FeedbackComposeController(context.store, initialType, this))
{
    setObjectName(QStringLiteral("feedbackComposeScreen"));
    auto *bar = new AppTitleBar(QStringLiteral("提交反馈与许愿"));
    connect(bar, &AppTitleBar::backRequested, this, &FeedbackComposeScreen::leave);

    const QColor primary = activeTheme().scheme().primary;
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 24);
    layout->setSpacing(14);

    // 1. The header names what to write.
    m_headerPanel = new FrontendSection(headerText(m_controller->type()),
                                        makeFeedbackIcon(FeedbackIcon::forum, primary, 21), nullptr);
    m_headerPanel->setObjectName(QStringLiteral("feedbackComposeHeader"));
    layout->addWidget(m_headerPanel);

    // 2. The type: two cards side by side.
    auto *types = new QWidget;
    auto *typeRow = new QHBoxLayout(types);
    typeRow->setContentsMargins(0, 0, 0, 0);
    typeRow->setSpacing(12);
    m_typeGroup = new QButtonGroup(this);
    // In an exclusive group a click on the chosen card leaves it checked, so the user cannot end
    // up with no type.
    m_typeGroup->setExclusive(true);
    // Keep the keys in the order of feedbackTypes(): applyState() compares card i with entry i of
    // that list. Another order would mark the wrong card, and a card too many would read past its
    // end.
    const QList<std::tuple<QString, QString, QString>> typeCards{
        {QStringLiteral("feedback"), QStringLiteral("反馈"), QStringLiteral("问题、建议、体验")},
        {QStringLiteral("wish"), QStringLiteral("许愿"), QStringLiteral("功能、模型、主题")}};
    for (const auto &[type, title, subtitle] : typeCards) {
        auto *card = new _TypeCard(title, subtitle);
        card->setObjectName(QStringLiteral("feedbackComposeType_") + type);
        m_typeGroup->addButton(card);
        m_typeCards.append(card);
        typeRow->addWidget(card, 1);
        // clicked comes from the user and not from setChecked(), so applyState() can set the cards
        // without calling setType() again.
        connect(card, &QAbstractButton::clicked, this, [this, type] {
            dropTextFocus(this);
            m_controller->setType(type);
        });
    }
    auto *typePanel = new FrontendSection(QStringLiteral("类型"), IconKind::check, types);
    layout->addWidget(typePanel);

    // 3. The category: one chip per key.
    auto *categories = new QWidget;
    auto *chipRow = new WrapLayout(categories, 8);
    auto *categoryGroup = new QButtonGroup(this);
    categoryGroup->setExclusive(true);
    for (const QString &category : feedbackCategories()) {
        auto *chip = new ChoiceChip(feedbackCategoryLabel(category));
        chip->setObjectName(QStringLiteral("feedbackComposeCategory_") + category);
        chip->setCheckable(true);
        categoryGroup->addButton(chip);
        // Appended in the order of feedbackCategories(), which applyState() uses to find the key
        // of chip i.
        m_categoryChips.append(chip);
        chipRow->addWidget(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, category] {
            dropTextFocus(this);
            m_controller->setCategory(category);
        });
    }
    layout->addWidget(new FrontendSection(QStringLiteral("分类"), IconKind::info, categories));

    // 4. The texts.
    auto *texts = new QWidget;
    auto *textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(10);
    m_titleField = new FrontendTextField(QStringLiteral("标题"));
    m_titleField->setObjectName(QStringLiteral("feedbackComposeTitle"));
    m_titleField->lineEdit()->setObjectName(QStringLiteral("feedbackComposeTitleEdit"));
    m_titleField->lineEdit()->setPlaceholderText(QStringLiteral("一句话说明重点"));
    // QLineEdit enforces its limit itself. A plain text edit has no such setting, which is why the
    // content is cut in textChanged below.
    m_titleField->lineEdit()->setMaxLength(feedbackTitleMaximum);
    m_contentEdit = new FrontendMultiLineEdit(7, 12);
    m_contentEdit->setObjectName(QStringLiteral("feedbackComposeContent"));
    m_contentEdit->setPlaceholderText(QStringLiteral("写下现象、期望效果，或希望新增的能力"));
    m_contentEdit->setAccessibleName(QStringLiteral("详细内容"));
    // Lets eventFilter() see the field gain focus.
    m_contentEdit->installEventFilter(this);
    // Enter in the title goes on to the content.
    connect(m_titleField->lineEdit(), &QLineEdit::returnPressed, m_contentEdit,
            [this] { m_contentEdit->setFocus(Qt::TabFocusReason); });
    // At most 1200 characters: what goes beyond (a paste) is cut off.
    connect(m_contentEdit, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_contentEdit->toPlainText();
        if (text.size() <= feedbackContentMaximum)
            return;
        // setPlainText() emits textChanged, which would run this slot again from within itself.
        const QSignalBlocker block(m_contentEdit);
        // Cuts at the end of the whole text, wherever the paste went in: 1250 units become the
        // first 1200.
        m_contentEdit->setPlainText(text.left(feedbackContentMaximum));
        // setPlainText() puts the cursor at the start, and further typing would land there.
        m_contentEdit->moveCursor(QTextCursor::End);
    });
    textColumn->addWidget(m_titleField);
    textColumn->addWidget(makeFieldLabel(QStringLiteral("详细内容")));
    textColumn->addWidget(m_contentEdit);
    layout->addWidget(new FrontendSection(QStringLiteral("内容"), IconKind::info, texts));

    // 5. and 6. The buttons.
    m_submitButton = new BusyButton(QStringLiteral("提交"));
    m_submitButton->setObjectName(QStringLiteral("feedbackComposeSubmit"));
    m_submitButton->setAutoDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("取消"));
    m_cancelButton->setObjectName(QStringLiteral("feedbackComposeCancel"));
    setButtonKind(m_cancelButton, ButtonKind::text);
    connect(m_submitButton, &QPushButton::clicked, this, &FeedbackComposeScreen::submit);
    connect(m_cancelButton, &QPushButton::clicked, this, &FeedbackComposeScreen::leave);
    layout->addWidget(m_submitButton);
    layout->addWidget(m_cancelButton);
    layout->addStretch(1);

    // The cast is not checked at run time. It relies on scrollingColumn() returning a QScrollArea,
    // so a change to that helper has to be followed here.
    m_scroll = static_cast<QScrollArea *>(scrollingColumn(column, kColumnWidth));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(bar);
    page->addWidget(followingBackground(context.themes, m_scroll), 1);

    connect(m_controller, &FeedbackComposeController::changed, this, &FeedbackComposeScreen::applyState);
    connect(m_controller, &FeedbackComposeController::notice, this,
            [this](const QString &message) { showCenterNotice(this, message); });
    // The signal goes out first, so receivers run while this page is still on the stack. leave()
    // refuses while submitting() is true, so the controller has to clear its flag before it emits
    // submitted.
    connect(m_controller, &FeedbackComposeController::submitted, this, [this](const QJsonObject &record) {
        Q_EMIT submitted(record);
        leave();
    });
    connect(&context.themes, &ThemeController::themeChanged, this, &FeedbackComposeScreen::applyState);
    // No signal has come yet, so this call sets the first checked card and chip.
    applyState();
}

// The result arrives through the controller's signals, so the returned task is not awaited. The
// texts are passed by value, and edits made during the request do not change what is sent.
void FeedbackComposeScreen::submit()
{
    dropTextFocus(this);
    m_controller->submit(m_titleField->text(), m_contentEdit->toPlainText());
}

// Does nothing during a submission, so its result still finds the page open. The isTop() test
// keeps a call from closing another page that lies above this one.
void FeedbackComposeScreen::leave()
{
    if (m_controller->submitting())
        return;
    if (PageStack *stack = PageStack::of(this); stack && stack->isTop(this))
        stack->pop();
}

// An exclusive group ignores setChecked(false) on its checked button. Going from "feedback" to
// "wish", the first pass leaves card 0 checked, then checking card 1 makes the group release card
// 0.
void FeedbackComposeScreen::applyState()
{
    const FeedbackComposeController &c = *m_controller;
    m_headerPanel->setTitle(headerText(c.type()));
    for (int i = 0; i < m_typeCards.size(); ++i)
        m_typeCards[i]->setChecked(feedbackTypes().at(i) == c.type());
    for (int i = 0; i < m_categoryChips.size(); ++i)
        m_categoryChips[i]->setChecked(feedbackCategories().at(i) == c.category());
    m_submitButton->setBusy(c.submitting());
    m_submitButton->setText(c.submitting() ? QStringLiteral("提交中") : QStringLiteral("提交"));
    // Rebuilt on each call because the icon is painted in a theme colour, and themeChanged runs
    // this method too.
    m_submitButton->setIcon(makeFeedbackIcon(FeedbackIcon::send, activeTheme().scheme().onPrimary, 18));
    m_cancelButton->setEnabled(!c.submitting());
}

bool FeedbackComposeScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_contentEdit && event->type() == QEvent::FocusIn) {
        // Bring the whole field into view once the layout has settled.
        const QPointer<FeedbackComposeScreen> self(this);
        // Passing this as context drops the timer when the screen is destroyed. Focus is tested
        // again because it may have moved on during the 260 ms, and scrolling back then would pull
        // the user away from the new field.
        QTimer::singleShot(kRevealDelayMs, this, [self] {
            if (self && self->m_contentEdit->hasFocus())
                self->m_scroll->ensureWidgetVisible(self->m_contentEdit, 0, 24);
        });
    }
    // The event is only observed: the base class result lets it go on to the field, which still
    // needs it to take focus.
    return QWidget::eventFilter(watched, event);
}

} // namespace kavrel
