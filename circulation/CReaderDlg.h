#pragma once
// The reader data dialog: creates a reader or edits one's personal data, photo and data-protection
// notes, binds a contactless card to him, and prints his personal-data report. Built once by its owner
// and run any number of times; each run loads the reader anew.

#include "CCardUidLookup.h"
#include "CCzyt.h"

#include <QDialog>
#include <functional>

class CReaderDataPage;
class CReaderGdprPage;
class CReaderPhotoPage;
class CVEYTabCtrl;
class QLabel;
class QPushButton;

class CReaderDlg : public QDialog {
    Q_OBJECT
public:
    explicit CReaderDlg(QWidget* parent = nullptr);
    ~CReaderDlg() override;

    // Before a run: the reader (0 = new), read-only, and the card code of a new reader found by an
    // unknown card (hexadecimal digits; consumed when the dialog opens).
    int m_readerId = 0;
    bool m_readOnly = false;
    QString m_cardCode;
    // After OK: whether the account had changes (and was saved).
    bool m_saved = false;

    // Sets the dialog up for m_readerId (what showing the dialog does); exec() calls it too. False when
    // the reader could not be read (the reason has been shown): the dialog then does not run, since its
    // form would offer the reader as a new one.
    bool OnInitDialog();
    bool ValidatePasswordAndPesel();
    void CollectPages();
    void OnOK();
    void OnCancel();
    // A card was inserted while the dialog is open: binds it in the fields.
    void OnCardInserted(const CardRead& card);
    void OnReport();
    int GetReaderId() const;

    int exec() override;
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

    CCzyt m_reader;
    bool m_readFailed = false;
    CVEYTabCtrl* m_tabs = nullptr;
    CReaderDataPage* m_dataPage = nullptr;
    CReaderPhotoPage* m_photoPage = nullptr;
    CReaderGdprPage* m_gdprPage = nullptr;
    QLabel* m_info = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_report = nullptr;

    // The personal-data report of a reader (set by the readers list; runs the report and its preview).
    static std::function<void(QWidget* parent, int readerId)> s_personalDataReport;

private:
    void Finish(int result);
    bool m_initialised = false;
};
