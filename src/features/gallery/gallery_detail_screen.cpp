/*
 * Shows one gallery post with its picture, author, prompt, action buttons, comments and comment
 * composer. The widgets are built once and stay empty until applyState() copies the controller's
 * state into them, which happens at the end of construction, after each change the controller
 * signals and after a theme change. Clicks and typing go straight to the controller, whose
 * notices, replaced drafts and deletion come back as signals. Comment tiles are the exception to
 * the fixed widgets: they are thrown away and built anew when the comment list differs from the
 * one shown.
 */
#include "gallery_detail_screen.h"

#include "action_icons.h"
#include "app_bar_button.h"
#include "app_brand.h"
#include "app_context.h"
#include "app_theme.h"
#include "app_title_bar.h"
#include "bottom_notice.h"
#include "busy_button.h"
#include "cached_gateway_image.h"
#include "card_pill.h"
#include "center_notice.h"
#include "confirmation_dialog.h"
#include "frontend_multi_line_edit.h"
#include "gallery_level_badge.h"
#include "gallery_posts.h"
#include "gateway_avatar.h"
#include "image_preview_screen.h"
#include "image_save_flow.h"
#include "local_time_format.h"
#include "page_stack.h"
#include "progress_ring.h"
#include "providers.h"
#include "source_thumbnail.h"
#include "text_block.h"
#include "theme_controller.h"
#include "value_parsers.h"
#include "widget_environment.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavrel {

namespace {

// Used both for the fixed height of the picture's box and for the image configuration in
// applyState(), so the two stay equal.
constexpr int kImageHeight = 280;
constexpr int kSourceSize = 70;

// Reads one field as trimmed text. Callers take an empty result to mean that the post or comment
// has no such value, so a field holding only spaces counts as absent too.
QString text(const QJsonObject &record, const char *key)
{
    return textOr(record.value(QLatin1String(key))).trimmed();
}

/// A card whose border takes the colour of the post's kind (or the plain card border).
class _DetailCard final : public QWidget
{
public:
    // Left empty by the comments card and set by applyState() on the post card. It is a plain
    // member, so a new value shows only after update() is called.
    std::optional<QColor> border;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        // The inset is half of the 1.4 pen width, which keeps the whole stroke inside the widget.
        // At a width of 100 the outline runs from 0.7 to 99.3 and the stroke covers 0 to 100;
        // without the inset its outer half would be cut off.
        outline.addRoundedRect(QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7), 12, 12);
        const CardStyle &card = activeTheme().card();
        painter.fillPath(outline, card.fill);
        painter.setPen(QPen(border ? withOpacity(*border, 0.45) : card.border, 1.4));
        painter.drawPath(outline);
    }
};

/// Calls `action` when `watched` is clicked with the left button.
class _ClickFilter final : public QObject
{
public:
    // The watched widget becomes the parent, so the filter is deleted with it and callers need not
    // keep the pointer. Whatever the action captures must live at least as long as that widget.
    _ClickFilter(QWidget *watched, std::function<void()> action) : QObject(watched), m_action(std::move(action))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Acts on the release and consumes it, so the watched widget does not see that event.
        // Presses and other buttons pass through untouched.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_action();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_action;
};

} // namespace

// The order matters here: the controller comes first, then the widgets, then the connections, and
// only then the first applyState() and the loading of comments.
GalleryDetailScreen::GalleryDetailScreen(AppContext &context, QJsonObject post, QWidget *parent)
    : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("galleryDetailScreen"));
    ImageCacheService &cache = context.store.imageCache();
    // The save flow reads this pointer when a download starts and gets null if the screen is
    // already gone, where a plain captured pointer would dangle. The cache is captured by
    // reference, so the store behind it has to outlive the controller.
    const QPointer<QWidget> screen(this);
    m_controller = new GalleryDetailController(
        context.store, std::move(post),
        [screen, &cache](QString url, QList<PngTextEntry> pngText) {
            return saveImageWithUserFlow(screen.data(), cache, std::move(url), {}, std::move(pngText));
        },
        this);

    // App bar: back, the skin's gallery title, and the delete icon when the viewer may delete.
    const AppBrand &brand = context.themes.theme().brand();
    auto *bar = new AppTitleBar(brand.galleryTitle);
    connect(bar, &AppTitleBar::backRequested, this, &GalleryDetailScreen::close);
    // This icon and the button in the post card both lead to confirmUnpublish(), and applyState()
    // shows or hides them together.
    m_deleteIcon = appBarButton(QStringLiteral("删除作品"), QStringLiteral("galleryDetailDeleteIcon"));
    connect(m_deleteIcon, &QToolButton::clicked, this, &GalleryDetailScreen::confirmUnpublish);
    auto *barRow = new QHBoxLayout;
    barRow->setContentsMargins(0, 0, 12, 0);
    barRow->addWidget(bar, 1);
    barRow->addWidget(m_deleteIcon);

    // Comments card.
    auto *comments = new _DetailCard;
    comments->setObjectName(QStringLiteral("galleryCommentsCard"));
    auto *commentsColumn = new QVBoxLayout(comments);
    commentsColumn->setContentsMargins(16, 14, 16, 14);
    commentsColumn->setSpacing(10);
    auto *title = new TextBlock(TextRole::titleMedium, QStringLiteral("评论"));
    m_commentsRing = new ProgressRing(16, 2);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(title);
    titleRow->addWidget(m_commentsRing);
    titleRow->addStretch(1);
    commentsColumn->addLayout(titleRow);
    m_noComments = new QLabel(QStringLiteral("还没有评论"));
    m_noComments->setObjectName(QStringLiteral("galleryNoComments"));
    setTextStyle(m_noComments, TextRole::bodyMedium);
    commentsColumn->addWidget(m_noComments);
    m_commentList = new QVBoxLayout;
    m_commentList->setSpacing(12);
    commentsColumn->addLayout(m_commentList);

    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(16, 8, 16, 16);
    contentColumn->setSpacing(16);
    contentColumn->addWidget(buildPostCard());
    contentColumn->addWidget(comments);
    contentColumn->addStretch(1);
    // Centres the content and limits its width. The stretch factors 1, 100 and 1 give the content
    // nearly all the space until it reaches its maximum: a 1200 pixel viewport leaves 880 for the
    // content and 160 on each side.
    auto *limit = new QWidget;
    auto *limitRow = new QHBoxLayout(limit);
    limitRow->setContentsMargins(0, 0, 0, 0);
    limitRow->addStretch(1);
    content->setMaximumWidth(880);
    limitRow->addWidget(content, 100);
    limitRow->addStretch(1);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("galleryDetailScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(limit);
    m_scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() switches the automatic background on for its widget, so this has to
    // come after that call for the page behind to show through.
    limit->setAutoFillBackground(false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(0);
    column->addLayout(barRow);
    column->addWidget(m_scroll, 1);
    column->addWidget(buildComposer());

    // Connected before loadComments() runs, because a coroutine can emit signals before it first
    // suspends and those would otherwise be missed.
    connect(m_controller, &GalleryDetailController::changed, this, &GalleryDetailScreen::applyState);
    connect(m_controller, &GalleryDetailController::centerNotice, this,
            [this](const QString &message) { showCenterNotice(this, message); });
    connect(m_controller, &GalleryDetailController::failureNotice, this,
            [this](const QString &message) { showBottomNotice(this, message); });
    connect(m_controller, &GalleryDetailController::draftReplaced, this, [this](const QString &draft, bool focus) {
        // setPlainText() emits textChanged, which would send the text straight back to the
        // controller through setDraft() as if the user had typed it.
        const QSignalBlocker block(m_field);
        m_field->setPlainText(draft);
        m_field->moveCursor(QTextCursor::End);
        if (focus)
            m_field->setFocus();
    });
    connect(m_controller, &GalleryDetailController::postDeleted, this, [this] {
        // Has to be set before close(), since the destructor passes it on with the closed signal.
        m_deleted = true;
        close();
    });
    connect(&context.themes, &ThemeController::themeChanged, this, &GalleryDetailScreen::applyState);

    // Fills the widgets from the post handed in, so the screen has content before the gateway
    // answers. applyState() uses the widgets without null checks, so all of them must exist by
    // now.
    applyState();
    // The returned task is dropped on purpose of the design: a QCoro task starts at once and keeps
    // running without its handle. The same holds for the button handlers below.
    m_controller->loadComments();
}

// Reports the end of the screen here, so closed is sent once however the screen goes away, with
// true only after the post was deleted. The child widgets and the controller still exist at this
// point, but receivers must not keep the screen's pointer.
GalleryDetailScreen::~GalleryDetailScreen()
{
    Q_EMIT closed(m_deleted);
}

// Hides QWidget::close() and leaves through the page stack instead. It pops only while this screen
// is on top, because pop() would otherwise take away the page above it, such as an open preview.
// In that case nothing happens, and m_deleted keeps its value for the destructor.
void GalleryDetailScreen::close()
{
    if (PageStack *stack = PageStack::of(this); stack && stack->isTop(this))
        stack->pop();
}

// Creates the post card's widgets without the post's values, which applyState() fills in. The card
// is returned without a parent and gets one when the constructor adds it to the content layout.
QWidget *GalleryDetailScreen::buildPostCard()
{
    ImageCacheService &cache = m_context.store.imageCache();
    auto *card = new _DetailCard;
    // applyState() casts this back to _DetailCard without a check, so the member must not point to
    // another kind of widget.
    m_postCard = card;
    card->setObjectName(QStringLiteral("galleryPostCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    m_imageBox = new QWidget;
    m_imageBox->setFixedHeight(kImageHeight);
    m_image = new CachedGatewayImage(cache, {});
    m_image->setObjectName(QStringLiteral("galleryDetailImage"));
    auto *imageLayout = new QVBoxLayout(m_imageBox);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    imageLayout->addWidget(m_image);
    // Asks the controller for the post at the moment of the click, because the gateway's answers
    // may have replaced it since the card was built. The prompt is handed over only when the
    // viewer may see it.
    new _ClickFilter(m_image, [this] {
        const QJsonObject &post = m_controller->post();
        openPreview(text(post, "image_url"), text(post, "display_name"),
                    m_controller->canViewPrompt() ? text(post, "prompt") : QString());
    });
    // A child of the picture's box but not part of its layout, so it floats over the picture at
    // the position given by move() and disappears together with the box.
    m_source = new SourceThumbnail(cache, kSourceSize, m_imageBox);
    m_source->setObjectName(QStringLiteral("galleryDetailSource"));
    m_source->move(8, 8);
    connect(m_source, &SourceThumbnail::activated, this, [this] {
        openPreview(text(m_controller->post(), "source_image_url"), QStringLiteral("原图"), {});
    });
    column->addWidget(m_imageBox);

    m_avatar = new GatewayAvatar(cache, {});
    // Without an avatar URL the click does nothing, because openPreview() ignores an empty one.
    // The title is the name followed by " 的头像", or just "头像" when the post has no name.
    new _ClickFilter(m_avatar, [this] {
        const QString name = text(m_controller->post(), "display_name");
        openPreview(text(m_controller->post(), "author_avatar_url"),
                    name.isEmpty() ? QStringLiteral("头像") : name + QStringLiteral(" 的头像"), {});
    });
    m_name = new TextBlock(TextRole::titleMedium);
    m_name->setMaximumLines(1);
    m_level = new CardPill(20);
    m_actionPill = new CardPill;
    auto *authorRow = new QHBoxLayout;
    authorRow->setSpacing(10);
    authorRow->addWidget(m_avatar);
    authorRow->addWidget(m_name);
    authorRow->addWidget(m_level);
    authorRow->addStretch(1);
    authorRow->addWidget(m_actionPill);
    column->addLayout(authorRow);

    m_time = new TextBlock(TextRole::bodySmall);
    m_time->setTone(TextTone::onSurfaceVariant);
    column->addWidget(m_time);

    m_prompt = new TextBlock(TextRole::bodyMedium);
    m_prompt->setObjectName(QStringLiteral("galleryDetailPrompt"));
    auto *promptBox = new QWidget;
    // The stylesheet set in applyState() selects the box by this name, so both have to change
    // together. The selector also keeps the rule from reaching the text block inside.
    promptBox->setObjectName(QStringLiteral("galleryPromptBox"));
    promptBox->setAttribute(Qt::WA_StyledBackground);
    auto *promptColumn = new QVBoxLayout(promptBox);
    promptColumn->setContentsMargins(12, 10, 12, 10);
    promptColumn->addWidget(m_prompt);
    column->addWidget(promptBox);

    m_likeButton = new QPushButton;
    m_likeButton->setObjectName(QStringLiteral("galleryDetailLike"));
    m_likeButton->setAccessibleName(QStringLiteral("点赞"));
    m_favoriteButton = new QPushButton;
    m_favoriteButton->setObjectName(QStringLiteral("galleryDetailFavorite"));
    m_favoriteButton->setAccessibleName(QStringLiteral("收藏"));
    m_copyButton = new QPushButton(QStringLiteral("复制提示词"));
    m_copyButton->setObjectName(QStringLiteral("galleryDetailCopy"));
    m_downloadButton = new BusyButton(QString());
    m_downloadButton->setObjectName(QStringLiteral("galleryDetailDownload"));
    m_deleteButton = new QPushButton(QStringLiteral("删除"));
    m_deleteButton->setObjectName(QStringLiteral("galleryDetailDelete"));
    // A braced list in a range loop needs elements of one type, hence the cast of the BusyButton.
    for (QPushButton *button : {m_likeButton, m_favoriteButton, m_copyButton, m_deleteButton,
                                static_cast<QPushButton *>(m_downloadButton)}) {
        setButtonKind(button, ButtonKind::outlined);
        // Lets Enter press the focused button as well as Space; outside a dialog a QPushButton has
        // this switched off by default.
        button->setAutoDefault(true);
    }
    connect(m_likeButton, &QPushButton::clicked, this, [this] { m_controller->toggleLike(); });
    connect(m_favoriteButton, &QPushButton::clicked, this, [this] { m_controller->toggleFavorite(); });
    connect(m_copyButton, &QPushButton::clicked, this, [this] { m_controller->copyPrompt(); });
    connect(m_downloadButton, &QPushButton::clicked, this, [this] { m_controller->download(); });
    connect(m_deleteButton, &QPushButton::clicked, this, &GalleryDetailScreen::confirmUnpublish);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(m_likeButton);
    buttons->addWidget(m_favoriteButton);
    buttons->addWidget(m_copyButton);
    buttons->addWidget(m_downloadButton);
    buttons->addWidget(m_deleteButton);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return card;
}

// Builds both forms of the composer, the single "写评论" button and the full field with its buttons.
// applyState() shows exactly one of them, depending on composerOpen().
QWidget *GalleryDetailScreen::buildComposer()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 6, 16, 0);
    column->setSpacing(6);

    m_composerBar = new QPushButton(QStringLiteral("写评论"));
    m_composerBar->setObjectName(QStringLiteral("galleryComposerBar"));
    m_composerBar->setAccessibleName(QStringLiteral("写评论"));
    setButtonKind(m_composerBar, ButtonKind::outlined);
    connect(m_composerBar, &QPushButton::clicked, this, [this] {
        // Comes before setFocus() because the field sits inside m_composer, which is shown only
        // while the composer is open.
        m_controller->openComposer();
        m_field->setFocus();
    });
    column->addWidget(m_composerBar);

    m_composer = new QWidget;
    m_composer->setObjectName(QStringLiteral("galleryComposer"));
    auto *composerColumn = new QVBoxLayout(m_composer);
    composerColumn->setContentsMargins(0, 0, 0, 0);
    composerColumn->setSpacing(6);
    m_replyBanner = new QLabel;
    m_replyBanner->setObjectName(QStringLiteral("galleryReplyBanner"));
    // A QLabel guesses the format by default. The banner holds names and comment text from users,
    // so markup in them has to appear as typed.
    m_replyBanner->setTextFormat(Qt::PlainText);
    m_replyBanner->setWordWrap(true);
    setTextStyle(m_replyBanner, TextRole::bodySmall);
    composerColumn->addWidget(m_replyBanner);
    m_field = new FrontendMultiLineEdit(1, 4);
    m_field->setObjectName(QStringLiteral("galleryCommentField"));
    m_field->setAccessibleName(QStringLiteral("评论内容"));
    // Keeps the controller's draft equal to the field while the user types. submitComment() takes
    // no text, so the draft is what the controller has to work with.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] { m_controller->setDraft(m_field->toPlainText()); });
    m_cancelReply = iconToolButton(QStringLiteral("取消回复"), QStringLiteral("galleryCancelReply"), 18);
    connect(m_cancelReply, &QToolButton::clicked, this, [this] { m_controller->cancelReply(); });
    m_sendButton = new BusyButton(QStringLiteral("发送"));
    m_sendButton->setObjectName(QStringLiteral("gallerySend"));
    connect(m_sendButton, &QPushButton::clicked, this, [this] { m_controller->submitComment(); });
    // Qt reports the main Return key and the keypad's Enter as different keys, so each needs its
    // own shortcut. The widget context limits both to the time when the field itself has the
    // focus.
    auto *send = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), m_field);
    send->setContext(Qt::WidgetShortcut);
    connect(send, &QShortcut::activated, this, [this] { m_controller->submitComment(); });
    auto *sendEnter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), m_field);
    sendEnter->setContext(Qt::WidgetShortcut);
    connect(sendEnter, &QShortcut::activated, this, [this] { m_controller->submitComment(); });
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(m_field, 1);
    // Bottom alignment keeps the two buttons at the field's lower edge when the field is taller
    // than they are.
    row->addWidget(m_cancelReply, 0, Qt::AlignBottom);
    row->addWidget(m_sendButton, 0, Qt::AlignBottom);
    composerColumn->addLayout(row);
    column->addWidget(m_composer);
    return box;
}

// Copies the controller's state into the widgets and may run at any time and repeatedly, so every
// step sets a full value instead of changing the previous one. The comment field's text is left
// alone here and is replaced only through draftReplaced, so a refresh does not disturb the user's
// typing or cursor.
void GalleryDetailScreen::applyState()
{
    const GalleryDetailController &c = *m_controller;
    const QJsonObject &post = c.post();
    const AppBrand &brand = m_context.themes.theme().brand();
    const ColorScheme &scheme = activeTheme().scheme();
    // Only the exact value "edit" selects the secondary accent and the recall verb. A missing or
    // unknown action is shown with the accent and the materialize verb.
    const bool edit = text(post, "action") == QLatin1String("edit");
    const bool mayDelete = c.mayDelete();
    static_cast<_DetailCard *>(m_postCard)->border = edit ? brand.secondaryAccent : brand.accent;
    m_postCard->update();
    m_deleteIcon->setVisible(mayDelete);
    m_deleteIcon->setIcon(makeActionIcon(ActionIcon::remove, scheme.onSurface, 22));

    const QString url = text(post, "image_url");
    m_imageBox->setVisible(!url.isEmpty());
    CachedGatewayImage::Config image;
    image.url = url;
    image.height = kImageHeight;
    image.fit = ImageFit::cover;
    image.borderRadius = brand.cardRadius;
    // Equal to the maximum width of the content column set in the constructor.
    image.cacheWidth = 880;
    m_image->setConfig(image);
    const QString source = text(post, "source_image_url");
    // The thumbnail would add nothing when the source is the same picture as the post's image, so
    // equal URLs hide it as well as an empty one.
    m_source->setVisible(!source.isEmpty() && source != url);
    // isVisible() would be false during the first call, when the screen itself is not shown yet.
    // Asking relative to the box tells only whether the thumbnail was hidden on its own account.
    if (m_source->isVisibleTo(m_imageBox)) {
        m_source->setUrl(source);
        m_source->raise();
    }

    const QString name = text(post, "display_name");
    GatewayAvatar::Config avatar;
    avatar.avatarUrl = text(post, "author_avatar_url");
    avatar.name = name.isEmpty() ? QStringLiteral("-") : name;
    avatar.radius = 22;
    avatar.fallbackText = QStringLiteral("画");
    m_avatar->setConfig(avatar);
    m_name->setText(name.isEmpty() ? QStringLiteral("-") : name);
    _levelBadge(*m_level, post.value(QLatin1String("level_info")));
    const QColor actionColour = edit ? brand.secondaryAccent : brand.accent;
    m_actionPill->setText(edit ? brand.recallVerb : brand.materializeVerb);
    m_actionPill->setColours(withOpacity(actionColour, 0.12), blend(actionColour, scheme.onSurface, 0.45),
                             withOpacity(actionColour, 0.35));
    m_time->setText(formatLocalTime(post.value(QLatin1String("created_at")), QString()));
    // Without permission the prompt's place holds a hint that commenting unlocks it. The copy
    // button below is enabled by the same condition, so the hint cannot be copied as if it were
    // the prompt.
    m_prompt->setText(c.canViewPrompt() ? text(post, "prompt") : QStringLiteral("发表评论后可查看并复制提示词。"));
    m_prompt->setTone(c.canViewPrompt() ? TextTone::style : TextTone::onSurfaceVariant);
    // The parent is the prompt box from buildPostCard(). Its colour is written into the stylesheet
    // as a fixed value, so it has to be set again whenever the theme changes.
    m_prompt->parentWidget()->setStyleSheet(
        QStringLiteral("#galleryPromptBox { background-color: %1; border-radius: 12px; }")
            .arg(styleColor(withOpacity(scheme.onSurface, 0.05))));

    const bool liked = boolish(post.value(QLatin1String("liked")));
    const bool favourited = boolish(post.value(QLatin1String("favorited")));
    m_likeButton->setText(textOr(post.value(QLatin1String("like_count")), QStringLiteral("0")));
    m_likeButton->setIcon(makeActionIcon(liked ? ActionIcon::liked : ActionIcon::like,
                                         liked ? brand.secondaryAccent : scheme.onSurfaceVariant, 18));
    m_favoriteButton->setText(textOr(post.value(QLatin1String("favorite_count")), QStringLiteral("0")));
    m_favoriteButton->setIcon(makeActionIcon(favourited ? ActionIcon::favorited : ActionIcon::favorite,
                                             favourited ? brand.accent : scheme.onSurfaceVariant, 18));
    m_copyButton->setEnabled(c.canViewPrompt());
    m_downloadButton->setText(QStringLiteral("下载 %1").arg(textOr(post.value(QLatin1String("download_count")),
                                                                   QStringLiteral("0"))));
    m_downloadButton->setBusy(c.downloading());
    m_deleteButton->setVisible(mayDelete);

    m_commentsRing->setVisible(c.commentsLoading());
    // Depends on the list alone, so the text also stands beside the ring while the first comments
    // are loading.
    m_noComments->setVisible(c.comments().isEmpty());
    // State changes such as a started download or an opened reply also end up here. Comparing the
    // lists first keeps the existing tiles in place unless a comment really changed.
    if (c.comments() != m_shownComments)
        rebuildComments();

    m_composerBar->setVisible(!c.composerOpen());
    m_composer->setVisible(c.composerOpen());
    const bool replying = c.replyToName().has_value();
    m_replyBanner->setVisible(replying);
    m_cancelReply->setVisible(replying);
    m_cancelReply->setIcon(makeActionIcon(ActionIcon::clear, scheme.onSurfaceVariant, 18));
    // The reply name may be dereferenced only under this condition, because the optional is empty
    // when no reply is open.
    if (replying) {
        const QString content = c.replyToContent().value_or(QString());
        // Passing both strings to one arg() call fills the places in a single pass. With chained
        // calls, a name containing "%2" would have the comment's text inserted into it.
        m_replyBanner->setText(content.isEmpty() ? QStringLiteral("正在回复 %1").arg(*c.replyToName())
                                                 : QStringLiteral("正在回复 %1：%2").arg(*c.replyToName(), content));
    }
    m_field->setPlaceholderText(replying ? QStringLiteral("回复 %1").arg(*c.replyToName())
                                         : QStringLiteral("发表评论后可查看提示词"));
    m_sendButton->setBusy(c.sending());
    m_composerBar->setIcon(makeActionIcon(ActionIcon::comment, scheme.primary, 18));
}

void GalleryDetailScreen::rebuildComments()
{
    // Remembers what is on display, which is what applyState() compares with next time.
    m_shownComments = m_controller->comments();
    while (QLayoutItem *item = m_commentList->takeAt(0)) {
        // takeAt() hands over the layout item, and deleting that item does not delete its widget.
        // Both have to go, or the old tiles would stay on the card without a layout.
        delete item->widget();
        delete item;
    }
    // The list shares its data with the controller's list, and as_const keeps the loop from
    // detaching a copy of its own.
    for (const QJsonObject &comment : std::as_const(m_shownComments))
        m_commentList->addWidget(commentTile(comment));
}

// Builds the tile for one comment as it is now; nothing updates it later, and a changed comment
// gets a new tile through rebuildComments(). The caller's layout gives the tile its parent.
QWidget *GalleryDetailScreen::commentTile(const QJsonObject &comment)
{
    const AppBrand &brand = m_context.themes.theme().brand();
    const ColorScheme &scheme = activeTheme().scheme();
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("galleryComment"));
    auto *outer = new QHBoxLayout(tile);
    outer->setContentsMargins(0, 0, 0, 0);
    // With no spacing of its own, the layout indents a reply by exactly 18 + 3 + 10 = 31 pixels,
    // while other comments start at the left edge.
    outer->setSpacing(0);
    const bool reply = _isReply(comment);
    if (reply) {
        // Replies stand in by 18 pixels behind a bar in the skin's accent.
        outer->addSpacing(18);
        auto *bar = new QWidget;
        bar->setFixedWidth(3);
        bar->setAttribute(Qt::WA_StyledBackground);
        bar->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 1px;").arg(styleColor(brand.accent)));
        outer->addWidget(bar);
        outer->addSpacing(10);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    outer->addLayout(column, 1);

    GatewayAvatar::Config avatarConfig;
    const QString name = text(comment, "display_name");
    avatarConfig.avatarUrl = text(comment, "author_avatar_url");
    avatarConfig.name = name;
    avatarConfig.radius = 20;
    avatarConfig.fallbackText = QStringLiteral("评");
    auto *avatar = new GatewayAvatar(m_context.store.imageCache(), avatarConfig);
    auto *nameBlock = new TextBlock(TextRole::titleMedium, name.isEmpty() ? QStringLiteral("-") : name);
    nameBlock->setMaximumLines(1);
    auto *level = new CardPill(20);
    _levelBadge(*level, comment.value(QLatin1String("level_info")));
    auto *time = new TextBlock(TextRole::bodySmall, formatLocalTime(comment.value(QLatin1String("created_at")), QString()));
    time->setTone(TextTone::onSurfaceVariant);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(avatar);
    head->addWidget(nameBlock);
    head->addWidget(level);
    head->addWidget(time);
    head->addStretch(1);
    // The gateway's flag in the comment decides this, separately from mayDelete(), which concerns
    // the post.
    if (boolish(comment.value(QLatin1String("can_delete")))) {
        auto *remove = iconToolButton(QStringLiteral("删除评论"), QStringLiteral("galleryDeleteComment"), 18);
        remove->setIcon(makeActionIcon(ActionIcon::remove, scheme.onSurfaceVariant, 18));
        // Captures the comment by value, because the reference points into m_shownComments, which
        // the next rebuild replaces. The copy is cheap since QJsonObject shares its data.
        connect(remove, &QToolButton::clicked, this, [this, comment] { m_controller->deleteComment(comment); });
        head->addWidget(remove);
    }
    auto *answer = iconToolButton(QStringLiteral("回复"), QStringLiteral("galleryReply"), 18);
    answer->setIcon(makeActionIcon(ActionIcon::comment, scheme.onSurfaceVariant, 18));
    connect(answer, &QToolButton::clicked, this, [this, comment] { m_controller->replyTo(comment); });
    head->addWidget(answer);
    column->addLayout(head);

    if (reply) {
        const QString target = _replyTargetName(comment);
        const QString snippet = _replyTargetSnippet(comment);
        // The quote names the comment being answered and adds its text after a colon only if there
        // is some. Both values go into one arg() call, as in the reply banner.
        auto *quote = new TextBlock(TextRole::bodySmall, snippet.isEmpty() ? QStringLiteral("回复 %1").arg(target)
                                                                          : QStringLiteral("回复 %1：%2").arg(target, snippet));
        quote->setObjectName(QStringLiteral("galleryReplyQuote"));
        quote->setMaximumLines(2);
        quote->setTone(TextTone::onSurfaceVariant);
        column->addWidget(quote);
    }
    auto *body = new TextBlock(TextRole::bodyMedium, _visibleCommentContent(comment));
    body->setObjectName(QStringLiteral("galleryCommentText"));
    column->addWidget(body);
    return tile;
}

void GalleryDetailScreen::confirmUnpublish()
{
    // The answer arrives later, and QCoro::connect() skips the callback if the screen has been
    // destroyed by then. A refusal changes nothing; after a successful deletion the controller's
    // postDeleted signal closes the screen, not this callback.
    QCoro::connect(showConfirmationDialog(this, {QStringLiteral("删除画廊作品"),
                                                 QStringLiteral("删除后会从画廊移除该作品，并撤销该作品产生的积分。"),
                                                 QStringLiteral("删除"), QStringLiteral("取消"), true}),
                   this, [this](bool confirmed) {
                       if (confirmed)
                           m_controller->unpublish();
                   });
}

// Does nothing for an empty URL or when the screen is not in a page stack, so the click handlers
// pass on whatever the post holds without checking it first.
void GalleryDetailScreen::openPreview(const QString &url, const QString &title, const QString &prompt)
{
    PageStack *stack = PageStack::of(this);
    if (!stack || url.isEmpty())
        return;
    PreviewImageEntry entry;
    entry.url = url;
    entry.displayName = title;
    // An empty prompt leaves the entry's field at its default, so callers pass an empty string
    // when there is no prompt or the viewer may not see it.
    if (!prompt.isEmpty())
        entry.prompt = prompt;
    stack->push(new ImagePreviewScreen(m_context.store.imageCache(), {entry}, 0, false));
}

} // namespace kavrel
