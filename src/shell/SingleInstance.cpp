/*
 * Lets a second start find the program that holds a folder and ask it to show its window. The
 * holder's ActivationListener opens a session bus object and a local socket, and formatNote writes
 * down whichever of them worked. The second start runs askHolderToComeForward, which reads and
 * parses that note, tries the bus, then the socket, and begins again until the deadline. Both ways
 * end in activationRequested, and outside Windows each side checks that the other belongs to the
 * same user.
 */
#include "shell/SingleInstance.h"

#include "storage/DataFolder.h"
#include "storage/FolderLock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <charconv>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace quillary::shell {

namespace {

constexpr std::string_view kNoteHeading = "quillary-holder 1";
constexpr auto kObjectPath = "/com/quillary/app";
constexpr auto kInterface = "org.freedesktop.Application";
constexpr QByteArrayView kRequest = "activate\n";
constexpr QByteArrayView kAnswer = "ok\n";
// A peer that connects and says nothing is let go after this long.
constexpr int kPeerPatienceMs = 2000;
// How often the second start looks at the note again while the holder is starting up.
constexpr qint64 kNoteRetryMs = 50;

QString applicationId() {
    return QString::fromUtf8(storage::kApplicationId.data(),
                             qsizetype(storage::kApplicationId.size()));
}

// Of "pid 7", a line feed and "en", only "pid 7" comes back. The views point into text, which must
// outlive them.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> found;
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos) {
            break; // a last line without its line feed is not whole yet
        }
        found.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return found;
}

// ":1.42" passes, a well-known name such as com.quillary.app does not.
bool isUniqueBusName(const QString& name) {
    static const QRegularExpression shape(QStringLiteral("^:[0-9]{1,9}\\.[0-9]{1,12}$"));
    return shape.match(name).hasMatch();
}

bool isPlainAbsolutePath(std::string_view path) {
    if (path.empty() || path.size() > 1024) {
        return false;
    }
    for (const char c : path) {
        // char may be signed: without the cast the bytes of non-ASCII UTF-8 would be negative and
        // taken for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return false;
        }
    }
#ifdef _WIN32
    return true;
#else
    return path.front() == '/';
#endif
}

// The user and process at the other end of a local socket; nothing where the system cannot say.
struct Peer {
    // 0 where the process is not known, as on systems that report only the user.
    qint64 pid = 0;
    bool sameUser = false;
};

Peer peerOf(const QLocalSocket& socket) {
    Peer peer;
#if defined(__linux__)
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                   &credentials, &size) == 0) {
        peer.pid = credentials.pid;
        peer.sameUser = credentials.uid == ::getuid();
    }
#elif !defined(_WIN32)
    uid_t uid = 0;
    gid_t gid = 0;
    if (getpeereid(static_cast<int>(socket.socketDescriptor()), &uid, &gid) == 0) {
        peer.sameUser = uid == ::getuid();
    }
#else
    // The pipe is made for this user alone (QLocalServer::UserAccessOption).
    Q_UNUSED(socket);
    peer.sameUser = true;
#endif
    return peer;
}

bool sameUserOnBus(QDBusConnectionInterface& bus, const QString& name) {
#ifdef _WIN32
    Q_UNUSED(bus);
    Q_UNUSED(name);
    return true;
#else
    // The bus itself is asked for the owner; a name that has gone gives an invalid reply and
    // counts as another user's.
    const QDBusReply<uint> uid = bus.serviceUid(name);
    return uid.isValid() && uid.value() == ::getuid();
#endif
}

int remainingMs(const QDeadlineTimer& deadline) {
    // Never negative, since Qt's waiting calls take -1 as no limit.
    return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
}

bool askOverBus(const HolderNote& note, const QDeadlineTimer& deadline) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (note.busName.isEmpty() || !bus.isConnected() || !bus.interface()) {
        return false;
    }
    // The name must be the holder's: this user's, and the process the note names.
    QDBusConnectionInterface& names = *bus.interface();
    if (!sameUserOnBus(names, note.busName)) {
        return false;
    }
    const QDBusReply<uint> pid = names.servicePid(note.busName);
    // A note may outlive its writer, and the name in it may since belong to another process; only
    // the pid named beside it is accepted.
    if (!pid.isValid() || qint64(pid.value()) != note.pid) {
        return false;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(note.busName, QLatin1String(kObjectPath),
                                       QLatin1String(kInterface), QStringLiteral("Activate"));
    call << QVariantMap();
    // An error or a timeout comes back as a message of another type and so as false; the socket is
    // then tried.
    const QDBusMessage reply = bus.call(call, QDBus::Block, std::max(1, remainingMs(deadline)));
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool askOverSocket(const HolderNote& note, const QString& expectedSocket,
                   const QDeadlineTimer& deadline) {
    // Only the socket this folder's holder is known to use: a path the note makes up is never
    // connected to.
    if (note.socketPath.isEmpty() || expectedSocket.isEmpty() ||
        note.socketPath != expectedSocket) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(expectedSocket);
    if (!socket.waitForConnected(remainingMs(deadline)) || !peerOf(socket).sameUser) {
        return false;
    }
    socket.write(kRequest.data(), kRequest.size());
    if (!socket.waitForBytesWritten(remainingMs(deadline))) {
        return false;
    }
    // The answer may come in pieces. The loop ends at 3 bytes, at the deadline or when the peer
    // goes, and a shorter answer fails the comparison below.
    while (socket.bytesAvailable() < kAnswer.size() && !deadline.hasExpired() &&
           socket.waitForReadyRead(remainingMs(deadline))) {
    }
    return socket.read(kAnswer.size()) == kAnswer;
}

} // namespace

// For pid 4321 and bus name :1.42 without a socket the lines are the heading, "pid 4321", "bus
// :1.42" and "end". Addresses that are empty are left out, and the final line lets parseNote tell
// a whole note from a partial one.
std::string formatNote(const HolderNote& note) {
    std::string text(kNoteHeading);
    text += "\npid " + std::to_string(note.pid) + "\n";
    if (!note.busName.isEmpty()) {
        text += "bus " + note.busName.toStdString() + "\n";
    }
    if (!note.socketPath.isEmpty()) {
        text += "socket " + note.socketPath.toStdString() + "\n";
    }
    return text + "end\n";
}

// Accepts a note only as a whole: one bad value or a line without a space rejects it. A repeated
// key overwrites the earlier value, and nothing after the end line is looked at.
std::optional<HolderNote> parseNote(std::string_view text) {
    const auto found = lines(text);
    if (found.empty() || found.front() != kNoteHeading) {
        return std::nullopt;
    }
    HolderNote note;
    for (std::size_t i = 1; i < found.size(); ++i) {
        const std::string_view line = found[i];
        if (line == "end") {
            if (note.pid <= 0) {
                return std::nullopt;
            }
            return note;
        }
        const auto space = line.find(' ');
        if (space == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view key = line.substr(0, space);
        const std::string_view value = line.substr(space + 1);
        if (key == "pid") {
            qint64 pid = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), pid);
            // The entire value has to be a positive number: "12x" stops before the end, and too
            // large a number sets error.
            if (error != std::errc() || end != value.data() + value.size() || pid <= 0) {
                return std::nullopt;
            }
            note.pid = pid;
        } else if (key == "bus") {
            const QString name = QString::fromUtf8(value.data(), qsizetype(value.size()));
            if (!isUniqueBusName(name)) {
                return std::nullopt;
            }
            note.busName = name;
        } else if (key == "socket") {
            if (!isPlainAbsolutePath(value)) {
                return std::nullopt;
            }
            note.socketPath = QString::fromUtf8(value.data(), qsizetype(value.size()));
        } // other keys belong to a later version and are passed over
    }
    return std::nullopt; // no end: not written whole yet
}

// Holder and second start each work the path out from the folder alone, so they must arrive at the
// same string. The first 16 hex digits of the hash keep the name's length constant however long
// the folder's path. Normalising makes /a/./b and /a/b agree, but reads nothing from disk.
QString activationSocketPath(const std::filesystem::path& dataFolder) {
    const auto utf8 = dataFolder.lexically_normal().u8string();
    const QByteArray digest =
        QCryptographicHash::hash(
            QByteArray(reinterpret_cast<const char*>(utf8.data()), qsizetype(utf8.size())),
            QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    const QString name = QStringLiteral("quillary-") + QString::fromLatin1(digest);
#ifdef _WIN32
    return name; // a named pipe of this session
#else
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        return {};
    }
    return runtime + QLatin1Char('/') + name + QStringLiteral(".socket");
#endif
}

// The bus and the socket are set up independently. One that fails leaves its string empty, and the
// note then says nothing of it.
ActivationListener::ActivationListener(const QString& socketPath, Diagnostic diagnostic,
                                       QObject* parent)
    : QObject(parent)
    , m_diagnostic(std::move(diagnostic)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.registerObject(QLatin1String(kObjectPath), this,
                                                QDBusConnection::ExportScriptableSlots)) {
        m_busName = bus.baseService();
        // Best effort: with several data folders in one session only the first has the name,
        // and a second start never relies on it.
        bus.registerService(applicationId());
    }
    if (socketPath.isEmpty()) {
        return;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whatever is at this path was left by an earlier holder of this folder: the lock says that
    // no live program uses it.
    QLocalServer::removeServer(socketPath);
    if (!m_server->listen(socketPath)) {
        m_diagnostic("Cannot listen for other starts on " + socketPath.toStdString() + ": " +
                     m_server->errorString().toStdString());
        return;
    }
    // Set only once listening works, so the note never names a socket that could not be opened.
    m_socketPath = socketPath;
    connect(m_server, &QLocalServer::newConnection, this, &ActivationListener::acceptSocketPeers);
}

ActivationListener::~ActivationListener() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!m_busName.isEmpty()) {
        bus.unregisterObject(QLatin1String(kObjectPath));
    }
    if (m_server) {
        m_server->close(); // removes the socket file
    }
}

HolderNote ActivationListener::note() const {
    return HolderNote{QCoreApplication::applicationPid(), m_busName, m_socketPath};
}

// A direct call, not over the bus, skips the check and reports caller 0, as does a sender whose
// pid the bus cannot give.
void ActivationListener::Activate(const QVariantMap&) {
    qint64 caller = 0;
    if (calledFromDBus()) {
        QDBusConnectionInterface* names = connection().interface();
        const QString sender = message().service();
        if (!names || !sameUserOnBus(*names, sender)) {
            sendErrorReply(QDBusError::AccessDenied,
                           QStringLiteral("Only this user's programs may ask for the window"));
            return;
        }
        const QDBusReply<uint> pid = names->servicePid(sender);
        caller = pid.isValid() ? qint64(pid.value()) : 0;
    }
    emit activationRequested(caller, QStringLiteral("session bus"));
}

void ActivationListener::acceptSocketPeers() {
    // One newConnection may stand for several waiting peers, so the queue is emptied.
    while (QLocalSocket* peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        const Peer who = peerOf(*peer);
        if (!who.sameUser) {
            peer->abort();
            peer->deleteLater();
            continue;
        }
        QTimer::singleShot(kPeerPatienceMs, peer, [peer] { peer->abort(); });
        connect(peer, &QLocalSocket::readyRead, this, [this, peer, caller = who.pid] {
            // Bytes stay buffered until all 9 of the request are there; the next readyRead looks
            // again.
            if (peer->bytesAvailable() < kRequest.size()) {
                return;
            }
            if (peer->read(kRequest.size()) == kRequest) {
                emit activationRequested(caller, QStringLiteral("socket"));
                peer->write(kAnswer.data(), kAnswer.size());
            }
            // Unlike abort, this sends what is still waiting to be written, the answer included,
            // before it closes.
            peer->disconnectFromServer();
        });
    }
}

// Bus and socket share one deadline, so a slow bus leaves the socket less time. A note that is
// empty or half written is tried again after a nap, while a failure to read it ends the wait at
// once. With a limit of 1500 ms and naps of 50 ms there are about 30 tries at most.
bool askHolderToComeForward(const storage::FolderLock& lock, const QString& expectedSocket,
                            std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    while (!deadline.hasExpired()) {
        const auto text = lock.readNote();
        if (!text) {
            return false;
        }
        if (const auto note = parseNote(text.value())) {
            if (askOverBus(*note, deadline) || askOverSocket(*note, expectedSocket, deadline)) {
                return true;
            }
        }
        // The last nap is cut to the time left: with 20 ms to go it sleeps 20, not 50.
        QThread::msleep(
            static_cast<unsigned long>(std::min<qint64>(kNoteRetryMs, deadline.remainingTime())));
    }
    return false;
}

} // namespace quillary::shell
