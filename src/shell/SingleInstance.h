#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QLocalServer;

namespace quillary::storage {
class FolderLock;
}

namespace quillary::shell {

// Where the program holding a data folder can be reached, as it writes it into the folder's lock
// file once it holds the lock:
//
//   quillary-holder 1
//   pid <its process id>
//   bus <its unique name on the session bus>      (when it is on one)
//   socket <the local socket it listens on>       (when it listens on one)
//   end
struct HolderNote {
    qint64 pid = 0;
    QString busName;
    QString socketPath;
};

std::string formatNote(const HolderNote& note);
// The note in `text`, or nothing unless it is whole and well-formed. A bus name comes through
// only in the form of a unique name (":1.42"); a socket path only absolute and free of control
// characters. Whether to call either is still the reader's decision.
std::optional<HolderNote> parseNote(std::string_view text);

// The local socket on which the program holding `dataFolder` listens: in the user's runtime
// folder, named after the data folder's path, so that programs on different data folders never
// meet there.
QString activationSocketPath(const std::filesystem::path& dataFolder);

// The running program's ear for a second start: org.freedesktop.Application at /com/quillary/app
// on the session bus (its unique name, and the application id when no other program has it) and
// a local socket. Either asks it to bring its window forward; callers of another user are refused.
class ActivationListener final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActivationListener)
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    using Diagnostic = std::function<void(const std::string&)>;

    // Listens on the session bus when there is one, and on `socketPath` (an empty path: none).
    ActivationListener(const QString& socketPath, Diagnostic diagnostic, QObject* parent = nullptr);
    ~ActivationListener() override;

    // Who this program is and where it listens, for the lock file.
    HolderNote note() const;

signals:
    // Another start asked for the window; `caller` is its process id (0 when unknown), `channel`
    // says how it asked ("session bus" or "socket").
    void activationRequested(qint64 caller, const QString& channel);

public slots:
    // The standard activation call; `platformData` is not used.
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);

private:
    void acceptSocketPeers();

    Diagnostic m_diagnostic;
    QLocalServer* m_server = nullptr;
    QString m_busName;
    QString m_socketPath;
};

// The second start's side, called while `lock` is Busy: asks the program that holds it to bring
// its window forward. Reads the holder's note again and again until it is there (the holder may
// be starting up) and calls only what the note names and this program can vouch for: a unique
// name on this session bus owned by this user and by the note's process, or the socket
// `expectedSocket` when the note names exactly that one and its peer is this user. True once the
// holder answered within `limit`.
bool askHolderToComeForward(const storage::FolderLock& lock, const QString& expectedSocket,
                            std::chrono::milliseconds limit);

} // namespace quillary::shell
