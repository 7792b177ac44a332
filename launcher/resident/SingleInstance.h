#pragma once

#include "GlobalHotkey.h"

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QLocalServer;
class QLocalSocket;

// One launcher per executable folder (its files live there) and user. The first start holds a
// lock file and listens on a local socket, both named from the folder; a later start finds the
// lock held, asks the running one through the socket to come to the front and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Claim {
        First,      // this process is the launcher of the folder: listen() next
        HandedOver, // a running launcher took the request: end at once
        Alone,      // neither could be settled (no lock file, no answer): run without hand-over
    };

    // folder: the executable's folder. The names are placed in runtimeDir when it is an
    // existing absolute folder (XDG_RUNTIME_DIR), else in the user's private place (see
    // platform::privateRuntimePlace; under home); without one the claim runs alone.
    SingleInstance(const QString& folder, const QString& home, const QString& runtimeDir,
                   QObject* parent = nullptr);
    // The executable's folder, the home folder and $XDG_RUNTIME_DIR.
    static QString executableFolder();
    static SingleInstance* forThisProgram(QObject* parent = nullptr);

    // "Kestrovane-" and a hash of the folder's canonical path and the user's home: the same
    // folder spelt differently gives the same name, another folder or user another.
    static QString baseName(const QString& folder, const QString& home);

    // Needs no application object, so that a second start ends before building one.
    // waitMs: how long a start keeps trying to reach a launcher that holds the lock but does not
    // answer yet (it may be starting).
    // toggle: the request for a running launcher is to come to the front or step aside.
    Claim claim(int waitMs = 3000, bool toggle = false);

    // After claim() gave First, with the application object built: serves hand-over requests.
    // A socket left by a launcher that crashed is removed first (the lock says it is stale).
    bool listen();

    QString serverName() const { return m_serverName; }
    QString lockFileName() const { return m_lockFileName; }

signals:
    // A later start asked this launcher to come to the front; tokens: what it brought from the
    // desktop to hand the focus over with.
    void summoned(const platform::FocusTokens& tokens);
    // A later start with --toggle: to the front, or aside when in front.
    void toggled(const platform::FocusTokens& tokens);
    // Setup asked this launcher to close, as its close button does, before it replaces the
    // folder's files.
    void closeRequested();

private:
    struct Place
    {
        QString serverName;
        QString lockFileName;
    };
    // Asks the launcher at serverName to come to the front; false when none answers.
    bool summon(const QString& serverName) const;
    // True when a launcher of this folder holds its channel in another place and took the
    // request to come to the front.
    bool handOverElsewhere();
    void serve(QLocalSocket* socket);
    // One line from a client (without its line break). Requests to come are added here.
    void handle(const QByteArray& request, QLocalSocket* socket);

    int m_clients = 0; // connections being served
    QString m_serverName;
    QString m_lockFileName;
    std::unique_ptr<QLockFile> m_lock;
    std::vector<Place> m_elsewhere; // the other places a launcher of this folder may be
    bool m_toggle = false;          // the request a later start makes
    QLocalServer* m_server = nullptr;
};
