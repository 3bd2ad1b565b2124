/*
 * Shows a read-only table with one row for each institution in uSzkola, its reader and loan
 * counters beside its name. The constructor builds the widgets and then calls Fill, which runs one
 * query and copies the text results into the table cell by cell. Fill sets the row count anew, so
 * it can be called again on the same dialog.
 */
#include "CGlobalStatsDlg.h"

#include "db/SqlStatement.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

CGlobalStatsDlg::CGlobalStatsDlg(QWidget* parent, CSQLConnection* repository) : QDialog(parent), m_repo(repository)
{
    setWindowTitle(QStringLiteral("Statystyka globalna"));
    m_table = new QTableWidget(this);
    m_table->setColumnCount(7);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Placówka"), QStringLiteral("Czytelnicy"), QStringLiteral("Wypożyczenia"),
                                        QStringLiteral("Czytelnicy w roku"), QStringLiteral("Wypożyczenia w roku"),
                                        QStringLiteral("Wypożyczenia w miesiącach"), QStringLiteral("Odwiedziny")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("&Zamknij"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(buttons);
    resize(760, 360);
    Fill();
}

bool CGlobalStatsDlg::Fill()
{
    QList<QStringList> rows;
    // The LEFT JOIN keeps an institution that has no uStatIlosc row of typ 3, and COALESCE shows
    // its missing counters as 0. The two sums are subqueries, so several uStatSyntetyk rows of one
    // institution do not repeat its row.
    const bool ok = Sql::Rows(
        m_repo,
        QStringLiteral("SELECT s.nazwa, COALESCE(i.iloscObecnie, 0), COALESCE(i.wypozObecnie, 0), COALESCE(i.czytelWRoku, 0), "
                       "COALESCE(i.wypoWRoku, 0), (SELECT COALESCE(sum(wypoz), 0) FROM uStatSyntetyk WHERE idSzkola = s.id), "
                       "(SELECT COALESCE(sum(odwiedziny), 0) FROM uStatSyntetyk WHERE idSzkola = s.id) FROM uSzkola s "
                       "LEFT JOIN uStatIlosc i ON i.idSzkola = s.id AND i.typ = 3 ORDER BY s.nazwa"),
        rows);
    m_table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size() && c < 7; ++c) {
            auto* item = new QTableWidgetItem(rows[r][c]);
            if (c > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item, so nothing here deletes it.
            m_table->setItem(r, c, item);
        }
    return ok;
}
