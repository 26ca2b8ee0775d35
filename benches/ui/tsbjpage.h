#pragma once

#include "benches/sbjanalysis.h"
#include "benches/ui/sbjgridmodel.h"
#include "moduledata/countrange.h"
#include "ui_tsbjpage.h"

#include <QColor>
#include <QTreeWidgetItem>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace qvx::platform {
class Prompts;
class WorkbookWriter;
} // namespace qvx::platform

// The folders the page reads and writes.
struct SbjFolders {
    QString SbjDir;
    QString CountDir;
    QString DebugDir;
};

// "SBJ Analyze": result images listed, averaged, ranged, exported and
// rewritten. Everything runs in the click handlers on the window thread.
class TSBJPage : public QWidget {
    Q_OBJECT
public:
    explicit TSBJPage(QWidget *parent = nullptr);
    ~TSBJPage() override;

    // Where messages, questions and file dialogs go; none: nothing is asked.
    void setPrompts(qvx::platform::Prompts *prompts) { m_prompts = prompts; }
    void setWorkbookWriter(std::unique_ptr<qvx::platform::WorkbookWriter> writer);

    // The page became the active one: the folder list anew, and the grids laid
    // out for the panel's channels (listed rows stay).
    void PageShow(const SbjFolders &folders, int xch, int ych, int kch);
    // Lists the SBJ folder anew, unsorted, column widths 200/50/70.
    void setSbjRoot(const QString &sbjDir);

    // Handlers.
    void BtnListAllClick();
    void BtnListSelectClick();
    void BtnClearResultClick();
    void BtnGetAverageClick();
    void BtnDeleteAllClick();
    void BtnDeleteSelectClick();
    void actnSortedExecute();
    void actnSortedUpdate();
    void BtnApplyMinMaxClick();
    void BtnSetRangeClick();
    void BtnLoadFromFileClick();
    void BtnWriteToFileClick();
    void BtnWriteTxtClick();
    void BtnWriteExcelClick();
    void BtnWriteFileClick();

    // How a cell is drawn: its brush, when not the grid's own, and its text colour.
    using CellColours = GridCellColours;
    CellColours SGSourceDrawCell(int row, int col) const;
    CellColours SGAverageDrawCell(int row, int col) const;
    CellColours SGMinMaxDrawCell(int row, int col) const { return SGAverageDrawCell(row, col); }

    Ui::TSBJPage ui;
    QList<qvx::benches::SBJ_DATA> SbjList;
    int SbjRowCount = 0;
    qvx::moduledata::CountRange CountRange;

private:
    void prepareGrids();
    void listItems(const QList<QTreeWidgetItem *> &items);
    void deleteItems(const QList<QTreeWidgetItem *> &items, const QString &caption);
    QList<QTreeWidgetItem *> allItems() const;
    QString itemPath(const QTreeWidgetItem *item) const;
    void message(const QString &text) const;
    void messageIfAny(const QString &text) const;
    // The save dialog; empty when cancelled or when nothing can be asked.
    QString savePath(const QString &dir, const QString &filter) const;
    // Runs a handler; an exception ends it and its text is shown.
    void guarded(const std::function<void()> &body) const;
    int channels() const { return m_panel.count(); }

    // The grids' texts, formatted when shown; labels in row 0 and column 0.
    SbjSourceModel *m_source;
    TextGridModel *m_average;
    TextGridModel *m_minMax;
    qvx::platform::Prompts *m_prompts = nullptr;
    std::unique_ptr<qvx::platform::WorkbookWriter> m_workbooks;
    SbjFolders m_folders;
    qvx::benches::PanelChannels m_panel;
};
