// kavrel-cli: the command-line companion. It shares the desktop program's session, preferences
// and files, so a session signed in here is signed in there.

#include "app_identity.h"
#include "blocking_wait.h"
#include "cli_account_commands.h"
#include "cli_feedback_commands.h"
#include "cli_gallery_commands.h"
#include "cli_history_commands.h"
#include "cli_image_commands.h"
#include "cli_notification_commands.h"
#include "cli_prompt_commands.h"
#include "cli_reward_commands.h"
#include "gateway_exception.h"
#include "gateway_origin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <variant>

using namespace kavrel;
using namespace kavrel::cli;

namespace {

// Kept by hand and printed both for --help and above each usage error. The parser's own help text
// is not used, so a new option or command has to be added here as well.
const char *const kUsage = R"(usage:
  kavrel-cli [--gateway URL] login IDENTIFIER --password-stdin
  kavrel-cli [--gateway URL] whoami
  kavrel-cli [--gateway URL] logout
  kavrel-cli [--gateway URL] generate PROMPT [--count N] [--size S] [--quality Q] [--background B]
             [--format png|jpeg|webp] [--mode vip|general] [--out DIR]
  kavrel-cli [--gateway URL] edit PROMPT --image PATH [the same options]
  kavrel-cli [--gateway URL] prompts IDEA [--count N]
  kavrel-cli [--gateway URL] prompts --image PATH [--count N]
  kavrel-cli [--gateway URL] pending
  kavrel-cli [--gateway URL] resume [--out DIR]
  kavrel-cli [--gateway URL] history [--page N] [--page-size 10|20|30|50] [--query TEXT]
             [--status success|failed] [--action generate|edit]
  kavrel-cli [--gateway URL] gallery [--view all|favorites|liked|mine] [--query TEXT]
             [--sort time|popular|comments|downloads] [--action generate|edit] [--page N] [--page-size 12|24|36]
  kavrel-cli [--gateway URL] checkin
  kavrel-cli [--gateway URL] points
  kavrel-cli [--gateway URL] feedback send TEXT
  kavrel-cli [--gateway URL] feedback list
  kavrel-cli [--gateway URL] notifications [--unread]
  kavrel-cli --version
)";

// The reason comes after the usage text, so that it is the last thing on the screen. The function
// opens its own stream because it is called before a CliSession exists.
int usageError(const QString &why)
{
    QTextStream err(stderr);
    err.setEncoding(QStringConverter::Utf8);
    err << kUsage;
    err << why << Qt::endl;
    return ExitUsage;
}

// One object per option, used both to register it with the parser and to ask for it afterwards.
// Options built with a value name expect a value; --password-stdin, --unread, --help and --version
// have none and are plain switches.
struct Options
{
    QCommandLineOption gateway{QStringLiteral("gateway"), QStringLiteral("gateway origin"), QStringLiteral("URL")};
    QCommandLineOption passwordStdin{QStringLiteral("password-stdin"),
                                     QStringLiteral("read the password from standard input")};
    QCommandLineOption count{QStringLiteral("count"), QStringLiteral("images to make"), QStringLiteral("N")};
    QCommandLineOption size{QStringLiteral("size"), QStringLiteral("image size"), QStringLiteral("S")};
    QCommandLineOption quality{QStringLiteral("quality"), QStringLiteral("image quality"), QStringLiteral("Q")};
    QCommandLineOption background{QStringLiteral("background"), QStringLiteral("background"), QStringLiteral("B")};
    QCommandLineOption format{QStringLiteral("format"), QStringLiteral("png, jpeg or webp"), QStringLiteral("F")};
    QCommandLineOption mode{QStringLiteral("mode"), QStringLiteral("vip or general"), QStringLiteral("M")};
    QCommandLineOption out{QStringLiteral("out"), QStringLiteral("download the images here"), QStringLiteral("DIR")};
    QCommandLineOption image{QStringLiteral("image"), QStringLiteral("the picture to edit or to read"),
                             QStringLiteral("PATH")};
    QCommandLineOption page{QStringLiteral("page"), QStringLiteral("history page"), QStringLiteral("N")};
    QCommandLineOption pageSize{QStringLiteral("page-size"), QStringLiteral("records per page"), QStringLiteral("N")};
    QCommandLineOption query{QStringLiteral("query"), QStringLiteral("search text"), QStringLiteral("TEXT")};
    QCommandLineOption status{QStringLiteral("status"), QStringLiteral("success or failed"), QStringLiteral("S")};
    QCommandLineOption action{QStringLiteral("action"), QStringLiteral("generate or edit"), QStringLiteral("A")};
    QCommandLineOption view{QStringLiteral("view"), QStringLiteral("all, favorites, liked or mine"), QStringLiteral("V")};
    QCommandLineOption sort{QStringLiteral("sort"), QStringLiteral("time, popular, comments or downloads"),
                            QStringLiteral("S")};
    QCommandLineOption unread{QStringLiteral("unread"), QStringLiteral("only the unread notifications")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("help")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("version")};

    // --gateway has to stay first: the checkin, points and feedback branches in main() drop the
    // first entry and refuse all the others. An option left out of this list is unknown to the
    // parser, so using it would be a parse error.
    [[nodiscard]] QList<QCommandLineOption> all() const
    {
        return {gateway, passwordStdin, count,  size,   quality, background, format, mode, out,    image,
                page,    pageSize,      query,  status, action,  view,       sort,   unread, help, version};
    }
    // Gallery accepts these too, apart from --status, which galleryOptions() refuses. main() uses
    // the list to turn them away from commands that list nothing.
    [[nodiscard]] QList<QCommandLineOption> historyOptions() const { return {page, pageSize, query, status, action}; }
    [[nodiscard]] QList<QCommandLineOption> galleryOnlyOptions() const { return {view, sort}; }
};

// Keeps an option that was not given apart from one given with an empty value: without --size the
// result is none, with --size= it is an empty string.
std::optional<QString> valueOf(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    return parser.isSet(option) ? std::optional<QString>(parser.value(option)) : std::nullopt;
}

// The options of generate and edit; a text naming what is wrong when they cannot be used.
std::variant<ImageCommandOptions, QString> imageOptions(const QCommandLineParser &parser, const Options &o,
                                                        ImageTaskKind kind, const QString &prompt)
{
    // The checks run from top to bottom and the first failure returns its text, so the caller sees
    // one problem at a time. Options that were not given keep the defaults of ImageCommandOptions.
    ImageCommandOptions options;
    options.kind = kind;
    options.prompt = prompt.trimmed();
    if (options.prompt.isEmpty())
        return QStringLiteral("PROMPT must not be blank");
    // The two kinds share their options except for this one: edit cannot work without a picture,
    // and generate refuses one rather than ignoring it.
    if (kind == ImageTaskKind::Edit) {
        if (!parser.isSet(o.image) || parser.value(o.image).isEmpty())
            return QStringLiteral("edit needs --image PATH");
        options.imagePath = parser.value(o.image);
    } else if (parser.isSet(o.image)) {
        return QStringLiteral("--image belongs to edit");
    }
    // Only the number format is checked here. The upper limit depends on the capabilities the
    // session reports, so createImages() checks the range: "two" fails here, while 0 passes and is
    // refused there.
    if (parser.isSet(o.count)) {
        bool ok = false;
        options.count = parser.value(o.count).toInt(&ok);
        if (!ok)
            return QStringLiteral("--count wants a whole number");
    }
    // Passed on unchecked. createImages() compares quality and background with the values on
    // offer, and lets a given size override the resolved one.
    options.size = valueOf(parser, o.size);
    options.quality = valueOf(parser, o.quality);
    options.background = valueOf(parser, o.background);
    // The comparison is case-sensitive, so "PNG" is refused. Without --format the default "png"
    // stays.
    if (parser.isSet(o.format)) {
        options.outputFormat = parser.value(o.format);
        if (!QStringList{QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("webp")}.contains(
                options.outputFormat))
            return QStringLiteral("--format must be png, jpeg or webp");
    }
    // Without --mode the field stays empty, and createImages() then leaves the stored choice of
    // mode as it is.
    if (parser.isSet(o.mode)) {
        const QString mode = parser.value(o.mode);
        if (mode == QLatin1String("vip"))
            options.mode = ImageMode::Vip;
        else if (mode == QLatin1String("general"))
            options.mode = ImageMode::General;
        else
            return QStringLiteral("--mode must be vip or general");
    }
    // An empty folder means "do not download" further on. An --out given with an empty value is
    // therefore refused, or the images would quietly not be saved.
    options.outDir = parser.value(o.out);
    if (parser.isSet(o.out) && options.outDir.isEmpty())
        return QStringLiteral("--out needs a folder");
    return options;
}

// The options of prompts; a text naming what is wrong when they cannot be used.
std::variant<PromptCommandOptions, QString> promptOptions(const QCommandLineParser &parser, const Options &o,
                                                          const QStringList &ideas)
{
    PromptCommandOptions options;
    const bool picture = parser.isSet(o.image);
    // The comparison is true when both sources are given (true == true) and when neither is (false
    // == false), so exactly one has to be present. Past this line, a call without a picture has
    // exactly one idea, which ideas.first() below relies on.
    if (picture == !ideas.isEmpty() || ideas.size() > 1)
        return QStringLiteral("prompts needs either one IDEA or --image PATH");
    if (picture) {
        options.imagePath = parser.value(o.image);
        if (options.imagePath.isEmpty())
            return QStringLiteral("--image needs a PATH");
    } else {
        options.idea = ideas.first().trimmed();
        if (options.idea.isEmpty())
            return QStringLiteral("IDEA must not be blank");
    }
    // Unlike the image count, this range is fixed and can be checked without a session. Text that
    // is no number leaves ok false, and 0 and 4 fall outside the range.
    if (parser.isSet(o.count)) {
        bool ok = false;
        options.count = parser.value(o.count).toInt(&ok);
        if (!ok || options.count < 1 || options.count > 3)
            return QStringLiteral("--count must be from 1 to 3");
    }
    return options;
}

// The options of history; a text naming what is wrong when they cannot be used.
std::variant<HistoryCommandOptions, QString> historyOptions(const QCommandLineParser &parser, const Options &o)
{
    // Starts from the defaults, page 1 with 10 records, and replaces only what was given.
    HistoryCommandOptions options;
    // There is no upper bound, because the number of pages is not known before the gateway
    // answers.
    if (parser.isSet(o.page)) {
        bool ok = false;
        options.page = parser.value(o.page).toInt(&ok);
        if (!ok || options.page < 1)
            return QStringLiteral("--page wants a whole number from 1");
    }
    // isHistoryPageSize() holds the permitted sizes. The message repeats them, so the two have to
    // change together.
    if (parser.isSet(o.pageSize)) {
        bool ok = false;
        options.pageSize = parser.value(o.pageSize).toInt(&ok);
        if (!ok || !isHistoryPageSize(options.pageSize))
            return QStringLiteral("--page-size must be 10, 20, 30 or 50");
    }
    // Without --query the parser returns an empty string, so a missing query and a blank one lead
    // to the same request.
    options.query = parser.value(o.query).trimmed();
    // Status and action stay unset when not given, which keeps "no filter chosen" apart from any
    // filter value.
    if (parser.isSet(o.status)) {
        options.status = parser.value(o.status);
        if (*options.status != QLatin1String("success") && *options.status != QLatin1String("failed"))
            return QStringLiteral("--status must be success or failed");
    }
    if (parser.isSet(o.action)) {
        options.action = parser.value(o.action);
        if (*options.action != QLatin1String("generate") && *options.action != QLatin1String("edit"))
            return QStringLiteral("--action must be generate or edit");
    }
    return options;
}

// The options of gallery; a text naming what is wrong when they cannot be used.
std::variant<GalleryCommandOptions, QString> galleryOptions(const QCommandLineParser &parser, const Options &o)
{
    GalleryCommandOptions options;
    // main() lets the history options through for gallery as well, so the one that gallery does
    // not support has to be refused here.
    if (parser.isSet(o.status))
        return QStringLiteral("--status belongs to history");
    if (parser.isSet(o.view)) {
        options.view = parser.value(o.view);
        if (!QStringList{QStringLiteral("all"), QStringLiteral("favorites"), QStringLiteral("liked"),
                         QStringLiteral("mine")}
                 .contains(options.view))
            return QStringLiteral("--view must be all, favorites, liked or mine");
    }
    options.query = parser.value(o.query).trimmed();
    if (parser.isSet(o.sort)) {
        options.sort = parser.value(o.sort);
        if (!QStringList{QStringLiteral("time"), QStringLiteral("popular"), QStringLiteral("comments"),
                         QStringLiteral("downloads")}
                 .contains(options.sort))
            return QStringLiteral("--sort must be time, popular, comments or downloads");
    }
    if (parser.isSet(o.action)) {
        options.action = parser.value(o.action);
        if (*options.action != QLatin1String("generate") && *options.action != QLatin1String("edit"))
            return QStringLiteral("--action must be generate or edit");
    }
    if (parser.isSet(o.page)) {
        bool ok = false;
        options.page = parser.value(o.page).toInt(&ok);
        if (!ok || options.page < 1)
            return QStringLiteral("--page wants a whole number from 1");
    }
    // The sizes differ from those of history: 24 is accepted here and refused there, 20 the other
    // way round.
    if (parser.isSet(o.pageSize)) {
        bool ok = false;
        options.pageSize = parser.value(o.pageSize).toInt(&ok);
        if (!ok || (options.pageSize != 12 && options.pageSize != 24 && options.pageSize != 36))
            return QStringLiteral("--page-size must be 12, 24 or 36");
    }
    return options;
}

} // namespace

// Works in three stages: parse the command line, check everything that can be checked without a
// session, then open the session and run one command. Wrong usage therefore returns ExitUsage
// before CliSession is constructed. The value a command coroutine returns becomes the exit code of
// the process.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    applyApplicationIdentity();
    // Standard error carries the user-facing messages; diagnostics only when asked for
    // (QT_LOGGING_RULES="kavrel.*.info=true").
    QLoggingCategory::setFilterRules(QStringLiteral("kavrel.*.info=false"));

    const Options o;
    QCommandLineParser parser;
    // Lets options follow the command word, as in: generate "a cat" --count 2. A prompt that
    // itself begins with a dash needs "--" in front of it.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOptions(o.all());
    // parse() only reports a failure, whereas process() would print its own message and exit. This
    // way parse errors take the same path and exit code as the other usage errors.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    // Help and version are answered before a command is required, so they work alone and also next
    // to an otherwise incomplete command line.
    if (parser.isSet(o.help)) {
        std::fputs(kUsage, stdout);
        return ExitOk;
    }
    if (parser.isSet(o.version)) {
        std::printf("kavrel-cli %s\n", qPrintable(QCoreApplication::applicationVersion()));
        return ExitOk;
    }

    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty())
        return usageError(QStringLiteral("missing command"));
    const QString command = arguments.first();
    // Counts what follows the command word: "login bob" has two positional arguments, which
    // satisfies expectArguments(1).
    const auto expectArguments = [&](qsizetype count) { return arguments.size() == count + 1; };
    // Looks only at whether an option was given, so one with an empty value counts as well.
    const auto anySet = [&parser](const QList<QCommandLineOption> &options) {
        return std::any_of(options.begin(), options.end(), [&parser](const auto &option) { return parser.isSet(option); });
    };
    // --out is not in this list because resume accepts it while refusing all of these. Branches
    // that take neither have to test --out separately.
    const QList<QCommandLineOption> creationOptions{o.count, o.size,  o.quality, o.background,
                                                    o.format, o.mode, o.image};

    // Resolved before the command is looked at, so an unusable --gateway is reported as a usage
    // error whatever the command is.
    QString origin;
    try {
        origin = resolveGatewayOrigin(parser.value(o.gateway));
    } catch (const LocalError &e) {
        return usageError(e.text());
    }

    // These three checks cover options that belong to particular commands. The branches below rely
    // on them and do not test the listing options or --unread again where they are already ruled
    // out.
    const bool listing = command == QLatin1String("history") || command == QLatin1String("gallery");
    if (!listing && anySet(o.historyOptions()))
        return usageError(QStringLiteral("--page, --page-size, --query, --status and --action belong to history and gallery"));
    if (command != QLatin1String("gallery") && anySet(o.galleryOnlyOptions()))
        return usageError(QStringLiteral("--view and --sort belong to gallery"));
    if (command != QLatin1String("notifications") && parser.isSet(o.unread))
        return usageError(QStringLiteral("--unread belongs to notifications"));

    // At most one of these gets a value, in the branch of its command. The dispatch at the end
    // tests them in turn, and commands without options of their own leave all five empty.
    std::optional<ImageCommandOptions> imageCommand;
    std::optional<PromptCommandOptions> promptCommand;
    std::optional<HistoryCommandOptions> historyCommand;
    std::optional<GalleryCommandOptions> galleryCommand;
    std::optional<FeedbackSubmission> feedbackCommand;
    // The switch is mandatory although it carries no value: login() reads the password from
    // standard input, and requiring it makes the caller say so.
    if (command == QLatin1String("login")) {
        if (!expectArguments(1) || !parser.isSet(o.passwordStdin) || anySet(creationOptions) || parser.isSet(o.out))
            return usageError(QStringLiteral("login needs IDENTIFIER and --password-stdin"));
    } else if (command == QLatin1String("whoami") || command == QLatin1String("logout") ||
               command == QLatin1String("pending")) {
        if (!expectArguments(0) || parser.isSet(o.passwordStdin) || anySet(creationOptions) || parser.isSet(o.out))
            return usageError(command + QStringLiteral(" takes no arguments"));
    } else if (command == QLatin1String("notifications")) {
        // Written out rather than taken from all(), because --unread is allowed here. The listing
        // options are missing from it as they were refused above.
        const QList<QCommandLineOption> others{o.passwordStdin, o.count, o.size, o.quality, o.background,
                                               o.format,        o.mode,  o.out,  o.image};
        if (!expectArguments(0) || anySet(others))
            return usageError(QStringLiteral("notifications takes only --unread"));
    } else if (command == QLatin1String("checkin") || command == QLatin1String("points")) {
        // Starting from the full list means that an option added to all() later is refused here
        // without further changes.
        QList<QCommandLineOption> others = o.all();
        others.removeFirst(); // --gateway
        if (!expectArguments(0) || anySet(others))
            return usageError(command + QStringLiteral(" takes no arguments"));
    } else if (command == QLatin1String("feedback")) {
        QList<QCommandLineOption> others = o.all();
        others.removeFirst(); // --gateway
        if (anySet(others))
            return usageError(QStringLiteral("feedback takes no options"));
        // value(1) gives an empty string when there is no second word, so a bare "feedback" ends
        // in the last branch instead of reading past the list.
        const QString action = arguments.value(1);
        if (action == QLatin1String("list")) {
            if (!expectArguments(1))
                return usageError(QStringLiteral("feedback list takes no arguments"));
        } else if (action == QLatin1String("send")) {
            if (!expectArguments(2))
                return usageError(QStringLiteral("feedback send needs one TEXT"));
            // Built here rather than after the session is opened, so that a blank or overlong text
            // counts as wrong usage.
            feedbackCommand = feedbackSubmission(arguments.at(2));
            if (!feedbackCommand)
                return usageError(QStringLiteral("feedback send needs a TEXT that is not blank, of at most 1200 characters"));
        } else {
            return usageError(QStringLiteral("feedback needs send TEXT or list"));
        }
    } else if (command == QLatin1String("resume")) {
        if (!expectArguments(0) || parser.isSet(o.passwordStdin) || anySet(creationOptions))
            return usageError(QStringLiteral("resume takes only --out DIR"));
        // Same rule as in imageOptions(): later an empty folder means no download, so it must not
        // come from an explicit --out.
        if (parser.isSet(o.out) && parser.value(o.out).isEmpty())
            return usageError(QStringLiteral("--out needs a folder"));
    } else if (command == QLatin1String("generate") || command == QLatin1String("edit")) {
        // The prompt has to arrive as one argument. Without quotes, generate a cat has two words
        // after the command and is refused.
        if (!expectArguments(1) || parser.isSet(o.passwordStdin))
            return usageError(command + QStringLiteral(" needs one PROMPT"));
        auto parsed = imageOptions(parser, o,
                                   command == QLatin1String("edit") ? ImageTaskKind::Edit : ImageTaskKind::Generate,
                                   arguments.at(1));
        // A QString in the variant is the reason for refusal, and otherwise it holds the options.
        // The other parsed commands below use the same pattern.
        if (const QString *why = std::get_if<QString>(&parsed))
            return usageError(*why);
        imageCommand = std::get<ImageCommandOptions>(std::move(parsed));
    } else if (command == QLatin1String("prompts")) {
        // --count and --image are left out of this check because prompts accepts both;
        // promptOptions() checks their values.
        if (parser.isSet(o.passwordStdin) || parser.isSet(o.out) ||
            anySet({o.size, o.quality, o.background, o.format, o.mode}))
            return usageError(QStringLiteral("prompts takes only IDEA or --image PATH, and --count N"));
        // mid(1) drops the command word. With --image alone the list is empty, which is what
        // promptOptions() expects in that case.
        auto parsed = promptOptions(parser, o, arguments.mid(1));
        if (const QString *why = std::get_if<QString>(&parsed))
            return usageError(*why);
        promptCommand = std::get<PromptCommandOptions>(std::move(parsed));
    } else if (command == QLatin1String("history")) {
        if (!expectArguments(0) || parser.isSet(o.passwordStdin) || anySet(creationOptions) || parser.isSet(o.out))
            return usageError(QStringLiteral("history takes only its own options"));
        auto parsed = historyOptions(parser, o);
        if (const QString *why = std::get_if<QString>(&parsed))
            return usageError(*why);
        historyCommand = std::get<HistoryCommandOptions>(std::move(parsed));
    } else if (command == QLatin1String("gallery")) {
        if (!expectArguments(0) || parser.isSet(o.passwordStdin) || anySet(creationOptions) || parser.isSet(o.out))
            return usageError(QStringLiteral("gallery takes only its own options"));
        auto parsed = galleryOptions(parser, o);
        if (const QString *why = std::get_if<QString>(&parsed))
            return usageError(*why);
        galleryCommand = std::get<GalleryCommandOptions>(std::move(parsed));
    } else {
        // Turning away unknown words here is what lets the dispatch below end without a final
        // test. Each command needs both a branch in this chain and a call further down.
        return usageError(QStringLiteral("unknown command: ") + command);
    }

    try {
        // The command coroutines hold a reference to this session, so each has to finish inside
        // this block, and blockingWait() runs it before the return.
        CliSession session(origin);
        if (imageCommand)
            return blockingWait(createImages(session, *imageCommand));
        if (promptCommand)
            return blockingWait(promptCandidates(session, *promptCommand));
        if (historyCommand)
            return blockingWait(listHistory(session, *historyCommand));
        if (galleryCommand)
            return blockingWait(listGallery(session, *galleryCommand));
        if (feedbackCommand)
            return blockingWait(sendFeedback(session, *feedbackCommand));
        // Reached only for "feedback list", since "feedback send" has filled feedbackCommand and
        // returned above. The order of the two tests matters.
        if (command == QLatin1String("feedback"))
            return blockingWait(listFeedback(session));
        if (command == QLatin1String("login")) {
            // login() takes the stream by reference, so it has to live until the wait is over. The
            // encoding is set explicitly so that a non-ASCII password does not depend on the
            // system's locale.
            QTextStream input(stdin);
            input.setEncoding(QStringConverter::Utf8);
            return blockingWait(login(session, arguments.at(1), input));
        }
        if (command == QLatin1String("whoami"))
            return blockingWait(whoami(session));
        if (command == QLatin1String("checkin"))
            return blockingWait(checkIn(session));
        if (command == QLatin1String("points"))
            return blockingWait(showPoints(session));
        if (command == QLatin1String("notifications"))
            return blockingWait(listNotifications(session, parser.isSet(o.unread)));
        if (command == QLatin1String("pending"))
            return blockingWait(showPendingImageRequest(session));
        // Without --out the value is empty, and resumeImageRequest() then prints the results
        // without downloading them.
        if (command == QLatin1String("resume"))
            return blockingWait(resumeImageRequest(session, parser.value(o.out)));
        // Only logout is left at this point. A command accepted above but not dispatched before
        // this line would sign the user out.
        return blockingWait(logout(session));
    } catch (const LocalError &e) {
        // The shared files could not be opened: nothing was attempted.
        QTextStream err(stderr);
        err.setEncoding(QStringConverter::Utf8);
        // Commands catch their own failures and report them through session.fail(), so this
        // message goes to a stream of its own that needs no session.
        err << e.text() << Qt::endl;
        return ExitFailure;
    }
}
