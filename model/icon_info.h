/*
 * Declares a QObject with six properties registered through Q_PROPERTY: an id, two image
 * addresses, a link and two paths. Each is read by an inline getter, written by a setter and
 * announced by its own change signal. The object only holds values; nothing here loads images or
 * checks paths.
 */
#pragma once

#include <QObject>
#include <QString>

// One side-bar icon of the remote configuration: its link and its coloured and grey images.
class IconInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int qId READ qId WRITE setQId NOTIFY qIdChanged)
    Q_PROPERTY(QString qImgHover READ qImgHover WRITE setQImgHover NOTIFY qImgHoverChanged)
    Q_PROPERTY(QString qImgDefault READ qImgDefault WRITE setQImgDefault NOTIFY qImgDefaultChanged)
    Q_PROPERTY(QString qUrl READ qUrl WRITE setQUrl NOTIFY qUrlChanged)
    Q_PROPERTY(QString qHoverPath READ qHoverPath WRITE setQHoverPath NOTIFY qHoverPathChanged)
    Q_PROPERTY(QString qDefaultPath READ qDefaultPath WRITE setQDefaultPath NOTIFY qDefaultPathChanged)
public:
    // With a parent, the object is deleted along with it in the usual QObject way.
    explicit IconInfo(QObject *parent = nullptr);

    int qId() const { return m_id; }
    QString qImgHover() const { return m_imgHover; }
    QString qImgDefault() const { return m_imgDefault; }
    QString qUrl() const { return m_url; }
    QString qHoverPath() const { return m_hoverPath; }
    QString qDefaultPath() const { return m_defaultPath; }

    void setQId(int value);
    void setQImgHover(const QString &value);
    void setQImgDefault(const QString &value);
    void setQUrl(const QString &value);
    void setQHoverPath(const QString &value);
    void setQDefaultPath(const QString &value);

signals:
    void qIdChanged();
    void qImgHoverChanged();
    void qImgDefaultChanged();
    void qUrlChanged();
    void qHoverPathChanged();
    void qDefaultPathChanged();

private:
    // Stays 0 until setQId assigns an id; the strings start empty.
    int m_id = 0;
    QString m_imgHover;
    QString m_imgDefault;
    QString m_url;
    QString m_hoverPath;
    QString m_defaultPath;
};
