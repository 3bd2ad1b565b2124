/*
 * Edits the conditions of a free-text search and runs it. The constructor lays out the controls
 * and fills them from the document, which is held by reference; the search button writes them back
 * and hands the document to the results object. The dialog is accepted only when that run
 * succeeds, and Cancel by itself stores nothing.
 */
#include "CFreeTextSearchDlg.h"

#include "FreeTextSearch.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYEdit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

using namespace FreeTextSearch;

CFreeTextSearchDlg::CFreeTextSearchDlg(CSzukSwobDoc& doc, FreeTextResults& results, QWidget* parent)
    : QDialog(parent), m_doc(doc), m_results(results)
{
    setWindowTitle(QStringLiteral("Wyszukiwanie swobodne"));
    auto* grid = new QGridLayout(this);
    int row = 0;
    for (int i = 0; i < 3; ++i) {
        m_terms[i] = new CVEYEdit(this);
        m_indexes[i] = new CVEYComboBox(this);
        for (int item = 0; item < kIndexCount; ++item)
            m_indexes[i]->addItem(IndexText(item));
        // Rows are counted as they are filled: the terms land in rows 0, 2 and 4 with the operator
        // lines in 1 and 3 between them, so the document type takes row 5, the years row 6 and the
        // buttons row 7.
        grid->addWidget(m_terms[i], row, 0, 1, 3);
        grid->addWidget(new QLabel(QStringLiteral("z"), this), row, 3);
        grid->addWidget(m_indexes[i], row, 4);
        ++row;
        if (i < 2) {
            m_operators[i] = new QButtonGroup(this);
            auto* line = new QHBoxLayout;
            const char* words[] = {"I", "Lub", "I nie"};
            for (int op = 0; op < 3; ++op) {
                auto* radio = new QRadioButton(QString::fromUtf8(words[op]), this);
                m_operators[i]->addButton(radio, op);
                line->addWidget(radio);
            }
            line->addStretch();
            grid->addLayout(line, row++, 0, 1, 5);
        }
    }
    grid->addWidget(new QLabel(QStringLiteral("Typ dokumentu:"), this), row, 0);
    m_type = new CVEYComboBox(this);
    for (int item = 0; item < kTypeCount; ++item)
        m_type->addItem(TypeText(item));
    grid->addWidget(m_type, row++, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Rok wydania od:"), this), row, 0);
    m_yearFrom = new CVEYEdit(this);
    grid->addWidget(m_yearFrom, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("do:"), this), row, 2);
    m_yearTo = new CVEYEdit(this);
    grid->addWidget(m_yearTo, row++, 3, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_search = new QPushButton(QStringLiteral("&Szukaj"), this);
    m_search->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("&Anuluj"), this);
    buttons->addWidget(m_search);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, row, 0, 1, 5);
    connect(m_search, &QPushButton::clicked, this, &CFreeTextSearchDlg::OnSearch);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    OnInitDialog();
}

CFreeTextSearchDlg::~CFreeTextSearchDlg() = default;

void CFreeTextSearchDlg::showEvent(QShowEvent* event)
{
    // Done on the first show only; a later show keeps the font already set.
    if (!m_initialised) {
        m_initialised = true;
        if (CProgramSettings* s = VeyApp().m_settings)
            s->SetDlgFont(this);
    }
    QDialog::showEvent(event);
}

void CFreeTextSearchDlg::OnInitDialog()
{
    for (int i = 0; i < 3; ++i) {
        m_terms[i]->setText(m_doc.terms[i]);
        const int item = m_doc.indexes[i];
        // A number outside the list falls back to item 1, so a stored -1 does not leave the combo
        // box without a choice.
        m_indexes[i]->setCurrentIndex(item >= 0 && item < kIndexCount ? item : 1);
    }
    for (int i = 0; i < 2; ++i) {
        const int op = m_doc.operators[i] >= 0 && m_doc.operators[i] <= 2 ? m_doc.operators[i] : 0;
        if (QAbstractButton* b = m_operators[i]->button(op))
            b->setChecked(true);
    }
    m_type->setCurrentIndex(ItemOfMajorType(m_doc.docType));
    m_yearFrom->setText(m_doc.yearFrom);
    m_yearTo->setText(m_doc.yearTo);
}

void CFreeTextSearchDlg::StoreConditions()
{
    for (int i = 0; i < 3; ++i) {
        m_doc.terms[i] = m_terms[i]->text();
        m_doc.indexes[i] = m_indexes[i]->currentIndex();
    }
    // A group without a choice counts as "I".
    for (int i = 0; i < 2; ++i)
        m_doc.operators[i] = qMax(0, m_operators[i]->checkedId());
    // The combo box gives an item position while the document keeps a major type; OnInitDialog
    // converts the other way with ItemOfMajorType.
    m_doc.docType = MajorTypeOfItem(m_type->currentIndex());
    m_doc.yearFrom = m_yearFrom->text();
    m_doc.yearTo = m_yearTo->text();
}

void CFreeTextSearchDlg::OnSearch()
{
    // Stored before the run, so the new conditions stay in the document even when the search fails
    // and the dialog is then cancelled.
    StoreConditions();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool ok = m_results.Run(m_doc, &error);
    // Qt stacks override cursors, so this one is taken off on success and failure alike, before
    // the message box waits for an answer.
    QApplication::restoreOverrideCursor();
    if (!ok) {
        VeyMessageBox(QStringLiteral("Wyszukiwanie nie powiodło się.\n\n") + error, Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    accept();
}
