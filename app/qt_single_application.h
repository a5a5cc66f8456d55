#pragma once

#include <QApplication>
#include <QPointer>
#include <QWindow>

class QtLocalPeer;

// The client's application object: one running copy per user session. A later copy hands its message to
// the running one and ends; the running one brings its window to the front.
class QtSingleApplication : public QApplication
{
    Q_OBJECT
public:
    QtSingleApplication(int &argc, char **argv, const QString &appId);

    bool anotherCopyRunning();
    QString id() const;
    QtLocalPeer *peer() const { return m_peer; }

    void setMainWindow(QWindow *window, bool followMessages = false);
    QWindow *mainWindow() const { return m_window; }
    QString lastMessage() const { return m_lastMessage; }

signals:
    void messageReceived(const QString &message);
    // The window was brought to the front on another copy's request.
    void windowActivated();

public slots:
    bool sendMessage(const QString &message, int timeout);
    bool sendMessage(const QString &message) { return sendMessage(message, 5000); }
    void activateWindow();
    void dealMessageReceived(const QString &message);

private:
    QtLocalPeer *m_peer = nullptr;
    QPointer<QWindow> m_window;
    QString m_lastMessage;
};
