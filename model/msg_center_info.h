/*
 * Declares a QObject that holds one message-centre entry as six QML properties, each with a
 * getter, a setter and a change signal.
 */
#pragma once

#include <QObject>
#include <QString>

// One message of the message centre.
class MsgCenterInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int qId READ qId WRITE setQId NOTIFY qIdChanged)
    Q_PROPERTY(bool qUsed READ qUsed WRITE setQUsed NOTIFY qUsedChanged)
    Q_PROPERTY(QString qTitleOne READ qTitleOne WRITE setQTitleOne NOTIFY qTitleOneChanged)
    Q_PROPERTY(QString qTitleTwo READ qTitleTwo WRITE setQTitleTwo NOTIFY qTitleTwoChanged)
    Q_PROPERTY(QString qShowTime READ qShowTime WRITE setQShowTime NOTIFY qShowTimeChanged)
    Q_PROPERTY(QString qShowInfo READ qShowInfo WRITE setQShowInfo NOTIFY qShowInfoChanged)
public:
    // The parent takes ownership of the entry when one is given.
    explicit MsgCenterInfo(QObject *parent = nullptr);

    int qId() const { return m_id; }
    bool qUsed() const { return m_used; }
    QString qTitleOne() const { return m_titleOne; }
    QString qTitleTwo() const { return m_titleTwo; }
    QString qShowTime() const { return m_showTime; }
    QString qShowInfo() const { return m_showInfo; }

    // Each setter skips both the assignment and the signal when the value is unchanged.
    void setQId(int value);
    void setQUsed(bool value);
    void setQTitleOne(const QString &value);
    void setQTitleTwo(const QString &value);
    void setQShowTime(const QString &value);
    void setQShowInfo(const QString &value);

signals:
    // Each signal is emitted only by its own setter, so code that writes the fields directly would
    // leave the screens unnotified.
    void qIdChanged();
    void qUsedChanged();
    void qTitleOneChanged();
    void qTitleTwoChanged();
    void qShowTimeChanged();
    void qShowInfoChanged();

private:
    // A new entry has id 0, is unused and has empty texts until the setters fill it.
    int m_id = 0;
    bool m_used = false;
    QString m_titleOne;
    QString m_titleTwo;
    QString m_showTime;
    QString m_showInfo;
};
