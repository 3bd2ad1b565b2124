/*
 * Lets the user tick the extra parts of a stocktaking printout and hands the choice back to the
 * caller. Ask copies the options into the int members, runs the dialog and copies them back after
 * OK. In between, OnInitDialog moves the members into the boxes once, at the first show, and
 * accept moves the boxes into the members. Members changed after that first show no longer reach
 * the boxes.
 */
#include "CStocktakingPrintOptionsDlg.h"

#include "StocktakingReport.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CStocktakingPrintOptionsDlg::CStocktakingPrintOptionsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("478"));
    setWindowTitle(QStringLiteral("Opcje wydruku skontrum"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Wybierz dodatkowe dane widoczne na wydruku"), this);
    auto* checks = new QVBoxLayout(group);
    auto check = [&](int id, const QString& text) {
        auto* box = new QCheckBox(text, group);
        box->setObjectName(QString::number(id));
        checks->addWidget(box);
        return box;
    };
    m_notes = check(1044, QStringLiteral("Uwagi przed rozpoczęciem i po zakończeniu skontrum"));
    m_summary = check(1045, QStringLiteral("Podsumowanie skontrum"));
    m_bookSummary = check(1046, QStringLiteral("Podsumowanie księgi inwentarzowej"));
    m_word = check(1047, QStringLiteral("Użyj słowa \"Inwentaryzacja\" zamiast \"skontrum\""));
    layout->addWidget(group);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Anuluj"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CStocktakingPrintOptionsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CStocktakingPrintOptionsDlg::showEvent(QShowEvent* event)
{
    // Runs once: a second show would otherwise put the old member values over the ticks the user
    // has made.
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CStocktakingPrintOptionsDlg::OnInitDialog()
{
    m_initialised = true;
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    m_notes->setChecked(m_bNotes != 0);
    m_summary->setChecked(m_bSummary != 0);
    m_bookSummary->setChecked(m_bBookSummary != 0);
    m_word->setChecked(m_bWordInwentaryzacja != 0);
    // Protocol mode greys out three boxes but leaves their ticks, so accept writes the same values
    // back and only the word can change.
    if (m_bProtocolMode) {
        m_notes->setEnabled(false);
        m_summary->setEnabled(false);
        m_bookSummary->setEnabled(false);
    }
}

void CStocktakingPrintOptionsDlg::accept()
{
    // A dialog accepted before it was ever shown still has its boxes unticked. Without this step a
    // preset m_bSummary of 1 would come back as 0.
    if (!m_initialised)
        OnInitDialog();
    m_bNotes = m_notes->isChecked() ? 1 : 0;
    m_bSummary = m_summary->isChecked() ? 1 : 0;
    m_bBookSummary = m_bookSummary->isChecked() ? 1 : 0;
    m_bWordInwentaryzacja = m_word->isChecked() ? 1 : 0;
    QDialog::accept();
}

bool CStocktakingPrintOptionsDlg::Ask(StocktakingPrintOptions& options, bool protocolMode, QWidget* parent)
{
    CStocktakingPrintOptionsDlg dlg(parent);
    dlg.m_bNotes = options.notes;
    dlg.m_bSummary = options.summary;
    dlg.m_bBookSummary = options.bookSummary;
    dlg.m_bWordInwentaryzacja = options.word;
    dlg.m_bProtocolMode = protocolMode;
    // The options are written only past this point, so Cancel leaves the caller's values as they
    // were.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    options.notes = dlg.m_bNotes != 0;
    options.summary = dlg.m_bSummary != 0;
    options.bookSummary = dlg.m_bBookSummary != 0;
    options.word = dlg.m_bWordInwentaryzacja != 0;
    return true;
}
