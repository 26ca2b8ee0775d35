#pragma once

#include "ui_tsbjpage.h"

#include <QWidget>

class QFileSystemModel;

class TSBJPage : public QWidget {
    Q_OBJECT
public:
    explicit TSBJPage(QWidget *parent = nullptr);

    // Points the result-image list at the SBJ folder, unsorted, widths 200/50/70.
    void setSbjRoot(const QString &sbjDir);
    // Headers of the source, average and min/max grids for the given channel names.
    void prepareGrids(const QStringList &channelNames, int sbjRowCount);

    Ui::TSBJPage ui;

private:
    QFileSystemModel *m_model = nullptr;
};
