#pragma once

#include <QWidget>

namespace kavrel {

class ThemeController;

/// TEMPORARY: stands in for a screen that is not built yet (the home shell, the login screen),
/// over the skin's background, so the program runs end to end meanwhile. Each use goes when its
/// screen arrives.
class PendingScreen final : public QWidget
{
    Q_OBJECT

public:
    PendingScreen(const ThemeController &themes, const QString &title, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(PendingScreen)
};

} // namespace kavrel
