// The process tests' shared steps: start the program or the driver with the tests' environment,
// wait on a condition or a line of output with a deadline, and end what is still running.

#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace process {

// How long the process tests wait by default, and the step between two looks at a condition.
constexpr int kDefaultWaitMs = 30000;
constexpr int kPollStepMs = 20;

// Starts the executable with the arguments on the offscreen platform, in the temporary folder
// (never the program's own), with the extra variables set over the test's environment. A start
// that fails is a fatal failure with the reason: call it through ASSERT_NO_FATAL_FAILURE.
void Launch(QProcess& process, const QString& executable, const QStringList& args,
            const QMap<QString, QString>& environment = {});

// Polls the condition every kPollStepMs until it holds; false when the deadline passes first.
bool WaitUntil(const std::function<bool()>& condition, int milliseconds = kDefaultWaitMs);

// Reads the process's output until a line equal to line (without its end) arrives; a failure
// with the lines read when the process ends or the time runs out first.
::testing::AssertionResult WaitForLine(QProcess& process, const QByteArray& line,
                                       int milliseconds = kDefaultWaitMs);

// Kills the process if it still runs and waits for its end (for TearDown).
void EndIfRunning(QProcess& process);

}  // namespace process
