#pragma once
// One running application per user and home: a second start hands "open the dashboard" to the
// one that runs and ends, as reopening an application does. A local (Unix domain) socket that
// only the user can reach carries the request.
#include "platform/uniquefd.h"

#include <QObject>

class QSocketNotifier;

namespace kv {

// The socket of this user's running application for this home.
QString instanceSocketPath();

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Asks a running instance to reopen; true when one answered (this start should end then).
    static bool forwardToRunning(int timeoutMs = 1000);
    // Listens for later starts; false when the socket could not be made (the start goes on).
    bool listen();
    // Stops listening (at quit, so a relaunch does not reach the instance that is ending).
    void close();

signals:
    void reopenRequested();

private:
    void acceptOne();

    platform::UniqueFd fd_;
    QString path_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kv
