// Writes keys into a preferences file through PreferencesStore, for the test of two programs
// writing at once:  kavrel-preferences-writer FILE PREFIX COUNT
// Stores PREFIX-0 .. PREFIX-(COUNT-1); exits 1 when a write fails.

#include "preferences_store.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4)
        return 2;
    kavrel::PreferencesStore store(arguments.at(1));
    const int count = arguments.at(3).toInt();
    for (int i = 0; i < count; ++i) {
        if (!store.setValue(arguments.at(2) + u'-' + QString::number(i), i))
            return 1;
    }
    return 0;
}
