#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include "model/image_cache.h"

// One message of the message-centre answer.
struct MessageRecord
{
    int id = 0;
    bool read = false;
    QString title;
    QString brief;
    QString createTime;
    QString content;
};

QVector<MessageRecord> parseMessages(const QJsonArray &data);

// Which message ids the client has seen and which the user marked for deletion.
class MessageBook
{
public:
    // What a read request sends ("ids" or "id") and which ids the screens are told were read.
    struct ReadRequest
    {
        QString field;
        QString value;
        QStringList reported;
    };

    void noteReceived(const QVector<MessageRecord> &messages);
    QStringList allIds() const { return m_allIds; }

    // An empty id reads every known message; an id list with "," reads the selection.
    ReadRequest readRequest(const QString &wsId) const;

    void select(const QString &id) { m_selected.append(id); }
    void deselect(const QString &id) { m_selected.removeAll(id); }
    void clearSelection() { m_selected.clear(); }
    bool isSelected(int id) const { return m_selected.contains(QString::number(id)); }
    bool selectionEmpty() const { return m_selected.isEmpty(); }
    int selectionSize() const { return m_selected.size(); }
    QString selectionText() const { return m_selected.join(QLatin1Char(',')); }

private:
    QStringList m_allIds; // in order of arrival; grows while the client runs
    QStringList m_selected;
};

// What a pop-up answer makes the screens show.
struct PopupShow
{
    enum Kind { None, MainScreen, LowerRight };
    Kind kind = None;
    QString img;
    QString left;
    QString jumpUrl;
};

// Handles a "/client/msg/popup" answer for `place`: fetches the pictures into `iconFolder` and tells
// which pop-up to show. The main-screen pop-up is shown on every answer; a lower-right picture already
// cached counts as already shown.
PopupShow planPopup(const QString &place, const QJsonObject &data, const QString &iconFolder,
    const imagecache::Downloader &download);
