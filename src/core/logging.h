#pragma once

#include <QLoggingCategory>

// One logging category per area. Never log passwords, cookies, keys or whole request bodies.
Q_DECLARE_LOGGING_CATEGORY(lcGateway)
Q_DECLARE_LOGGING_CATEGORY(lcSession)
Q_DECLARE_LOGGING_CATEGORY(lcPictures)
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)
