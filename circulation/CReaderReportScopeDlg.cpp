/*
 * Lets the user choose a reader report and whom it covers, and turns the choice into a code, a
 * text and a reader id. Each exec refills the lists, then ApplyKind shows the control the chosen
 * kind needs: a grid of readers, a list of classes or neither. OnOK translates the position in the
 * kind list into the results. The order of Kinds, the texts compared in ApplyKind and the code
 * table in OnOK therefore have to change together.
 */
#include "CReaderReportScopeDlg.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/ReaderGroups.h"
#include "db/SqlStatement.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridSearchEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

CReaderReportScopeDlg::CReaderReportScopeDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Proszę wskazać"));
    resize(520, 440);
    m_kinds = new QComboBox(this);
    m_kinds->setObjectName(QStringLiteral("1071"));
    m_classes = new QComboBox(this);
    m_classes->setObjectName(QStringLiteral("1074"));
    m_byClass = new QCheckBox(QStringLiteral("K&L"), this);
    m_byClass->setObjectName(QStringLiteral("1463"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Anuluj"), this);
    m_grid = new CVEYGrid(this, QRect(8, 8, width() - 16, height() - 64), true);
    m_grid->SetConnection(&VeyApp().m_mainConnection);
    const int y = height() - 31;
    m_kinds->setGeometry(8, y, 180, 23);
    // The class list and the tick box occupy the same spot; ApplyKind never shows both, since no
    // kind picks a reader and a class at once.
    m_classes->setGeometry(196, y, 120, 23);
    m_byClass->setGeometry(196, y, 60, 23);
    ok->setGeometry(width() - 166, y, 75, 23);
    cancel->setGeometry(width() - 83, y, 75, 23);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // activated is not emitted by setCurrentIndex, which is why OnInitDialog calls ApplyKind
    // itself.
    connect(m_kinds, &QComboBox::activated, this, [this] { ApplyKind(); });
    connect(m_byClass, &QCheckBox::clicked, this, [this] { ApplyKind(); });
}

QStringList CReaderReportScopeDlg::Kinds(bool fullList)
{
    QStringList k{QStringLiteral("Uczeń"), QStringLiteral("Nauczyciel"), QStringLiteral("Klasa"),
                  QStringLiteral("Wszyscy uczniowie"), QStringLiteral("Wszyscy nauczyciele")};
    if (fullList)
        k << QStringLiteral("Karta analityczna") << QStringLiteral("Hasła - klasa") << QStringLiteral("Hasła - nauczyciele")
          << QStringLiteral("Dane osobowe czytelnika") << QStringLiteral("Rejestr zmian");
    return k;
}

int CReaderReportScopeDlg::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

// Clears m_resultCode but not the other two outputs, so after Cancel m_resultText and
// m_resultReader may still hold an earlier run's values.
void CReaderReportScopeDlg::OnInitDialog()
{
    m_resultCode = 0;
    m_kinds->clear();
    m_kinds->addItems(Kinds(m_fullList));
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    QList<QStringList> rows;
    m_classes->clear();
    // COALESCE keeps a null school or class from making the whole joined text null, and GROUP BY
    // leaves one entry per pair. School "SP1" with class "3A" gives "SP1 3A"; without a school the
    // entry is " 3A", with its leading space.
    if (Sql::Rows(&VeyApp().m_mainConnection,
                  QStringLiteral("SELECT COALESCE(SZK, '') || ' ' || COALESCE(KLASA, '') AS A FROM uCZYTL WHERE V=1 AND %1 "
                                 "GROUP BY 1 ORDER BY A").arg(ReaderGroups::PupilSql()),
                  rows))
        for (const QStringList& r : rows)
            m_classes->addItem(r.value(0));
    // m_kind must fit the list just filled: 0 to 4 with the short list, 0 to 9 with the full one.
    m_kinds->setCurrentIndex(m_kind);
    m_classes->setCurrentIndex(m_classes->count() > 0 ? 0 : -1);
    ApplyKind();
    m_kinds->setFocus();
}

void CReaderReportScopeDlg::ApplyKind()
{
    const QString kind = m_kinds->currentText();
    const bool picksReader = kind == QStringLiteral("Uczeń") || kind == QStringLiteral("Nauczyciel") ||
                             kind == QStringLiteral("Karta analityczna") || kind == QStringLiteral("Dane osobowe czytelnika") ||
                             kind == QStringLiteral("Rejestr zmian");
    const bool picksClass = kind == QStringLiteral("Klasa") || kind == QStringLiteral("Hasła - klasa");
    m_classes->setVisible(picksClass);
    m_byClass->setVisible(picksReader);
    m_grid->ShowWindow(picksReader);
    // The grid is hidden but not closed, so its search text is still there when the user returns
    // to a kind that picks a reader.
    if (!picksReader)
        return;
    // The table and columns can change below, so an open grid is closed first and its search text
    // carried over to the new one.
    QString kept;
    if (m_grid->IsOpen()) {
        kept = m_grid->m_searchText;
        m_grid->Close(true);
    }
    const bool byClass = m_byClass->isChecked();
    const CProgramSettings* s = VeyApp().m_settings;
    // School type 1 adds a school column, which moves every later column one place to the right.
    const bool group = s && s->m_nSchoolType == 1;
    const bool pupil = kind == QStringLiteral("Uczeń"), teacher = kind == QStringLiteral("Nauczyciel");
    if (!byClass) {
        m_grid->m_table = QStringLiteral("uCZYTL");
        m_grid->m_filter = pupil     ? QStringLiteral("V=1 AND ") + ReaderGroups::PupilSql()
                           : teacher ? QStringLiteral("V=1 AND ") + ReaderGroups::TeacherSql()
                                     : QStringLiteral("V=1");
        if (!group) {
            m_grid->m_selectList = QStringLiteral("NAZW, IMIE, KLASA, UWAGI, NAZIM, ID");
            m_grid->SetColumnCount(6, 3);
            m_grid->SetColumn(0, QStringLiteral("Nazwisko"), 40, 1);
            m_grid->SetColumn(1, QStringLiteral("Imię"), 40, 1);
            m_grid->SetColumn(2, QStringLiteral("Klasa"), 20, 1, 1);
            // Column indexes count from 0 in the select list: 4 is NAZIM here, and 5 in the longer
            // list below. ID follows it in both.
            m_grid->m_sortColumn = 4;
        } else {
            m_grid->m_selectList = QStringLiteral("NAZW, IMIE, SZK, KLASA, UWAGI, NAZIM, ID");
            m_grid->SetColumnCount(7, 4);
            m_grid->SetColumn(0, QStringLiteral("Nazwisko"), 31, 1);
            m_grid->SetColumn(1, QStringLiteral("Imię"), 31, 1);
            m_grid->SetColumn(2, QStringLiteral("Szkoła"), 22, 1, 1);
            m_grid->SetColumn(3, QStringLiteral("Klasa"), 16, 1, 1);
            m_grid->m_sortColumn = 5;
        }
        m_nazwColumn = 0;
        m_imieColumn = 1;
    } else {
        m_grid->m_table = group ? QStringLiteral("LSTCZYT2") : QStringLiteral("LSTCZYT1");
        m_grid->m_filter = pupil ? ReaderGroups::PupilSql() : teacher ? ReaderGroups::TeacherSql() : QString();
        // With "*" the positions below rest on the column order of LSTCZYT1 and LSTCZYT2;
        // reordering those breaks the sorting, the name and the id.
        m_grid->m_selectList = QStringLiteral("*");
        if (!group) {
            m_grid->SetColumnCount(7, 3);
            m_grid->SetColumn(0, QStringLiteral("Klasa"), 20, 1, 1);
            m_grid->SetColumn(1, QStringLiteral("Nazwisko"), 40, 1);
            m_grid->SetColumn(2, QStringLiteral("Imię"), 40, 1);
            m_grid->m_sortColumn = 4;
            m_nazwColumn = 1;
            m_imieColumn = 2;
        } else {
            m_grid->SetColumnCount(8, 4);
            m_grid->SetColumn(0, QStringLiteral("Szkoła"), 20, 1, 1);
            m_grid->SetColumn(1, QStringLiteral("Klasa"), 18, 1, 1);
            m_grid->SetColumn(2, QStringLiteral("Nazwisko"), 31, 1);
            m_grid->SetColumn(3, QStringLiteral("Imię"), 31, 1);
            m_grid->m_sortColumn = 5;
            m_nazwColumn = 2;
            m_imieColumn = 3;
        }
    }
    // Holds for all four layouts as long as the id comes straight after the sort column: sorting
    // on 4 puts it at 5, on 5 at 6.
    m_idColumn = m_grid->m_sortColumn + 1;
    m_grid->Open();
    // The caller's search is used once, on the first grid opened; later openings repeat what the
    // user had searched for.
    if (!m_initialSearch.isEmpty()) {
        m_grid->Seek(m_initialSearch);
        m_initialSearch.clear();
    } else if (!kept.isEmpty()) {
        m_grid->Seek(kept);
    }
}

void CReaderReportScopeDlg::OnOK()
{
    const int kindIndex = m_kinds->currentIndex();
    // Indexed by position in Kinds. The two leading zeros are placeholders, since for a single
    // pupil or teacher the switch puts the reader's id in m_resultCode: reader 57 gives 57, while
    // a whole class gives -3. Negative codes thus mark the other kinds.
    static const int codes[] = {0, 0, -3, -1, -2, -8, -4, -5, -6, -7};
    const int code = kindIndex >= 0 && kindIndex < 10 ? codes[kindIndex] : 0;
    // A hidden grid may still be open and yield a row; the switch uses it just for the kinds that
    // pick a reader. With no row the id is 0 and the name empty, and the dialog is accepted all
    // the same.
    const bool rows = m_grid->IsOpen() && m_grid->GetRowCount() > 0;
    const int row = rows ? m_grid->GetCurRow() : 0;
    const QString name = rows ? m_grid->GetCellText(m_nazwColumn, row) + QStringLiteral(" ") +
                                    m_grid->GetCellText(m_imieColumn, row)
                              : QString();
    const int id = rows ? m_grid->GetCellInt(m_idColumn, row) : 0;
    m_resultCode = code;
    m_resultText.clear();
    m_resultReader = 0;
    switch (kindIndex) {
    case 0:
    case 1:
        m_resultCode = id;
        m_resultText = name;
        break;
    case 2:
    case 6: m_resultText = m_classes->currentText(); break;
    // The analytic card needs both name and id, so its id goes to m_resultReader while
    // m_resultCode keeps -8.
    case 5:
        m_resultText = name;
        m_resultReader = id;
        break;
    case 7: m_resultText = QStringLiteral("nauczyciele"); break;
    case 8:
    case 9: m_resultReader = id; break;
    default: break;
    }
    // Qualified on purpose: the class's own accept calls OnOK, so a plain accept() would recurse
    // without end.
    QDialog::accept();
}
