#pragma once
// Dialog 173: creates or modifies a formal heading with its other forms (the heading list: typed forms
// and headings taken over from the dictionary). OK saves through HeadingGroups in one transaction.

#include "HeadingListRules.h"

#include <QDialog>
#include <QList>
#include <QString>

class CHeadingList;
class CSQLConnection;
class CVEYEdit;
class QPushButton;

class CFormalHeadingDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFormalHeadingDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CFormalHeadingDlg() override;

    bool m_bNew = true;
    int m_nGroupId = 0;
    QWidget* m_hOwnerGrid = nullptr;
    QString m_strLoadedBasicForm;
    QString m_strBasicForm;

    CVEYEdit* m_edit = nullptr;
    CHeadingList* m_list = nullptr;
    QPushButton* m_ok = nullptr;

    void OnRemove();
    // Rejected without running when the heading's group could not be read (the reason is shown).
    int exec() override;
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();

    CSQLConnection* m_connection;
    bool m_initialised = false;
    bool m_readFailed = false;
    QList<HeadingListRules::Item> m_loadedForms;
    QString m_loadedFlags = QStringLiteral("100000000");
    bool m_loadedCatalogued = false;
};
