// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/app/RaiseRequests.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

namespace korvix::ui {
namespace {

// Both messages end in a newline, so each side can wait with canReadLine() until the whole message
// has arrived.
constexpr char kRequest[] = "raise\n";
constexpr char kAnswer[] = "ok\n";

}  // namespace

QString RaiseSocketPath(const QString& folder, const QString& name) { return folder + u'/' + name + QStringLiteral(".raise"); }

void BringForward(QWidget& window) {
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

CRaiseListener::CRaiseListener(const QString& folder, const QString& name, QWidget& window)
    : m_server(new QLocalServer(this)), m_window(&window) {
    const QString path = RaiseSocketPath(folder, name);
    // UserAccessOption limits the socket file to the user who runs the program.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Clears a socket file left at the path, which would otherwise make listen() fail. When
    // listen() fails nothing is connected and IsListening() reports false.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) return;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // Takes every pending connection, since one newConnection signal may stand for several
        // clients.
        while (QLocalSocket* client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (!client->canReadLine()) return;
                // The answer is sent only for the exact request and only while the window still
                // exists. Otherwise the client gets no answer and is disconnected, which also
                // schedules its deletion.
                if (client->readLine(64) == kRequest && m_window) {
                    BringForward(*m_window);
                    client->write(kAnswer);
                    client->flush();
                    emit Raised();
                }
                client->disconnectFromServer();
            });
        }
    });
}

// The server is a child of this object and is deleted with it; close() stops listening first.
CRaiseListener::~CRaiseListener() { m_server->close(); }

bool CRaiseListener::IsListening() const { return m_server->isListening(); }

// False when no copy listens, when the request cannot be written, or when no whole line arrives in
// time. True only when the line read equals kAnswer.
bool AskRunningWindowForward(const QString& folder, const QString& name, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(RaiseSocketPath(folder, name));
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // The answer may arrive in pieces, so waiting goes on until a full line is there.
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    return socket.readLine(64) == kAnswer;
}

}  // namespace korvix::ui
