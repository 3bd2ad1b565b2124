#pragma once
// The copies page of the description editor: the copies of the edited description, added, edited,
// deleted and moved at once in the database (the page writes nothing into the description itself). A
// book shows one grid of copies; a periodical shows the unbound issues ("Zeszyty") and the tree of its
// volumes with their bound issues ("Roczniki").

#include "COpisSubDlg.h"
#include "ui/CVEYCheckTree.h"

#include <QStringList>
#include <functional>

class CVEYGrid;
class CZasobAddKsiegDlg;
class QPushButton;
class QTabBar;
class QTreeWidget;

// The copies waiting to be moved to another description: read by the catalogue window's move mode.
struct PendingCopiesMove {
    int sourceId = 0;
    int sourceType = 0;
    QStringList copyIds;
};
PendingCopiesMove& CopiesToMove();
// Asks the main window to bring up the catalogue for the move (installed by the shell).
std::function<void()>& CopiesMoveRequest();

class CCopiesSubDlg : public COpisSubDlg {
    Q_OBJECT
public:
    explicit CCopiesSubDlg(QWidget* parent = nullptr);
    ~CCopiesSubDlg() override;

    void RefreshFields() override {}
    void SaveFields() override {}
    QWidget* FocusWidget() const override;

    // The commands of the buttons (and the keys Insert, Enter, Delete).
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnMove();
    void OnTabChange(int tab);
    // "Inwentaryzuj": binds the marked (or the current) issues into a volume.
    void OnInventory();

    int DescriptionId() const { return m_descriptionId; }
    CVEYGrid* Grid() const { return m_grid; }
    QTreeWidget* VolumeTree() const { return m_tree; }
    QTabBar* Tabs() const { return m_tabs; }
    QPushButton* Button(int id) const;
    CZasobAddKsiegDlg* CopyDialog() const { return m_copyDlg; }
    int RememberedBook() const { return m_rememberedBook; }
    bool IsPeriodical() const;

    // The inventory book dialog is run through this (tests answer it); default: the modal run.
    std::function<int(CZasobAddKsiegDlg&)> m_runCopyDialog;
    std::function<int(class CPeriodicalCopyDlg&)> m_runIssueDialog;
    std::function<int(class CPeriodicalDeleteChoiceDlg&)> m_runDeleteChoice;
    std::function<int(class CPeriodicalInventoryDlg&)> m_runInventoryDialog;

protected:
    void OnInitDialog() override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OpenGrid(const QString& seek = QString());
    void FillTree();
    void UpdateButtons();
    QString Heading() const;
    class CSQLConnection* Conn() const;
    int RunCopyDialog();
    QList<int> SelectedIds() const;
    // The single road of one copy: false when refused or declined.
    bool DeleteOneCopy(int copyId);
    // The road of several copies (or of one issue of a volume): none is deleted when one is refused; the
    // question comes before the checks when askFirst, else after them. *deleted gets the copies deleted;
    // false when refused or declined.
    bool DeleteSeveralCopies(const QList<int>& ids, const QString& question, bool askFirst, QList<int>* deleted = nullptr);
    // "&Usuń" in the tab "Roczniki".
    void DeleteFromTree();

    int m_descriptionId = -1;
    int m_type = 0;
    CVEYGrid* m_grid = nullptr;
    CVEYCheckTree* m_tree = nullptr;
    QTabBar* m_tabs = nullptr;
    QList<QPushButton*> m_buttons;
    CZasobAddKsiegDlg* m_copyDlg = nullptr;
    int m_rememberedBook = 0;
    int m_idColumn = 6;
    bool m_shown = false;
};
