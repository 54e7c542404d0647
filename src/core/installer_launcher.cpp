#include "installer_launcher.h"

#include <QFile>

namespace kavrel {

InstallerLauncher::~InstallerLauncher() = default;

std::unique_ptr<QIODevice> InstallerLauncher::openForStart(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}

#ifndef Q_OS_WIN

namespace {

// Installers are Windows programs: elsewhere the checked file is only handed to the user.
class NoInstallerLauncher final : public InstallerLauncher
{
public:
    bool start(const QString &, QIODevice &) override { return false; }
};

} // namespace

std::unique_ptr<InstallerLauncher> platformInstallerLauncher()
{
    return std::make_unique<NoInstallerLauncher>();
}

#endif

} // namespace kavrel
