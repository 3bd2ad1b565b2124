/*
 * Lets the user choose how a description is made and for which kind and level of document, and
 * turns the chosen list positions into result fields. A change of kind refills the level list
 * through FillLevels, while a change of way only enables or disables the two lists. The results
 * are written in accept, so after a cancel they keep their initial values.
 */
#include "CDocTypeChoiceDlg.h"

#include "DocTypeChoice.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYComboBox.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CDocTypeChoiceDlg::CDocTypeChoiceDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Wybór typu dokumentu do opracowania"));
    m_way = new CVEYComboBox(this);
    m_kind = new CVEYComboBox(this);
    m_level = new CVEYComboBox(this);
    m_levelLabel = new QLabel(QStringLiteral("Typ dokumentu:"), this);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("&Anuluj"), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Sposób tworzenia:"), m_way);
    form->addRow(QStringLiteral("Rodzaj dokumentu:"), m_kind);
    form->addRow(m_levelLabel, m_level);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    m_way->addItems({QStringLiteral("Nowy opis"), QStringLiteral("Pobierz z internetu")});
    m_way->setCurrentIndex(0);
    m_kind->addItems(DocTypeChoice::Kinds());
    m_kind->setCurrentIndex(0);
    // The font is set before the measuring below, since the widths depend on it.
    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);
    // The list as wide as the longest document type of any kind, in the dialog's font.
    m_level->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The levels of every kind are put into the list just to measure the widest one. The width is
    // then fixed as a minimum, so the dialog does not change size with the kind, and FillLevels(0)
    // replaces the contents with those of the first kind.
    for (int kind = 0; kind < m_kind->count(); ++kind)
        m_level->addItems(DocTypeChoice::Levels(kind));
    m_level->setMinimumWidth(m_level->sizeHint().width());
    FillLevels(0);
    resize(qMax(460, sizeHint().width()), sizeHint().height());

    // Connected after the lists are filled, so the setup above does not run the handlers.
    connect(m_kind, &QComboBox::currentIndexChanged, this, &CDocTypeChoiceDlg::FillLevels);
    connect(m_way, &QComboBox::currentIndexChanged, this, &CDocTypeChoiceDlg::OnWayChanged);
    connect(m_ok, &QPushButton::clicked, this, &CDocTypeChoiceDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CDocTypeChoiceDlg::reject);
}

void CDocTypeChoiceDlg::FillLevels(int kindPosition)
{
    m_level->clear();
    // Enabled again first, because the previous kind may have been position 7, which turns the
    // level off.
    m_level->setEnabled(true);
    m_levelLabel->setEnabled(true);
    // The kind at position 7, the eighth, has no level to choose: the list stays empty with index
    // -1, and accept passes that -1 to LevelOf. OnWayChanged tests the same position, so keep the
    // two in step.
    if (kindPosition == 7) {
        m_level->setEnabled(false);
        m_levelLabel->setEnabled(false);
        m_level->setCurrentIndex(-1);
        return;
    }
    const QStringList levels = DocTypeChoice::Levels(kindPosition);
    m_level->addItems(levels);
    m_level->setCurrentIndex(levels.isEmpty() ? -1 : 0);
}

void CDocTypeChoiceDlg::OnWayChanged()
{
    const QString way = m_way->currentText();
    // The way is recognised by its text, so these strings must match the items added in the
    // constructor exactly.
    if (way == QStringLiteral("Nowy opis")) {
        m_kind->setEnabled(true);
        m_level->setEnabled(m_kind->currentIndex() != 7);
    } else if (way == QStringLiteral("Pobierz z internetu")) {
        // Disabling does not clear the choices: accept still reads the kind and level that were
        // last selected.
        m_kind->setEnabled(false);
        m_level->setEnabled(false);
    } else {
        VeyMessageBox(QStringLiteral("Błędny sposób tworzenia"), Vey::MB_OK);
    }
}

void CDocTypeChoiceDlg::accept()
{
    const int kind = m_kind->currentIndex();
    m_nMajor = DocTypeChoice::MajorOfKind(kind);
    m_nLevel = DocTypeChoice::LevelOf(kind, m_level->currentIndex());
    m_nWay = m_way->currentIndex();
    QDialog::accept();
}
