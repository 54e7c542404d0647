/*
 * Lays out and paints the signed-in user's card and turns clicks on it into signals, leaving the
 * work itself to whoever connects them. The constructor builds the child widgets once and ends by
 * calling setUser with no user, so the card has text and colours before a record arrives. After
 * that, setUser rewrites the texts, the avatar and the themed styles from a JSON record, while
 * setUploading changes only the two upload buttons and the ring. The avatar's frame is a plain
 * widget whose painting and clicks are handled in the card's event filter. The width decides
 * whether the names stand beside the avatar or below it.
 */
#include "profile_user_card.h"

#include "app_brand.h"
#include "app_theme.h"
#include "gateway_avatar.h"
#include "icons.h"
#include "progress_ring.h"
#include "providers.h"
#include "text_block.h"
#include "value_parsers.h"
#include "widget_environment.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

// The four quota chips: label, summary ("quota" from the record, else retention) and key.
struct QuotaChip
{
    const char16_t *label;
    bool retention;
    const char *key;
};
// The order here is the order of m_quotaChips and of the grid cells. The constructor and setUser
// both loop to a literal 4, so a new entry needs both loops changed as well.
constexpr QuotaChip kQuotaChips[] = {{u"生图", false, "generate"},
                                     {u"改图", false, "edit"},
                                     {u"生图保留余量", true, "generate"},
                                     {u"改图保留余量", true, "edit"}};

// Plain text keeps a value from a record from being interpreted as rich text.
QLabel *chipLabel()
{
    auto *chip = new QLabel;
    chip->setTextFormat(Qt::PlainText);
    chip->setObjectName(u"statusChip"_s);
    return chip;
}

} // namespace

// The colours are written into the string as values, so a chip keeps its old ones after a theme
// change until the style is built and set again.
QString profileChipStyle(const AppTheme &theme)
{
    return u"background: %1; color: %2; border: 1px solid %3; border-radius: 14px; padding: 4px 12px;"_s.arg(
        styleColor(withOpacity(theme.brand().softAccent, 0.35)), styleColor(theme.scheme().onSurface),
        styleColor(withOpacity(theme.scheme().outlineVariant, 0.6)));
}

ProfileUserCard::ProfileUserCard(ImageCacheService &cache, QWidget *parent)
    : QWidget(parent), m_avatarFrame(new QWidget), m_pencil(new QToolButton),
      m_pencilRing(new ProgressRing(14, 2.0)), m_name(new TextBlock(TextRole::titleLarge)),
      m_handle(new TextBlock(TextRole::bodyMedium)), m_verified(new QLabel), m_upload(new QPushButton(u"上传或更换头像"_s)),
      m_level(new QPushButton), m_points(new QPushButton)
{
    setObjectName(u"profileUserCard"_s);
    m_avatarFrame->setFixedSize(avatarSide, avatarSide);
    m_avatarFrame->setObjectName(u"profileAvatar"_s);
    m_avatarFrame->setCursor(Qt::PointingHandCursor);
    // The frame has no subclass of its own: eventFilter draws its ring and reports its clicks.
    m_avatarFrame->installEventFilter(this);
    GatewayAvatar::Config config;
    config.radius = 36;
    config.fallbackText = u"图"_s;
    TextStyle letter = activeTheme().textStyle(TextRole::titleLarge);
    letter.font.setPixelSize(26);
    letter.font.setWeight(QFont::Bold);
    letter.color = activeTheme().scheme().primary;
    config.textStyle = letter;
    config.backgroundColor = Qt::transparent;
    m_avatar = new GatewayAvatar(cache, config, m_avatarFrame);
    // 72 pixels at offset 4 centre the picture in the 80 pixel frame and leave a 4 pixel margin
    // for the ring; the radius of 36 is half of 72, which makes it a circle.
    m_avatar->setGeometry(4, 4, 72, 72);
    // Lets a click on the picture reach the frame beneath it, where the filter is installed.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Parented after the avatar, so it is stacked above it where the two overlap.
    m_pencil->setParent(m_avatarFrame);
    m_pencil->setObjectName(u"avatarPencil"_s);
    m_pencil->setText(u"✎"_s);
    m_pencil->setToolTip(u"上传或更换头像"_s);
    m_pencil->setGeometry(avatarSide - 26, avatarSide - 26, 26, 26);
    m_pencilRing->setParent(m_pencil);
    // Centres the 14 pixel ring in the 26 pixel button: (26 - 14) / 2 = 6.
    m_pencilRing->move(6, 6);
    m_pencilRing->hide();
    connect(m_pencil, &QToolButton::clicked, this, &ProfileUserCard::uploadRequested);

    m_name->setWeight(QFont::Bold);
    m_name->setPixelSize(20);
    m_name->setObjectName(u"profileName"_s);
    m_handle->setTone(TextTone::onSurfaceVariant);
    m_handle->setObjectName(u"profileHandle"_s);
    m_verified->setObjectName(u"consoleBadge"_s);
    m_verified->setToolTip(u"管理员"_s);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(m_verified);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addStretch(1);
    names->addLayout(nameRow);
    names->addWidget(m_handle);
    names->addStretch(1);
    // A QBoxLayout rather than a QHBoxLayout member type, since applyWidth switches its direction.
    m_identity = new QBoxLayout(QBoxLayout::LeftToRight);
    m_identity->setSpacing(14);
    m_identity->addWidget(m_avatarFrame, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_identity->addLayout(names, 1);

    m_upload->setObjectName(u"uploadAvatar"_s);
    setButtonKind(m_upload, ButtonKind::text);
    connect(m_upload, &QPushButton::clicked, this, &ProfileUserCard::uploadRequested);
    m_level->setObjectName(u"levelChip"_s);
    m_points->setObjectName(u"pointsChip"_s);
    for (QPushButton *chip : {m_level, m_points}) {
        setButtonKind(chip, ButtonKind::outlined);
        chip->setCursor(Qt::PointingHandCursor);
    }
    connect(m_level, &QPushButton::clicked, this, &ProfileUserCard::levelRequested);
    connect(m_points, &QPushButton::clicked, this, &ProfileUserCard::pointsRequested);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(m_upload);
    chips->addWidget(m_level);
    chips->addWidget(m_points);
    chips->addStretch(1);
    auto *quotas = new QGridLayout;
    quotas->setSpacing(8);
    for (int i = 0; i < 4; ++i) {
        QLabel *chip = chipLabel();
        m_quotaChips << chip;
        // Fills row by row: chips 0 and 1 go to row 0, chips 2 and 3 to row 1, so the retention
        // chips sit under their quotas.
        quotas->addWidget(chip, i / 2, i % 2);
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    column->addLayout(m_identity);
    column->addLayout(chips);
    column->addLayout(quotas);
    // Has to come last: setUser uses the avatar and indexes m_quotaChips, which must already hold
    // four labels.
    setUser(std::nullopt, defaultRetentionSummary());
}

// A value that is not an object is read as an empty one. An entry with 3 remaining of 10 gives
// "3/10"; the unlimited flag is checked first and hides both numbers.
QString ProfileUserCard::quotaText(const QJsonValue &entry)
{
    const QJsonObject object = entry.toObject();
    if (boolish(object.value("is_unlimited"_L1)))
        return u"无限"_s;
    return u"%1/%2"_s.arg(intFromText(object.value("remaining"_L1)).value_or(0))
        .arg(intFromText(object.value("total"_L1)).value_or(0));
}

// No user is handled as an empty record, so each field takes its fallback and nothing of the
// previous user stays on the card. Styles are rebuilt from the active theme on each call.
void ProfileUserCard::setUser(const std::optional<QJsonObject> &user, const QJsonObject &retention)
{
    const QJsonObject record = user.value_or(QJsonObject());
    const QString displayName = textOr(record.value("display_name"_L1)).trimmed();
    const QString username = textOr(record.value("username"_L1)).trimmed();
    m_name->setText(displayName.isEmpty() ? u"未知用户"_s : displayName);
    m_handle->setText(u"@"_s + (username.isEmpty() ? u"-"_s : username));
    // Starts from the current configuration so that the radius, letter style and fallback text set
    // in the constructor survive; only the address and name change.
    GatewayAvatar::Config config = m_avatar->config();
    config.avatarUrl = textOr(record.value("avatar_url"_L1)).trimmed();
    config.name = displayName;
    m_avatar->setConfig(config);

    const AppTheme &theme = activeTheme();
    m_verified->setVisible(_hasSystemManagement(record));
    m_verified->setPixmap(makeIcon(IconKind::check, theme.brand().secondaryAccent, 18).pixmap(18, 18));
    const QString level = textOr(record.value("level_info"_L1).toObject().value("label"_L1)).trimmed();
    m_level->setText(u"等级: "_s + (level.isEmpty() ? u"LV0"_s : level));
    m_points->setText(u"积分: "_s + QString::number(intFromText(record.value("points"_L1)).value_or(0)));
    const QJsonObject quota = record.value("quota_summary"_L1).toObject();
    for (int i = 0; i < 4; ++i) {
        const QuotaChip &chip = kQuotaChips[i];
        // Both sources share the keys "generate" and "edit", so the flag alone tells a quota from
        // its retention counterpart.
        const QJsonObject &summary = chip.retention ? retention : quota;
        m_quotaChips[i]->setText(QString::fromUtf16(chip.label) + u": "_s +
                                 quotaText(summary.value(QLatin1String(chip.key))));
        m_quotaChips[i]->setStyleSheet(profileChipStyle(theme));
    }
    m_pencil->setStyleSheet(u"QToolButton { background: %1; color: %2; border: 2px solid %3; border-radius: 13px; }"_s
                                .arg(styleColor(theme.brand().accent), styleColor(theme.scheme().onPrimary),
                                     styleColor(theme.scheme().surface)));
    update();
}

// The ring takes the place of the pencil glyph inside the same button, and both ways to request an
// upload are disabled together.
void ProfileUserCard::setUploading(bool uploading)
{
    m_pencil->setEnabled(!uploading);
    m_upload->setEnabled(!uploading);
    m_pencil->setText(uploading ? QString() : u"✎"_s);
    m_pencilRing->setVisible(uploading);
}

void ProfileUserCard::applyWidth()
{
    // Side by side while the names keep at least 120 pixels at the current text size.
    const qreal scale = font().pointSizeF() > 0 ? font().pointSizeF() / QFont().pointSizeF() : 1.0;
    // 36 is the column's left and right margins of 18, and 94 is the 80 pixel avatar plus the
    // spacing of 14. At scale 1 the switch is at 36 + 94 + 120 = 250 pixels, at scale 1.5 at 310.
    const bool sideBySide = contentsRect().width() - 36 >= 94 + 120 * scale;
    m_identity->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void ProfileUserCard::resizeEvent(QResizeEvent *event)
{
    applyWidth();
    QWidget::resizeEvent(event);
}

bool ProfileUserCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_avatarFrame) {
        if (event->type() == QEvent::Paint) {
            const AppTheme &theme = activeTheme();
            QPainter painter(m_avatarFrame);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(withOpacity(theme.brand().softAccent, 0.18));
            painter.setPen(QPen(theme.brand().accent, 2));
            // The 2 pixel pen is centred on the outline, so an inset of 1 keeps the whole ring
            // inside the frame.
            painter.drawEllipse(QRectF(1, 1, avatarSide - 2, avatarSide - 2));
            // Ends the frame's own paint handling here; the avatar and pencil are child widgets
            // and still paint themselves on top.
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            Q_EMIT avatarTapped();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ProfileUserCard::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = activeTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half pixel inset puts the 1 pixel border on whole pixels and keeps it from being cut off
    // at the widget's edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    painter.fillPath(shape, withOpacity(theme.scheme().surface, 0.9));
    painter.setPen(QPen(withOpacity(theme.scheme().outlineVariant, 0.5), 1));
    painter.drawPath(shape);
}

} // namespace kavrel
