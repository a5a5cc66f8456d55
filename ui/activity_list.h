#pragma once

#include <QAbstractListModel>
#include <QVariantList>
#include <QVector>

// The banner activities of the main screen ("kw.ActivityList"). Each row's picture is a local copy in the
// data folder's "icon/" folder; a missing copy is fetched and the row shows the remote picture meanwhile.
class ActivityList : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        CateRole = Qt::UserRole + 1,
        ImgPathRole,
        NameRole,
        SubTitleRole,
        TypeRole,
        UrlRole,
        JumpTypeRole
    };

    explicit ActivityList(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Refills the rows from Controller's last banner answer.
    Q_INVOKABLE void initActivitylist();
    // Refills the rows from banner entries; missing pictures are fetched into iconFolder.
    void fill(const QVariantList &banners, const QString &iconFolder);

signals:
    void qmlSign_bool_checkbannerdownloadlist(QString img_url, QString img_path);

private:
    struct Row
    {
        QString cate, imgPath, name, subTitle, type, url, jumpType;
    };
    QVector<Row> m_rows;
};
