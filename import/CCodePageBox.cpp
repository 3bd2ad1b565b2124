/*
 * Offers the code pages by name while carrying each page's number as the item's data, so callers
 * work with numbers and not with positions in the list. The dialog puts a note above such a box;
 * after it closes, the caller reads the choice through Box() and Page().
 */
#include "CCodePageBox.h"

#include "ImportCodePage.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CCodePageBox::CCodePageBox(const QString& recognised, QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("codePage"));
    // Being added first to an empty box, this item is also the initial selection, so Page()
    // returns 0 until something else is chosen.
    addItem(recognised, 0);
    for (int page : {ImportCodePage::Cp1250, ImportCodePage::Iso88592, ImportCodePage::Cp852, ImportCodePage::Mazovia,
                     ImportCodePage::Marc8, ImportCodePage::Utf8})
        addItem(ImportCodePage::Name(page), page);
}

int CCodePageBox::Page() const
{
    return currentData().toInt();
}

void CCodePageBox::SetPage(int page)
{
    const int index = findData(page);
    // findData gives -1 for a page not in the list; the choice then falls back to the first item
    // instead of leaving the box with no selection, as setCurrentIndex(-1) would.
    setCurrentIndex(index < 0 ? 0 : index);
}

CCodePageDlg::CCodePageDlg(const QString& note, const QString& recognised, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("codePageDlg"));
    setWindowTitle(QStringLiteral("Strona kodowa"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(note, this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("strona kodowa:"), this));
    m_box = new CCodePageBox(recognised, this);
    row->addWidget(m_box, 1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
