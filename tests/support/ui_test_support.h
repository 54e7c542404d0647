#pragma once

// Small helpers shared by the user-interface tests.

#include "preferences_store.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

namespace kavrel::test {

/// A preferences store in a folder of its own, removed with it.
struct TempPreferences
{
    QTemporaryDir dir;
    std::unique_ptr<PreferencesStore> store =
        std::make_unique<PreferencesStore>(dir.filePath("preferences.json"));
};

/// Whether two colours differ by at most `tolerance` in each channel.
inline bool closeColors(const QColor &a, const QColor &b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

/// The colour `over` at `opacity` painted on the opaque colour `under`.
inline QColor composed(const QColor &under, const QColor &over, qreal opacity)
{
    const auto mix = [opacity](int a, int b) { return qRound(a + (b - a) * opacity); };
    return QColor(mix(under.red(), over.red()), mix(under.green(), over.green()),
                  mix(under.blue(), over.blue()));
}

/// Sets an environment variable for the life of the object.
class ScopedEnv final
{
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    Q_DISABLE_COPY_MOVE(ScopedEnv)

private:
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

/// The folder under which tests leave the pictures they render, for people to look at: build/tests
/// under CTest (which names it in KAVREL_PICTURES_DIR), otherwise the folder the test is run from.
/// Never beside the test binary, which may be read-only.
inline QDir picturesRoot()
{
    const QString named = qEnvironmentVariable("KAVREL_PICTURES_DIR");
    return named.isEmpty() ? QDir::current() : QDir(named);
}

/// The folder `name` under picturesRoot(), made if missing, so a test run in a fresh build folder can
/// save into it whichever test runs first.
inline QString picturesFolder(const QString &name)
{
    const QString path = picturesRoot().absoluteFilePath(name);
    QDir().mkpath(path);
    return path;
}

/// Pictures of whole screens: build/tests/screens.
inline QString screensFolder()
{
    return picturesFolder(QStringLiteral("screens"));
}

/// Pictures of single widgets: build/tests/widget-pictures.
inline QString widgetPicturesFolder()
{
    return picturesFolder(QStringLiteral("widget-pictures"));
}

/// Characters of `text` that the font resolved for it cannot draw.
inline QString missingGlyphs(const QFont &font, const QString &text)
{
    const QFontMetrics metrics(font);
    QString missing;
    for (const char32_t character : text.toUcs4()) {
        if (QChar::isSpace(character))
            continue;
        if (!metrics.inFontUcs4(character))
            missing += QString::fromUcs4(&character, 1);
    }
    return missing;
}

} // namespace kavrel::test
