/*
 * Shows the start date, the notes and the copy counts per book of one old-storage stocktaking, all
 * read-only. The caller sets the id first; exec then fills the controls through OnInitDialog
 * before the dialog opens. Two queries run in order: the first reads the record with its list of
 * book ids, and the second counts entries within those books. If either fails, a box with its own
 * SK code appears and the dialog still opens with what was filled so far.
 */
#include "CStocktakingInfoDlg.h"

#include "StocktakingInfoFrame.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

CStocktakingInfoDlg::CStocktakingInfoDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent), m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    BuildStocktakingInfoFrame(
        this,
        [this](QGridLayout* grid) {
            // The widgets are created without a parent; the grid they are added to places them
            // under the widget that owns the layout, which then deletes them.
            m_startDate = new QLineEdit;
            m_startDate->setObjectName(QStringLiteral("1549"));
            m_startDate->setReadOnly(true);
            m_notes = new QLineEdit;
            m_notes->setObjectName(QStringLiteral("1548"));
            m_notes->setReadOnly(true);
            m_books = new QTreeWidget;
            m_books->setObjectName(QStringLiteral("1303"));
            m_books->setRootIsDecorated(false);
            m_books->setColumnCount(2);
            m_books->setHeaderLabels({QStringLiteral("Księga inwentarzowa"), QStringLiteral("Liczba egzemplarzy")});
            grid->addWidget(new QLabel(QStringLiteral("Data rozpoczęcia:")), 0, 0);
            grid->addWidget(m_startDate, 0, 1);
            grid->addWidget(new QLabel(QStringLiteral("Uwagi:")), 1, 0);
            grid->addWidget(m_notes, 1, 1);
            grid->addWidget(new QLabel(QStringLiteral("Lista ksiąg inwentarzowych")), 2, 0, 1, 2);
            grid->addWidget(m_books, 3, 0, 1, 2);
        },
        520, 400);
}

int CStocktakingInfoDlg::exec()
{
    // The fill runs on each exec, so a dialog object used again with another id shows fresh data;
    // that is why the controls are cleared first.
    OnInitDialog();
    return QDialog::exec();
}

void CStocktakingInfoDlg::OnInitDialog()
{
    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);
    m_books->clear();
    m_startDate->clear();
    m_notes->clear();
    // The viewport may still be narrow before the first show, so at least 480 is assumed. That
    // gives 240 per column, and the first gives up the width of a scroll bar so that a vertical
    // one does not force horizontal scrolling.
    const int half = qMax(m_books->viewport()->width(), 480) / 2;
    m_books->setColumnWidth(0, half - style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    m_books->setColumnWidth(1, half);
    QList<QStringList> rows;
    if (!Sql::Rows(m_connection,
                   QStringLiteral("select ski_ksinw_lista, ski_uwagi_start, ski_data_start from skontrum_info where ski_id = %1").arg(m_id),
                   rows)) {
        VeyMessageBox(QStringLiteral("Wystąpił błąd podczas pobierania zakresu ksiąg inwentarzowych.\n (SK_035)"),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    QString bookCondition;
    if (!rows.isEmpty()) {
        // The stored list of book ids goes into the statement as numbers only.
        QStringList ids;
        // Parts that are not whole numbers are dropped: "3, 7,,x" leaves 3 and 7, and the
        // condition becomes "WHERE KSINW_ID in (3,7) ".
        for (const QString& part : rows.first().value(0).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int id = part.trimmed().toInt(&ok);
            if (ok)
                ids << QString::number(id);
        }
        // An empty "in ()" would be a syntax error; "in (NULL)" is valid SQL and matches no row.
        bookCondition = QStringLiteral("WHERE KSINW_ID in (%1) ").arg(ids.isEmpty() ? QStringLiteral("NULL") : ids.join(QLatin1Char(',')));
        m_notes->setText(rows.first().value(1));
        m_startDate->setText(rows.first().value(2));
    }
    rows.clear();
    // The book condition brings its own WHERE because "and skontrum.sk_ski_id" follows it; WHERE
    // TRUE fills that place when no record was found. The inner joins leave out books without
    // entries, and grouping by ksinw_num as well keeps books of the same name but different
    // numbers apart.
    if (!Sql::Rows(m_connection,
                   QStringLiteral("SELECT KSINW_NAZWA, count(*) as ilosc FROM KSIEGA_INW join zasob on ksinw_id = zas_ksinw_id join "
                                  "skontrum on zas_id = sk_zas_id %1 and skontrum.sk_ski_id = %2 group by ksinw_nazwa, ksinw_num "
                                  "order by ksinw_num ")
                       .arg(bookCondition.isEmpty() ? QStringLiteral("WHERE TRUE") : bookCondition, QString::number(m_id)),
                   rows)) {
        VeyMessageBox(QStringLiteral("Wystąpił błąd podczas pobierania zakresu ksiąg inwentarzowych.\n (SK_037)"),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    for (const QStringList& r : rows) {
        auto* item = new QTreeWidgetItem(m_books);
        item->setText(0, r.value(0));
        item->setText(1, r.value(1));
    }
    // Reached only after a successful count, so a failed query is not shown as a finished
    // stocktaking.
    if (rows.isEmpty())
        ShowNoBooksRow(m_books, QStringLiteral("Wszystkie pozycje objęte skontrum zostały zainwentaryzowane."));
}
