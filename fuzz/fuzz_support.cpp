/*
 * Gives the fuzz targets one Qt application object and one temporary folder, both function-local
 * statics built at first use and kept until the process ends.
 */
#include "fuzz_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdlib>

namespace kavrel::fuzz {

void initialize(int *argc, char ***argv)
{
    // Fatal messages stay on: they abort, which is a finding.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    static QCoreApplication application(*argc, *argv);
}

const QString &scratchFolder()
{
    static const QTemporaryDir folder;
    static const QString path = folder.path();
    if (!folder.isValid())
        std::abort();
    return path;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure too, so no target goes on with a truncated file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

} // namespace kavrel::fuzz
