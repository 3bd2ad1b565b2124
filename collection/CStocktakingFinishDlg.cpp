/*
 * Loads the notes and protocol of one stocktaking into editable controls and hands them back as
 * the fields for its close. The constructor reads the record, from a different table for the old
 * storage, and m_read keeps whether that worked. Both exec and accept depend on this flag, so the
 * dialog cannot end with OK on controls that were never filled. After OK the caller takes the
 * values through Fields; nothing is written to the database here.
 */
#include "CStocktakingFinishDlg.h"

#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A note field that takes at most limit characters (the length of its column): a longer text typed or
// pasted is cut there.
QPlainTextEdit* Edit(QWidget* parent, int limit = 500)
{
    auto* e = new QPlainTextEdit(parent);
    e->setMaximumHeight(48);
    // setPlainText emits textChanged again, so this handler runs nested once; it stops there
    // because the text is then exactly limit long. With a limit of 100, a paste that makes 130
    // characters is cut to 100, and the nested call finds 100 > 100 false.
    QObject::connect(e, &QPlainTextEdit::textChanged, e, [e, limit] {
        const QString t = e->toPlainText();
        if (t.size() > limit) {
            e->setPlainText(t.left(limit));
            // setPlainText puts the cursor at the start, so without this the next typed character
            // would land before the text.
            e->moveCursor(QTextCursor::End);
        }
    });
    return e;
}
} // namespace

CStocktakingFinishDlg::CStocktakingFinishDlg(QWidget* parent, CSQLConnection* connection, int holdingCheckId, bool legacy)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Zakończenie skontrum"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_endDate = new QDateEdit(QDate::currentDate(), this);
    m_endDate->setCalendarPopup(true);
    m_endDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_startDate = new QLineEdit(this);
    m_startDate->setReadOnly(true);
    m_startNote = Edit(this);
    // The old storage keeps an end note of 100 characters.
    m_endNote = Edit(this, legacy ? 100 : 500);
    form->addRow(QStringLiteral("Data rozpoczęcia:"), m_startDate);
    form->addRow(QStringLiteral("Uwagi początkowe:"), m_startNote);
    form->addRow(QStringLiteral("&Data zakończenia:"), m_endDate);
    form->addRow(QStringLiteral("&Uwagi końcowe"), m_endNote);
    layout->addLayout(form);
    auto* protocol = new QGroupBox(QStringLiteral("Protokół skontrum"), this);
    auto* pf = new QFormLayout(protocol);
    m_committee = Edit(protocol);
    m_inspectionBasis = Edit(protocol);
    m_committeeNotes = Edit(protocol);
    m_attachments = Edit(protocol);
    pf->addRow(QStringLiteral("Członkowie komisji:"), m_committee);
    pf->addRow(QStringLiteral("Podstawa kontroli:"), m_inspectionBasis);
    pf->addRow(QStringLiteral("Uwagi i zalecenia:"), m_committeeNotes);
    pf->addRow(QStringLiteral("Załączniki:"), m_attachments);
    layout->addWidget(protocol);
    auto* ok = new QPushButton(QStringLiteral("Za&kończ skontrum"), this);
    ok->setDefault(true);
    layout->addWidget(ok, 0, Qt::AlignRight);
    // accept is virtual, so the click reaches the override below and its check of m_read.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // The close writes every field back: a stocktaking whose notes and protocol cannot be read is not
    // offered for closing (exec tells why).
    QList<QStringList> rows;
    if (legacy) {
        // A query that runs but finds no row counts as unread too; m_readError can then be empty,
        // which is why exec adds the reason only when there is one.
        m_read = Sql::Rows(connection,
                           QStringLiteral("select ski_data_start, ski_uwagi_start, ski_uwagi_stop from skontrum_info where ski_id = %1")
                               .arg(holdingCheckId),
                           rows, &m_readError) &&
                 !rows.isEmpty();
        if (m_read) {
            m_startDate->setText(rows.first().value(0));
            m_startNote->setPlainText(rows.first().value(1));
            m_endNote->setPlainText(rows.first().value(2));
        }
        // The old record supplies only the start date and the two notes, so just the end date and
        // the end note stay open for editing. The disabled boxes still give their text to Fields:
        // the start note as read, the protocol texts empty.
        for (QPlainTextEdit* e : {m_startNote, m_committee, m_inspectionBasis, m_committeeNotes, m_attachments})
            e->setEnabled(false);
        return;
    }
    m_read = Sql::Rows(connection,
                       QStringLiteral("SELECT startdate, startnote, endnote, committee, committeenotes, inspectionbasis, "
                                      "attachments FROM HOLDINGCHECK WHERE ID = %1")
                           .arg(holdingCheckId),
                       rows, &m_readError) &&
             !rows.isEmpty();
    if (m_read) {
        const QStringList& r = rows.first();
        m_startDate->setText(r.value(0));
        m_startNote->setPlainText(r.value(1));
        m_endNote->setPlainText(r.value(2));
        // The indexes follow the column order of the SELECT, not the order on screen: the
        // committee notes are column 4 and the inspection basis column 5, though the form shows
        // the basis first.
        m_committee->setPlainText(r.value(3));
        m_committeeNotes->setPlainText(r.value(4));
        m_inspectionBasis->setPlainText(r.value(5));
        m_attachments->setPlainText(r.value(6));
    }
}

int CStocktakingFinishDlg::exec()
{
    if (!m_read) {
        VeyMessageBox(QStringLiteral("Nie udało się odczytać danych skontrum. Skontrum nie zostanie zakończone.") +
                          (m_readError.isEmpty() ? QString() : QStringLiteral("\r\n") + m_readError),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

void CStocktakingFinishDlg::accept()
{
    // exec already refuses an unread record; this also covers a dialog shown by other means, where
    // OK then does nothing and the dialog stays open.
    if (m_read)
        QDialog::accept();
}

Stocktaking::CloseFields CStocktakingFinishDlg::Fields() const
{
    Stocktaking::CloseFields f;
    // The format is fixed here on its own, so a change of the control's display format does not
    // alter the text passed on.
    f.endDate = m_endDate->date().toString(QStringLiteral("yyyy-MM-dd"));
    f.startNote = m_startNote->toPlainText();
    f.endNote = m_endNote->toPlainText();
    f.committee = m_committee->toPlainText();
    f.committeeNotes = m_committeeNotes->toPlainText();
    f.inspectionBasis = m_inspectionBasis->toPlainText();
    f.attachments = m_attachments->toPlainText();
    return f;
}
