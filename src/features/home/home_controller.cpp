#include "home_controller.h"

#include "providers.h"

namespace kavrel {

HomeController::HomeController(SessionStore &store, QObject *parent) : QObject(parent), m_store(store) {}

bool HomeController::select(int index)
{
    if (index < 0 || index >= tabCount || index == m_selected)
        return false;
    m_selected = index;
    m_visited.insert(index);
    switch (index) {
    case galleryTab:
        galleryRefresh.set(galleryRefresh.value() + 1);
        break;
    case compendiumTab:
        historyRefresh.set(historyRefresh.value() + 1);
        break;
    case profileTab:
        profileRefresh.set(profileRefresh.value() + 1);
        break;
    default:
        break;
    }
    Q_EMIT selectedChanged(index);
    return true;
}

} // namespace kavrel
