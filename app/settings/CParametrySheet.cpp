#include "CParametrySheet.h"

#include "CParamArchiwizacja.h"
#include "CParamEkranPage.h"
#include "CParamFuncPage.h"
#include "CParamHost.h"
#include "CParamKsinw.h"
#include "CParamOpac.h"
#include "CParamOpac2.h"
#include "CParamRodzajeKs.h"
#include "CParamRodzajeUb.h"
#include "CParamServerList.h"
#include "CParamSposobyNab.h"
#include "CParamU1.h"
#include "CParamU2.h"
#include "db/CProgramSettings.h"
#include "ui/CVEYEdit.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWindow>

CParametrySheet::CParametrySheet(CParamHost& host, QWidget* parent)
    : QDialog(parent)
    , m_ekran(new CParamEkranPage(host, this))
    , m_func(new CParamFuncPage(host, this))
    , m_u1(new CParamU1(host, this))
    , m_u2(new CParamU2(host, this))
    , m_opac(new CParamOpac(host, this))
    , m_opac2(new CParamOpac2(host, this))
    , m_ksinw(new CParamKsinw(host, this))
    , m_rodzajeKs(new CParamRodzajeKs(host, this))
    , m_rodzajeUb(new CParamRodzajeUb(host, this))
    , m_sposobyNab(new CParamSposobyNab(host, this))
    , m_serverList(new CParamServerList(host, this))
    , m_archiwizacja(new CParamArchiwizacja(host, this))
    , m_host(host)
{
    setWindowTitle(QStringLiteral("Ustawienia programu"));
    for (CParamPage* page : findChildren<CParamPage*>(Qt::FindDirectChildrenOnly))
        page->hide();

    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabBar(this);
    m_tabs->setExpanding(false);
    // Tabs whole: where the screen is too narrow for all of them, the bar scrolls them rather than cut
    // their captions.
    m_tabs->setElideMode(Qt::ElideNone);
    m_tabs->setUsesScrollButtons(true);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_stack, 1);
    // OK and Cancel; the sheet has no Apply button.
    m_buttons = new QDialogButtonBox(this);
    m_buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    CVEYEdit::MarkAsCancel(m_buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttons);
    connect(m_tabs, &QTabBar::currentChanged, this, &CParametrySheet::OnTabChanged);
}

CParametrySheet::~CParametrySheet() = default;

void CParametrySheet::AddPage(CParamPage* page)
{
    m_pages << page;
    m_stack->addWidget(page);
    // Adding the first tab selects it; the page itself is made when the sheet is shown.
    m_reverting = true;
    m_tabs->addTab(page->Caption());
    m_reverting = false;
}

void CParametrySheet::ShowFirstPage()
{
    if (m_active < 0 && !m_pages.isEmpty())
        Activate(0);
}

void CParametrySheet::showEvent(QShowEvent* event)
{
    ShowFirstPage();
    WidenForTheTabs();
    QDialog::showEvent(event);
}

// The sheet is as wide as its tabs need, within its screen: every page's tab in sight, "Archiwizacja"
// too, where the manual and the messages send the user.
void CParametrySheet::WidenForTheTabs()
{
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    int need = m_tabs->sizeHint().width() + margins.left() + margins.right();
    if (QScreen* screen = this->screen()) {
        const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        need = qMin(need, screen->availableGeometry().width() - frame.left() - frame.right());
    }
    if (width() < need)
        resize(need, height());
}

void CParametrySheet::AddPages(bool withServerList)
{
    AddPage(m_ekran);
    AddPage(m_func);
    AddPage(m_u1);
    AddPage(m_u2);
    AddPage(m_opac);
    AddPage(m_opac2);
    AddPage(m_ksinw);
    AddPage(m_rodzajeKs);
    AddPage(m_rodzajeUb);
    AddPage(m_sposobyNab);
    if (withServerList)
        AddPage(m_serverList);
    AddPage(m_archiwizacja);
}

void CParametrySheet::Activate(int index)
{
    CParamPage* page = GetPage(index);
    if (!page)
        return;
    page->EnsureCreated();
    m_active = index;
    m_stack->setCurrentWidget(page);
    if (m_tabs->currentIndex() != index) {
        m_reverting = true;
        m_tabs->setCurrentIndex(index);
        m_reverting = false;
    }
    page->OnSetActive();
}

void CParametrySheet::OnTabChanged(int index)
{
    if (m_reverting || index == m_active || index < 0)
        return;
    CParamPage* current = GetActivePage();
    if (current && current->IsCreated() && !current->OnKillActive()) {
        // The page in view keeps the sheet.
        m_reverting = true;
        m_tabs->setCurrentIndex(m_active);
        m_reverting = false;
        return;
    }
    Activate(index);
}

bool CParametrySheet::SetActivePage(int index)
{
    if (index < 0 || index >= GetPageCount())
        return false;
    m_tabs->setCurrentIndex(index);
    return m_active == index;
}

void CParametrySheet::accept()
{
    CParamPage* current = GetActivePage();
    if (current && current->IsCreated() && !current->OnKillActive())
        return;
    // The pages' values are saved over what the sheet showed; the settings in force take them only once
    // they are stored.
    CProgramSettings& settings = m_host.Settings();
    CProgramSettings edited(settings);
    StorePages(edited);
    switch (edited.Save()) {
    case CProgramSettings::SaveResult::Saved:
        // In force: what was saved, and what other workstations stored meanwhile.
        settings = edited;
        (void)settings.Reread(&m_host.MainConnection());
        QDialog::accept();
        return;
    case CProgramSettings::SaveResult::ChangedElsewhere:
        // The settings in force take the other workstation's values; the sheet is opened again on what
        // this user typed, its next OK writing it over them knowingly.
        settings.TakeStoredValues(edited);
        m_reopenWith = std::make_unique<CProgramSettings>(edited);
        done(Reopened);
        return;
    case CProgramSettings::SaveResult::Failed:
        return; // told; nothing was stored and the sheet stays open
    }
}

void CParametrySheet::LoadPages(const CProgramSettings& s)
{
    m_ekran->m_nFontSize = s.m_nFontSize;
    m_ekran->m_nIconSize = s.m_nIconSize;

    m_u1->m_nStudents = s.m_nLoanDaysStudents;
    m_u1->m_nTeachers = s.m_nLoanDaysTeachers;
    m_u1->m_nSetBooks = s.m_nLoanDaysSetBooks;
    m_u1->m_nPeriodicals = s.m_nLoanDaysPeriodicals;
    m_u1->m_nTextbooks = s.m_nLoanDaysTextbooks;
    m_u1->m_nReturnMode = s.m_nReturnMode;

    m_u2->m_nScheme = s.m_nSchoolYearScheme;
    m_u2->m_nSchoolType = s.m_nSchoolType;
    m_u2->m_strStart = s.m_strYearStart;
    m_u2->m_strTerm2 = s.m_strTerm2Start;
    m_u2->m_strTerm3 = s.m_strTerm3Start;
    m_u2->m_strEnd = s.m_strYearEnd;
    m_u2->m_strSchoolName = s.m_strRepoSchoolName;

    m_opac->m_bReaderAccount = s.m_bWebReaderAccount;
    m_opac->m_bStatements = s.m_bWebStatements;
    m_opac->m_bReturnDate = s.m_bWebReturnDate;
    m_opac->m_nDocMask = s.m_nWebDocTypes;
    m_opac->m_nSessionMinutes = s.m_nReaderSessionMinutes;
    m_opac->m_nFailedLogins = s.m_nLockFailedLogins;
    m_opac->m_nLockMinutes = s.m_nLockMinutes;

    m_opac2->m_bOrdersActive = s.m_bWebOrders;
    m_opac2->m_bWindow2 = s.m_bOrderWindow2;
    for (int w = 0; w < 2; ++w) {
        m_opac2->m_nUntilHour[w] = s.m_nOrderUntilHour[w];
        m_opac2->m_nReadyHour[w] = s.m_nOrderReadyHour[w];
        m_opac2->m_nNextDay[w] = s.m_nOrderNextDay[w];
    }
    for (int d = 0; d < 8; ++d)
        m_opac2->m_bClosedDay[d] = s.m_bClosedDay[d];
    m_opac2->m_nLimitPupils = s.m_nWebOrderLimitStudents;
    m_opac2->m_nLimitTeachers = s.m_nWebOrderLimitTeachers;

    m_archiwizacja->m_bRestore = 0;
}

void CParametrySheet::StorePages(CProgramSettings& s) const
{
    s.m_nFontSize = m_ekran->m_nFontSize;
    s.m_nIconSize = m_ekran->m_nIconSize;

    s.m_nLoanDaysStudents = m_u1->m_nStudents;
    s.m_nLoanDaysTeachers = m_u1->m_nTeachers;
    s.m_nLoanDaysSetBooks = m_u1->m_nSetBooks;
    s.m_nLoanDaysPeriodicals = m_u1->m_nPeriodicals;
    s.m_nLoanDaysTextbooks = m_u1->m_nTextbooks;
    s.m_nReturnMode = m_u1->m_nReturnMode;

    s.m_nSchoolYearScheme = m_u2->m_nScheme;
    s.m_nSchoolType = m_u2->m_nSchoolType;
    s.m_strYearStart = m_u2->m_strStart;
    s.m_strTerm2Start = m_u2->m_strTerm2;
    s.m_strTerm3Start = m_u2->m_strTerm3;
    s.m_strYearEnd = m_u2->m_strEnd;

    s.m_bWebReaderAccount = m_opac->m_bReaderAccount;
    s.m_bWebStatements = m_opac->m_bStatements;
    s.m_bWebReturnDate = m_opac->m_bReturnDate;
    s.m_nWebDocTypes = m_opac->m_nDocMask;
    s.m_nReaderSessionMinutes = m_opac->m_nSessionMinutes;
    s.m_nLockFailedLogins = m_opac->m_nFailedLogins;
    s.m_nLockMinutes = m_opac->m_nLockMinutes;

    s.m_bWebOrders = m_opac2->m_bOrdersActive;
    s.m_bOrderWindow2 = m_opac2->m_bWindow2;
    for (int w = 0; w < 2; ++w) {
        s.m_nOrderUntilHour[w] = m_opac2->m_nUntilHour[w];
        s.m_nOrderReadyHour[w] = m_opac2->m_nReadyHour[w];
        s.m_nOrderNextDay[w] = m_opac2->m_nNextDay[w];
    }
    for (int d = 0; d < 8; ++d)
        s.m_bClosedDay[d] = m_opac2->m_bClosedDay[d];
    s.m_nWebOrderLimitStudents = m_opac2->m_nLimitPupils;
    s.m_nWebOrderLimitTeachers = m_opac2->m_nLimitTeachers;

    s.m_bRestoreAllowed = m_archiwizacja->m_bRestore;
}

int CParametrySheet::RunSettingsCommand(CParamHost& host, QWidget* parent,
                                        const std::function<int(CParametrySheet&)>& exec)
{
    Q_UNUSED(parent); // the sheet has no parent window
    if (!host.CloseAllDocuments(QStringLiteral("Wszystkie okna zostaną zamknięte.\n\nCzy kontynuować ?")))
        return -1;
    CProgramSettings& settings = host.Settings();
    // The sheet opens on the values stored now: another workstation may have changed them since the start.
    // They come into force only with OK: Cancel puts back the settings of before (the card reader's mode
    // among them, which the card thread runs on).
    const CProgramSettings before(settings);
    int result = -1;
    if (settings.Reread(&host.MainConnection())) {
        const CProgramSettings opened(settings);
        std::unique_ptr<CProgramSettings> shown;
        int page = 0;
        do {
            CParametrySheet sheet(host, nullptr);
            sheet.AddPages(settings.m_bZ3950 != 0);
            sheet.LoadPages(shown ? *shown : settings);
            sheet.ShowFirstPage();
            sheet.SetActivePage(page);
            result = exec ? exec(sheet) : sheet.exec();
            shown = std::move(sheet.m_reopenWith);
            page = qMax(0, sheet.GetActiveIndex());
        } while (result == Reopened);
        if (result != QDialog::Accepted)
            settings.Revert(before, opened);
    }
    settings.CreateAppFont();
    host.ReloadCirculationLists();
    return result;
}
