/*
 * Defines the logging categories that the header declares; by default each passes messages from
 * info level upward, so debug output stays off.
 */
#include "logging.h"

Q_LOGGING_CATEGORY(lcGateway, "kavrel.gateway", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSession, "kavrel.session", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPictures, "kavrel.pictures", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdate, "kavrel.update", QtInfoMsg)
