/*
 * Runs two Syncthing servers on the loopback address as child processes and steers them by REST
 * requests and signals. start() works in three passes: it generates both identities, then writes
 * each configuration and launches its monitor, then finds the workers in /proc. The waiting
 * methods poll the servers through request(), whose null answer stands for failure, so a server
 * that is still starting or does not answer just means another round. What is known of a side
 * lives in its Instance. Pausing and ending must reach both processes of a side, and a paused side
 * has to go on before it can be ended.
 */
#include "support/SyncthingPair.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>

#include "support/Process.h"

namespace {

// Bounds the wait for a scan to be answered and, in stop(), the waits for the monitor and then for
// the worker to end. Stopping a paused side can use all three, so about 30 seconds.
constexpr int kEndMs = 10000;
// Syncthing matches a shared folder by this id, not by label or path, so both configurations and
// the REST queries must use the same one.
constexpr char kFolderId[] = "penmemo";

// A port on 127.0.0.1 that is free now: the one the system gives to a socket bound to port 0.
int FreePort() {
    // Gives 0 on failure, which start() checks for. The socket is closed again before the return,
    // so that the server can bind the port itself.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    // The braces leave sin_port at 0, which makes bind choose a port; getsockname then reads the
    // choice back, in network byte order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Gives 32 letters from a to z, so the key goes into the XML and the HTTP header without escaping.
QByteArray RandomKey() {
    QByteArray key;
    for (int i = 0; i < 32; ++i)
        key += char('a' + QRandomGenerator::global()->bounded(26));
    return key;
}

// The check matters because kill takes 0 as the caller's own process group and -1 as every process
// it may signal. An id here is 0 when the monitor is not running or no worker is known.
void Signal(qint64 pid, int signal) {
    if (pid > 0)
        ::kill(static_cast<pid_t>(pid), signal);
}

// Whether the process runs: it exists and is no zombie waiting for its parent.
bool Alive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state letter stands two characters after the last closing parenthesis: in "12 (a) b) Z
    // 1" that gives Z. The name itself may hold parentheses, so the first one would not do.
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

}  // namespace

// One side's server. The monitor is a child of this process and handled through QProcess; the
// worker is the monitor's child, so it is known by its process id alone.
struct SyncthingPair::Instance {
    QString home;
    QString log;
    QByteArray id;
    // Made once with the object: writeConfiguration() puts it into the side's configuration and
    // request() sends it as X-API-Key, so the two agree.
    QByteArray apiKey = RandomKey();
    int listenPort = 0;
    int guiPort = 0;
    // The configuration format number that the installed program wrote itself, given back to it in
    // the file that replaces the generated one.
    QByteArray version;
    QProcess monitor;
    // 0 while no worker is known: before start() finds it and after stop().
    qint64 worker = 0;
    bool paused = false;
};

QString SyncthingPair::program() {
    return QStandardPaths::findExecutable(QStringLiteral("syncthing"));
}

// Both instances exist from here on, so the other methods use instances_[side] without a null
// check, even when start() was not called or failed.
SyncthingPair::SyncthingPair(const QString& name) : name_(name) {
    for (auto& instance : instances_)
        instance = std::make_unique<Instance>();
}

// Ends the servers before the members go, since dir_ then removes the folder in which they keep
// their homes and logs.
SyncthingPair::~SyncthingPair() {
    stop();
}

QString SyncthingPair::base(Side side) const {
    return dir_.path() + (side == A ? QStringLiteral("/a/") : QStringLiteral("/b/"));
}

QString SyncthingPair::folder(Side side) const {
    return base(side) + name_;
}

// Lets Syncthing make the side's keys and a first configuration, and takes the device id from its
// output and the format number from the file. The home folder must exist; on failure the reason is
// in error_.
bool SyncthingPair::generate(Instance& instance) {
    QProcess generate;
    generate.setProcessChannelMode(QProcess::MergedChannels);
    generate.setWorkingDirectory(dir_.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Puts the side's own home in place of the user's, as start() does for the server.
    environment.insert(QStringLiteral("HOME"), instance.home);
    generate.setProcessEnvironment(environment);
    generate.start(program(),
                   {QStringLiteral("generate"), QStringLiteral("--home=") + instance.home,
                    QStringLiteral("--no-default-folder")});
    // waitForFinished also gives false when the program could not be started, so that case ends
    // here too.
    if (!generate.waitForFinished(60000) || generate.exitCode() != 0) {
        error_ = QStringLiteral("syncthing generate failed: ") +
                 QString::fromLocal8Bit(generate.readAll());
        return false;
    }
    const QByteArray said = generate.readAll();
    // A device id is eight groups of seven characters joined by seven dashes: 8 * 7 + 7 = 63.
    const QRegularExpression idPattern(QStringLiteral("Device ID: ([A-Z0-9-]{63})"));
    const QRegularExpressionMatch id = idPattern.match(QString::fromLatin1(said));
    QFile config(instance.home + QStringLiteral("/config.xml"));
    if (!id.hasMatch() || !config.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("syncthing generate gave no device id or configuration: ") +
                 QString::fromLocal8Bit(said);
        return false;
    }
    instance.id = id.captured(1).toLatin1();
    const QRegularExpressionMatch version =
        QRegularExpression(QStringLiteral("<configuration version=\"(\\d+)\""))
            .match(QString::fromUtf8(config.readAll()));
    // Without a match the number falls back to 36 instead of failing the start.
    instance.version = version.hasMatch() ? version.captured(1).toLatin1() : "36";
    return true;
}

// Replaces the generated config.xml. It needs the ids and ports of both sides, so generate() must
// have succeeded for both before the first call.
bool SyncthingPair::writeConfiguration(Side side) {
    const Instance& self = *instances_[side];
    const Instance& other = *instances_[side == A ? B : A];
    // Only B dials A: when both dial, the first attempts reset each other for tens of seconds.
    const QByteArray otherAddress =
        side == B ? "tcp://127.0.0.1:" + QByteArray::number(other.listenPort) : "dynamic";
    const QByteArray path = folder(side).toHtmlEscaped().toUtf8();
    QByteArray xml;
    xml += "<configuration version=\"" + self.version + "\">\n";
    // A full scan comes only once an hour, so in a test a change is noticed by the watcher, after
    // about a second, or by a call of scan().
    xml += "  <folder id=\"" + QByteArray(kFolderId) + "\" label=\"" + QFile::encodeName(name_) +
           "\" path=\"" + path +
           "\" type=\"sendreceive\" rescanIntervalS=\"3600\" fsWatcherEnabled=\"true\""
           " fsWatcherDelayS=\"1\" ignorePerms=\"false\" autoNormalize=\"true\">\n";
    xml += "    <filesystemType>basic</filesystemType>\n";
    xml += "    <device id=\"" + self.id + "\"></device>\n";
    xml += "    <device id=\"" + other.id + "\"></device>\n";
    // Asks for no reserve of free space, so a nearly full disk does not keep the folder from
    // syncing.
    xml += "    <minDiskFree unit=\"%\">0</minDiskFree>\n";
    // Settings missing from a folder's entry count as zero, not as the defaults: without this
    // one, a conflict would keep no copy of the losing text.
    xml += "    <maxConflicts>10</maxConflicts>\n";
    // Must name the folder that start() makes inside the shared folder; without its marker
    // Syncthing treats the folder as missing and stops syncing it.
    xml += "    <markerName>.stfolder</markerName>\n";
    xml += "  </folder>\n";
    // Both files list both devices, the side's own included. On B, the entry for A holds A's
    // listening port; the other entries say "dynamic".
    for (const Instance* device : {&self, &other}) {
        xml += "  <device id=\"" + device->id + "\" name=\"" +
               (device == &self ? "self" : "other") + "\" compression=\"metadata\">\n";
        xml += "    <address>" + (device == &self ? QByteArray("dynamic") : otherAddress) +
               "</address>\n";
        xml += "  </device>\n";
    }
    // No TLS, because request() speaks plain HTTP over a bare socket.
    xml += "  <gui enabled=\"true\" tls=\"false\">\n";
    xml += "    <address>127.0.0.1:" + QByteArray::number(self.guiPort) + "</address>\n";
    xml += "    <apikey>" + self.apiKey + "</apikey>\n";
    xml += "  </gui>\n";
    xml += "  <options>\n";
    xml += "    <listenAddress>tcp://127.0.0.1:" + QByteArray::number(self.listenPort) +
           "</listenAddress>\n";
    // With both kinds of discovery off, a "dynamic" address leads nowhere, so the fixed address in
    // B's file is what brings the sides together.
    for (const char* off : {"globalAnnounceEnabled", "localAnnounceEnabled", "relaysEnabled",
                            "natEnabled", "startBrowser", "crashReportingEnabled"})
        xml += QByteArray("    <") + off + ">false</" + off + ">\n";
    xml += "    <urAccepted>-1</urAccepted>\n";
    xml += "    <autoUpgradeIntervalH>0</autoUpgradeIntervalH>\n";
    // B is launched on its own and may dial before A listens; this makes it try again after two
    // seconds.
    xml += "    <reconnectionIntervalS>2</reconnectionIntervalS>\n";
    xml += "    <minHomeDiskFree unit=\"%\">0</minHomeDiskFree>\n";
    xml += "  </options>\n";
    xml += "</configuration>\n";
    QFile config(self.home + QStringLiteral("/config.xml"));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        config.write(xml) != xml.size()) {
        error_ = QStringLiteral("cannot write ") + config.fileName();
        return false;
    }
    return true;
}

// Each failing step returns at once with its reason in error_ and leaves running what was started
// before; stop() or the destructor ends that.
bool SyncthingPair::start() {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    if (program().isEmpty()) {
        error_ = QStringLiteral("syncthing is not installed");
        return false;
    }
    // This pass has to be complete for both sides before any configuration is written, as each
    // file names the other side's id and port.
    for (const Side side : {A, B}) {
        Instance& instance = *instances_[side];
        instance.home = base(side) + QStringLiteral("home");
        instance.log = base(side) + QStringLiteral("syncthing.log");
        instance.listenPort = FreePort();
        instance.guiPort = FreePort();
        // The marker by which Syncthing knows the folder is there.
        if (!QDir().mkpath(folder(side) + QStringLiteral("/.stfolder")) ||
            !QDir().mkpath(instance.home) || !generate(instance))
            return false;
        if (instance.listenPort == 0 || instance.guiPort == 0) {
            error_ = QStringLiteral("no free port on 127.0.0.1");
            return false;
        }
    }
    for (const Side side : {A, B}) {
        if (!writeConfiguration(side))
            return false;
        Instance& instance = *instances_[side];
        instance.monitor.setProcessChannelMode(QProcess::MergedChannels);
        // What the monitor prints goes to a file of its own; logTail() reads the one given with
        // --logfile.
        instance.monitor.setStandardOutputFile(instance.log + QStringLiteral(".out"));
        // With --no-restart the monitor does not replace a worker that ends, so the worker id
        // found below stays the right one.
        process::Launch(instance.monitor, program(),
                        {QStringLiteral("serve"), QStringLiteral("--home=") + instance.home,
                         QStringLiteral("--no-browser"), QStringLiteral("--no-restart"),
                         QStringLiteral("--logfile=") + instance.log},
                        {{QStringLiteral("HOME"), instance.home},
                         {QStringLiteral("STNOUPGRADE"), QStringLiteral("1")},
                         {QStringLiteral("STNODEFAULTFOLDER"), QStringLiteral("1")}});
        if (instance.monitor.state() != QProcess::Running) {
            error_ = QStringLiteral("syncthing serve did not start");
            return false;
        }
    }
    // The monitor starts the worker, which does the syncing, as its child.
    for (const Side side : {A, B}) {
        Instance& instance = *instances_[side];
        // Waiting ends either with a worker found or with the monitor gone, so that an early end
        // does not cost the full 30 seconds. The check of worker below tells the two apart.
        const bool found = process::WaitUntil(
            [&] {
                const QList<qint64> children = childrenOf(instance.monitor.processId());
                instance.worker = children.isEmpty() ? 0 : children.first();
                return instance.worker != 0 || instance.monitor.state() != QProcess::Running;
            },
            30000);
        if (!found || instance.worker == 0) {
            error_ = QStringLiteral("syncthing started no worker:\n") +
                     QString::fromLocal8Bit(logTail(side));
            return false;
        }
    }
    return true;
}

// Goes through /proc once and compares the parent id of each process; the result is a snapshot,
// empty when there are no children.
QList<qint64> SyncthingPair::childrenOf(qint64 pid) {
    QList<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 candidate = entry.toLongLong(&number);
        // Leaves out entries that are no process, such as "self" or "sys".
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(candidate));
        // A process may end between the listing and this line; it is then passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses, so the fields
        // are counted from the last closing parenthesis.
        const QByteArray line = stat.readAll();
        // From "12 (a b) S 7 ..." this leaves "S 7 ...", so fields[0] is the state and fields[1]
        // the parent's id, 7.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid)
            children.append(candidate);
    }
    return children;
}

// Sends one request over a blocking socket and reads until the server closes. A null array means
// no connection, a timeout or a status other than 200; callers must tell it from an empty answer
// by isNull().
QByteArray SyncthingPair::request(Side side, const QByteArray& method,
                                  const QByteArray& path) const {
    const Instance& instance = *instances_[side];
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    // Holds for each single send and receive. The system still completes connections for a server
    // stopped by SIGSTOP, so without a limit the wait for its answer would not end.
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(instance.guiPort));
    QByteArray response;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // HTTP/1.0 makes the server close the connection after its answer, which ends the reading
        // loop, and keeps the body free of chunk marks.
        const QByteArray text = method + ' ' + path +
                                " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n"
                                "X-API-Key: " +
                                instance.apiKey + "\r\n\r\n";
        // MSG_NOSIGNAL turns a connection closed by the server into an error here; otherwise
        // SIGPIPE would end the test program.
        if (::send(fd, text.constData(), size_t(text.size()), MSG_NOSIGNAL) == text.size()) {
            char buffer[4096];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                response.append(buffer, n);
        }
    }
    ::close(fd);
    const qsizetype body = response.indexOf("\r\n\r\n");
    if (!response.startsWith("HTTP/1.") || !response.contains(" 200 ") || body < 0)
        return {};
    // An answer without a body is no failure: not null, though empty.
    const QByteArray answer = response.mid(body + 4);
    return answer.isNull() ? QByteArray("") : answer;
}

// A failed request parses to an empty object, in which "connected" reads as false, so a server
// that is not up yet is simply asked again.
bool SyncthingPair::waitConnected(int milliseconds) {
    return process::WaitUntil(
        [&] {
            for (const Side side : {A, B}) {
                const QByteArray other = instances_[side == A ? B : A]->id;
                const QJsonObject connections =
                    QJsonDocument::fromJson(request(side, "GET", "/rest/system/connections"))
                        .object()
                        .value(QStringLiteral("connections"))
                        .toObject();
                if (!connections.value(QString::fromLatin1(other))
                         .toObject()
                         .value(QStringLiteral("connected"))
                         .toBool())
                    return false;
            }
            return true;
        },
        milliseconds);
}

// Asks this side for its view of the other device. A failed request or a missing figure gives -1,
// so it cannot pass for 0, nothing lacking.
int SyncthingPair::otherNeeds(Side side) const {
    const QByteArray other = instances_[side == A ? B : A]->id;
    const QJsonObject completion =
        QJsonDocument::fromJson(
            request(side, "GET",
                    QByteArray("/rest/db/completion?folder=") + kFolderId + "&device=" + other))
            .object();
    return completion.value(QStringLiteral("needItems")).toInt(-1);
}

// A side's own state is not enough: just after A takes in a change, B may still be idle and need
// nothing because it has not heard of it. A's count for B then is above 0. A change that no scan
// has seen yet shows in none of these figures.
bool SyncthingPair::waitInSync(int milliseconds) {
    return process::WaitUntil(
        [&] {
            for (const Side side : {A, B}) {
                const QJsonObject status =
                    QJsonDocument::fromJson(
                        request(side, "GET", QByteArray("/rest/db/status?folder=") + kFolderId))
                        .object();
                if (status.value(QStringLiteral("state")).toString() != QLatin1String("idle") ||
                    status.value(QStringLiteral("needTotalItems")).toInt(-1) != 0 ||
                    otherNeeds(side) != 0)
                    return false;
            }
            return true;
        },
        milliseconds);
}

// Tests for null, so any answer with status 200 counts, even one without a body.
bool SyncthingPair::answers(Side side) const {
    return !request(side, "GET", "/rest/system/ping").isNull();
}

// The worker's id stays in the list until stop() clears it, also when that process has ended by
// itself; isRunning() tells.
QList<qint64> SyncthingPair::processIds(Side side) const {
    const Instance& instance = *instances_[side];
    QList<qint64> ids;
    for (const qint64 id : {instance.monitor.processId(), instance.worker}) {
        if (id > 0)
            ids.append(id);
    }
    return ids;
}

bool SyncthingPair::isRunning(qint64 pid) {
    return Alive(pid);
}

// Gives false and sends nothing unless both processes run.
bool SyncthingPair::pause(Side side) {
    Instance& instance = *instances_[side];
    if (instance.monitor.state() != QProcess::Running || !Alive(instance.worker))
        return false;
    // Stopping the monitor alone does not pause the syncing: the worker does it.
    Signal(instance.monitor.processId(), SIGSTOP);
    Signal(instance.worker, SIGSTOP);
    instance.paused = true;
    return true;
}

// Also gives false when the scan is not answered in time, although the side then runs again and no
// longer counts as paused.
bool SyncthingPair::resume(Side side) {
    Instance& instance = *instances_[side];
    if (!instance.paused)
        return false;
    // The reverse order of pause(): the monitor is stopped first and goes on last, so it does not
    // run while its worker is held.
    Signal(instance.worker, SIGCONT);
    Signal(instance.monitor.processId(), SIGCONT);
    instance.paused = false;
    // The watcher may have lost what changed while the worker was stopped (a change then is
    // left waiting for the next full scan, an hour away): the folder is scanned now.
    return scan(side);
}

bool SyncthingPair::scan(Side side) {
    // The request answers once the scan is done; a side that just went on may take a moment.
    return process::WaitUntil(
        [&] {
            // A finished scan answers with an empty body, hence the test for null. A request that
            // gets no answer within two seconds counts as failed and is sent again until the
            // deadline.
            return !request(side, "POST", QByteArray("/rest/db/scan?folder=") + kFolderId).isNull();
        },
        kEndMs);
}

// At most the last 4000 bytes; empty when the log cannot be opened, as before start().
QByteArray SyncthingPair::logTail(Side side) const {
    QFile file(instances_[side]->log);
    return file.open(QIODevice::ReadOnly) ? file.readAll().right(4000) : QByteArray();
}

// Can be called at any time and more than once: a side that was not started, or is already ended,
// has no running monitor and a worker id of 0, and is passed over.
void SyncthingPair::stop() {
    for (const Side side : {A, B}) {
        const std::unique_ptr<Instance>& instance = instances_[side];
        // A stopped process does not act on SIGTERM until it goes on, so without this the wait
        // below would run to its deadline.
        if (instance->paused)
            resume(side);
        if (instance->monitor.state() != QProcess::NotRunning) {
            instance->monitor.terminate();
            if (!instance->monitor.waitForFinished(kEndMs))
                process::EndIfRunning(instance->monitor);
        }
        // The monitor passes the end on to its worker; one still running after the monitor
        // ended is ended by its id.
        if (Alive(instance->worker)) {
            // The worker is no child of this process and cannot be waited for, so its end is
            // watched in /proc, where a zombie counts as ended.
            Signal(instance->worker, SIGTERM);
            if (!process::WaitUntil([&] { return !Alive(instance->worker); }, kEndMs))
                Signal(instance->worker, SIGKILL);
        }
        // The system may give the id to another process later; clearing it keeps a later call from
        // signalling that one.
        instance->worker = 0;
    }
}
