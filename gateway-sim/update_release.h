#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kavrel::sim {

/// How the update server's manifest and installer answer: a valid newer build, or one way of
/// being wrong that the client must refuse.
enum class UpdateVariant {
    newer,         ///< version 10243, a valid manifest and the installer it names
    current,       ///< the manifest names the running build, 10242
    tampered,      ///< the installer's bytes differ from the published digest
    truncated,     ///< the installer's connection breaks halfway
    redirect,      ///< the installer answers with a redirect off the origin
    offhost,       ///< the manifest names an installer on another host
    http,          ///< the manifest names the installer over plain http, off the origin
    msi,           ///< the manifest names a .msi package
    dotdot,        ///< the installer's path climbs out of the folder with ".."
    wrongPlatform, ///< the manifest is for another platform
    slow,          ///< the installer arrives slowly (progress can be watched)
    noLength,      ///< the installer comes without Content-Length
};

/// The variant named on the command line ("current", "wrong-platform", ...); none when unknown.
[[nodiscard]] std::optional<UpdateVariant> parseUpdateVariant(const QString &name);
/// The names parseUpdateVariant() knows, for help texts.
[[nodiscard]] QStringList updateVariantNames();

} // namespace kavrel::sim
