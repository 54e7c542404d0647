#pragma once

#include <QLoggingCategory>

// The user-interface library's area: skins, themes, motion and assets.
Q_DECLARE_LOGGING_CATEGORY(lcTheme)
