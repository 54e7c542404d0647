#pragma once

#include "observable.h"

#include <QObject>

#include <set>

namespace kavrel {

class SessionStore;

/// The home shell's state: the selected tab, the tabs visited, and the refresh counters of the
/// gallery, history and profile tabs, with the rules of selecting a tab.
class HomeController final : public QObject
{
    Q_OBJECT

public:
    enum Tab
    {
        galleryTab,
        materializeTab,
        recallTab,
        compendiumTab,
        profileTab,
    };
    static constexpr int tabCount = 5;

    explicit HomeController(SessionStore &store, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(HomeController)

    [[nodiscard]] int selected() const { return m_selected; }
    [[nodiscard]] const std::set<int> &visited() const { return m_visited; }

    /// Selects tab `index`. Selecting the selected tab does nothing and returns false. Otherwise the
    /// tab becomes selected and visited, the creation tabs make the capabilities be read afresh, and
    /// the gallery, history and profile tabs count one more refresh.
    bool select(int index);

    Observable<int> galleryRefresh{0};
    Observable<int> historyRefresh{0};
    Observable<int> profileRefresh{0};

Q_SIGNALS:
    void selectedChanged(int index);

private:
    SessionStore &m_store;
    int m_selected = galleryTab;
    std::set<int> m_visited{galleryTab};
};

} // namespace kavrel
