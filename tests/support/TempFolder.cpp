/*
 * Gives a test a temporary folder laid out like the program's own and reads and writes files in it
 * by paths relative to base(). Item files go through the same two methods with the memo folder put
 * in front. Setup that fails ends the test program, while a failed read just gives an empty array.
 */
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "storage/Cp932.h"

TempFolder::TempFolder() {
    dir_.setAutoRemove(true);
}

QString TempFolder::base() const {
    return dir_.path() + QLatin1Char('/');
}

QString TempFolder::memoFolder() const {
    return base() + QStringLiteral("Penmemo");
}

QString TempFolder::settingsPath() const {
    return base() + QStringLiteral("ペノカ.ini");
}

QString TempFolder::writeFile(const QString& relativePath, const QByteArray& bytes) const {
    const QString path = base() + relativePath;
    // The result is not checked here: without the folder, opening the file fails below.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray TempFolder::readFile(const QString& relativePath) const {
    QFile file(base() + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool TempFolder::exists(const QString& relativePath) const {
    return QFileInfo::exists(base() + relativePath);
}

// The folder name must stay the same as in memoFolder().
QString TempFolder::writeItem(const QString& name, const QByteArray& bytes) const {
    return writeFile(QStringLiteral("Penmemo/") + name + QStringLiteral(".txt"), bytes);
}

QByteArray TempFolder::readItem(const QString& name) const {
    return readFile(QStringLiteral("Penmemo/") + name + QStringLiteral(".txt"));
}

void TempFolder::makeReadOnly(const QString& path) {
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
}

QByteArray Sjis(const char* utf8) {
    const auto bytes = cp932::EncodeStrict(QString::fromUtf8(utf8));
    // A character without a code page 932 form ends the run instead of being replaced.
    if (!bytes)
        qFatal("no code page 932 form: %s", utf8);
    return *bytes;
}
