/*
 * Gives QCoreApplication the process-wide names that QStandardPaths puts into per-user folder
 * paths, and the build's version.
 */
#include "app_identity.h"

#include "build_config.h"

#include <QCoreApplication>

namespace kavrel {

void applyApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Kavrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Kavrel"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(build::kVersion));
}

} // namespace kavrel
