// kavrel-gateway-sim: the local gateway as a program. The first line on standard output names the
// address it listens on, so that scripts can start it with --port 0 and read the port.

#include "gateway_sim.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <optional>
#include <tuple>

namespace {

// Reads the command line, checks it completely, and only then builds the gateway, configures it
// and runs the event loop. Bad values found here end the program with status 2, and a failure to
// listen with status 1, so scripts can tell them apart. Faults, delays and the update variant are
// set before listening starts, so they hold from the first request. Messages about errors go to
// standard error, which leaves standard output to the address line.
int parseNumber(const QCommandLineParser &parser, const QString &name, int max, bool *ok)
{
    bool converted = false;
    // toInt() gives 0 for text that is no number, so the converted flag is what separates "abc"
    // from a real 0. A port of 70000 converts but fails the range check.
    const int value = parser.value(name).toInt(&converted);
    *ok = converted && value >= 0 && value <= max;
    if (!*ok)
        std::fprintf(stderr, "kavrel-gateway-sim: --%s wants a whole number from 0 to %d\n", qPrintable(name),
                     max);
    // Meaningful only when *ok is true.
    return value;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavrel-gateway-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The local Kavrel gateway for development and tests."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1; 0 picks a free one."),
                      QStringLiteral("N"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("data"), QStringLiteral("Folder to load the state from and save it to."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("latency"),
                      QStringLiteral("Delay every answer by this many milliseconds."), QStringLiteral("MS"),
                      QStringLiteral("0")});
    parser.addOption({QStringLiteral("image-work"),
                      QStringLiteral("How long each image takes, in milliseconds; clients that can poll get 202 "
                                     "meanwhile."),
                      QStringLiteral("MS"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("fault"),
                      QStringLiteral("Fail the next COUNT (default 1) calls of a route with STATUS (100-599, or "
                                     "\"drop\" to close the connection), before the route handles them. PATH is "
                                     "written as the routes are, e.g. /api/images/requests/{id}. Repeatable."),
                      QStringLiteral("METHOD PATH STATUS [COUNT]")});
    // The names come from the same function as those in the error message below, so the help and
    // the error list the same variants.
    parser.addOption({QStringLiteral("update"),
                      QStringLiteral("How the desktop update server answers: %1 (default newer).")
                          .arg(kavrel::sim::updateVariantNames().join(QStringLiteral(", "))),
                      QStringLiteral("VARIANT"), QStringLiteral("newer")});
    // Has no default, unlike the other numeric options: leaving it out means no automatic reply,
    // while 0 is a valid delay.
    parser.addOption({QStringLiteral("feedback-reply-after"),
                      QStringLiteral("Answer every new feedback submission as the administrator after this many "
                                     "milliseconds (its user is notified)."),
                      QStringLiteral("MS")});
    // Handles --help, unknown options and missing values by itself and exits the program in those
    // cases.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "kavrel-gateway-sim: unexpected argument %s\n",
                     qPrintable(parser.positionalArguments().constFirst()));
        return 2;
    }

    bool portOk = false;
    bool latencyOk = false;
    bool imageWorkOk = false;
    // All three are parsed before any result is tested, so one run reports each bad value among
    // them. The limit of 600'000 ms is ten minutes.
    const int port = parseNumber(parser, QStringLiteral("port"), 65535, &portOk);
    const int latency = parseNumber(parser, QStringLiteral("latency"), 600'000, &latencyOk);
    const int imageWork = parseNumber(parser, QStringLiteral("image-work"), 600'000, &imageWorkOk);
    if (!portOk || !latencyOk || !imageWorkOk)
        return 2;
    // Stays empty without the option, which differs from a delay of 0 ms. The upper limit of
    // 86'400'000 ms is 24 hours.
    std::optional<std::chrono::milliseconds> feedbackReplyAfter;
    if (parser.isSet(QStringLiteral("feedback-reply-after"))) {
        bool replyOk = false;
        feedbackReplyAfter =
            std::chrono::milliseconds(parseNumber(parser, QStringLiteral("feedback-reply-after"), 86'400'000, &replyOk));
        if (!replyOk)
            return 2;
    }

    // Collected first because the gateway does not exist yet; a malformed specification ends the
    // program before anything is started.
    QList<std::tuple<QByteArray, QString, kavrel::sim::RouteFault>> faults;
    for (const QString &text : parser.values(QStringLiteral("fault"))) {
        kavrel::sim::RouteFault fault;
        const auto route = kavrel::sim::parseFaultSpec(text, &fault);
        if (!route) {
            std::fprintf(stderr, "kavrel-gateway-sim: --fault wants \"METHOD PATH STATUS [COUNT]\", not \"%s\"\n",
                         qPrintable(text));
            return 2;
        }
        faults.append({route->first, route->second, fault});
    }

    const auto updateVariant = kavrel::sim::parseUpdateVariant(parser.value(QStringLiteral("update")));
    if (!updateVariant) {
        std::fprintf(stderr, "kavrel-gateway-sim: --update wants one of %s\n",
                     qPrintable(kavrel::sim::updateVariantNames().join(QStringLiteral(", "))));
        return 2;
    }

    // Without --data the folder is an empty string.
    kavrel::sim::GatewaySim sim({parser.value(QStringLiteral("data")), latency});
    sim.imageFaults().workTime = std::chrono::milliseconds(imageWork);
    sim.setUpdateVariant(*updateVariant);
    sim.setFeedbackReplyDelay(feedbackReplyAfter);
    for (const auto &[method, path, fault] : faults)
        sim.scriptFault(method, path, fault);
    // A result of 0 means failure. The port asked for may itself be 0, so the address printed
    // below comes from origin() and not from this variable.
    if (sim.listen(static_cast<quint16>(port)) == 0) {
        std::fprintf(stderr, "kavrel-gateway-sim: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("listening on %s\n", qPrintable(sim.origin()));
    // Standard output is usually block buffered when it is a pipe, so without the flush a script
    // waiting for the address could hang.
    std::fflush(stdout);
    return QCoreApplication::exec();
}
