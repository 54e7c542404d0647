/*
 * Shows one gallery post as a recyclable card. The constructor builds the sections and wires the
 * buttons once; bind() then fills them from a post, a state and a brand, and may run again with
 * another post. It leaves the post, the brand and the edit flag in members, which the colouring,
 * the painting and the outgoing signals read later. Input on the picture and the avatar comes in
 * through eventFilter(), input on the buttons through their clicked signals; the card answers with
 * a signal and leaves the work to whoever is connected.
 */
#include "gallery_card.h"

#include "action_icons.h"
#include "app_bar_button.h"
#include "app_brand.h"
#include "app_style.h"
#include "app_theme.h"
#include "cached_gateway_image.h"
#include "card_pill.h"
#include "gallery_level_badge.h"
#include "gallery_posts.h"
#include "gateway_avatar.h"
#include "local_time_format.h"
#include "media_icons.h"
#include "rounded_panel.h"
#include "source_thumbnail.h"
#include "text_block.h"
#include "value_parsers.h"
#include "widget_environment.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavrel {

namespace {

// Trimming makes a value of blanks alone count as empty, so bind() and heightFor() agree on
// whether a post has a picture.
QString text(const QJsonObject &post, const char *key)
{
    return textOr(post.value(QLatin1String(key))).trimmed();
}

// "0" is the fallback text, so a post without the counter still gets a number beside its icon.
QString count(const QJsonObject &post, const char *key)
{
    return textOr(post.value(QLatin1String(key)), QStringLiteral("0"));
}

// The fixed height is the one heightFor() reckons with. The 18 is also the icon size
// applyColours() uses when it replaces the icons.
QToolButton *cardButton(const QString &name, const QString &objectName)
{
    QToolButton *button = iconToolButton(name, objectName, 18);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(GalleryCard::buttonsHeight);
    return button;
}

// Decides by event type first, since the casts are valid only for the matching event class. The
// mouse counts on release of the left button, the keyboard on press of Return, Enter or Space.
bool activates(QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    }
    return false;
}

} // namespace

// Members are initialised in the order the class declares them, so m_imageBox has to stay declared
// before m_sourceFrame, which takes it as parent. The other widgets start without a parent and get
// one when their layouts are installed.
GalleryCard::GalleryCard(ImageCacheService &cache, QWidget *parent)
    : QWidget(parent),
      m_cache(cache),
      m_imageBox(new QWidget),
      m_sourceFrame(new SourceThumbnail(cache, sourceThumbnailSize, m_imageBox)),
      m_avatar(new GatewayAvatar(cache, {})),
      m_name(new TextBlock(TextRole::titleMedium)),
      m_level(new CardPill(20)),
      m_time(new TextBlock(TextRole::bodySmall)),
      m_actionPill(new CardPill),
      m_prompt(new TextBlock(TextRole::bodyMedium)),
      m_likeButton(cardButton(QStringLiteral("点赞"), QStringLiteral("galleryLike"))),
      m_favoriteButton(cardButton(QStringLiteral("收藏"), QStringLiteral("galleryFavorite"))),
      m_downloadButton(cardButton(QStringLiteral("下载"), QStringLiteral("galleryDownload"))),
      m_commentButton(cardButton(QStringLiteral("评论"), QStringLiteral("galleryComments"))),
      m_detailsButton(cardButton(QStringLiteral("详情"), QStringLiteral("galleryDetails"))),
      m_deleteButton(cardButton(QStringLiteral("删除"), QStringLiteral("galleryDelete")))
{
    setObjectName(QStringLiteral("galleryCard"));

    m_imageBox->setObjectName(QStringLiteral("galleryImageBox"));
    m_imageBox->setFixedHeight(imageHeight);
    // A plain QWidget takes no focus by default; with this policy Tab and a click reach the
    // picture, and eventFilter() handles its keys.
    m_imageBox->setFocusPolicy(Qt::StrongFocus);
    m_imageBox->setAccessibleName(QStringLiteral("查看大图"));
    m_imageBox->setCursor(Qt::PointingHandCursor);
    m_imageBox->installEventFilter(this);
    m_sourceFrame->setObjectName(QStringLiteral("gallerySourceFrame"));
    // The thumbnail is in no layout: it lies over the picture at a fixed offset from the corner of
    // the box.
    m_sourceFrame->move(8, 8);
    connect(m_sourceFrame, &SourceThumbnail::activated, this, [this] { Q_EMIT sourcePreviewRequested(m_post); });

    // Author row: avatar, then name with badge over the time, then the action pill.
    m_avatar->setObjectName(QStringLiteral("galleryAvatar"));
    m_avatar->installEventFilter(this);
    m_name->setObjectName(QStringLiteral("galleryAuthor"));
    m_name->setMaximumLines(1);
    m_level->setObjectName(QStringLiteral("galleryLevel"));
    m_time->setObjectName(QStringLiteral("galleryTime"));
    m_time->setMaximumLines(1);
    m_time->setTone(TextTone::onSurfaceVariant);
    m_actionPill->setObjectName(QStringLiteral("galleryAction"));
    auto *author = new QWidget;
    author->setFixedHeight(authorHeight);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    nameRow->addWidget(m_name, 0);
    nameRow->addWidget(m_level, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    auto *nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(0);
    nameColumn->addLayout(nameRow);
    nameColumn->addWidget(m_time);
    auto *authorRow = new QHBoxLayout(author);
    authorRow->setContentsMargins(0, 0, 0, 0);
    authorRow->setSpacing(10);
    authorRow->addWidget(m_avatar, 0, Qt::AlignVCenter);
    authorRow->addLayout(nameColumn, 1);
    authorRow->addWidget(m_actionPill, 0, Qt::AlignVCenter);

    m_prompt->setObjectName(QStringLiteral("galleryPrompt"));
    m_prompt->setMaximumLines(1);
    // The line keeps its height even for an empty prompt, because heightFor() adds one bodyMedium
    // line for every post.
    m_prompt->setFixedHeight(activeTheme().textStyle(TextRole::bodyMedium).linePixels());

    auto *buttons = new QWidget;
    buttons->setFixedHeight(buttonsHeight);
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(2);
    for (QToolButton *button : {m_likeButton, m_favoriteButton, m_downloadButton, m_commentButton})
        buttonRow->addWidget(button);
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_detailsButton);
    buttonRow->addWidget(m_deleteButton);
    // cardButton() set text beside an icon; these two have no icon and no counter, so their labels
    // are set once here and bind() leaves them alone.
    m_detailsButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_deleteButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_detailsButton->setText(QStringLiteral("详情"));
    m_deleteButton->setText(QStringLiteral("删除"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    column->addWidget(m_imageBox);
    column->addWidget(author);
    column->addWidget(m_prompt);
    column->addWidget(buttons);
    // Takes up any surplus when the card is made taller than its content, so the sections keep
    // their heights and stay at the top.
    column->addStretch(1);

    // The lambdas read m_post when the click comes, so a recycled card sends the post it shows
    // now, not an earlier one.
    connect(m_likeButton, &QToolButton::clicked, this, [this] { Q_EMIT likeRequested(m_post); });
    connect(m_favoriteButton, &QToolButton::clicked, this, [this] { Q_EMIT favoriteRequested(m_post); });
    // Downloading and commenting happen on the detail screen.
    for (QToolButton *button : {m_downloadButton, m_commentButton, m_detailsButton})
        connect(button, &QToolButton::clicked, this, [this] { Q_EMIT detailsRequested(m_post); });
    connect(m_deleteButton, &QToolButton::clicked, this, [this] { Q_EMIT deleteRequested(m_post); });
}

// Adds up the same constants the constructor gives the layout; a change to a section there must be
// made here too. Without a picture that is 2*14 + 46 + 10 + line + 10 + 34, so a 20 pixel line
// gives 148. A picture adds 288 + 10, giving 446. The hidden picture box takes neither height nor
// spacing in the layout, which is why both are left out together.
int GalleryCard::heightFor(const QJsonObject &post)
{
    int height = 2 * padding + authorHeight + spacing +
                 activeTheme().textStyle(TextRole::bodyMedium).linePixels() + spacing + buttonsHeight;
    if (!text(post, "image_url").isEmpty())
        height += imageHeight + spacing;
    return height;
}

// Must set every part that depends on the post, since the card may still show another one. The
// brand is kept by address, so it has to stay alive until the next bind() or the end of the card.
void GalleryCard::bind(const QJsonObject &post, const GalleryCardState &state, const AppBrand &brand)
{
    m_post = post;
    m_brand = &brand;
    // Only the exact value "edit" makes an edit; a missing or different action is treated as the
    // other kind, in the pill text as well as in the colours.
    m_edit = text(post, "action") == QLatin1String("edit");

    const QString url = text(post, "image_url");
    // For a post without a picture the box is only hidden: an image widget made earlier stays and
    // is given a new config at the next post that has one.
    m_imageBox->setVisible(!url.isEmpty());
    if (!url.isEmpty()) {
        CachedGatewayImage::Config config;
        config.url = url;
        config.height = imageHeight;
        config.fit = ImageFit::cover;
        config.borderRadius = brand.cardRadius;
        // No decode width: the picture is decoded at the size shown, so it is painted unscaled.
        if (!m_image) {
            m_image = new CachedGatewayImage(m_cache, config, m_imageBox);
            m_image->setObjectName(QStringLiteral("galleryImage"));
            m_image->installEventFilter(this);
            // The image is created after the thumbnail and would cover it, as later siblings are
            // stacked on top.
            m_image->lower();
        } else {
            m_image->setConfig(config);
        }
        // The box may not have its final width yet; eventFilter() fits the image again when the
        // box is resized.
        m_image->setGeometry(0, 0, m_imageBox->width(), imageHeight);
    }
    const QString source = text(post, "source_image_url");
    // The thumbnail needs a main picture to lie on and must differ from it: with both addresses
    // equal it would only repeat the picture, so it stays hidden.
    const bool showSource = !url.isEmpty() && !source.isEmpty() && source != url;
    m_sourceFrame->setVisible(showSource);
    if (showSource) {
        m_sourceFrame->setUrl(source);
        m_sourceFrame->raise();
    }

    const QString name = text(post, "display_name");
    GatewayAvatar::Config avatar;
    avatar.avatarUrl = text(post, "author_avatar_url");
    // A post without a name shows "画" in the avatar but "-" as the author text.
    avatar.name = name.isEmpty() ? QStringLiteral("画") : name;
    avatar.radius = avatarRadius;
    avatar.fallbackText = QStringLiteral("画");
    avatar.backgroundColor = withOpacity(brand.accent, 0.14);
    m_avatar->setConfig(avatar);
    // The hand appears only when there is an avatar address, the same condition under which
    // eventFilter() accepts a click.
    m_avatar->setCursor(avatar.avatarUrl.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    m_name->setText(name.isEmpty() ? QStringLiteral("-") : name);
    _levelBadge(*m_level, post.value(QLatin1String("level_info")));
    m_time->setText(formatLocalTime(post.value(QLatin1String("created_at")), QString()));
    m_actionPill->setText(m_edit ? brand.recallVerb : brand.materializeVerb);
    m_prompt->setText(_promptSummary(post));

    m_likeButton->setText(count(post, "like_count"));
    m_favoriteButton->setText(count(post, "favorite_count"));
    m_downloadButton->setText(count(post, "download_count"));
    m_commentButton->setText(count(post, "comment_count"));
    // Disabled while the request is marked as running, so a second click cannot emit it again. The
    // card does not track this itself; another bind() with a new state enables the button.
    m_likeButton->setEnabled(!state.liking);
    m_favoriteButton->setEnabled(!state.favouriting);
    m_deleteButton->setVisible(state.mayDelete);
    setAccessibleName(m_name->text() + QStringLiteral("，") + m_actionPill->text() + QStringLiteral("，") +
                      m_prompt->text());
    // Comes after m_post, m_brand and m_edit are set, because it reads all three.
    applyColours();
    update();
}

// Uses m_brand without a check, so it may run only after bind() has set it; bind() is its one
// caller.
void GalleryCard::applyColours()
{
    const AppTheme &theme = activeTheme();
    const ColorScheme &scheme = theme.scheme();
    const bool liked = boolish(m_post.value(QLatin1String("liked")));
    const bool favourited = boolish(m_post.value(QLatin1String("favorited")));
    const QColor plain = scheme.onSurfaceVariant;
    m_likeButton->setIcon(makeActionIcon(liked ? ActionIcon::liked : ActionIcon::like,
                                         liked ? m_brand->secondaryAccent : plain, 18));
    m_favoriteButton->setIcon(makeActionIcon(favourited ? ActionIcon::favorited : ActionIcon::favorite,
                                             favourited ? m_brand->accent : plain, 18));
    m_downloadButton->setIcon(makeMediaIcon(MediaIcon::download, plain, 18));
    m_commentButton->setIcon(makeActionIcon(ActionIcon::comment, plain, 18));
    // Icons have their colour drawn in, but the text takes its colour from the palette, so both
    // must be set for a count to match its icon.
    const auto tint = [](QToolButton *button, const QColor &colour) {
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, colour);
        button->setPalette(palette);
    };
    tint(m_likeButton, liked ? m_brand->secondaryAccent : plain);
    tint(m_favoriteButton, favourited ? m_brand->accent : plain);
    tint(m_downloadButton, plain);
    tint(m_commentButton, plain);
    tint(m_detailsButton, scheme.primary);
    tint(m_deleteButton, m_brand->secondaryAccent);
    // The same choice as the border in paintEvent(), so pill and border show the same kind of
    // post.
    const QColor actionColour = m_edit ? m_brand->secondaryAccent : m_brand->accent;
    m_actionPill->setColours(withOpacity(actionColour, 0.12),
                             blend(actionColour, scheme.onSurface, theme.isDark() ? 0.15 : 0.45),
                             withOpacity(actionColour, 0.35));
}

void GalleryCard::paintEvent(QPaintEvent *)
{
    // Before the first bind() there is no brand to take colours from, so nothing is drawn.
    if (!m_brand)
        return;
    QPainter painter(this);
    const QColor border = m_edit ? m_brand->secondaryAccent : m_brand->accent;
    paintRoundedPanel(painter, rect(),
                      {12, activeTheme().card().fill, withOpacity(border, hasFocus() ? 1.0 : 0.45), 1.4});
    // Painted after the panel, whose fill would otherwise cover it.
    AppStyle::drawFocusRingAround(painter, this, m_imageBox, m_brand->cardRadius, activeTheme().scheme().focusRing);
}

// Watches the picture box, the image in it and the avatar. Returning true ends the event here;
// resize and focus changes are only noticed and go on to their widget.
bool GalleryCard::eventFilter(QObject *watched, QEvent *event)
{
    // The image is in no layout, so it has to be made to follow the width of its box by hand.
    if (watched == m_imageBox && event->type() == QEvent::Resize && m_image)
        m_image->setGeometry(m_imageBox->rect());
    if (watched == m_imageBox && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update(); // the ring round the picture is the card's
    if ((watched == m_image || watched == m_imageBox) && m_image && activates(event)) {
        // On the broken-image box a tap retries (the image's own handling).
        if (event->type() == QEvent::MouseButtonRelease && m_image->state() != CachedGatewayImage::State::shown)
            return false;
        Q_EMIT previewRequested(m_post);
        return true;
    }
    // The avatar answers to the mouse only: the release test comes before activates(), which would
    // also accept keys.
    if (watched == m_avatar && event->type() == QEvent::MouseButtonRelease && activates(event) &&
        !m_avatar->config().avatarUrl.isEmpty()) {
        Q_EMIT avatarPreviewRequested(m_post);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kavrel
