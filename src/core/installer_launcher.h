#pragma once

#include <QString>

#include <memory>

class QIODevice;

namespace kavrel {

/// Starts a downloaded installer. The platform layer of the update service: the service reads the
/// installer through the handle this opens, checks its digest and only then asks for the start,
/// so that what runs is exactly what was checked.
class InstallerLauncher
{
public:
    InstallerLauncher() = default;
    virtual ~InstallerLauncher();
    Q_DISABLE_COPY_MOVE(InstallerLauncher)

    /// Opens the installer for reading. On Windows the handle shares reading only, so nobody can
    /// write, replace or delete the file until it is closed; elsewhere it is a plain read-only
    /// file. Null when the file cannot be opened.
    [[nodiscard]] virtual std::unique_ptr<QIODevice> openForStart(const QString &path);
    /// Starts the installer at `path`, whose handle `held` (from openForStart) is still open, as a
    /// process of its own. Returns whether an installer was started: false where this platform
    /// starts none. Throws LocalError when starting fails.
    virtual bool start(const QString &path, QIODevice &held) = 0;
};

/// This platform's launcher: on Windows it starts the installer detached through the shell, which
/// may ask for elevation; elsewhere it starts nothing.
[[nodiscard]] std::unique_ptr<InstallerLauncher> platformInstallerLauncher();

} // namespace kavrel
