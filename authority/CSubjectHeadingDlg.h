#pragma once
// Dialog 226: creates or modifies a subject heading as an authority record: the preferred form with
// its UKD symbol and rejected forms on the first tab, the see-also references on the second. OK saves
// through HeadingGroups in one transaction (the record text in SKL_DANE, the rows of SLOWA_KL).

#include "HeadingGroups.h"

#include <QDialog>
#include <QList>
#include <QString>

class CSQLConnection;
class CVEYEdit;
class CVEYListCtrl;
class QPushButton;
class QTabWidget;

class CSubjectHeadingDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSubjectHeadingDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CSubjectHeadingDlg() override;

    bool m_bNew = true;
    int m_nHeadingId = 0;
    QWidget* m_hOwnerGrid = nullptr;
    QString m_strLoadedHeading;
    QString m_strHeading;

    CVEYEdit* m_heading = nullptr;   // 1352
    CVEYEdit* m_ukd = nullptr;       // 1556
    CVEYListCtrl* m_rejected = nullptr;   // 1358
    CVEYListCtrl* m_references = nullptr; // 1360
    QTabWidget* m_tabs = nullptr;    // 1359

    void OnNewRejected();
    void OnEditRejected();
    void OnRemoveRejected();
    void OnFetchReference();
    void OnRemoveReference();
    // Appends a reference unless present (the picker's result).
    void AddReference(const QString& text);
    // The record the dialog would save.
    SubjectAuthorityRecord Record() const;
    // Rejected without running when the heading could not be read (the reason is shown).
    int exec() override;
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void UpdateTabText();
    bool Listed(const CVEYListCtrl* list, const QString& text) const;

    CSQLConnection* m_connection;
    bool m_initialised = false;
    bool m_bRecordMissing = false;
    bool m_readFailed = false;
    QList<HeadingGroups::RejectedForm> m_loadedRejected;
    QString m_loadedVersion; // the heading's written columns as read
};
