/*
 * Runs a modal wizard that shows one page's window at a time in a placeholder. The button handlers
 * ask the current page where to go, and ShowPage builds the target on first use, hides the old
 * page and shows the new one. Which page is current is held only in the pages' m_shown flags.
 * Finish and cancel, unless a page refuses, end in done(), which destroys the pages before the
 * dialog closes. The pages must outlive the wizard.
 */
#include "CWizardDlg.h"

#include "CWizardPage.h"

#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

CWizardDlg::CWizardDlg(QWidget* parent, const QString& caption) : QDialog(parent)
{
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    m_placeholder = new QWidget(this);
    m_placeholder->setMinimumSize(520, 340);
    auto* pageLayout = new QVBoxLayout(m_placeholder);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_placeholder, 1);
    auto* buttons = new QHBoxLayout;
    m_backButton = new QPushButton(QStringLiteral("< &Wróć"), this);
    m_nextButton = new QPushButton(QStringLiteral("&Następny >"), this);
    m_finishButton = new QPushButton(QStringLiteral("&Zakończ"), this);
    m_cancelButton = new QPushButton(QStringLiteral("&Anuluj"), this);
    buttons->addStretch();
    for (QPushButton* b : {m_backButton, m_nextButton, m_finishButton, m_cancelButton}) {
        // Push buttons in a QDialog are auto-default, so Enter typed in a page's field would
        // otherwise press one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(m_backButton, &QPushButton::clicked, this, &CWizardDlg::OnBack);
    connect(m_nextButton, &QPushButton::clicked, this, &CWizardDlg::OnNext);
    connect(m_finishButton, &QPushButton::clicked, this, &CWizardDlg::OnFinish);
    connect(m_cancelButton, &QPushButton::clicked, this, &CWizardDlg::OnCancel);
}

CWizardDlg::~CWizardDlg()
{
    // Pages that done() did not tear down are handled here without asking CanLeavePage. The worker
    // ends first because its messages still need the page's window. Destroy runs while the
    // window's parent still exists; the page would otherwise keep a pointer to a deleted window.
    for (CWizardPage* page : m_pages)
        if (page->m_created) {
            page->WaitWorker();
            page->OnPageDestroy();
            page->Destroy();
        }
}

void CWizardDlg::AddPage(CWizardPage* page, int templateId)
{
    page->m_owner = this;
    page->m_templateId = templateId;
    m_pages.append(page);
}

// An index outside the list gives null, so answer 0 does nothing in OnBack on the first page
// (index -1) and in OnNext on the last.
CWizardPage* CWizardDlg::GetPage(int index) const { return index >= 0 && index < m_pages.size() ? m_pages[index] : nullptr; }
CWizardPage* CWizardDlg::GetFirstPage() const { return m_pages.isEmpty() ? nullptr : m_pages.first(); }
CWizardPage* CWizardDlg::GetLastPage() const { return m_pages.isEmpty() ? nullptr : m_pages.last(); }

CWizardPage* CWizardDlg::GetCurrentPage() const
{
    for (CWizardPage* p : m_pages)
        if (p->m_shown)
            return p;
    return nullptr;
}

// With duplicate ids the first page added wins.
CWizardPage* CWizardDlg::FindPage(int templateId) const
{
    for (CWizardPage* p : m_pages)
        if (p->m_templateId == templateId)
            return p;
    return nullptr;
}

bool CWizardDlg::ShowPage(CWizardPage* page)
{
    if (!page)
        return false;
    if (!page->m_created) {
        // The new page is built before the old one is hidden, so a failed Create leaves the user
        // on the current page.
        if (!page->Create(m_placeholder))
            return false;
        page->m_created = true;
        page->m_owner = this;
        if (!page->OnPageCreated())
            return false;
    }
    if (!HideCurrentPage())
        return false;
    m_placeholder->layout()->addWidget(page->m_window);
    page->m_window->setEnabled(true);
    page->m_window->show();
    page->m_window->update();
    // m_shown is still false here, so GetCurrentPage() called from OnPageShown gives null.
    page->OnPageShown();
    page->m_shown = true;
    return true;
}

bool CWizardDlg::HideCurrentPage()
{
    CWizardPage* current = GetCurrentPage();
    if (!current)
        return true;
    if (!current->CanLeavePage())
        return false;
    current->m_window->hide();
    m_placeholder->layout()->removeWidget(current->m_window);
    current->m_shown = false;
    return true;
}

bool CWizardDlg::DestroyPage(CWizardPage* page)
{
    if (!page->m_created)
        return true;
    if (!page->CanLeavePage())
        return false;
    // The work has to end before OnPageDestroy, which drops the log it may be writing to.
    page->WaitWorker();
    page->OnPageDestroy();
    page->Destroy();
    page->m_created = false;
    page->m_shown = false;
    return true;
}

bool CWizardDlg::ShowFirstPage()
{
    if (!HideCurrentPage())
        return false;
    // The buttons are set before ShowPage so that the page's OnPageShown can change them; OnBack
    // and OnNext set theirs afterwards and override it.
    EnableBack(false);
    if (m_pages.size() > 1) {
        EnableFinish(false);
        EnableNext(true);
    } else {
        EnableFinish(true);
        EnableNext(false);
    }
    return ShowPage(GetFirstPage());
}

void CWizardDlg::Enable(QPushButton* button, bool on)
{
    if (!button)
        return;
    // Widgets may be touched only on their own thread. A worker's call is queued to the button,
    // and Qt drops it if the button is deleted first.
    if (QThread::currentThread() == thread())
        button->setEnabled(on);
    else
        QMetaObject::invokeMethod(button, [button, on] { button->setEnabled(on); }, Qt::QueuedConnection);
}

void CWizardDlg::EnableFinish(bool on) { Enable(m_finishButton, on); }
void CWizardDlg::EnableBack(bool on) { Enable(m_backButton, on); }
void CWizardDlg::EnableNext(bool on) { Enable(m_nextButton, on); }
void CWizardDlg::EnableCancel(bool on) { Enable(m_cancelButton, on); }

void CWizardDlg::OnBack()
{
    CWizardPage* current = GetCurrentPage();
    if (!current)
        return;
    const int answer = current->GetBackPage();
    if (answer == -1)
        return;
    CWizardPage* target = nullptr;
    // From index 2, answer 0 leads to page 1, -1 stays, and any other answer is looked up as a
    // template id.
    if (answer == 0) {
        const int index = int(m_pages.indexOf(current));
        target = GetPage(index - 1);
    } else {
        target = FindPage(answer);
    }
    if (!target || !ShowPage(target))
        return;
    if (target == GetFirstPage()) {
        EnableBack(false);
        EnableFinish(false);
    }
    EnableNext(true);
}

void CWizardDlg::OnNext()
{
    CWizardPage* current = GetCurrentPage();
    if (!current)
        return;
    const int answer = current->GetNextPage();
    if (answer == -1)
        return;
    CWizardPage* target = nullptr;
    if (answer == 0) {
        const int index = int(m_pages.indexOf(current));
        target = GetPage(index + 1);
    } else {
        target = FindPage(answer);
    }
    if (!target || !ShowPage(target))
        return;
    // Back is not touched here: ShowFirstPage turned it off, so a page that allows going back has
    // to enable it itself, for example in OnPageShown.
    if (target == GetLastPage()) {
        EnableNext(false);
        EnableFinish(true);
    }
}

void CWizardDlg::OnFinish()
{
    if (CWizardPage* current = GetCurrentPage(); current && !current->CanLeavePage())
        return;
    // Pages never opened are not asked; one refusal keeps the wizard open.
    for (CWizardPage* p : m_pages)
        if (p->m_created && !p->CanFinish())
            return;
    done(kFinish);
}

void CWizardDlg::OnCancel()
{
    // While a page's work runs the wizard stays, whatever asks (Escape and the close box too): the work
    // uses the files that a cancel removes.
    for (CWizardPage* p : m_pages)
        if (p->m_created && p->IsRunning())
            return;
    // CanCancel may put a question to the user, so it is called only once no page is working.
    for (CWizardPage* p : m_pages)
        if (p->m_created && !p->CanCancel())
            return;
    done(kCancel);
}

void CWizardDlg::OnInitDialog()
{
    m_engine.SetParams(m_params);
    m_engine.SetVersions(200, m_params.programVersion, m_params.schemaVersion);
    ShowFirstPage();
}

int CWizardDlg::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

void CWizardDlg::done(int result)
{
    if (m_closing)
        return;
    // Waiting for a worker can show its queued message boxes, whose event loop could bring another
    // done() call while pages are being destroyed; the flag makes that call return at once. It is
    // reset so that the wizard can run again.
    m_closing = true;
    for (CWizardPage* page : m_pages)
        DestroyPage(page);
    m_closing = false;
    QDialog::done(result);
}
