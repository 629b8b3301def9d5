#include "platform/HelpViewer.h"
#include "platform/HelpWindow.h"
#include "platform/Replaceable.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>
#include <QUrl>

namespace platform {
namespace {

// How long the desktop's tools may take to answer, and a viewer to close.
constexpr int kToolTimeoutMs = 5000;
constexpr int kCloseTimeoutMs = 2000;

// The first four bytes of a file in the original binary help format.
constexpr char kBinaryHelpSignature[] = {'\x3F', '\x5F', '\x03', '\x00'};

#ifndef Q_OS_WIN

// The desktop file id of the default application for the type, e.g. "viewer.desktop";
// empty when the desktop names none or its tool is missing.
QString DefaultApplication(const QString& mimeType) {
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return {};
    QProcess query;
    query.setStandardInputFile(QProcess::nullDevice());
    query.setStandardErrorFile(QProcess::nullDevice());
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(kToolTimeoutMs)) {
        query.kill();
        query.waitForFinished();
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    const QString answer = QString::fromLocal8Bit(query.readAllStandardOutput());
    const QStringList lines = answer.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The tool may list several applications separated by ";": the first is the default.
    return lines.isEmpty() ? QString() : lines.first().section(QLatin1Char(';'), 0, 0).trimmed();
}

// A value of a .desktop file with its general escapes (\s \n \t \r \\) resolved; the quoting
// rules of the Exec value come after this (so "\\\\" there stands for one backslash).
QString UnescapeValue(const QString& raw) {
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != QLatin1Char('\\') || i + 1 == raw.size()) {
            value += raw[i];
            continue;
        }
        const QChar next = raw[++i];
        const qsizetype known = QStringLiteral("sntr\\").indexOf(next);
        if (known >= 0) {
            value += QStringLiteral(" \n\t\r\\")[known];
        } else {
            value += QLatin1Char('\\');
            value += next;
        }
    }
    return value;
}

// The value of Exec in the [Desktop Entry] group of a .desktop file.
QString ExecLine(const QString& desktopFile) {
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inEntry && equals > 0 && line.left(equals).trimmed() == QLatin1String("Exec"))
            return UnescapeValue(line.mid(equals + 1).trimmed());
    }
    return {};
}

// Splits an Exec value into arguments: blanks separate them, double quotes group, and a
// backslash takes the next character as it is. Field codes stay for ExpandFieldCodes.
QStringList SplitExec(const QString& exec) {
    QStringList arguments;
    QString argument;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
            argument += exec[++i];
            inArgument = true;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inArgument = true;
        } else if (c.isSpace() && !quoted) {
            if (inArgument)
                arguments.append(argument);
            argument.clear();
            inArgument = false;
        } else {
            argument += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.append(argument);
    return arguments;
}

// Puts the file in for %f, %F, %u and %U, "%" for %%, and drops every other field code; an
// argument that held nothing but dropped codes goes. Without a file code the file is appended.
QStringList ExpandFieldCodes(const QStringList& arguments, const QString& file) {
    QStringList expanded;
    bool filePlaced = false;
    for (const QString& argument : arguments) {
        QString result;
        bool dropped = false;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            if (argument[i] != QLatin1Char('%') || i + 1 == argument.size()) {
                result += argument[i];
                continue;
            }
            const QChar code = argument[++i];
            if (QStringLiteral("fFuU").contains(code)) {
                result += file;
                filePlaced = true;
            } else if (code == QLatin1Char('%')) {
                result += QLatin1Char('%');
            } else {
                dropped = true;
            }
        }
        if (!(dropped && result.isEmpty()))
            expanded.append(result);
    }
    if (!filePlaced)
        expanded.append(file);
    return expanded;
}

// The command that shows the file as the desktop would open it; empty when there is none.
QStringList ViewerCommand(const QString& file) {
    const QString mimeType = QMimeDatabase().mimeTypeForFile(file).name();
    const QString application = DefaultApplication(mimeType);
    if (application.isEmpty())
        return {};
    const QString desktopFile =
        QStandardPaths::locate(QStandardPaths::ApplicationsLocation, application);
    if (desktopFile.isEmpty())
        return {};
    const QStringList arguments = SplitExec(ExecLine(desktopFile));
    if (arguments.isEmpty())
        return {};
    return ExpandFieldCodes(arguments, file);
}

#endif

}  // namespace

HelpViewer& HelpViewer::instance() {
    return Replaceable<HelpViewer, DesktopHelpViewer>::get();
}

void HelpViewer::setInstance(std::unique_ptr<HelpViewer> viewer) {
    Replaceable<HelpViewer, DesktopHelpViewer>::replace(std::move(viewer));
}

DesktopHelpViewer::DesktopHelpViewer() = default;

DesktopHelpViewer::~DesktopHelpViewer() {
    closeDocument();
    stopViewer();
}

bool DesktopHelpViewer::isBinaryHelpFile(const QString& helpFile) {
    QFile file(helpFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(sizeof kBinaryHelpSignature) ==
           QByteArray(kBinaryHelpSignature, sizeof kBinaryHelpSignature);
}

HelpWindow* DesktopHelpViewer::documentWindow() const {
    return document_.data();
}

void DesktopHelpViewer::showDocument(QWidget* owner, const QString& helpFile) {
    if (document_ && documentFile_ == helpFile) {
        if (document_->isMinimized())
            document_->setWindowState(document_->windowState() & ~Qt::WindowMinimized);
        document_->show();
        document_->raise();
        document_->activateWindow();
        return;
    }
    closeDocument();
    // A window of its own that goes with its owner; it is deleted when the user closes it.
    auto* window = new HelpWindow(owner);
    if (!window->open(helpFile)) {
        delete window;
        return;
    }
    document_ = window;
    documentFile_ = helpFile;
    window->show();
    window->raise();
    window->activateWindow();
}

void DesktopHelpViewer::closeDocument() {
    if (document_)
        document_->close();
    document_ = nullptr;
    documentFile_.clear();
}

void DesktopHelpViewer::contents(QWidget* owner, const QString& helpFile) {
    if (!QFileInfo(helpFile).isFile())
        return;
    if (!isBinaryHelpFile(helpFile)) {
        showDocument(owner, helpFile);
        return;
    }
#ifdef Q_OS_WIN
    QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile));
#else
    // The viewer already showing the file stays as it is.
    if (viewerRunning() && viewerFile_ == helpFile)
        return;
    stopViewer();
    const QStringList command = ViewerCommand(helpFile);
    if (command.isEmpty())
        return;
    auto viewer = std::make_unique<QProcess>();
    viewer->setStandardInputFile(QProcess::nullDevice());
    viewer->setStandardOutputFile(QProcess::nullDevice());
    viewer->setStandardErrorFile(QProcess::nullDevice());
    viewer->start(command.first(), command.mid(1));
    if (!viewer->waitForStarted(kToolTimeoutMs))
        return;
    viewer_ = std::move(viewer);
    viewerFile_ = helpFile;
#endif
}

void DesktopHelpViewer::quit(const QString& helpFile) {
    if (document_ && documentFile_ == helpFile)
        closeDocument();
    if (viewer_ && viewerFile_ == helpFile)
        stopViewer();
}

bool DesktopHelpViewer::viewerRunning() const {
    return viewer_ && viewer_->state() != QProcess::NotRunning;
}

void DesktopHelpViewer::stopViewer() {
    if (viewerRunning()) {
        viewer_->terminate();
        if (!viewer_->waitForFinished(kCloseTimeoutMs)) {
            viewer_->kill();
            viewer_->waitForFinished(kCloseTimeoutMs);
        }
    }
    viewer_.reset();
    viewerFile_.clear();
}

}  // namespace platform
