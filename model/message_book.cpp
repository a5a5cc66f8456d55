/*
 * Parses message-centre answers into records, tracks the ids seen and the user's selection to
 * build read requests, and plans which pop-up picture to show. MessageBook holds the state:
 * noteReceived feeds the id list that readRequest uses when it is given no id.
 */
#include "model/message_book.h"

#include "model/json_value.h"

QVector<MessageRecord> parseMessages(const QJsonArray &data)
{
    QVector<MessageRecord> messages;
    messages.reserve(data.size());
    for (const QJsonValue &value : data) {
        const QJsonObject item = value.toObject();
        // The values follow MessageRecord's field order, and any non-zero is_read counts as read.
        messages.append(
            { json::integer(item, "id"), json::integer(item, "is_read") != 0, json::text(item, "title"),
                json::text(item, "brief"), json::text(item, "create_time"), json::text(item, "content") });
    }
    return messages;
}

void MessageBook::noteReceived(const QVector<MessageRecord> &messages)
{
    // Ids are appended without a duplicate check, so a message received twice is listed twice.
    for (const MessageRecord &message : messages)
        m_allIds.append(QString::number(message.id));
}

MessageBook::ReadRequest MessageBook::readRequest(const QString &wsId) const
{
    if (wsId.isEmpty()) {
        QString ids;
        for (const QString &id : m_allIds)
            ids += id + QLatin1Char(',');
        return { QStringLiteral("ids"), ids, m_allIds };
    }
    if (wsId.contains(QLatin1Char(',')))
        return { QStringLiteral("ids"), wsId, m_selected };
    return { QStringLiteral("id"), wsId, { wsId } };
}

PopupShow planPopup(const QString &place, const QJsonObject &data, const QString &iconFolder,
    const imagecache::Downloader &download)
{
    const QString img = json::text(data, "img");
    const QString left = json::text(data, "left_img");
    const QString jumpUrl = json::text(data, "jump_url");
    // An image address that names no file is shown from its address; it cannot be cached.
    const QString imgPath = imagecache::localPath(iconFolder, img);

    if (place == QLatin1String("index")) {
        imagecache::ensureCached(iconFolder, img, download);
        const QString leftPath = imagecache::ensureCached(iconFolder, left, download);
        // When the main picture is not at its local path, both pictures are shown from their
        // addresses.
        if (!imagecache::isHaveFile(imgPath))
            return { PopupShow::MainScreen, img, left, jumpUrl };
        return { PopupShow::MainScreen, imgPath, imagecache::isHaveFile(leftPath) ? leftPath : left,
            jumpUrl };
    }
    if (place == QLatin1String("lower_right")) {
        // A lower-right picture that is already cached returns an empty PopupShow of kind None.
        if (imagecache::isHaveFile(imgPath))
            return {};
        imagecache::ensureCached(iconFolder, img, download);
        return { PopupShow::LowerRight, imagecache::isHaveFile(imgPath) ? imgPath : img, QString(), jumpUrl };
    }
    // Any other place shows nothing.
    return {};
}
