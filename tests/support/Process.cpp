/*
 * Starts a child program, waits for what it does and kills it, with the caller's QProcess holding
 * the state between calls. Both waits block the calling thread and measure one deadline over the
 * whole wait, not per step.
 */
#include "support/Process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>

namespace process {

void Launch(QProcess& process, const QString& executable, const QStringList& args,
            const QMap<QString, QString>& environment) {
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Inserted last, so a caller's entry replaces an inherited one and even the offscreen
    // platform.
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        variables.insert(it.key(), it.value());
    process.setProcessEnvironment(variables);
    process.setWorkingDirectory(QDir::tempPath());
    process.start(executable, args);
    ASSERT_TRUE(process.waitForStarted()) << "cannot start " << executable.toStdString() << ": "
                                          << process.errorString().toStdString();
}

bool WaitUntil(const std::function<bool()>& condition, int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    // The condition is tested before the deadline, so it gets one look even with 0 milliseconds.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kPollStepMs);
    }
    return true;
}

::testing::AssertionResult WaitForLine(QProcess& process, const QByteArray& line,
                                       int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    QByteArray seen;
    while (!deadline.hasExpired()) {
        // Empties the buffer before waiting, since one arrival can bring several lines.
        while (process.canReadLine()) {
            const QByteArray read = process.readLine();
            if (read.trimmed() == line)
                return ::testing::AssertionSuccess();
            seen += read;
        }
        // Checked after the reading, so lines left by an ended process still count.
        if (process.state() == QProcess::NotRunning)
            break;
        process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    return ::testing::AssertionFailure() << "no line \"" << line.constData() << "\" among:\n"
                                         << seen.constData();
}

void EndIfRunning(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        // Blocks because kill() returns before the process has ended.
        process.waitForFinished();
    }
}

}  // namespace process
