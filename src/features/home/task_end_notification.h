#pragma once

#include "image_tasks.h"

#include <QObject>

#include <memory>
#include <optional>

namespace kavrel {

class BrandNotifier;
class DesktopNotifier;
class SessionStore;

/// The desktop message when a task ends while the application is in the background: how many
/// images arrived, in the words of the active skin. Clicking the message asks for the window on
/// that kind's tab (openRequested). Nothing is shown while the application is active or where the
/// desktop cannot show messages.
class TaskEndNotification final : public QObject
{
    Q_OBJECT

public:
    TaskEndNotification(SessionStore &store, const BrandNotifier &brands, std::unique_ptr<DesktopNotifier> notifier,
                        QObject *parent = nullptr);
    ~TaskEndNotification() override;
    Q_DISABLE_COPY_MOVE(TaskEndNotification)

    /// Puts another notifier in place (tests put a recording one).
    void setNotifier(std::unique_ptr<DesktopNotifier> notifier);
    [[nodiscard]] DesktopNotifier &notifier() const { return *m_notifier; }

    /// The message's text for the end of a task, in the active skin's words.
    [[nodiscard]] QString textFor(const ImageTaskEnd &end) const;

    /// The window is active again: the message's traces go.
    void withdraw();

Q_SIGNALS:
    /// The user clicked the message about a task of `kind`.
    void openRequested(kavrel::ImageTaskKind kind);

private:
    void taskEnded(const ImageTaskEnd &end);

    const BrandNotifier &m_brands;
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::optional<ImageTaskKind> m_shownKind;
};

} // namespace kavrel
