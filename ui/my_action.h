#pragma once

#include <QAction>
#include <QUrl>

// An action of a tray or context menu declared in QML; its icon is given as a URL.
class MyAction : public QAction
{
    Q_OBJECT
    Q_PROPERTY(QUrl icon READ iconUrl WRITE setIcon NOTIFY iconChanged)
public:
    explicit MyAction(QObject *parent = nullptr);
    QUrl iconUrl() const { return m_iconUrl; }
    using QAction::setIcon;

signals:
    void iconChanged();

public slots:
    void setIcon(const QUrl &url);

private:
    QUrl m_iconUrl;
};

// The path a QIcon loads for an icon URL: the local file of a file URL, ":/x" for "qrc:/x", else the text.
QString iconPathForUrl(const QUrl &url);
