#pragma once

#include "observable.h"

#include <QJsonObject>
#include <QObject>

#include <optional>

#include <set>

namespace kavrel {

class SessionStore;

/// The home shell's state: the selected tab, the tabs visited, and the refresh counters of the
/// gallery, history and profile tabs, with the rules of selecting a tab; and the shell's reactions
/// to the user record and to the application's return to the foreground.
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

    /// The application came back to the foreground: the capabilities are read afresh, the unread
    /// notifications are counted again, and pending image requests are resumed unless a task is
    /// running.
    void applicationResumed();
    /// The window became active or inactive: the unread notifications are polled once a minute only
    /// while it is active.
    void setWindowActive(bool active);
    /// Runs the resumption of pending image requests again.
    void resumeImageRequests();

    Observable<int> galleryRefresh{0};
    Observable<int> historyRefresh{0};
    Observable<int> profileRefresh{0};

Q_SIGNALS:
    void selectedChanged(int index);

private:
    /// A new user record: a change of the gateway's image modes resets the user's pick and the
    /// capabilities; the retention summary follows the record.
    void userChanged(const std::optional<QJsonObject> &previous, const std::optional<QJsonObject> &current);

    SessionStore &m_store;
    int m_selected = galleryTab;
    std::set<int> m_visited{galleryTab};
};

} // namespace kavrel
