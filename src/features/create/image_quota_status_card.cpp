/*
 * Builds a card of icon rows and fills it from the session store. The constructor lays out the
 * rows, then observes four providers; a change in one of them, like a palette change, ends in
 * refresh(), which reads the store again and rewrites the texts, the switch and the price line. A
 * pick on the switch goes the other way: it is written to the store, not kept in the card.
 */
#include "image_quota_status_card.h"

#include "app_theme.h"
#include "creation_icons.h"
#include "icons.h"
#include "image_quota_price_line.h"
#include "providers.h"
#include "segmented_switch.h"
#include "text_block.h"
#include "timezone_reset_hint.h"
#include "value_parsers.h"
#include "widget_environment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

constexpr int kIconSize = 18;
constexpr int kPadding = 14;

/// A row of the card: its icon, then `content`.
QWidget *iconRow(CreationIcon icon, QWidget *content)
{
    // The row starts without a parent; adding it to the card's layout gives it one, just as adding
    // `content` here makes it a child of the row.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *view = new IconView(makeCreationIcon(icon, Qt::black, kIconSize), kIconSize, IconTone::primary);
    // Top alignment keeps the icon beside the first line when the content wraps over several.
    layout->addWidget(view, 0, Qt::AlignTop);
    layout->addWidget(content, 1);
    return row;
}

TextBlock *rowText(const QString &name)
{
    auto *text = new TextBlock(TextRole::bodyMedium);
    text->setObjectName(name);
    text->setTone(TextTone::onSurface);
    return text;
}

} // namespace

// The child widgets are made without a parent and adopted by the layouts in the body. m_modeRow is
// not in this list: it is set in the body and has to exist before refresh() runs.
ImageQuotaStatusCard::ImageQuotaStatusCard(SessionStore &store, ImageTaskKind kind, QWidget *parent)
    : QFrame(parent), m_store(store), m_kind(kind), m_quota(rowText(u"quotaText"_s)),
      m_retention(rowText(u"retentionText"_s)),
      m_switch(new SegmentedSwitch({{u"vip"_s, u"VIP"_s}, {u"general"_s, u"一般"_s}})),
      m_price(new ImageQuotaPriceLine(store.imageCapabilitiesInUse().imageModes, activeTheme().brand().accent)),
      m_resetHint(new TextBlock(TextRole::bodySmall))
{
    setObjectName(u"imageQuotaStatusCard"_s);
    setThemeRole(this, ThemeRole::card);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_switch->setAccessibleName(u"线路"_s);
    m_resetHint->setObjectName(u"resetHint"_s);
    m_resetHint->setTone(TextTone::onSurfaceVariant);

    auto *modeContent = new QWidget;
    auto *modeLayout = new QHBoxLayout(modeContent);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->setSpacing(8);
    auto *modeLabel = new TextBlock(TextRole::bodyMedium, u"线路:"_s);
    modeLabel->setTone(TextTone::onSurface);
    modeLayout->addWidget(modeLabel, 0, Qt::AlignVCenter);
    modeLayout->addWidget(m_switch, 0, Qt::AlignVCenter);
    modeLayout->addStretch(1);
    // The whole row is kept, not just the switch, so that icon and label disappear with it.
    m_modeRow = iconRow(CreationIcon::route, modeContent);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(8);
    layout->addWidget(iconRow(CreationIcon::lightning, m_quota));
    layout->addWidget(iconRow(CreationIcon::bookmark, m_retention));
    layout->addWidget(m_modeRow);
    layout->addWidget(iconRow(CreationIcon::route, m_price));
    layout->addWidget(m_resetHint);

    m_switch->setOnChanged([this](const QString &value) {
        // A value that names no mode gives nothing here, and the store stays as it is.
        const std::optional<ImageMode> mode = normalizeImageMode(value);
        if (mode)
            m_store.pickImageMode(*mode, m_store.imageCapabilitiesInUse());
    });

    // The generic parameters let one lambda serve providers of different value types. The values
    // handed in are ignored, as refresh() reads all it needs from the store.
    const auto follow = [this](const auto &, const auto &) { refresh(); };
    store.energyProvider.observe(this, follow);
    store.historyRetentionProvider.observe(this, follow);
    store.imageCapabilitiesProvider.observe(this, follow);
    store.selectedImageModeProvider.observe(this, follow);
    // The quota, retention and hint texts are empty until this first fill.
    refresh();
}

// An unlimited entry wins over any figures beside it. With " / " as separator, remaining 3 and
// total 10 give "3 / 10"; an entry that is not an object turns into an empty one and gives "0 /
// 0".
QString ImageQuotaStatusCard::allowanceText(const QJsonValue &entry, const QString &separator)
{
    const QJsonObject object = entry.toObject();
    if (boolish(object.value(u"is_unlimited"_s)))
        return u"无限"_s;
    return textOr(object.value(u"remaining"_s), u"0"_s) + separator + textOr(object.value(u"total"_s), u"0"_s);
}

QString ImageQuotaStatusCard::quotaText() const
{
    return m_quota->text();
}

QString ImageQuotaStatusCard::retentionText() const
{
    return m_retention->text();
}

SegmentedSwitch *ImageQuotaStatusCard::modeSwitch() const
{
    // isHidden() tells whether the row itself was hidden. isVisible() would also be false while
    // the card or its window is not shown, and the switch would then be missing for the wrong
    // reason.
    return m_modeRow->isHidden() ? nullptr : m_switch;
}

void ImageQuotaStatusCard::refresh()
{
    const AppBrand &brand = activeTheme().brand();
    const bool edit = m_kind == ImageTaskKind::Edit;
    // One key picks this task kind's entry from both the quota and the retention summary.
    const QString key = imageTaskKindValue(m_kind);
    m_quota->setText((edit ? brand.recallQuotaLabel : brand.materializeQuotaLabel) + u": "_s +
                     allowanceText(m_store.energyProvider.value().value(key), u" / "_s));
    m_retention->setText((edit ? brand.recallVerb : brand.materializeVerb) + u" 记忆: "_s +
                         allowanceText(m_store.historyRetentionProvider.value().value(key), u"/"_s));

    // `modes` below refers into this local object, so it has to live to the end of the method.
    const ImageCapabilities capabilities = m_store.imageCapabilitiesInUse();
    const ImageModeCapabilities &modes = capabilities.imageModes;
    m_modeRow->setVisible(modes.canSwitch());
    // The switch gets a value only while its row is shown; otherwise it keeps the last one, which
    // modeSwitch() does not hand out.
    if (modes.canSwitch())
        m_switch->setValue(imageModeValue(m_store.selectedImageMode(capabilities)));
    m_price->setModes(modes);
    m_price->setAccent(brand.accent);
    m_resetHint->setText(utcMidnightLocalResetHint());
}

void ImageQuotaStatusCard::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // A new skin has its own words and accent.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

} // namespace kavrel
