/*
 * Turns the controller's banner entries into list rows for QML and exposes each field under a role
 * name such as "img_path". fill points each picture at a copy in the icon folder, asks the
 * controller to download missing copies and reports each request through
 * qmlSign_bool_checkbannerdownloadlist.
 */
#include "ui/activity_list.h"

#include "controller/controller.h"
#include "ui/ui_log.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

ActivityList::ActivityList(QObject *parent)
    : QAbstractListModel(parent)
{ }

int ActivityList::rowCount(const QModelIndex &parent) const
{
    // Rows exist only at the top level, so a valid parent has no children, as a flat list needs.
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant ActivityList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case CateRole:
        return row.cate;
    case ImgPathRole:
        return row.imgPath;
    case NameRole:
        return row.name;
    case SubTitleRole:
        return row.subTitle;
    case TypeRole:
        return row.type;
    case UrlRole:
        return row.url;
    case JumpTypeRole:
        return row.jumpType;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> ActivityList::roleNames() const
{
    return { { CateRole, "cate" }, { ImgPathRole, "img_path" }, { NameRole, "name" },
        { SubTitleRole, "sub_title" }, { TypeRole, "type" }, { UrlRole, "url" },
        { JumpTypeRole, "jump_type" } };
}

void ActivityList::initActivitylist()
{
    Controller *controller = Controller::getInstance();
    // The folder ends in a slash because fill appends file names to it directly.
    fill(controller->getBannerList(), controller->dataFolder() + QStringLiteral("/icon/"));
}

void ActivityList::fill(const QVariantList &banners, const QString &iconFolder)
{
    QDir().mkpath(iconFolder);
    QVector<Row> rows;
    for (const QVariant &entry : banners) {
        const QVariantMap activity = entry.toMap();
        const QString imgUrl = activity.value(QStringLiteral("img")).toString();
        const QString localName = QFileInfo(QUrl(imgUrl).path()).fileName();
        const QString localPath = iconFolder + localName;
        Row row { activity.value(QStringLiteral("cate")).toString(), imgUrl,
            activity.value(QStringLiteral("name")).toString(),
            activity.value(QStringLiteral("sub_title")).toString(),
            activity.value(QStringLiteral("type")).toString(),
            activity.value(QStringLiteral("jump_url")).toString(),
            activity.value(QStringLiteral("jump_type")).toString() };
        // An existing copy replaces the remote URL with a file URL. With no usable name, the
        // remote URL stays and nothing is downloaded.
        if (!localName.isEmpty() && QFileInfo(localPath).isFile()) {
            row.imgPath = QUrl::fromLocalFile(localPath).toString();
        } else if (!localName.isEmpty()) {
            qCInfo(lcUi).noquote() << "<download banner>:" << imgUrl;
            Controller::getInstance()->downloadFile(imgUrl, localPath);
            emit qmlSign_bool_checkbannerdownloadlist(imgUrl, localPath);
        }
        rows.append(row);
    }
    // The rows are built first and swapped in with one reset, so views never see a half-filled
    // list.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}
