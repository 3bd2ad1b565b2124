#pragma once
// "Inwentaryzacja czasopism": binds chosen issues of a periodical into one of its volumes, or into a new
// volume entered into an inventory book ("Nowy").

#include <QDialog>
#include <QList>
#include <functional>

class CSQLConnection;
class CZasobAddKsiegDlg;
class QComboBox;
class QTreeWidget;

class CPeriodicalInventoryDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPeriodicalInventoryDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);

    CSQLConnection* m_pConnection = nullptr;
    QList<int> m_issueIds;
    int m_nDescriptionId = 0;
    QString m_strTitle;
    QString m_strHeading;
    int m_nBookId = 0; // the remembered inventory book; after "Nowy" the one chosen

    // The book copy dialog of "Nowy" is run through this (tests answer it); default: the modal run.
    std::function<int(CZasobAddKsiegDlg&)> m_runCopyDialog;

    int exec() override;
    // False when there are no issues to bind (reported).
    bool OnInitDialog();
    void OnNew();
    void OnOK();
    QComboBox* VolumeCombo() const { return m_volumes; }
    QTreeWidget* IssueList() const { return m_list; }

private:
    void FillVolumes(int select);

    QTreeWidget* m_list = nullptr; // 1303
    QComboBox* m_volumes = nullptr; // 1143
};
