/*
 * Binds a given set of periodical issues into one volume of the same title. The issues come in
 * through m_issueIds and are listed for information, while the user picks the volume in a combo
 * box whose entries carry the volume's id. A new volume can be made on the way through the copy
 * dialog, after which the list of volumes is read again. OnOK checks that a volume is chosen and
 * not lent before it hands the ids to CopiesStore, and the dialog closes only when the binding
 * succeeded.
 */
#include "CPeriodicalInventoryDlg.h"

#include "CZasobAddKsiegDlg.h"
#include "CopiesStore.h"
#include "authority/AuthoritySql.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

CPeriodicalInventoryDlg::CPeriodicalInventoryDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent), m_pConnection(connection)
{
    setWindowTitle(QStringLiteral("Inwentaryzacja czasopism"));
    m_list = new QTreeWidget;
    m_list->setObjectName(QStringLiteral("1303"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Rok/Nr Zeszytu")});
    m_list->header()->setDefaultAlignment(Qt::AlignCenter);
    m_volumes = new QComboBox;
    m_volumes->setObjectName(QStringLiteral("1143"));
    auto* fresh = new QPushButton(QStringLiteral("Nowy"));
    fresh->setObjectName(QStringLiteral("1734"));
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Zeszyty czasopisma do inwentaryzacji:")));
    layout->addWidget(m_list);
    layout->addWidget(new QLabel(QStringLiteral("Rocznik, do którego zeszyty \nzostaną dodane:")));
    auto* row = new QHBoxLayout;
    row->addWidget(m_volumes, 1);
    row->addWidget(fresh);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // This button opens a second dialog and leaves this one open, so the issues stay listed while
    // a volume is being made.
    connect(fresh, &QPushButton::clicked, this, &CPeriodicalInventoryDlg::OnNew);
    connect(ok, &QPushButton::clicked, this, &CPeriodicalInventoryDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CPeriodicalInventoryDlg::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

bool CPeriodicalInventoryDlg::OnInitDialog()
{
    m_list->clear();
    QList<QStringList> rows;
    QString error;
    // Without ids no query is run. The rows stay empty, and the message about missing issues below
    // covers that case too.
    if (!m_issueIds.isEmpty() &&
        !Sql::Rows(m_pConnection,
                   QStringLiteral("SELECT SEARCHCOL FROM zasob_czas WHERE ZAS_ID IN %1 ORDER BY SORT").arg(AuthoritySql::IdList(m_issueIds)),
                   rows, &error)) {
        Sql::TellReadFailure(QStringLiteral("zeszytów do inwentaryzacji"), error);
        return false;
    }
    for (const QStringList& r : rows) {
        // The list takes ownership of the item. Only the display text is kept here: OnOK binds by
        // m_issueIds, so selecting rows has no effect on what is bound.
        auto* item = new QTreeWidgetItem(m_list, {r.value(0)});
        item->setTextAlignment(0, Qt::AlignCenter);
    }
    // The volumes are read even when no issue was found; 0 asks for the first entry.
    FillVolumes(0);
    if (rows.isEmpty()) {
        VeyMessageBox(QStringLiteral("Brak zeszytów do inwentaryzacji!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    return true;
}

void CPeriodicalInventoryDlg::FillVolumes(int select)
{
    // Cleared before the query, so a failed read leaves the box empty rather than showing the
    // volumes of an earlier read.
    m_volumes->clear();
    QList<QStringList> rows;
    QString error;
    // The left join keeps volumes that have no matching KSIEGA_INW row. For those the COALESCE
    // matters, because joining a text with NULL would make the whole number NULL.
    if (!Sql::Rows(m_pConnection,
                    QStringLiteral("SELECT CAST(ZAS_NRI AS VARCHAR(10)) || rtrim(COALESCE(KSINW_WYR_LIT, '')), "
                                   "COALESCE(ZKS_OZN_TOMU, ''), ZAS_ID FROM ZASOB LEFT JOIN KSIEGA_INW ON ZAS_KSINW_ID = KSINW_ID "
                                   "WHERE ZAS_STATUS = 0 AND ZAS_OPIS_ID = %1 AND ZCZ_ISROCZNIK = 1 "
                                   "ORDER BY ZKS_OZN_TOMU, ZAS_NRI, KSINW_WYR_LIT")
                        .arg(m_nDescriptionId),
                    rows, &error))
        Sql::TellReadFailure(QStringLiteral("roczników czasopisma"), error);
    for (const QStringList& r : rows)
        m_volumes->addItem(r.value(0) + QStringLiteral(" - ") + r.value(1), r.value(2).toInt());
    const int index = select > 0 ? m_volumes->findData(select) : 0;
    // A positive id that is not in the list selects the last entry. This can happen because the
    // list holds only rows with ZAS_STATUS 0. An empty list gets index -1, which OnOK reports as
    // no volume chosen.
    m_volumes->setCurrentIndex(m_volumes->count() == 0 ? -1 : (index >= 0 ? index : m_volumes->count() - 1));
}

void CPeriodicalInventoryDlg::OnNew()
{
    CZasobAddKsiegDlg d(this);
    d.m_bAddMode = true;
    d.m_bPeriodicalVolume = true;
    d.m_bVolumeEnabled = true;
    d.m_nDescriptionId = m_nDescriptionId;
    d.m_nBookId = m_nBookId;
    // A book is preselected only when one is known, either given by the caller or remembered from
    // an earlier new volume.
    d.m_bPreselectBook = m_nBookId > 0;
    d.m_strTitle = m_strTitle;
    d.m_strHeading = m_strHeading;
    d.m_pConnection = m_pConnection;
    // When m_runCopyDialog is set it takes the place of exec, and its result is judged in the same
    // way. All fields of d must be set before this call.
    const int result = m_runCopyDialog ? m_runCopyDialog(d) : d.exec();
    if (result != QDialog::Accepted)
        return;
    // The book chosen in the dialog is kept, so the next new volume starts with the same one.
    m_nBookId = d.m_nBookId;
    // Only which volume is selected afterwards: without it the last one is.
    int volume = 0;
    // The highest ZAS_ID among this title's volumes in that book is taken as the volume just
    // added. A failed query gives no message, since it affects only the selection.
    if (!Sql::ScalarInt(m_pConnection,
                         QStringLiteral("SELECT max(ZAS_ID) FROM ZASOB WHERE ZCZ_ISROCZNIK = 1 AND ZAS_OPIS_ID = %1 AND "
                                        "ZAS_KSINW_ID = %2")
                             .arg(QString::number(m_nDescriptionId), QString::number(d.m_nBookId)),
                         volume))
        volume = 0;
    FillVolumes(volume > 0 ? volume : -1);
}

void CPeriodicalInventoryDlg::OnOK()
{
    if (m_volumes->currentIndex() < 0) {
        VeyMessageBox(QStringLiteral("Nie wybrano rocznika!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    const int volume = m_volumes->currentData().toInt();
    int lent = 0;
    QString error;
    // The loans are counted when OK is pressed, not when the list is filled, so a loan made while
    // the dialog was open is noticed too.
    if (!Sql::ScalarInt(m_pConnection, QStringLiteral("SELECT count(*) FROM uWYPOZ WHERE WOL_ID = %1").arg(volume), lent, nullptr,
                        &error)) {
        // A check that cannot be made binds nothing.
        Sql::TellReadFailure(QStringLiteral("wypożyczeń rocznika"), error);
        return;
    }
    if (lent > 0) {
        VeyMessageBox(QStringLiteral("Wybrany rocznik jest wypożyczony!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    CopiesStore store(m_pConnection);
    QString message;
    // All the given issues go to the store in one call. On failure the dialog stays open, so
    // another volume can be tried.
    if (!store.BindIssues(volume, m_issueIds, message)) {
        VeyMessageBox(message, Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    accept();
}
