/*
 * Builds the card's widgets once in the constructor and fills them from a JSON record in bind(),
 * which may run again for another record. bind() stores the record and the brand first; the
 * signals, the painting and the colour methods read those stored values and so follow the latest
 * bind. applyLook() renews the style sheets when the brand or theme changes, while
 * applyKindColours() recolours two pills on every bind. heightFor() adds up the same section
 * heights for a record that need not be bound. Taps and keys on the picture and the prompt arrive
 * through eventFilter().
 */
#include "compendium_card.h"

#include "action_icons.h"
#include "app_bar_button.h"
#include "app_brand.h"
#include "app_style.h"
#include "app_theme.h"
#include "busy_button.h"
#include "card_pill.h"
#include "cached_gateway_image.h"
#include "history_records.h"
#include "source_thumbnail.h"
#include "local_time_format.h"
#include "png_text_chunks.h"
#include "rounded_panel.h"
#include "text_block.h"
#include "value_parsers.h"
#include "widget_environment.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavrel {

namespace {

constexpr int kPromptPadding = 10;
constexpr int kFailurePadding = 12;
// Room counted for the button row in failureBoxHeight(); the layout gives the buttons whatever the
// rest of the box leaves.
constexpr int kFailureButtonsHeight = 36;
constexpr int kQualityBadgeWidth = 120;

// A field of blanks alone comes back empty, so the tests on url, prompt and id treat it as having
// no text.
QString text(const QJsonObject &record, const char *key)
{
    return textOr(record.value(QLatin1String(key))).trimmed();
}

// bind() makes the same test on the url, so heightFor() counts the picture exactly when the card
// shows it.
bool hasImage(const QJsonObject &record)
{
    return !text(record, "url").isEmpty();
}

/// Black or white, whichever reads better on `fill`.
QColor readableOn(const QColor &fill)
{
    // Equal contrast goes to white.
    return contrastRatio(Qt::white, fill) >= contrastRatio(Qt::black, fill) ? QColor(Qt::white) : QColor(Qt::black);
}


QToolButton *iconButton(const QString &name, const QString &objectName)
{
    QToolButton *button = iconToolButton(name, objectName, 18);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Most children start without a parent and are taken over by the layouts below. The source
// thumbnail and the quality badge get the picture box as parent instead, because they lie over the
// picture at fixed places and no layout holds them. The picture widget itself is made later, by
// the first bind() that has a url.
CompendiumCard::CompendiumCard(ImageCacheService &cache, QWidget *parent)
    : QWidget(parent),
      m_cache(cache),
      m_imageBox(new QWidget),
      m_sourceFrame(new SourceThumbnail(cache, sourceThumbnailSize, m_imageBox)),
      m_qualityBadge(new QLabel(m_imageBox)),
      m_statusChip(new CardPill),
      m_actionPill(new CardPill),
      m_publishButton(new BusyButton(QString())),
      m_deleteButton(iconButton(QStringLiteral("删除"), QStringLiteral("compendiumDelete"))),
      m_promptPanel(new QWidget),
      m_promptText(new TextBlock(TextRole::bodyMedium)),
      m_copyButton(iconButton(QStringLiteral("复制提示词"), QStringLiteral("compendiumCopyPrompt"))),
      m_timePill(new CardPill),
      m_durationPill(new CardPill),
      m_shareButton(new BusyButton(QStringLiteral("图片分享"))),
      m_failureBox(new QWidget),
      m_failureText(new TextBlock(TextRole::bodySmall)),
      m_retryButton(new BusyButton(QStringLiteral("重新生成"))),
      m_failureCopyButton(new QPushButton(QStringLiteral("复制提示词")))
{
    setObjectName(QStringLiteral("compendiumCard"));
    setAttribute(Qt::WA_StyledBackground, false);

    // The picture: filled in bind(); the box takes the focus to open the preview from the keyboard.
    m_imageBox->setObjectName(QStringLiteral("compendiumImageBox"));
    m_imageBox->setFocusPolicy(Qt::StrongFocus);
    m_imageBox->setAccessibleName(QStringLiteral("查看大图"));
    m_imageBox->setCursor(Qt::PointingHandCursor);
    m_imageBox->installEventFilter(this);
    m_sourceFrame->setObjectName(QStringLiteral("compendiumSourceFrame"));
    m_sourceFrame->move(8, 8);
    connect(m_sourceFrame, &SourceThumbnail::activated, this, [this] { Q_EMIT sourcePreviewRequested(m_record); });
    m_qualityBadge->setObjectName(QStringLiteral("compendiumQualityBadge"));
    m_qualityBadge->setTextFormat(Qt::PlainText);
    m_qualityBadge->setMaximumWidth(kQualityBadgeWidth);

    // Header row.
    m_qualityBadge->setTextFormat(Qt::PlainText);
    m_statusChip->setObjectName(QStringLiteral("compendiumStatus"));
    m_actionPill->setObjectName(QStringLiteral("compendiumAction"));
    m_publishButton->setObjectName(QStringLiteral("compendiumPublish"));
    m_publishButton->setAutoDefault(true);
    m_deleteButton->setAutoRaise(true);
    auto *header = new QWidget;
    // heightFor() counts headerHeight without asking the layout, so the row has to be exactly that
    // tall; the meta row is fixed for the same reason.
    header->setFixedHeight(headerHeight);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(8);
    headerRow->addWidget(m_statusChip);
    headerRow->addWidget(m_actionPill);
    headerRow->addWidget(m_publishButton);
    headerRow->addStretch(1);
    headerRow->addWidget(m_deleteButton);

    // Prompt panel: a tap opens the details, a long press or the context menu copies.
    m_promptPanel->setObjectName(QStringLiteral("compendiumPromptPanel"));
    m_promptPanel->setFocusPolicy(Qt::StrongFocus);
    m_promptPanel->setAccessibleName(QStringLiteral("提示词详情"));
    m_promptPanel->setCursor(Qt::PointingHandCursor);
    m_promptPanel->setAttribute(Qt::WA_StyledBackground);
    m_promptPanel->installEventFilter(this);
    m_promptText->setObjectName(QStringLiteral("compendiumPrompt"));
    m_promptText->setMaximumLines(2);
    // Mouse events over the text go to the panel beneath it, whose event filter tells a tap from a
    // long press.
    m_promptText->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *promptRow = new QHBoxLayout(m_promptPanel);
    promptRow->setContentsMargins(kPromptPadding, kPromptPadding, 4, kPromptPadding);
    promptRow->setSpacing(4);
    promptRow->addWidget(m_promptText, 1, Qt::AlignTop);
    promptRow->addWidget(m_copyButton, 0, Qt::AlignTop);
    // A left press on the panel starts this timer in eventFilter(). Running out means a long press
    // and copies the prompt; a release before that stops it and opens the details.
    m_pressTimer.setSingleShot(true);
    m_pressTimer.setInterval(longPress);
    connect(&m_pressTimer, &QTimer::timeout, this, [this] { Q_EMIT copyPromptRequested(m_record); });

    // Meta pills.
    m_timePill->setObjectName(QStringLiteral("compendiumTime"));
    m_durationPill->setObjectName(QStringLiteral("compendiumDuration"));
    m_shareButton->setObjectName(QStringLiteral("compendiumShare"));
    m_shareButton->setToolTip(plainToolTip(QStringLiteral("图片分享")));
    m_shareButton->setAutoDefault(true);
    auto *meta = new QWidget;
    meta->setFixedHeight(metaHeight);
    auto *metaRow = new QHBoxLayout(meta);
    metaRow->setContentsMargins(0, 0, 0, 0);
    metaRow->setSpacing(8);
    metaRow->addWidget(m_timePill);
    metaRow->addWidget(m_durationPill);
    metaRow->addWidget(m_shareButton);
    metaRow->addStretch(1);

    // Failure box.
    m_failureBox->setObjectName(QStringLiteral("compendiumFailureBox"));
    m_failureBox->setAttribute(Qt::WA_StyledBackground);
    m_failureText->setObjectName(QStringLiteral("compendiumFailureText"));
    m_failureText->setMaximumLines(2);
    m_retryButton->setObjectName(QStringLiteral("compendiumRetry"));
    m_retryButton->setAutoDefault(true);
    m_failureCopyButton->setObjectName(QStringLiteral("compendiumFailureCopy"));
    m_failureCopyButton->setAutoDefault(true);
    setButtonKind(m_failureCopyButton, ButtonKind::outlined);
    auto *failureColumn = new QVBoxLayout(m_failureBox);
    failureColumn->setContentsMargins(kFailurePadding, kFailurePadding, kFailurePadding, kFailurePadding);
    failureColumn->setSpacing(8);
    failureColumn->addWidget(m_failureText, 1, Qt::AlignTop);
    auto *failureButtons = new QHBoxLayout;
    failureButtons->setSpacing(8);
    failureButtons->addWidget(m_retryButton);
    failureButtons->addWidget(m_failureCopyButton);
    failureButtons->addStretch(1);
    failureColumn->addLayout(failureButtons);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    column->addWidget(m_imageBox);
    column->addWidget(header);
    column->addWidget(m_promptPanel);
    column->addWidget(meta);
    column->addWidget(m_failureBox);
    // Takes up any height beyond what heightFor() returned, so the sections keep their own heights
    // at the top.
    column->addStretch(1);

    // The lambdas read m_record when the click comes, not when they are connected, so a recycled
    // card sends the record it shows now.
    connect(m_publishButton, &QPushButton::clicked, this, [this] { Q_EMIT publishRequested(m_record); });
    connect(m_deleteButton, &QToolButton::clicked, this, [this] { Q_EMIT deleteRequested(m_record); });
    connect(m_copyButton, &QToolButton::clicked, this, [this] { Q_EMIT copyPromptRequested(m_record); });
    connect(m_shareButton, &QPushButton::clicked, this, [this] { Q_EMIT shareRequested(m_record); });
    connect(m_retryButton, &QPushButton::clicked, this, [this] { Q_EMIT retryRequested(m_record); });
    connect(m_failureCopyButton, &QPushButton::clicked, this, [this] { Q_EMIT copyPromptRequested(m_record); });
}

// The limits take over below 350 px and above 525 px: a window of 300 gives 240, raised to 280;
// 400 gives 320; 600 gives 480, cut to 420.
int CompendiumCard::imageHeightFor(int windowWidth)
{
    return std::clamp(qRound(windowWidth * 0.8), 280, 420);
}

// Counts two lines whatever the prompt's length, matching the text's maximum of two, so a short
// prompt does not change the card's height. With lines of 20 px the panel is 2 * 20 + 2 * 10 = 60
// px.
int CompendiumCard::promptPanelHeight() const
{
    return 2 * activeTheme().textStyle(TextRole::bodyMedium).linePixels() + 2 * kPromptPadding;
}

// Padding above and below, two lines of text, the column's spacing of 8 and the button row. With
// lines of 16 px that is 24 + 32 + 8 + 36 = 100 px.
int CompendiumCard::failureBoxHeight() const
{
    return 2 * kFailurePadding + 2 * activeTheme().textStyle(TextRole::bodySmall).linePixels() + 8 +
           kFailureButtonsHeight;
}

// Must stay in step with the column built in the constructor. The first sum holds the three rows
// every card has and the two gaps between them; the picture and the failure box each add
// themselves and one more gap. With a prompt panel of 60 px it starts at 28 + 32 + 10 + 60 + 10 +
// 28 = 168; a picture of 320 makes it 498, and a failure box of 100 makes it 608.
int CompendiumCard::heightFor(const QJsonObject &record, int imageHeight) const
{
    int height = 2 * padding + headerHeight + spacing + promptPanelHeight() + spacing + metaHeight;
    if (hasImage(record))
        height += imageHeight + spacing;
    if (!_isSuccessful(record))
        height += spacing + failureBoxHeight();
    return height;
}

// Copies the record but keeps only the address of `brand`, which must therefore stay alive until
// another bind replaces it, as painting and palette changes read it later. A recycled card still
// carries the previous record's values, so each optional section is either filled again or hidden
// here.
void CompendiumCard::bind(const QJsonObject &record, const CompendiumCardBusy &busy, const AppBrand &brand,
                          int imageHeight, bool pngText)
{
    m_record = record;
    m_brand = &brand;
    m_edit = text(record, "action") == QLatin1String("edit");
    m_successful = _isSuccessful(record);
    // A press begun on the previous record must not copy the prompt of the new one when the timer
    // runs out.
    m_pressTimer.stop();
    // Style sheets are costly to apply: they depend on the skin only, and a card bound again while
    // scrolling keeps them (the colours of the kind of record are painted). They come first, as the
    // badge below is sized with them.
    if (const LookKey look{m_brand, &activeTheme()}; look != m_look) {
        // The key compares addresses, so another brand or theme object counts as a new look, while
        // the same pair skips the styling.
        m_look = look;
        applyLook();
    }

    // The picture, its source and its quality.
    const QString url = text(record, "url");
    m_imageBox->setVisible(!url.isEmpty());
    if (!url.isEmpty()) {
        m_imageBox->setFixedHeight(imageHeight);
        // Built afresh for each bind, so with `pngText` off no text of an earlier record is left
        // in it.
        CachedGatewayImage::Config config;
        config.url = url;
        config.height = imageHeight;
        config.fit = ImageFit::cover;
        config.borderRadius = brand.cardRadius;
        config.showDownloadButton = true;
        config.cacheWidth = imageDecodeWidth;
        if (pngText)
            config.pngText = historyPngText(record);
        // Made once and then given new settings, so image() is null until a record with a url has
        // been bound.
        if (!m_image) {
            m_image = new CachedGatewayImage(m_cache, config, m_imageBox);
            m_image->setObjectName(QStringLiteral("compendiumImage"));
            // The picture covers its box and receives the clicks itself, so the box's filter alone
            // would miss them.
            m_image->installEventFilter(this);
            // A new child starts on top of its siblings; this puts it under the thumbnail and the
            // badge.
            m_image->lower();
        } else {
            m_image->setConfig(config);
        }
        // The box may not have its final width yet; the resize branch of eventFilter() corrects
        // the geometry once the layout has run.
        m_image->setGeometry(0, 0, m_imageBox->width(), imageHeight);
    }
    const QString source = text(record, "source_image_url");
    // The thumbnail lies inside the picture box, so it needs a picture there, and a source with
    // the same address as the picture is not shown twice.
    const bool showSource = !url.isEmpty() && !source.isEmpty() && source != url;
    m_sourceFrame->setVisible(showSource);
    if (showSource) {
        m_sourceFrame->setUrl(source);
        m_sourceFrame->raise();
    }
    m_qualityBadge->setText(_qualityModeLabel(record));
    // Fits the badge to its new text, after which the width is capped: a label wanting 150 px is
    // cut to 120. The height must be known before the move, which measures from the bottom: for a
    // picture of 320 and a badge of 22 the top is 320 - 22 - 8 = 290.
    m_qualityBadge->adjustSize();
    m_qualityBadge->resize(qMin(m_qualityBadge->width(), kQualityBadgeWidth), m_qualityBadge->height());
    m_qualityBadge->move(8, imageHeight - m_qualityBadge->height() - 8);
    m_qualityBadge->raise();

    // Header row.
    m_statusChip->setText(m_successful ? QStringLiteral("成功") : QStringLiteral("失败"));
    const QString verb = m_edit ? brand.recallVerb : brand.materializeVerb;
    m_actionPill->setText(verb);
    m_publishButton->setVisible(m_successful);
    const bool published = _isPublished(record);
    m_publishButton->setText(published ? QStringLiteral("取消发布") : QStringLiteral("发布"));
    m_publishButton->setToolTip(plainToolTip(published ? QStringLiteral("取消发布") : QStringLiteral("发布到画廊")));
    // The busy flags come from the caller at each bind. The card does not set them on a click, so
    // it takes another bind to show that work has begun or ended.
    m_publishButton->setBusy(busy.publishing);
    // A record without an id leaves the button unavailable, apart from whether it is busy.
    m_publishButton->setAvailable(!text(record, "id").isEmpty());
    m_deleteButton->setEnabled(!busy.deleting);
    m_deleteButton->setAccessibleDescription(busy.deleting ? QStringLiteral("正在处理") : QString());

    // Prompt.
    const QString prompt = text(record, "prompt");
    // The placeholder goes only into the text block; m_record keeps its empty prompt, and the copy
    // buttons are disabled for it.
    m_promptText->setText(prompt.isEmpty() ? QStringLiteral("未记录提示词") : prompt);
    m_promptText->setTone(prompt.isEmpty() ? TextTone::onSurfaceVariant : TextTone::style);
    m_promptPanel->setFixedHeight(promptPanelHeight());
    m_copyButton->setEnabled(!prompt.isEmpty());

    // Meta pills.
    m_timePill->setText(formatLocalTime(record.value(QLatin1String("created_at")), QStringLiteral("时间未记录")));
    const std::optional<QString> duration = _formatDuration(record.value(QLatin1String("duration_ms")));
    m_durationPill->setVisible(duration.has_value());
    m_durationPill->setText(duration.value_or(QString()));
    m_shareButton->setVisible(m_successful);
    m_shareButton->setBusy(busy.sharing);

    // Failure box.
    m_failureBox->setVisible(!m_successful);
    // For a successful record the contents stay as they were, out of sight in the hidden box; the
    // next failed record sets them all again.
    if (!m_successful) {
        m_failureBox->setFixedHeight(failureBoxHeight());
        m_failureText->setText(_failureMessage(record, brand));
        m_retryButton->setVisible(_canRetryFailedGenerate(record));
        m_retryButton->setBusy(busy.retrying);
        m_failureCopyButton->setEnabled(!prompt.isEmpty());
    }

    // Read out as action, status and prompt. The status is taken from the chip, so this must come
    // after the chip's text is set.
    setAccessibleName(verb + QStringLiteral("，") + m_statusChip->text() + QStringLiteral("，") +
                      (prompt.isEmpty() ? QStringLiteral("未记录提示词") : prompt));
    applyKindColours();
    // The border colour depends on m_edit and is painted by the card itself, so new contents in
    // the children would not redraw it.
    update();
}

// Holds the colours that differ between records: the status fill follows success or failure, the
// action pill follows edit or not. It uses m_brand without a test, so a caller must have one:
// bind() has just stored it and changeEvent() checks it.
void CompendiumCard::applyKindColours()
{
    const AppTheme &theme = activeTheme();
    const QColor statusFill = m_successful ? m_brand->tertiaryAccent : m_brand->secondaryAccent;
    m_statusChip->setColours(statusFill, readableOn(statusFill), statusFill);
    const QColor actionColour = m_edit ? m_brand->secondaryAccent : m_brand->accent;
    // The brand colour is mixed with the theme's text colour, by 0.45 in a light theme and 0.15 in
    // a dark one, as the pill's own fill is only a faint tint.
    const QColor actionText = blend(actionColour, theme.scheme().onSurface, theme.isDark() ? 0.15 : 0.45);
    m_actionPill->setColours(withOpacity(actionColour, 0.12), actionText, withOpacity(actionColour, 0.35));
}

// Holds only what depends on the skin. Anything that varies with the record belongs in
// applyKindColours(), because bind() skips this method while the look is unchanged.
void CompendiumCard::applyLook()
{
    if (!m_brand)
        return;
    const AppTheme &theme = activeTheme();
    const ColorScheme &scheme = theme.scheme();
    for (CardPill *pill : {m_timePill, m_durationPill})
        pill->setColours(withOpacity(scheme.onSurface, 0.06), scheme.onSurfaceVariant,
                         withOpacity(scheme.onSurface, 0.10));
    const QString smallButton =
        QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3; border-radius: 11px; "
                       "padding: 2px 12px; margin: 0px; min-height: 0px; } "
                       "QPushButton:hover { background-color: %4; } QPushButton:disabled { color: %5; }")
            .arg(styleColor(withOpacity(scheme.primary, 0.10)), styleColor(scheme.primaryText),
                 styleColor(withOpacity(scheme.primary, 0.35)), styleColor(withOpacity(scheme.primary, 0.18)),
                 styleColor(withOpacity(scheme.onSurface, 0.38)));
    m_publishButton->setStyleSheet(smallButton);
    m_shareButton->setStyleSheet(smallButton);
    m_qualityBadge->setStyleSheet(QStringLiteral("QLabel { background-color: rgba(0, 0, 0, 150); color: white; "
                                                 "border-radius: 9px; padding: 2px 8px; }"));
    // The selector is the object name given in the constructor, so the fill applies to the panel
    // and not to the widgets in it. Name and selector must change together; the failure box below
    // works the same way.
    m_promptPanel->setStyleSheet(QStringLiteral("#compendiumPromptPanel { background-color: %1; border-radius: 12px; }")
                                     .arg(styleColor(withOpacity(scheme.onSurface, 0.05))));
    m_failureBox->setStyleSheet(QStringLiteral("#compendiumFailureBox { background-color: %1; border: 1px solid %2; "
                                               "border-radius: 12px; }")
                                    .arg(styleColor(withOpacity(scheme.error, 0.07)),
                                         styleColor(withOpacity(scheme.error, 0.25))));
    m_failureText->setTone(TextTone::error);
    m_deleteButton->setIcon(makeActionIcon(ActionIcon::remove, scheme.onSurfaceVariant, 18));
    m_copyButton->setIcon(makeActionIcon(ActionIcon::copy, scheme.onSurfaceVariant, 16));
    update();
}

// Recolours a bound card at once, without waiting for its next bind. It stores the new look first,
// so that bind does not style the card a second time. The brand is still the one last bound, and
// before the first bind there is nothing to colour.
void CompendiumCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_brand) {
        m_look = {m_brand, &activeTheme()};
        applyLook();
        applyKindColours();
    }
}

// Draws nothing until a record is bound, as the border needs the brand. The corner radius is at
// least 16, so a theme radius of 12 becomes 16 and one of 20 stays; the border is at full strength
// while the card has the focus and at 0.55 otherwise.
void CompendiumCard::paintEvent(QPaintEvent *)
{
    if (!m_brand)
        return;
    const AppTheme &theme = activeTheme();
    QPainter painter(this);
    const QColor border = m_edit ? m_brand->secondaryAccent : m_brand->accent;
    paintRoundedPanel(painter, rect(),
                      {qMax<qreal>(theme.card().radius, 16), theme.card().fill,
                       withOpacity(border, hasFocus() ? 1.0 : 0.55), 1.5});
    AppStyle::drawFocusRingAround(painter, this, m_imageBox, m_brand->cardRadius, theme.scheme().focusRing);
    AppStyle::drawFocusRingAround(painter, this, m_promptPanel, 12, theme.scheme().focusRing);
}

// Watches the picture box, the picture in it and the prompt panel. Resizes and focus changes are
// only noted and go on to the widget; a tap or key handled here returns true, which keeps it from
// the widget.
bool CompendiumCard::eventFilter(QObject *watched, QEvent *event)
{
    // Casts the event unchecked, so it may be called only after the type is known to be a key
    // press.
    const auto activates = [event] {
        const auto *key = static_cast<QKeyEvent *>(event);
        return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
    };
    // No layout manages the picture, so it has to follow its box here.
    if (watched == m_imageBox && event->type() == QEvent::Resize && m_image)
        m_image->setGeometry(m_imageBox->rect());
    if ((watched == m_imageBox || watched == m_promptPanel) &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update(); // the ring round the part is the card's
    if ((watched == m_image || watched == m_imageBox) && m_image) {
        // A tap on the picture shown opens the preview; on the broken-image box it retries (the
        // image's own handling).
        if (event->type() == QEvent::MouseButtonRelease && m_image->state() == CachedGatewayImage::State::shown &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            Q_EMIT previewRequested(m_record);
            return true;
        }
        // Keys count on the box alone, since that is the part given the focus in the constructor.
        if (event->type() == QEvent::KeyPress && watched == m_imageBox && activates()) {
            Q_EMIT previewRequested(m_record);
            return true;
        }
    }
    if (watched == m_promptPanel) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                m_pressTimer.start();
            // Presses of any button end here, though only the left one starts the timer; a right
            // click copies through the separate context menu event.
            return true;
        case QEvent::MouseButtonRelease:
            // An active timer means the long press has not fired: a release after 300 ms opens the
            // details, one after 700 ms finds the prompt already copied and does nothing. The
            // second press of a double click is another event type and starts no timer, so the
            // details are requested once.
            if (m_pressTimer.isActive()) {
                m_pressTimer.stop();
                Q_EMIT promptDetailsRequested(m_record);
            }
            return true;
        case QEvent::ContextMenu:
            Q_EMIT copyPromptRequested(m_record);
            return true;
        case QEvent::KeyPress:
            if (activates()) {
                Q_EMIT promptDetailsRequested(m_record);
                return true;
            }
            // Other keys go on to the panel, so Tab still moves the focus.
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kavrel
