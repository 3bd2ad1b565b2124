/*
 * One grid serves three queries, and m_nQueryKind decides its table, columns, filter and buttons.
 * The caller sets the kind and the start text before exec, because the first show runs
 * OnInitDialog, which reads them and opens the grid. Moving between rows updates the buttons
 * through OnRowChanged, and accept copies the choice into the public result members. The column
 * numbers in the handlers are positions in the select lists of OnInitDialog, so the two must
 * change together. Read the results only after the dialog was accepted, since a refused choice may
 * already have filled some of them.
 */
#include "CHeadingPickerDlg.h"

#include "db/SqlStatement.h"

#include "db/AppContext.h"
#include "AuthoritySql.h"
#include "db/CProgramSettings.h"
#include "db/CSQLQuery.h"
#include "CSeeAlsoDlg.h"
#include "ui/CVEYGrid.h"
#include "db/VeyMessageBox.h"
#include "ui/VeyResources.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CHeadingPickerDlg::CHeadingPickerDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    setWindowTitle(QStringLiteral("Pobranie hasła ze słownika"));
    resize(600, 400);
    m_grid = new CVEYGrid(this, QRect(10, 10, 575, 300), true);
    m_grid->SetConnection(m_connection);
    m_ok = new QPushButton(QStringLiteral("Pobierz"), this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Anuluj"), this);
    cancel->setObjectName(QStringLiteral("2"));
    m_seeAlso = new QPushButton(QStringLiteral("Odsyłacze"), this);
    m_seeAlso->setObjectName(QStringLiteral("1469"));
    m_go = new QPushButton(QStringLiteral("Przejdź"), this);
    m_go->setObjectName(QStringLiteral("1611"));
    m_separatorBox = new QGroupBox(QStringLiteral("Separator symboli UKD:"), this);
    m_colon = new QCheckBox(QStringLiteral("Dwukropek"), m_separatorBox);
    m_colon->setObjectName(QStringLiteral("1837"));
    auto* boxLayout = new QHBoxLayout(m_separatorBox);
    boxLayout->addWidget(m_colon);
    m_separatorBox->hide();
    const int top = 350;
    m_separatorBox->setGeometry(10, top - 8, 180, 44);
    m_seeAlso->setGeometry(200, top, 90, 26);
    m_go->setGeometry(300, top, 90, 26);
    m_ok->setGeometry(400, top, 90, 26);
    cancel->setGeometry(500, top, 90, 26);
    connect(m_ok, &QPushButton::clicked, this, &CHeadingPickerDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_go, &QPushButton::clicked, this, &CHeadingPickerDlg::OnGoToPreferred);
    connect(m_seeAlso, &QPushButton::clicked, this, &CHeadingPickerDlg::OnSeeAlso);
    connect(m_colon, &QCheckBox::toggled, this, [this](bool on) { m_bColonSeparator = on; });
    connect(m_grid, &CVEYGrid::SelChange, this, [this](int, CVEYGrid*) { OnRowChanged(); });
    // A double click obeys the state of the button, so it does nothing on a row for which
    // "Pobierz" is disabled.
    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) {
        if (m_ok->isEnabled())
            accept();
    });
}

CHeadingPickerDlg::~CHeadingPickerDlg()
{
    if (m_grid && m_grid->IsOpen())
        m_grid->Close(true);
}

QString CHeadingPickerDlg::FilterFor(int kind, const QString& startText)
{
    // A basic form is the row whose id equals its group number, so this leaves one row for each
    // group that has such a row.
    if (kind == 11)
        return QStringLiteral("hos_id = hos_num_gr ");
    // The start text matches as a prefix: "Kow" gives HOS_TEKST LIKE 'Kow%'. Without a start text,
    // and for kind 20, there is no filter.
    if (kind == 10 && !startText.isEmpty())
        return QStringLiteral("HOS_TEKST LIKE '") + QuoteSQL(startText, false) + QStringLiteral("%'");
    return QString();
}

void CHeadingPickerDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

bool CHeadingPickerDlg::OnInitDialog()
{
    // Set before the kind is checked, so an unknown kind is reported once and not at every show.
    // The grid then stays closed, and accept() stops at its IsOpen test.
    m_initialised = true;
    m_bColonSeparator = false;
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    if (m_grid->IsOpen())
        m_grid->Close(true);
    m_grid->m_filter = FilterFor(m_nQueryKind, m_strStartText);
    // The order matters: the icon maps below use the state as an index into this list, so state 2
    // shows resource 318.
    const QList<QIcon> personal = {VeyResources::Icon(319), VeyResources::Icon(321), VeyResources::Icon(318), VeyResources::Icon(320)};
    if (m_nQueryKind == 10 || m_nQueryKind == 11) {
        m_go->hide();
        m_go->setEnabled(false);
        m_seeAlso->hide();
        m_seeAlso->setEnabled(false);
        const bool take = m_nQueryKind == 11;
        // The first number must equal the number of columns in the select list, 7 for kind 11 and
        // 4 for kind 10. Only column 0 gets a caption; the others carry the ids and flags that
        // accept() reads.
        m_grid->SetColumnCount(take ? 7 : 4, 1);
        m_grid->m_table = QStringLiteral("HASLA_OS");
        m_grid->m_selectList = take ? QStringLiteral("HOS_DODAT || HOS_TEKST, HOS_ID, HOS_TEKST, HOS_KATAL, HOS_NUM_GR, HOS_TYP_DOK, HOS_ICON")
                                    : QStringLiteral("HOS_DODAT || HOS_TEKST, HOS_ID, HOS_TEKST, HOS_ICON");
        m_grid->SetColumn(0, QStringLiteral("Hasło"), 100, 1);
        CVEYGridColumn& c = m_grid->m_columns[0];
        c.m_iconColumn = true;
        c.m_iconWithText = true;
        // Position of HOS_ICON, the last column of either select list.
        c.m_iconSourceColumn = take ? 6 : 3;
        c.m_icons = personal;
        c.m_iconMap = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
        // Sorts on HOS_TEKST alone, so the HOS_DODAT prefix shown in column 0 does not affect the
        // order.
        m_grid->m_sortColumn = 2;
        if (m_nQueryKind == 10 && !m_strStartText.isEmpty())
            setWindowTitle(QStringLiteral("Znalezione hasła w słowniku"));
    } else if (m_nQueryKind == 20) {
        m_separatorBox->show();
        const CProgramSettings* s = VeyApp().m_settings;
        // Without settings the option counts as off, here and in accept().
        const bool several = s && s->m_nCatalogOption[CProgramSettings::CAT_REPEAT_UKD] != 0;
        m_separatorBox->setEnabled(several);
        m_colon->setEnabled(several);
        m_seeAlso->show();
        m_seeAlso->setEnabled(true);
        m_grid->SetColumnCount(8, 2);
        m_grid->m_table = QStringLiteral("SLOWA_KL_VW");
        m_grid->m_selectList =
            QStringLiteral("SKL_DODAT || SKL_TEKST, SKL_UKD, SKL_ID, SKL_TEKST, SKL_ODSYLACZ, SKL_DANE, SKL_ICON, SKL_WLASC");
        m_grid->SetColumn(0, QStringLiteral("Hasło"), 80, 1);
        m_grid->SetColumn(1, QStringLiteral("UKD"), 20, 1);
        CVEYGridColumn& c = m_grid->m_columns[0];
        c.m_iconColumn = true;
        c.m_iconWithText = true;
        c.m_iconSourceColumn = 6;
        c.m_icons = {VeyResources::Icon(324), VeyResources::Icon(325), VeyResources::Icon(322), VeyResources::Icon(323),
                     VeyResources::Icon(326)};
        c.m_iconMap = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
        m_grid->m_sortColumn = 3;
        m_grid->m_marking = true;
        m_grid->m_numericKeys = true;
        // A mark is keyed by SKL_ID and holds the SKL_UKD text. accept() relies on this when it
        // reads m_numMarks as pairs of id and symbol.
        m_grid->m_markKeyColumn = 2;
        m_grid->m_markTextColumn = 1;
    } else {
        VeyMessageBox(QStringLiteral("Błędny rodzaj zapytania"), Vey::MB_OK);
        return false;
    }
    m_grid->Open();
    // Only a first value: for kind 20 the OnRowChanged call below disables the button again if the
    // current row is a rejected form.
    m_ok->setEnabled(m_grid->GetRowCount() > 0);
    OnRowChanged();
    return true;
}

void CHeadingPickerDlg::OnRowChanged()
{
    if (m_nQueryKind != 20 || !m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    m_seeAlso->setEnabled(m_grid->GetCellInt(4, row) == 1);
    // SKL_WLASC holds the id of the preferred form. A row with id 12 and SKL_WLASC 7 is rejected,
    // so only "Przejdź" is enabled; a row with 7 in both is preferred, so only "Pobierz" is.
    const bool rejected = m_grid->GetCellInt(2, row) != m_grid->GetCellInt(7, row);
    m_go->setEnabled(rejected);
    m_ok->setEnabled(!rejected);
}

void CHeadingPickerDlg::accept()
{
    // accept() may be called before the dialog was ever shown; the grid is then set up and opened
    // here first.
    if (!m_initialised && !OnInitDialog())
        return;
    if (!m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    if (m_nQueryKind == 20) {
        m_astrChosenHeadings.clear();
        m_astrChosenUkd.clear();
        const CProgramSettings* s = VeyApp().m_settings;
        const bool several = s && s->m_nCatalogOption[CProgramSettings::CAT_REPEAT_UKD] != 0;
        // Marks take precedence over the current row. With no marks the two lists stay empty and
        // the single members carry the choice, which is how a caller can tell the cases apart.
        if (m_grid->MarkCount() > 0) {
            for (auto it = m_grid->m_numMarks.cbegin(); it != m_grid->m_numMarks.cend(); ++it) {
                QList<QPair<int, QString>> rows;
                QString error;
                // A marked heading that cannot be read is not left out of the choice in silence.
                if (!AuthoritySql::IntTexts(m_connection,
                                            QStringLiteral("SELECT SKL_WLASC, SKL_DODAT || SKL_TEKST FROM SLOWA_KL WHERE SKL_ID = %1").arg(it.key()),
                                            rows, &error)) {
                    Sql::TellReadFailure(QStringLiteral("zaznaczonych haseł"), error);
                    m_astrChosenHeadings.clear();
                    m_astrChosenUkd.clear();
                    return;
                }
                // The heading is no longer in the table, so it is passed over and the other marks
                // still count.
                if (rows.isEmpty())
                    continue;
                // The first value read is SKL_WLASC, so a difference from the key means a rejected
                // form. One such mark cancels the whole choice: both lists are emptied and the
                // dialog stays open.
                if (rows.first().first != it.key()) {
                    VeyMessageBox(QStringLiteral("Nie można wybrać odrzucanego hasła '") + rows.first().second + QStringLiteral("'!"), Vey::MB_OK);
                    m_astrChosenHeadings.clear();
                    m_astrChosenUkd.clear();
                    return;
                }
                m_astrChosenHeadings.append(rows.first().second);
                // Appended together with the heading, so entry k of one list belongs to entry k of
                // the other. With the option off this list stays empty and a single symbol, that
                // of the first mark, goes to m_strChosenUkd.
                if (several)
                    m_astrChosenUkd.append(it.value());
            }
            if (!several)
                m_strChosenUkd = m_grid->m_numMarks.cbegin().value();
        } else {
            // The same test as in OnRowChanged, repeated because accept() can be reached without
            // the button.
            if (m_grid->GetCellInt(2, row) != m_grid->GetCellInt(7, row)) {
                VeyMessageBox(QStringLiteral("Nie można wybrać odrzucanego hasła!"), Vey::MB_OK);
                return;
            }
            m_strChosenHeading = m_grid->GetCellText(0, row);
            m_strChosenUkd = m_grid->GetCellText(1, row);
        }
        m_nChosenId = m_grid->GetCellInt(2, row);
        QDialog::accept();
        return;
    }
    // Column 0 is the shown text, so the result includes the HOS_DODAT prefix.
    m_strChosenHeading = m_grid->GetCellText(0, row);
    m_nChosenId = m_grid->GetCellInt(1, row);
    if (m_nQueryKind == 11) {
        m_bChosenCatalogued = m_grid->GetCellText(3, row) == QLatin1String("T");
        m_strChosenTypeFlags = m_grid->GetCellText(5, row);
        QList<int> others;
        QString error;
        // Looks for group members other than the basic form. If group 40 has rows 40 and 41, the
        // query returns 41 and the take-over is refused; if it has only row 40, the list is empty
        // and the choice stands. A failed read also refuses, as it must not pass for a group
        // without other forms.
        if (!AuthoritySql::Ints(m_connection,
                                QStringLiteral("SELECT HOS_ID FROM HASLA_OS WHERE HOS_NUM_GR = %1 AND HOS_ID <> HOS_NUM_GR").arg(m_grid->GetCellInt(4, row)),
                                others, &error)) {
            Sql::TellReadFailure(QStringLiteral("form hasła"), error);
            return;
        }
        if (!others.isEmpty()) {
            VeyMessageBox(QStringLiteral("Hasła nie można przejąć, gdyż posiada inne formy"), Vey::MB_OK);
            return;
        }
    }
    QDialog::accept();
}

void CHeadingPickerDlg::OnGoToPreferred()
{
    if (m_nQueryKind != 20 || m_grid->GetRowCount() <= 0)
        return;
    QList<QPair<int, QString>> rows;
    QString error;
    // Column 7 gives the id of the preferred form. Its SKL_TEKST is fetched, without the prefix,
    // because that is the column the grid is sorted on.
    if (!AuthoritySql::IntTexts(m_connection,
                                QStringLiteral("SELECT SKL_ID, SKL_TEKST FROM SLOWA_KL WHERE SKL_ID = %1").arg(m_grid->GetCellInt(7, m_grid->GetCurRow())),
                                rows, &error)) {
        Sql::TellReadFailure(QStringLiteral("formy podstawowej hasła"), error);
        return;
    }
    QString text;
    if (rows.isEmpty())
        VeyMessageBox(QStringLiteral("Brak formy podstawowej"), Vey::MB_OK | Vey::MB_ICONERROR);
    else
        text = rows.first().second;
    m_grid->Seek(text);
    OnRowChanged();
}

void CHeadingPickerDlg::OnSeeAlso()
{
    if (m_nQueryKind != 20 || m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    // Kept so that the grid can return to the starting heading if the reference leads nowhere.
    const QString from = m_grid->GetCellText(3, row);
    CSeeAlsoDlg dlg(this);
    dlg.SetHeading(m_grid->GetCellText(5, row), m_grid->GetCellText(0, row));
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QString chosen = dlg.GetChosenHeading();
    m_grid->Seek(chosen);
    // Seek may stop on another row, so the row reached must show exactly the chosen heading,
    // prefix included. Otherwise the grid goes back to the old heading before the warning appears.
    if (m_grid->GetRowCount() <= 0 || m_grid->GetCellText(0, m_grid->GetCurRow()) != chosen) {
        m_grid->Seek(from);
        VeyMessageBox(QStringLiteral("Nie ma takiego hasła w bazie!"), Vey::MB_OK | Vey::MB_ICONWARNING);
    }
    // Run after either outcome, so the buttons fit the row on which the grid ended.
    OnRowChanged();
}
