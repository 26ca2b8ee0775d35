#include "benches/ui/tsbjpage.h"

#include <QFileSystemModel>
#include <QTableWidgetItem>

TSBJPage::TSBJPage(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
}

void TSBJPage::setSbjRoot(const QString &sbjDir)
{
    if (!m_model) {
        m_model = new QFileSystemModel(this);
        ui.SBJSource->setModel(m_model);
    }
    m_model->setRootPath(sbjDir);
    ui.SBJSource->setRootIndex(m_model->index(sbjDir));
    ui.SBJSource->setSortingEnabled(false);
    ui.SBJSource->setColumnWidth(0, 200);
    ui.SBJSource->setColumnWidth(1, 50);
    ui.SBJSource->setColumnWidth(2, 70);
    ui.SBJSource->viewport()->update();
}

namespace {
void setCell(QTableWidget *g, int r, int c, const QString &text)
{
    g->setItem(r, c, new QTableWidgetItem(text));
}
} // namespace

void TSBJPage::prepareGrids(const QStringList &channelNames, int sbjRowCount)
{
    const int n = int(channelNames.size());
    auto *src = ui.SGSource;
    src->setColumnCount(n + 2);
    src->setRowCount(sbjRowCount + 2);
    src->setColumnWidth(0, 160);
    src->setColumnWidth(1, 40);
    setCell(src, 0, 0, QStringLiteral("File Name"));
    setCell(src, 0, 1, QStringLiteral("Version"));

    auto *avg = ui.SGAverage;
    avg->setColumnCount(n + 1);
    avg->setColumnWidth(0, 45);
    if (avg->rowCount() < 3)
        avg->setRowCount(3);
    setCell(avg, 1, 0, QStringLiteral("M1 Avg"));
    setCell(avg, 2, 0, QStringLiteral("M2 Avg"));

    auto *mm = ui.SGMinMax;
    mm->setColumnCount(n + 1);
    mm->setColumnWidth(0, 45);
    if (mm->rowCount() < 5)
        mm->setRowCount(5);
    const char *rows[] = {"M1 Min", "M1 Max", "M2 Min", "M2 Max"};
    for (int r = 0; r < 4; ++r)
        setCell(mm, r + 1, 0, QString::fromLatin1(rows[r]));

    for (int c = 0; c < n; ++c) {
        setCell(src, 0, c + 2, channelNames[c]);
        setCell(avg, 0, c + 1, channelNames[c]);
        setCell(mm, 0, c + 1, channelNames[c]);
    }
}
