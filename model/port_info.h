#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

// One local port of the transit service and the line bound to it, as the screens read it.
class PortInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool qUsed READ qUsed WRITE setQUsed NOTIFY usedChanged)
    Q_PROPERTY(int qPort READ qPort WRITE setQPort NOTIFY portChanged)
    Q_PROPERTY(QString qLineType READ qLineType WRITE setQLineType NOTIFY lineTypeChanged)
    Q_PROPERTY(QObject *qLineInfo READ qLineInfo WRITE setQLineInfo)
    Q_PROPERTY(QString qAllocate READ qAllocate WRITE setQAllocate NOTIFY allocateChanged)
public:
    explicit PortInfo(QObject *parent = nullptr);
    PortInfo(int port, QObject *parent);

    bool qUsed() const { return m_used; }
    int qPort() const { return m_port; }
    QString qLineType() const { return m_lineType; }
    // The bound line (a ProxyServerInfo), or nullptr; reads as nullptr once the line is deleted.
    QObject *qLineInfo() const { return m_lineInfo.data(); }
    QString qAllocate() const { return m_allocate; }

    void setQUsed(bool value);
    void setQPort(int value);
    void setQLineType(const QString &value);
    void setQLineInfo(QObject *value);
    void setQAllocate(const QString &value);

    Q_INVOKABLE QString getLineType() const { return m_lineType; }

signals:
    void usedChanged();
    void portChanged();
    void lineTypeChanged();
    void allocateChanged();

private:
    bool m_used = false;
    int m_port = 0;
    QString m_lineType;
    // The line is owned by the lists of lines, which may delete it while the port still names it.
    QPointer<QObject> m_lineInfo;
    QString m_allocate;
};
