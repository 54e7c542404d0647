#pragma once

// What every fuzz target shares: the one Qt application object, a scratch folder, and quiet logs.

#include <QByteArray>
#include <QString>

namespace kavrel::fuzz {

/// Creates the QCoreApplication the Qt readers expect and silences logging (a reader that warns
/// on every damaged input would otherwise spend the run writing to the terminal). Call once,
/// from LLVMFuzzerInitialize.
void initialize(int *argc, char ***argv);

/// A private folder for the files a target writes, created at the first call and removed when
/// the process ends normally.
[[nodiscard]] const QString &scratchFolder();

/// Replaces the file at `path` with `bytes`; aborts when that fails (a fault of the harness, not
/// of the code under test).
void writeFile(const QString &path, const QByteArray &bytes);

} // namespace kavrel::fuzz
