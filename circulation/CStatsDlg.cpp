/*
 * Lets a librarian pick a kind of statistic, builds its table in a grid, and prints it or exports
 * it. The chosen kind drives the window: OnKindChange refills, shows and hides the selectors for
 * it, and OnOK runs the matching builder of m_tables. Selectors reach m_tables only through
 * SyncSelectors at the start of a build, while an edited date goes into m_data at once and may
 * reload the months. Failed reads are recorded in m_data and told through TellReadFailure, and a
 * failed build leaves printing and exporting disabled. The two repository kinds use the school
 * year from the program settings and have an export button of their own.
 */
#include "CStatsDlg.h"

#include "CStatsExport.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Convert.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYPrinter.h"
#include "ui/CVEYStatGrid.h"
#include "ui/PrintDrawText.h"

using namespace VeyDT;

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Indexed by the value of a Kind, so the order of the texts has to follow the order of that
// enumeration.
const char* const kKindNames[] = {"Syntetyczna", "Dzienna", "Dzienna Ilości", "Okresowa", "Klasa", "Poziom klas",
                                  "Szkoła", "Całość", "Ilości", "Syntetyczna Repo", "Ilościowa Repo"};

// The repository counts as present only with its flag set, settings loaded and a nonzero
// repository school id. Null settings give false, and nothing is connected here.
bool DefaultRepositoryPresent()
{
    const CProgramSettings* s = VeyApp().m_settings;
    return VeyApp().m_repositoryFlag != 0 && s && s->m_nRepoSchoolId != 0;
}

bool DefaultConnectRepository()
{
    // An open connection is reused; Open is tried only when there is none, so repeated exports do
    // not reconnect.
    CSQLConnection& c = VeyApp().m_repositoryConnection;
    return c.IsConnected() || c.Open();
}
} // namespace

// Returns a reference to a static function object, so a caller can replace the test by assigning
// to it. The replacement then holds for every later dialog of the program run. An empty function
// is allowed, since the callers here test the hook before they call it.
std::function<bool()>& CStatsDlg::RepositoryPresent()
{
    static std::function<bool()> hook = DefaultRepositoryPresent;
    return hook;
}

// Replaceable in the same way as RepositoryPresent. It is called only when an export is requested,
// so building and showing the dialog does not wait for the repository.
std::function<bool()>& CStatsDlg::ConnectRepository()
{
    static std::function<bool()> hook = DefaultConnectRepository;
    return hook;
}

// m_tables is built from the dereferenced m_grid, so the grid must be initialised first. C++
// initialises members in the order the class declares them, not in the order written here, so
// m_grid has to stay declared before m_tables.
CStatsDlg::CStatsDlg(CVEYPrinter* printer, QWidget* parent)
    : QDialog(parent), m_grid(new CVEYStatGrid(this, QRect(10, 10, 400, 250))), m_tables(m_data, *m_grid), m_printer(printer)
{
    setWindowTitle(QStringLiteral("Statystyka"));
    m_kindList = new CVEYComboBox(this);
    m_subKindList = new CVEYComboBox(this);
    m_periodList = new CVEYComboBox(this);
    m_groupList = new CVEYComboBox(this);
    m_levelList = new CVEYComboBox(this);
    m_viewList = new CVEYComboBox(this);
    static const char* const dateLabels[] = {"Zakres dat", "Rozp. II semestru", "Rozp. III trymestru", "Koniec roku"};
    // Position 0 is the year start, 1 the start of term II, 2 the start of term III and 3 the year
    // end. SetDateFields and OnDateChange pair the fields with the dates of m_data by these same
    // positions.
    for (int i = 0; i < 4; ++i) {
        m_dateLabels[i] = new QLabel(QString::fromUtf8(dateLabels[i]), this);
        // On a narrow screen with a large font a label takes two lines rather than lose its end.
        m_dateLabels[i]->setWordWrap(true);
        m_dates[i] = new QDateEdit(this);
        m_dates[i]->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        m_dates[i]->setCalendarPopup(true);
    }
    m_noPeriodicals = new QCheckBox(QStringLiteral("Bez czasopism"), this);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_close = new QPushButton(QStringLiteral("Zamknij"), this);
    m_print = new QPushButton(QStringLiteral("&Drukuj"), this);
    m_export = new QPushButton(QStringLiteral("Eksport"), this);
    m_exportRepo = new QPushButton(QStringLiteral("Eksport Repo"), this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then start
    // a computation or close the window.
    m_ok->setAutoDefault(false);
    m_close->setAutoDefault(false);

    // The grid above the date line; the selectors on the line above the buttons and the progress bar.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 12);
    root->addWidget(m_grid, 1);
    root->addSpacing(8);
    auto* dateLine = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        dateLine->addWidget(m_dateLabels[i]);
        dateLine->addWidget(m_dates[i]);
    }
    dateLine->addStretch(1);
    root->addLayout(dateLine);
    m_noMonths = new QLabel(this);
    m_noMonths->setObjectName(QStringLiteral("noMonths"));
    m_noMonths->setWordWrap(true);
    m_noMonths->hide();
    root->addWidget(m_noMonths);
    m_outsideMonths = new QLabel(this);
    m_outsideMonths->setObjectName(QStringLiteral("outsideMonths"));
    m_outsideMonths->setWordWrap(true);
    m_outsideMonths->hide();
    root->addWidget(m_outsideMonths);
    auto* selectors = new QHBoxLayout;
    // All the selectors share one line. OnKindChange hides those a kind does not use, and the
    // layout closes the gap.
    for (QWidget* w : std::initializer_list<QWidget*>{m_kindList, m_levelList, m_groupList, m_periodList, m_subKindList,
                                                      m_noPeriodicals, m_viewList})
        selectors->addWidget(w);
    selectors->addStretch(1);
    root->addLayout(selectors);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_progress, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{m_export, m_print, m_exportRepo, m_ok, m_close})
        bottom->addWidget(w);
    root->addLayout(bottom);

    // A count of 0 or less gives the range 0..0, which Qt draws as a busy indicator.
    m_tables.m_progressRange = [this](int n) {
        m_progress->setRange(0, std::max(0, n));
        m_progress->setValue(0);
    };
    // Steps stop at the maximum: with a range of 0..10 and the bar at 10, one more step leaves it
    // at 10.
    m_tables.m_progressStep = [this] { m_progress->setValue(std::min(m_progress->maximum(), m_progress->value() + 1)); };

    // A two-term year has no third term.
    if (m_data.m_twoTerms) {
        // Only the widgets are hidden. They stay in the arrays, so the loops over four dates need
        // no special case for a two-term year.
        m_dateLabels[2]->hide();
        m_dates[2]->hide();
    }
    SetDateFields();
    m_periodList->hide();
    m_groupList->hide();
    m_levelList->hide();

    // m_kinds runs parallel to the entries of m_kindList: SelectedKind turns a list position into
    // a kind through it. A kind added to one must be added to the other at the same place.
    m_kinds = {Synthetic, Daily};
    const bool classes = !m_data.m_classes.isEmpty();
    // Kinds that need classes are offered only when the class list has entries.
    if (classes)
        m_kinds << DailyReaders;
    m_kinds << Term;
    if (classes)
        m_kinds << Class << Level << School << Whole << Quantities;
    if (RepositoryPresent() && RepositoryPresent()())
        m_kinds << SyntheticRepo << QuantityRepo;
    // Filled from m_kinds in its order, which keeps positions and kinds in step.
    for (Kind k : m_kinds)
        m_kindList->addItem(QString::fromUtf8(kKindNames[k]));
    m_kindList->setCurrentIndex(0);
    m_viewList->addItems({QStringLiteral("Tabela"), QStringLiteral("Słupkowy"), QStringLiteral("Kołowy")});
    m_viewList->setCurrentIndex(0);
    m_grid->SetViewMode(CVEYStatGrid::TableView);

    // ReadFailed also covers the lists read while m_data was constructed, because a failure stays
    // recorded until ClearReadFailure. exec refuses to open the dialog on this flag.
    m_listsRead = m_data.LoadVisitMonths() && !m_data.ReadFailed();
    FillPeriodList(false);
    OnKindChange();
    // There is no table yet; OnOK enables these after a successful build.
    m_print->setEnabled(false);
    m_export->setEnabled(false);

    // activated is sent for a user's choice only, not for setCurrentIndex. OnKindChange can
    // therefore reset the lists without calling the handlers again, and SelectKind has to call
    // OnKindChange itself.
    connect(m_kindList, QOverload<int>::of(&QComboBox::activated), this, [this] { OnKindChange(); });
    connect(m_viewList, QOverload<int>::of(&QComboBox::activated), this, [this] { OnViewChange(); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_print, &QPushButton::clicked, this, [this] { OnPrint(); });
    connect(m_export, &QPushButton::clicked, this, [this] { OnExport(); });
    connect(m_exportRepo, &QPushButton::clicked, this, [this] { OnExportToRepository(); });
    for (QDateEdit* d : m_dates)
        connect(d, &QDateEdit::dateChanged, this, [this] { OnDateChange(); });
    setWindowState(windowState() | Qt::WindowMaximized);
}

// PreparePrintout hands the printer a pointer to m_grid, and the printer outlives the dialog. Its
// content is reset here, before the base class destructor deletes the grid as a child widget.
CStatsDlg::~CStatsDlg()
{
    if (m_printer)
        m_printer->ResetContent();
}

// When the lists could not be read the user gets the reason and the caller gets Rejected, the same
// result as closing the window.
int CStatsDlg::exec()
{
    if (!m_listsRead) {
        TellReadFailure(QStringLiteral("Statystyka nie zostanie otwarta"));
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

// An empty consequence leaves just the name of what could not be read; otherwise the consequence
// follows it as a second sentence. The reason shown is that of the first failed statement.
void CStatsDlg::TellReadFailure(const QString& consequence)
{
    const QString what = QStringLiteral("danych statystyki");
    Sql::TellReadFailure(consequence.isEmpty() ? what : what + QStringLiteral(". ") + consequence, m_data.ReadError());
}

// Copies the four dates of m_data into the fields. A text that is not a valid date shows as the
// field's minimum date, while m_data keeps its own text.
void CStatsDlg::SetDateFields()
{
    const QString* values[] = {&m_data.m_yearStart, &m_data.m_term2Start, &m_data.m_term3Start, &m_data.m_yearEnd};
    for (int i = 0; i < 4; ++i) {
        // Without the block, setting the first field would call OnDateChange, which writes all
        // four fields back to m_data and would overwrite the dates not yet copied with the old
        // contents of their fields.
        const QSignalBlocker block(m_dates[i]);
        const QDate d = QDate::fromString(*values[i], QStringLiteral("yyyy-MM-dd"));
        m_dates[i]->setDate(d.isValid() ? d : m_dates[i]->minimumDate());
    }
}

bool CStatsDlg::HasKind(Kind kind) const
{
    return m_kinds.contains(kind);
}

// A kind that is not offered is ignored and the present choice stays.
void CStatsDlg::SelectKind(Kind kind)
{
    const int i = int(m_kinds.indexOf(kind));
    if (i >= 0) {
        m_kindList->setCurrentIndex(i);
        OnKindChange();
    }
}

// With no current entry (index -1) the result is Synthetic.
CStatsDlg::Kind CStatsDlg::SelectedKind() const
{
    return m_kinds.value(m_kindList->currentIndex(), Synthetic);
}

// The entries are made by m_tables and mirrored in the widget, so a position in the list is also a
// position in m_periodEntries.
void CStatsDlg::FillPeriodList(bool withTerms)
{
    m_tables.FillPeriodList(withTerms);
    m_periodList->clear();
    m_periodList->addItems(m_tables.m_periodEntries);
    m_periodList->setCurrentIndex(m_tables.m_periodIndex);
}

// Starts from a common state and then applies what the chosen kind needs. Choosing a kind, even
// the same one again, rebuilds the lists, so the earlier period, group, level and sub-kind are
// lost.
void CStatsDlg::OnKindChange()
{
    m_viewList->setCurrentIndex(0);
    m_grid->SetViewMode(CVEYStatGrid::TableView);
    // A repository kind chosen before may have locked the date fields.
    for (QDateEdit* d : m_dates)
        d->setEnabled(true);
    m_export->show();
    m_exportRepo->hide();
    m_print->show();

    const Kind kind = SelectedKind();
    bool period = false, terms = false, group = false, level = false, sub = false, noPer = true, view = true;
    QStringList subs, groups;
    int groupSelect = 0;
    switch (kind) {
    case Synthetic:
    case SyntheticRepo: noPer = view = false; break;
    case Daily:
    case DailyReaders: period = true; view = false; break;
    case Term: view = false; break;
    case Class:
        period = terms = group = sub = true;
        groups = m_data.m_classes;
        // OnOK branches on the position of the sub-kind, not on its text, so entries here and
        // branches there must change together. The same holds for the other kinds with a sub-kind
        // list.
        subs = {QStringLiteral("Struktura wypożyczeń"), QStringLiteral("Lista czytelników"),
                QStringLiteral("Lista najlepszych")};
        break;
    case Level:
        period = terms = group = level = sub = true;
        groups = m_data.m_schools;
        subs = {QStringLiteral("Struktura wypożyczeń"), QStringLiteral("Lista najlepszych")};
        break;
    case School:
        period = terms = group = sub = true;
        groups = m_data.m_schools;
        subs = {QStringLiteral("Średnia wyp. - poziomy"), QStringLiteral("Średnia wyp. - klasy"),
                QStringLiteral("Struktura wypożyczeń"), QStringLiteral("Lista najlepszych")};
        break;
    case Whole:
        period = terms = sub = true;
        // The group list stays hidden for this kind but is still filled, and SyncSelectors copies
        // it like any other.
        groups = m_data.m_schools;
        subs = {QStringLiteral("Średnia wyp. - poziomy"), QStringLiteral("Średnia wyp. - klasy"),
                QStringLiteral("Struktura wypożyczeń"), QStringLiteral("Lista najlepszych"),
                QStringLiteral("Odwiedziny w czytelni")};
        break;
    case Quantities:
        group = true;
        groups = {QStringLiteral("Uczniowie"), QStringLiteral("Nauczyciele"), QStringLiteral("Wszyscy czytelnicy")};
        // In a group of schools the single entry for pupils gives way to one entry per school.
        if (m_data.m_groupOfSchools && !m_data.m_schools.isEmpty())
            groups = m_data.m_schools + QStringList{QStringLiteral("Nauczyciele"), QStringLiteral("Wszyscy czytelnicy")};
        // The last entry, all readers, is preselected: with three entries this is index 2.
        groupSelect = int(groups.size()) - 1;
        break;
    case QuantityRepo:
        noPer = view = false;
        groups = m_data.m_schools + QStringList{QStringLiteral("Nauczyciele"), QStringLiteral("Wszyscy czytelnicy")};
        // The group list is not shown for this kind, so the preselected last entry stands.
        groupSelect = int(groups.size()) - 1;
        break;
    }
    m_groupList->clear();
    m_groupList->addItems(groups);
    m_groupList->setCurrentIndex(groups.isEmpty() ? -1 : groupSelect);
    m_levelList->clear();
    for (int l = 1; l <= 8; ++l)
        m_levelList->addItem(QString::number(l));
    m_levelList->setCurrentIndex(0);
    m_subKindList->clear();
    m_subKindList->addItems(subs);
    m_subKindList->setCurrentIndex(subs.isEmpty() ? -1 : 0);
    // True adds the terms to the periods. OnDateChange has to pass the same value for the same
    // kind.
    FillPeriodList(terms);
    m_periodList->setVisible(period);
    m_groupList->setVisible(group);
    m_levelList->setVisible(level);
    m_subKindList->setVisible(sub);
    m_noPeriodicals->setVisible(noPer);
    m_viewList->setVisible(view);

    if (kind == SyntheticRepo || kind == QuantityRepo) {
        // Dates edited in the dialog are replaced by the saved school year, and the fields are
        // locked below so that it cannot be altered. Without settings the present dates stay,
        // locked as well.
        if (const CProgramSettings* s = VeyApp().m_settings) {
            m_data.m_yearStart = s->m_strYearStart;
            m_data.m_term2Start = s->m_strTerm2Start;
            m_data.m_term3Start = s->m_strTerm3Start;
            m_data.m_yearEnd = s->m_strYearEnd;
        }
        SetDateFields();
        for (QDateEdit* d : m_dates)
            d->setEnabled(false);
        m_exportRepo->show();
        // Enabled by OnOK once the table for the export has been built.
        m_exportRepo->setEnabled(false);
        m_export->hide();
    }
    UpdateComputable();
    update();
}

// Nothing can be computed for a school year without a library visit; the dialog says so and where the
// school year is set.
void CStatsDlg::UpdateComputable()
{
    const bool months = !m_data.m_months.isEmpty();
    m_ok->setEnabled(months);
    m_noMonths->setText(months ? QString()
                               : QStringLiteral("Brak odwiedzin w bibliotece w roku szkolnym od %1 do %2: statystyki nie "
                                                "można obliczyć. Daty roku szkolnego można zmienić tutaj lub w menu "
                                                "Inne › Ustawienia..., na stronie \"Organizacja roku szkolnego\".")
                                     .arg(m_data.m_yearStart, m_data.m_yearEnd));
    m_noMonths->setVisible(!months);
    // A period longer than twelve months: its tables' months do not hold all its days, and the dialog says
    // which days are outside them, beside the figures.
    const QString outside = months ? m_data.DaysOutsideMonths() : QString();
    // PreparePrintout takes the footer text from this label, so screen and paper say the same.
    m_outsideMonths->setText(outside);
    m_outsideMonths->setVisible(!outside.isEmpty());
}

void CStatsDlg::OnViewChange()
{
    // The position in the list is passed on as the view mode, so the order of the entries must
    // match the grid's mode numbers.
    m_grid->SetViewMode(m_viewList->currentIndex());
}

// Copies the selectors into plain members, since the builders are called without them. It must run
// before each build; a later change of a selector has no effect until the next OK.
void CStatsDlg::SyncSelectors()
{
    m_tables.m_periodIndex = m_periodList->currentIndex();
    m_tables.m_noPeriodicals = m_noPeriodicals->isChecked();
    m_tables.m_level = m_levelList->currentText();
    m_tables.m_groupEntries.clear();
    for (int i = 0; i < m_groupList->count(); ++i)
        m_tables.m_groupEntries.append(m_groupList->itemText(i));
    m_tables.m_groupIndex = m_groupList->currentIndex();
    // One list serves as class list or school list depending on the kind, so both members receive
    // its current text.
    m_tables.m_classKey = m_groupList->currentText();
    m_tables.m_school = m_groupList->currentText();
}

void CStatsDlg::OnOK()
{
    m_repoMode = 0;
    // Result 1 means the dates are wrong and the user has been told; 2 is only a warning about
    // today, and the build goes on.
    if (m_data.ValidateDates(DateFromToday(0)) == 1)
        return;
    // These come back in different ways: the view list and Close unconditionally, OK through
    // UpdateComputable, printing and exporting only after a successful read.
    for (QWidget* w : std::initializer_list<QWidget*>{m_ok, m_close, m_print, m_export, m_viewList})
        w->setEnabled(false);
    // Qt stacks override cursors, so each call needs one restoreOverrideCursor. A return added
    // between the two would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SyncSelectors();
    const Kind kind = SelectedKind();
    const int sub = m_subKindList->currentIndex();
    bool read = true;
    switch (kind) {
    case Synthetic: read = m_tables.BuildSynthetic(); break;
    case Daily: read = m_tables.BuildDaily(); break;
    case DailyReaders: read = m_tables.BuildDailyReaders(); break;
    case Term: read = m_tables.BuildTermStatistics(); break;
    case Class:
        if (sub == 0)
            read = m_tables.BuildLoanStructure(CStatsTables::ClassScope);
        else if (sub == 1)
            read = m_tables.BuildClassReaderList();
        else
            read = m_tables.BuildBestReaders(CStatsTables::ClassScope);
        break;
    case Level:
        if (sub == 0)
            read = m_tables.BuildLoanStructure(CStatsTables::LevelScope);
        else
            read = m_tables.BuildBestReaders(CStatsTables::LevelScope);
        break;
    case School:
    case Whole: {
        // Both kinds run the same builders and differ only in scope. Sub-kind 4, the reading-room
        // visits, is offered for Whole alone, so School does not reach the last branch.
        const bool bySchool = kind == School;
        if (sub == 0)
            read = m_tables.BuildLevelAverages(bySchool);
        else if (sub == 1)
            read = m_tables.BuildClassAverages(bySchool);
        else if (sub == 2)
            read = m_tables.BuildLoanStructure(bySchool ? CStatsTables::SchoolScope : CStatsTables::AllScope);
        else if (sub == 3)
            read = m_tables.BuildBestReaders(bySchool ? CStatsTables::SchoolScope : CStatsTables::AllScope);
        else
            read = m_tables.BuildReadingRoomVisits();
        break;
    }
    case Quantities: read = m_tables.BuildReaderCounts(); break;
    case SyntheticRepo:
        // m_repoMode is 1 for the synthetic and 2 for the quantity table of the repository, and 0
        // for other kinds and after a failed build.
        m_repoMode = 1;
        read = m_tables.BuildSynthetic();
        break;
    case QuantityRepo:
        m_repoMode = 2;
        // Set after SyncSelectors so that it wins over the copied selection: the repository table
        // is built for the last entry, all readers.
        m_tables.m_groupIndex = int(m_tables.m_groupEntries.size()) - 1;
        read = m_tables.BuildReaderCounts();
        break;
    }
    m_viewList->setEnabled(true);
    m_close->setEnabled(true);
    const bool months = !m_data.m_months.isEmpty();
    UpdateComputable();
    // A table that could not be read is not shown, so there is nothing to print or export.
    m_export->setEnabled(months && read);
    m_print->setEnabled(months && read && m_printer && m_printer->IsPrinterSelected());
    // A repository table is meant for export only: printing is hidden until OnKindChange shows it
    // again.
    if (kind == SyntheticRepo || kind == QuantityRepo) {
        m_print->hide();
        m_exportRepo->setEnabled(read);
    }
    if (!read)
        m_repoMode = 0;
    // Restored before the failure message, so that the message box does not appear under a wait
    // cursor.
    QApplication::restoreOverrideCursor();
    if (!read)
        TellReadFailure();
}

void CStatsDlg::OnPrint()
{
    // Page setup comes before PreparePrintout, so the margins are read after its window has
    // closed. If it returns false, nothing is prepared or previewed.
    if (!m_printer || !m_printer->PageSetup(true, false, this))
        return;
    PreparePrintout();
    m_printer->PrintPreview(this);
}

// m_printer must not be null here; OnPrint checks it first. Title and table come from the grid as
// it stands.
void CStatsDlg::PreparePrintout()
{
    m_printer->Reset();
    // The printer outlives this window and serves the global statistics too, which print with margins
    // of their own: this printout takes the margins saved now.
    m_printer->ReadMargins();
    m_printer->m_Title = m_grid->m_Title;
    // The order of adding matters: the header below refers to font 0 (size 12, weight 700) and the
    // footer to font 2 (size 10, weight 400).
    m_printer->AddFont(12, 700, false, false, false, QStringLiteral("Arial"));
    m_printer->AddFont(10, 700, false, false, false, QStringLiteral("Arial"));
    m_printer->AddFont(10, 400, false, false, false, QStringLiteral("Arial"));
    m_printer->SetStatGrid(m_grid);
    m_printer->m_bHeader = true;
    m_printer->m_bHeaderFirstPage = true;
    m_printer->m_Header.m_Text = m_grid->m_Title;
    m_printer->m_Header.m_Font = 0;
    m_printer->m_Header.m_Format = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
    m_printer->m_PageNumberMode = 4;
    m_printer->m_PageLabel = QStringLiteral("Strona");
    // A period longer than twelve months: each page says under its table what the dialog says beside it,
    // which days no month holds, so that the printed months are not read as adding up to the totals.
    if (!m_outsideMonths->isHidden() && !m_outsideMonths->text().isEmpty()) {
        // The condition uses isHidden, which tells whether the label itself was hidden; isVisible
        // would also be false whenever the dialog is not on screen.
        m_printer->m_bFooter = true;
        m_printer->m_Footer.m_Text = m_outsideMonths->text();
        m_printer->m_Footer.m_Font = 2;
        m_printer->m_Footer.m_Format = DT_BOTTOM | DT_WORDBREAK;
        m_printer->m_Footer.m_Height = 180;
        m_printer->m_Footer.m_Borders = 0;
    }
}

void CStatsDlg::OnExport()
{
    m_grid->ExportToOffice(QString());
}

// Sends the table now in the grid, so a successful OnOK must come first; the button is disabled
// until then.
void CStatsDlg::OnExportToRepository()
{
    const Kind kind = SelectedKind();
    if (kind != SyntheticRepo && kind != QuantityRepo)
        return;
    const CProgramSettings* s = VeyApp().m_settings;
    const int school = s ? s->m_nRepoSchoolId : 0;
    // Presence is asked again because it was last tested when the dialog was built. School id 0
    // means that no repository school is set.
    if (!(RepositoryPresent() && RepositoryPresent()()) || school == 0)
        return;
    if (!(ConnectRepository() && ConnectRepository()())) {
        VeyMessageBox(QStringLiteral("Brak połączenia z repozytorium czytelników: statystyka nie została "
                                     "wyeksportowana."), Vey::MB_ICONERROR);
        return;
    }
    // The bar runs from 1 to the row count less 2: a grid of 10 rows gives 1..8. For 3 rows or
    // fewer the upper end is held at 1, so the range cannot turn over.
    m_progress->setRange(1, std::max(1, m_grid->GetRowCount() - 2));
    const auto progress = [this](int r) { m_progress->setValue(r); };
    const bool synthetic = kind == SyntheticRepo;
    // The exporter must match the builder OnOK used for this kind, since each reads the grid laid
    // out by its own table.
    const StatsExportResult result =
        synthetic ? ExportSyntheticStatistics(*m_grid, &VeyApp().m_repositoryConnection, school, progress)
                  : ExportQuantityStatistics(*m_grid, &VeyApp().m_repositoryConnection, school, progress);
    // The information icon appears only for a complete export; anything less gets the warning
    // icon.
    VeyMessageBox(ExportOutcomeText(result, synthetic), result.complete() ? Vey::MB_ICONINFORMATION : Vey::MB_ICONWARNING);
}

// Called for a change in any of the four fields. It writes all four into m_data and reloads the
// months only when the change can affect them.
void CStatsDlg::OnDateChange()
{
    QString* values[] = {&m_data.m_yearStart, &m_data.m_term2Start, &m_data.m_term3Start, &m_data.m_yearEnd};
    bool monthChanged = false;
    for (int i = 0; i < 4; ++i) {
        // Moving the start of term II from the 1st to the 5th of February keeps the first seven
        // characters and reloads nothing, while moving it into March does. The same four-day move
        // of the year start or end always reloads.
        const QString v = m_dates[i]->date().toString(QStringLiteral("yyyy-MM-dd"));
        // A month of the period holds the period's days only: any day of its start or end changes the
        // months (which had visits, which are parts of months).
        if (v.left(7) != values[i]->left(7) || ((i == 0 || i == 3) && v != *values[i]))
            monthChanged = true;
        *values[i] = v;
    }
    if (monthChanged) {
        // Months that could not be read are not a year without visits: nothing can be computed, and the
        // librarian hears why.
        m_data.ClearReadFailure();
        // The old failure was cleared first, so the reason told here belongs to this load.
        if (!m_data.LoadVisitMonths())
            TellReadFailure();
        // The list keeps the form the selected kind uses (with the terms where it shows them), and the
        // entry chosen when the list still offers it.
        const QString chosen = m_periodList->currentText();
        const Kind k = SelectedKind();
        // These four kinds are the ones for which OnKindChange sets terms; the two places must
        // agree.
        FillPeriodList(k == Class || k == Level || k == School || k == Whole);
        // Comparing by month number finds the month again when its label has gained or lost the
        // mark of a part of a month. The year and the terms give 0 and are matched by text alone;
        // without the test for 0 any two such entries would count as equal.
        const int month = CStatsData::MonthOfLabel(chosen);
        for (int i = 0; i < m_tables.m_periodEntries.size(); ++i) {
            const QString& entry = m_tables.m_periodEntries.at(i);
            if (entry == chosen || (month != 0 && CStatsData::MonthOfLabel(entry) == month)) {
                // The index is kept in both m_tables and the widget. When no entry matches, the
                // default chosen by FillPeriodList stays.
                m_tables.m_periodIndex = i;
                m_periodList->setCurrentIndex(i);
                break;
            }
        }
        UpdateComputable();
    }
}
