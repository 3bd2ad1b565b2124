#pragma once
// "Egzemplarz czasopisma": adds an issue of a periodical, edits it, or shows it read-only; and "Usuń",
// the choice between taking picked issues out of their volume and deleting them for good.

#include "CopiesStore.h"

#include <QDialog>

class CSQLConnection;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CPeriodicalCopyDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPeriodicalCopyDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);

    CSQLConnection* m_pConnection = nullptr;
    int m_nCopyId = 0;        // edit and read-only modes
    int m_nDescriptionId = 0; // add mode
    bool m_bReadOnly = false;

    // After OK: the year and the number as saved, and the text the volume tree shows for the issue.
    QString m_strYear;
    QString m_strNumber;
    QString ResultText() const;

    int exec() override;
    // False when the issue to edit could not be read (or is gone): the form then does not open, and OK
    // writes nothing.
    bool OnInitDialog();
    void OnOK();
    // The auto-fill rules of add mode when a field is left.
    void IssueLeft();
    void VolumeLeft();

    QLineEdit* IssueEdit() const { return m_issue; }
    QLineEdit* SerialEdit() const { return m_serial; }
    QLineEdit* VolumeEdit() const { return m_volume; }
    QLineEdit* YearEdit() const { return m_year; }
    QLineEdit* CountEdit() const { return m_count; }

private:
    QLineEdit* m_issue = nullptr;  // 1228
    QLineEdit* m_serial = nullptr; // 1229
    QLineEdit* m_volume = nullptr; // 1230
    QLineEdit* m_year = nullptr;   // 1231
    QLineEdit* m_count = nullptr;  // 1232
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    CopiesStore::Issue m_loaded; // the issue as read in edit mode
    bool m_readFailed = false;
    bool m_fillIssue = false;
    bool m_fillVolume = false;
};

class CPeriodicalDeleteChoiceDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPeriodicalDeleteChoiceDlg(QWidget* parent = nullptr);
    // After OK: 1 delete for good, 0 take out of the volume only.
    int m_nChoice = 0;
    QRadioButton* OnlyFromVolume() const { return m_only; }
    QRadioButton* ForGood() const { return m_forGood; }

private:
    QRadioButton* m_only = nullptr;
    QRadioButton* m_forGood = nullptr;
};
