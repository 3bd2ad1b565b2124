/*
 * Shows the see-also references of one heading and returns the one picked. SetHeading stores the
 * record text, the first show parses it into the sorted list, and accept copies the current entry
 * into m_strChosen for GetChosenHeading. SetHeading must come before the first show, since the
 * list is filled once.
 */
#include "CSeeAlsoDlg.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "SubjectAuthorityRecord.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CSeeAlsoDlg::CSeeAlsoDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Odsyłacze uzupełniające"));
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->hide();
    layout->addWidget(m_label);
    m_list = new QListWidget(this);
    m_list->setSortingEnabled(true);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(this);
    m_go = buttons->addButton(QStringLiteral("&Przejdź"), QDialogButtonBox::AcceptRole);
    m_go->setDefault(true);
    buttons->addButton(QStringLiteral("&Anuluj"), QDialogButtonBox::RejectRole);
    // accept is virtual, so this reaches the override below, which stores the choice before
    // closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { m_go->setEnabled(m_list->currentItem() != nullptr); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    layout->addWidget(buttons);
    resize(360, 260);
}

CSeeAlsoDlg::~CSeeAlsoDlg() = default;

void CSeeAlsoDlg::SetHeading(const QString& recordText, const QString& heading)
{
    m_strRecord = recordText;
    m_label->setText(QStringLiteral("\"") + heading + QStringLiteral("\""));
}

void CSeeAlsoDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        m_initialised = true;
        if (CProgramSettings* s = VeyApp().m_settings)
            s->SetDlgFont(this);
        m_list->clear();
        m_list->addItems(SubjectAuthorityRecord::Parse(m_strRecord).seeAlso);
        // The list sorts itself, so row 0 is the first entry in sort order, not the first in the
        // record. With no references the button stays disabled.
        if (m_list->count() > 0)
            m_list->setCurrentRow(0);
        m_go->setEnabled(m_list->count() > 0);
        m_list->setFocus();
    }
    QDialog::showEvent(event);
}

void CSeeAlsoDlg::accept()
{
    // No current entry gives an empty choice, though the dialog still closes with Accepted.
    m_strChosen = m_list->currentItem() ? m_list->currentItem()->text() : QString();
    QDialog::accept();
}
