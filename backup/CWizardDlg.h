#pragma once
// The archive wizards' dialog: a list of pages shown one at a time in a placeholder, and the buttons
// "< &Wróć", "&Następny >", "&Zakończ" and "&Anuluj" driven by the pages' answers. It owns one archive
// engine and one copy of the parameters, which every page reaches through it. The pages belong to the
// caller that built the wizard; the wizard only points to them.

#include "CVolumeArchive.h"

#include <QDialog>
#include <QList>

class CWizardPage;
class QPushButton;
class QVBoxLayout;

class CWizardDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kFinish = 12325;
    static constexpr int kCancel = 2;

    explicit CWizardDlg(QWidget* parent = nullptr, const QString& caption = QStringLiteral("Archiwizacja danych"));
    ~CWizardDlg() override;

    void AddPage(CWizardPage* page, int templateId);
    void SetPlaceholderId(int id) { m_placeholderId = id; }
    CWizardPage* GetPage(int index) const;
    CWizardPage* GetFirstPage() const;
    CWizardPage* GetLastPage() const;
    CWizardPage* GetCurrentPage() const;
    CWizardPage* FindPage(int templateId) const;
    bool ShowPage(CWizardPage* page);
    bool HideCurrentPage();
    bool DestroyPage(CWizardPage* page);
    bool ShowFirstPage();

    // From any thread.
    void EnableFinish(bool on);
    void EnableBack(bool on);
    void EnableNext(bool on);
    void EnableCancel(bool on);

    void OnBack();
    void OnNext();
    void OnFinish();
    void OnCancel();
    // The wizard's start: the engine gets the parameters, the first page is shown.
    void OnInitDialog();

    // The modal run: kFinish after "&Zakończ", kCancel otherwise.
    int exec() override;
    void reject() override { OnCancel(); }
    void done(int result) override;

    QPushButton* m_backButton = nullptr;    // 12323
    QPushButton* m_nextButton = nullptr;    // 12324
    QPushButton* m_finishButton = nullptr;  // 12325
    QPushButton* m_cancelButton = nullptr;  // 2
    QWidget* m_placeholder = nullptr;       // 1010
    int m_placeholderId = 0;
    CVolumeArchiveParams m_params;
    CVolumeArchive m_engine;
    QList<CWizardPage*> m_pages;

private:
    void Enable(QPushButton* button, bool on);
    bool m_closing = false;
};
