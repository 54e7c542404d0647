#pragma once

#include "app_brand.h"
#include "observable.h"

#include <QObject>

namespace kavrel {

class PreferencesStore;

/// The holder of the active skin. Reads the preference "active_brand" once when it is created and
/// writes it on every change of skin.
class BrandNotifier final : public QObject
{
    Q_OBJECT

public:
    /// The preference key of the active skin's id.
    static constexpr char preferenceKey[] = "active_brand";

    /// Starts with the skin stored in `preferences`, or the default skin when the stored id is
    /// missing or names no skin. `preferences` must outlive the notifier.
    explicit BrandNotifier(PreferencesStore &preferences, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(BrandNotifier)

    /// The active skin; observers are told (previous, current) on every change.
    [[nodiscard]] Observable<const AppBrand *> &brandProvider() { return m_brand; }
    [[nodiscard]] const AppBrand &brand() const { return *m_brand.value(); }

    /// Makes the skin named `id` (the default skin when `id` names none) active at once, then stores
    /// its id. A failed write is logged; the skin stays active for this run.
    void setBrand(const QString &id);

private:
    PreferencesStore &m_preferences;
    Observable<const AppBrand *> m_brand;
};

} // namespace kavrel
