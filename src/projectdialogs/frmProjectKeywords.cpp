// The keyword grid of the project editor.
#include "core/modCommon.h"
#include "core/modWinApi.h"
#include "corewindows/clsFileController.h"
#include "platform/grid/GridTable.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"
#include "platform/widgets/GridTableView.h"
#include "projectdialogs/KeywordText.h"
#include "projectdialogs/frmProject.h"
#include "projectdialogs/frmkeywords.h"
#include "projects/MainWindowHost.h"
#include "projects/WindowHooks.h"
#include "ui_frmProject.h"

#include <QMenu>
#include <algorithm>

namespace {
// Column indices of the keyword grid; row 0 is the fixed header row, so keyword rows always start
// at row 1.
constexpr int kColKeyword = 0;
constexpr int kColOptimize = 1;
// Widths written in twips are divided by this to get pixels, so 800 becomes 53 and 350 becomes 23
// (integer division).
constexpr int kTwipsPerPixel = 15;
} // namespace

GridTable& frmProject::grid() const {
    return m_ui->grdKeywords->grid();
}

// The header row is not a keyword, so a grid holding only the header reports 0.
int frmProject::keywordRowCount() const {
    return grid().Rows() - 1;
}

// Starts at row 1 so a selected header never counts as a selected keyword.
bool frmProject::anyKeywordRowSelected() const {
    const GridTable& g = grid();
    for (int row = 1; row < g.Rows(); ++row)
        if (g.IsSelected(row))
            return true;
    return false;
}

// Sets up two columns under one fixed header row; only the Optimize column can be edited, through
// its combo list, while the keyword text stays read-only. Any exception is logged and not passed
// on, so the dialog still opens with whatever setup was reached.
void frmProject::InitializeGridControl() {
    try {
        GridTable& g = grid();
        g.setCols(2);
        g.setRows(1);
        g.setFixedRows(1);
        g.setSelectionMode(GridTable::SelectionMode::ListBox);
        g.setTextMatrix(0, kColKeyword, QStringLiteral("Keyword"));
        g.setTextMatrix(0, kColOptimize, QStringLiteral("Optimize"));
        g.setColComboList(kColOptimize, QStringLiteral("#0;Off|#1;On"));
        g.setColEditable(kColOptimize, true);
        g.setColEditable(kColKeyword, false);
        fitKeywordColumns();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmProject_InitializeGridControl error: ") + vb::describe(e));
    }
}

// The keyword column takes the grid's width but for the flag column and the scroll bar.
void frmProject::fitKeywordColumns() {
    GridTable& g = grid();
    // Before the grid has its two columns there is nothing to size.
    if (g.Cols() < 2)
        return;
    // The flag column is at least 53 pixels, or wider if the header text needs it: with a 50-pixel
    // header it becomes 74.
    const int flagWidth =
        std::max(800 / kTwipsPerPixel,
                 m_ui->grdKeywords->fontMetrics().horizontalAdvance(QStringLiteral("Optimize")) + 24);
    // With the grid 400 pixels wide, width is 377, so the keyword column gets 377 - 74 = 303; if
    // the grid is too narrow for any keyword column, both widths are left as they were.
    const int width = m_ui->grdKeywords->width() - 350 / kTwipsPerPixel;
    if (width - flagWidth > 0) {
        g.setColWidth(kColKeyword, width - flagWidth);
        g.setColWidth(kColOptimize, flagWidth);
    }
}

void frmProject::PopulateKeywords() {
    try {
        GridTable& g = grid();
        // Dropping back to the header row empties the grid first, so a missing project or an empty
        // keyword list still leaves a cleared grid.
        g.setRows(1);
        if (!m_edit || m_edit->Keywords()->isEmpty())
            return;
        g.setRedraw(false);
        // One row per keyword plus the header row.
        g.reserveRows(m_edit->Keywords()->Count() + 1);
        for (const KeywordPtr& keyword : *m_edit->Keywords()) {
            // Null entries in the collection are skipped and leave no blank row.
            if (!keyword)
                continue;
            const int row = g.addRow();
            g.setTextMatrix(row, kColKeyword, keyword->Keyword());
            g.setTextMatrix(row, kColOptimize, QString::number(keyword->Optimize()));
        }
        g.setRedraw(true);
        if (g.Rows() > 1)
            g.setRowCol(1, kColKeyword);
    } catch (const std::exception& e) {
        // Redraw is turned back on here too, so a failure partway through the fill does not leave
        // the grid frozen.
        grid().setRedraw(true);
        modCommon::WriteLog(QStringLiteral("frmProject_PopulateKeywords error:  ") + vb::describe(e));
    }
}

// Each accepted text is added both as a grid row and as a keyword of the edited copy, keyed by its
// text, so the grid and m_edit stay in step; new keywords start with Optimize set to 1.
void frmProject::AddKeywordColToGrid(const vb::Collection<QString>* keywords) {
    if (!keywords)
        return;
    try {
        GridTable& g = grid();
        QStringList refused;
        g.setRedraw(false);
        for (const QString& text : *keywords) {
            // Texts that cannot be stored are gathered and reported together in one message at the
            // end rather than once each.
            if (!keywordtext::IsStorableKeyword(text)) {
                refused.append(text);
                continue;
            }
            // A text already among the edited project's keywords is skipped without any message.
            if (modCommon::ExistsInCollection(m_edit->Keywords(), text))
                continue;
            const int row = g.addRow();
            g.setTextMatrix(row, kColKeyword, text);
            g.setTextMatrix(row, kColOptimize, QStringLiteral("1"));
            auto keyword = std::make_shared<clsKeyword>();
            keyword->setKeyword(text);
            keyword->setOptimize(1);
            m_edit->Keywords()->Add(keyword, text);
        }
        g.setRedraw(true);
        // After adding, the selection is cleared and the grid scrolls to the last row so the
        // newest keywords are in view.
        if (g.Rows() > 1) {
            g.clearSelection();
            g.setRowCol(g.Rows() - 1, kColKeyword);
            g.setTopRow(g.Rows() - 1);
        }
        if (!refused.isEmpty())
            ui().MsgBox(modCommon::RefusedKeywordsMessage(refused), UiServices::vbInformation,
                        QStringLiteral("Add Keywords"));
    } catch (const std::exception& e) {
        grid().setRedraw(true);
        modCommon::WriteLog(QStringLiteral("frmProject_AddKeywordColToGrid error: ") + vb::describe(e));
    }
}

void frmProject::AddKeywords() {
    try {
        frmkeywords dialog(this);
        dialog.setNewKeywords(QString());
        dialog.setProject(m_edit);
        dialog.Prepare();
        dialog.exec();
        // The modal dialog can return because the program is closing; the form is left alone in
        // that case.
        if (programShuttingDown())
            return;
        // OK splits the typed text into lines, Import reads the chosen file and splits it by the
        // chosen separator; any other action adds nothing, though the controls are still
        // refreshed.
        switch (dialog.ActionType()) {
        case frmkeywords::ActionOK: {
            const auto keywords = keywordtext::SplitLines(dialog.NewKeywords());
            AddKeywordColToGrid(&keywords);
            break;
        }
        case frmkeywords::ActionImport: {
            const QString text = clsFileController().OpenTextFile(dialog.ImportFileName());
            const auto keywords = keywordtext::SplitImported(text, dialog.Separetor());
            AddKeywordColToGrid(&keywords);
            break;
        }
        default:
            break;
        }
        EnableControls();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmProject_AddKeywords:  ") + vb::describe(e));
    }
}

void frmProject::RemoveKeywords() {
    try {
        GridTable& g = grid();
        if (!anyKeywordRowSelected()) {
            ui().MsgBox(QStringLiteral("Please select the keyword(s) you want to remove."),
                        UiServices::vbQuestion + UiServices::vbOKOnly, QStringLiteral("Remove Keyword"));
            return;
        }
        if (ui().MsgBox(QStringLiteral("Are you sure you want to delete selected keyword(s)?"),
                        UiServices::vbYesNo + UiServices::vbQuestion,
                        QStringLiteral("Delete Keyword")) != UiServices::vbYes ||
            programShuttingDown())
            return;
        // The row index moves on only past unselected rows, because RemoveItem shifts the
        // following rows up: with rows 2 and 3 selected, removing 2 moves the old row 3 into row
        // 2, which is then checked again.
        g.setRedraw(false);
        int row = 1;
        while (row < g.Rows()) {
            if (!g.IsSelected(row)) {
                ++row;
                continue;
            }
            const QString keyword = g.TextMatrix(row, kColKeyword);
            // The matching keyword is removed from the edited copy by its text key as well, so the
            // two stay in step.
            if (m_edit->Keywords()->Contains(keyword))
                m_edit->Keywords()->Remove(keyword);
            g.RemoveItem(row);
        }
        g.setRedraw(true);
        EnableControls();
    } catch (const std::exception& e) {
        grid().setRedraw(true);
        modCommon::WriteLog(QStringLiteral("frmProject_RemoveKeywords_Error :  ") + vb::describe(e));
    }
}

// Only the grid cells change; the keyword objects in m_edit keep their old Optimize values, and
// keywordCollection reads the grid, not m_edit.
void frmProject::SetAllOptimize(int value) {
    GridTable& g = grid();
    g.setRedraw(false);
    for (int row = 1; row < g.Rows(); ++row)
        g.setTextMatrix(row, kColOptimize, QString::number(value));
    g.setRedraw(true);
}

void frmProject::SelectAllKeywords(bool select) {
    GridTable& g = grid();
    if (select) {
        // Selecting all is only attempted when there is at least one keyword row.
        if (g.Rows() > 1)
            g.selectAllRows();
    } else {
        g.clearSelection();
    }
    EnableControls();
}

void frmProject::showKeywordMenu(const QPoint& position) {
    // The position arrives in viewport coordinates and is mapped to screen coordinates for the
    // popup.
    m_mnuKeyword->popup(m_ui->grdKeywords->viewport()->mapToGlobal(position));
}

void frmProject::Exportkeywords() {
    try {
        const GridTable& g = grid();
        // With only the header row there is nothing to export, and no file dialog is shown.
        if (g.Rows() < 2)
            return;
        QString folder;
        const QString file =
            modWinApi::ShowFileDialog2(1, QStringLiteral("Text files (*.txt)|*.txt|All Files (*.*)|*.*"), 0,
                                       folder, QString(), QString());
        if (file.isEmpty() || programShuttingDown())
            return;
        QString text;
        // Each keyword is written on its own line ending in CR LF, in grid order.
        for (int row = 1; row < g.Rows(); ++row)
            text += g.TextMatrix(row, kColKeyword) + QStringLiteral("\r\n");
        clsFileController().SaveTextFile(file, text, false);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmProject_Exportkeywords error:  ") + vb::describe(e));
    }
}

void frmProject::BuildKeyword() {
    try {
        // The keyword builder works on the edited copy; the grid is then refilled from m_edit so
        // it shows whatever that copy now holds.
        callWindowHook(windowHooks().ShowKeywordBuilder, nullptr, m_edit, true, std::function<void()>());
        if (programShuttingDown())
            return;
        PopulateKeywords();
        EnableControls();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmVeltrosa_BuildKeyword:  ") + vb::describe(e));
    }
}

// Builds a new collection from the grid rows instead of from m_edit, so Optimize values changed in
// the grid are picked up.
KeywordCollectionPtr frmProject::keywordCollection() const {
    const GridTable& g = grid();
    auto keywords = std::make_shared<KeywordCollection>();
    for (int row = 1; row < g.Rows(); ++row) {
        const QString optimize = g.TextMatrix(row, kColOptimize);
        // Rows with an empty Optimize cell are left out of the result.
        if (optimize.isEmpty())
            continue;
        auto keyword = std::make_shared<clsKeyword>();
        keyword->setKeyword(g.TextMatrix(row, kColKeyword));
        // The cell text is read as a number and converted to an int, so "1" gives 1.
        keyword->setOptimize(vb::CInt(vb::Val(optimize)));
        keywords->Add(keyword,
                      keyword->Keyword()); // a repeated keyword stops the copy
    }
    return keywords;
}
