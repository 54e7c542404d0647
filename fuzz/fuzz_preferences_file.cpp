// The preferences file shared by both programs: PreferencesStore opening a damaged or foreign
// preferences.json, then reading every key.
//
// Input: the bytes of preferences.json.

#include "fuzz_support.h"
#include "gateway_exception.h"
#include "preferences_store.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kavrel;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = QDir(fuzz::scratchFolder()).filePath(QStringLiteral("preferences/preferences.json"));
    QDir().mkpath(QDir(fuzz::scratchFolder()).filePath(QStringLiteral("preferences")));
    QFile::remove(path + QStringLiteral(".damaged"));
    fuzz::writeFile(path, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    const PreferencesStore store(path);
    for (const QString &key : store.keys()) {
        if (!store.contains(key))
            std::abort();
        (void)store.value(key);
        (void)store.text(key);
    }
    return 0;
}
