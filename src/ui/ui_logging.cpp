/*
 * Defines the logging category; by default it lets messages from info level upwards through.
 */
#include "ui_logging.h"

Q_LOGGING_CATEGORY(lcTheme, "kavrel.theme", QtInfoMsg)
