// The main window in a process of its own (the driver's watch mode), seen as the user sees it:
// the list's entries, the list's shown text and the memo's text, read from what the driver tells
// whenever they change; commands choose an item or type into the memo.

#pragma once

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>

#include "storage/Cp932.h"
#include "support/Process.h"

// Writes the file as another program would: in place (truncated and written), or as a new file
// renamed over the old one.
enum class Writing { InPlace, Replacing };
inline bool WriteAsAnotherProgram(const QString& path, const QByteArray& bytes,
                                  Writing writing = Writing::Replacing) {
    if (writing == Writing::InPlace) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(bytes) == bytes.size();
    }
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class WatchedProgram {
public:
    // A whole settings file but its first section, which names the item shown at the start.
    static constexpr char16_t kOtherSettings[] =
        u"\r\n[ﾌｫﾝﾄ]\r\n種類=ＭＳ Ｐゴシック\r\nｻｲｽﾞ=9\r\n色=clBlack\r\nStyle=0\r\n"
        u"[ﾌｫｰﾑ]\r\nBack=clNone\r\nLeft=201\r\nTop=169\r\nWidth=210\r\nHeight=201\r\n"
        u"[ｵﾌﾟｼｮﾝ]\r\nLock=1\r\n";

    ~WatchedProgram() { process::EndIfRunning(process_); }

    // Starts the driver on the program folder with state and runtime folders of its own,
    // showing the item first as the settings name it, and waits until it has told what it shows.
    void start(const QString& programFolder, const QString& firstItem) {
        ASSERT_TRUE(
            WriteAsAnotherProgram(programFolder + QStringLiteral("/ペノカ.ini"),
                                  cp932::Encode(QStringLiteral("[項目]\r\n項目名=") + firstItem +
                                                QString::fromUtf16(kOtherSettings))));
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ASSERT_TRUE(state_.isValid() && runtime_.isValid());
        QFile::setPermissions(runtime_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_NO_FATAL_FAILURE(process::Launch(
            process_, QStringLiteral(PENOKA_DRIVER), {QStringLiteral("watch"), programFolder},
            {{QStringLiteral("XDG_STATE_HOME"), state_.path()},
             {QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path()}}));
        ASSERT_TRUE(waitFor([&] { return told_; })) << "the program told nothing";
    }

    // Waits until the condition on what the program shows holds; false at the deadline.
    bool waitFor(const std::function<bool()>& condition, int milliseconds = kWaitMs) {
        const QDeadlineTimer deadline(milliseconds);
        for (;;) {
            read();
            if (condition())
                return true;
            if (deadline.hasExpired() || process_.state() != QProcess::Running)
                return false;
            process_.waitForReadyRead(process::kPollStepMs);
        }
    }

    // Switches to the item as a choice in the list would, and waits until that is done.
    ::testing::AssertionResult show(const QString& name) { return command("show", name); }
    // Types the text at the memo's end, key by key.
    ::testing::AssertionResult type(const QString& text) { return command("type", text); }

    const QStringList& list() const { return list_; }
    const QString& shown() const { return shown_; }
    const QString& memo() const { return memo_; }

    // The entries whose whole text matches the pattern.
    QStringList entriesMatching(const QString& pattern) const {
        return list_.filter(QRegularExpression(QRegularExpression::anchoredPattern(pattern)));
    }

    // What the program showed last, for a failure's message.
    std::string describe() const {
        return ("list: " + list_.join(QStringLiteral(" | ")) + "\nshown: " + shown_ +
                "\nmemo: " + memo_)
            .toStdString();
    }

    static constexpr int kWaitMs = 30000;

private:
    ::testing::AssertionResult command(const QByteArray& name, const QString& argument) {
        done_ = false;
        const QByteArray line = name + ' ' + QUrl::toPercentEncoding(argument) + '\n';
        if (process_.write(line) != line.size() || !process_.waitForBytesWritten())
            return ::testing::AssertionFailure() << "cannot write to the program";
        if (!waitFor([&] { return done_; }))
            return ::testing::AssertionFailure() << name.constData() << " was not done";
        return ::testing::AssertionSuccess();
    }

    void read() {
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().chopped(1);
            const QList<QByteArray> words = line.split(' ');
            const QByteArray& kind = words.first();
            const auto decoded = [&](qsizetype i) {
                return i < words.size() ? QUrl::fromPercentEncoding(words[i]) : QString();
            };
            if (kind == "list") {
                list_.clear();
                for (qsizetype i = 1; i < words.size(); ++i)
                    list_.append(decoded(i));
            } else if (kind == "shown") {
                shown_ = decoded(1);
            } else if (kind == "memo") {
                memo_ = decoded(1);
                told_ = true;
            } else if (kind == "done") {
                done_ = true;
            } else {
                ADD_FAILURE() << "the program said: " << line.constData();
            }
        }
    }

    QProcess process_;
    QTemporaryDir state_;
    QTemporaryDir runtime_;
    QStringList list_;
    QString shown_;
    QString memo_;
    bool told_ = false;
    bool done_ = false;
};
