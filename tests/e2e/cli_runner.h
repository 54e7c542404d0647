#pragma once

// Runs kavrel-cli as the separate program scripts run, with its own home folders, without
// blocking the event loop that serves an in-process gateway.

#include "gateway_sim.h"

#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace kavrel::test {

/// What one run of kavrel-cli left: its exit status, standard output and standard error.
struct CliResult
{
    int exitCode = -1; ///< -1: it crashed, was killed or did not end in time
    QString out;
    QString err;

    [[nodiscard]] QString lastErrorLine() const
    {
        const QStringList lines = err.trimmed().split(u'\n');
        return lines.isEmpty() ? QString() : lines.last().trimmed();
    }
    /// The lines of standard output.
    [[nodiscard]] QStringList outLines() const { return out.split(u'\n', Qt::SkipEmptyParts); }
};

/// kavrel-cli with a home folder of its own, shared by every run of one test.
class CliRunner final
{
public:
    CliRunner() : m_home(std::make_unique<QTemporaryDir>()) {}

    [[nodiscard]] bool isValid() const { return m_home->isValid(); }
    [[nodiscard]] QString homePath(const QString &name = {}) const
    {
        return name.isEmpty() ? m_home->path() : m_home->filePath(name);
    }

    /// Prepares a process with the home folders and, when given, KAVREL_GATEWAY_URL.
    void prepare(QProcess &process, const QString &gatewayVariable = {}) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", m_home->path());
        environment.insert("XDG_DATA_HOME", m_home->filePath("data"));
        environment.insert("XDG_CONFIG_HOME", m_home->filePath("config"));
        environment.remove("KAVREL_GATEWAY_URL");
        if (!gatewayVariable.isEmpty())
            environment.insert("KAVREL_GATEWAY_URL", gatewayVariable);
        process.setProcessEnvironment(environment);
        process.setProgram(QStringLiteral(KAVREL_CLI_PATH));
    }

    /// Runs kavrel-cli to its end (at most `timeoutMs`) with `input` on standard input.
    CliResult run(const QStringList &arguments, const QByteArray &input = {}, const QString &gatewayVariable = {},
                  int timeoutMs = 30'000) const
    {
        QProcess process;
        prepare(process, gatewayVariable);
        process.setArguments(arguments);
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        process.start();
        process.write(input);
        process.closeWriteChannel();
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

/// The companion signed in as demo against a local gateway of its own: what most command tests
/// start from.
struct SignedInCli
{
    CliRunner cli;
    /// Reset it to stand for a gateway that is down.
    std::unique_ptr<sim::GatewaySim> sim = std::make_unique<sim::GatewaySim>();

    /// Starts the gateway and signs in; false when either fails.
    [[nodiscard]] bool start()
    {
        return cli.isValid() && sim->listen() != 0 &&
               cli.run({QStringLiteral("--gateway"), sim->origin(), QStringLiteral("login"),
                        QStringLiteral("demo"), QStringLiteral("--password-stdin")},
                       "Kavrel-demo-1\n")
                       .exitCode == 0;
    }
    /// Runs the companion against this gateway.
    [[nodiscard]] CliResult run(const QStringList &arguments) const
    {
        return cli.run(QStringList{QStringLiteral("--gateway"), sim->origin()} + arguments);
    }
};

} // namespace kavrel::test
