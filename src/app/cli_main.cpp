// kavrel-cli: the command-line companion. It shares the desktop program's session, preferences
// and files, so a session signed in here is signed in there.

#include "app_identity.h"
#include "blocking_wait.h"
#include "cli_account_commands.h"
#include "gateway_exception.h"
#include "gateway_origin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>

using namespace kavrel;
using namespace kavrel::cli;

namespace {

const char *const kUsage = R"(usage:
  kavrel-cli [--gateway URL] login IDENTIFIER --password-stdin
  kavrel-cli [--gateway URL] whoami
  kavrel-cli [--gateway URL] logout
)";

int usageError(const QString &why)
{
    QTextStream err(stderr);
    err.setEncoding(QStringConverter::Utf8);
    err << kUsage;
    err << why << Qt::endl;
    return ExitUsage;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    applyApplicationIdentity();
    // Standard error carries the user-facing messages; diagnostics only when asked for
    // (QT_LOGGING_RULES="kavrel.*.info=true").
    QLoggingCategory::setFilterRules(QStringLiteral("kavrel.*.info=false"));

    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption gatewayOption(QStringLiteral("gateway"), QStringLiteral("gateway origin"),
                                           QStringLiteral("URL"));
    const QCommandLineOption passwordStdinOption(QStringLiteral("password-stdin"),
                                                 QStringLiteral("read the password from standard input"));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("help"));
    parser.addOptions({gatewayOption, passwordStdinOption, helpOption});
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(helpOption)) {
        std::fputs(kUsage, stdout);
        return ExitOk;
    }

    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty())
        return usageError(QStringLiteral("missing command"));
    const QString command = arguments.first();
    const auto expectArguments = [&](qsizetype count) { return arguments.size() == count + 1; };

    QString origin;
    try {
        origin = resolveGatewayOrigin(parser.value(gatewayOption));
    } catch (const LocalError &e) {
        return usageError(e.text());
    }

    if (command == QLatin1String("login")) {
        if (!expectArguments(1) || !parser.isSet(passwordStdinOption))
            return usageError(QStringLiteral("login needs IDENTIFIER and --password-stdin"));
    } else if (command == QLatin1String("whoami") || command == QLatin1String("logout")) {
        if (!expectArguments(0) || parser.isSet(passwordStdinOption))
            return usageError(command + QStringLiteral(" takes no arguments"));
    } else {
        return usageError(QStringLiteral("unknown command: ") + command);
    }

    try {
        CliSession session(origin);
        if (command == QLatin1String("login")) {
            QTextStream input(stdin);
            input.setEncoding(QStringConverter::Utf8);
            return blockingWait(login(session, arguments.at(1), input));
        }
        if (command == QLatin1String("whoami"))
            return blockingWait(whoami(session));
        return blockingWait(logout(session));
    } catch (const LocalError &e) {
        // The shared files could not be opened: nothing was attempted.
        QTextStream err(stderr);
        err.setEncoding(QStringConverter::Utf8);
        err << e.text() << Qt::endl;
        return ExitFailure;
    }
}
