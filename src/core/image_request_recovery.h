#pragma once

#include <QObject>

namespace kavrel {

/// The worker that resumes an image request left open by a broken connection or a restart.
/// The gateway client holds the running one and stops it whenever the session user changes.
class ImageRequestRecovery final : public QObject
{
    Q_OBJECT

public:
    explicit ImageRequestRecovery(QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ImageRequestRecovery)

    /// Asks the worker to stop; a stopped worker starts nothing new.
    void stop();
    [[nodiscard]] bool isStopped() const { return m_stopped; }

Q_SIGNALS:
    void stopped();

private:
    bool m_stopped = false;
};

} // namespace kavrel
