#include "brand_notifier.h"

#include "logging.h"
#include "preferences_store.h"

namespace kavrel {

namespace {

std::optional<QString> storedId(const PreferencesStore &preferences)
{
    const QJsonValue stored = preferences.value(QString::fromLatin1(BrandNotifier::preferenceKey));
    if (!stored.isString())
        return std::nullopt;
    return stored.toString();
}

} // namespace

BrandNotifier::BrandNotifier(PreferencesStore &preferences, QObject *parent)
    : QObject(parent), m_preferences(preferences), m_brand(&AppBrands::byId(storedId(preferences)))
{
}

void BrandNotifier::setBrand(const QString &id)
{
    const AppBrand &brand = AppBrands::byId(id);
    // Publish first: every screen repaints with the new skin even when the write below fails.
    m_brand.set(&brand);
    if (!m_preferences.setValue(QString::fromLatin1(preferenceKey), brand.id()))
        qCWarning(lcSession) << "the active skin could not be stored:" << brand.id();
}

} // namespace kavrel
