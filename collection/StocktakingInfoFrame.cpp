/*
 * Builds the common frame of the stocktaking information dialogs and fills an empty list of books
 * with a placeholder row.
 */
#include "StocktakingInfoFrame.h"

#include "db/VeyMessageBox.h"

#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

void BuildStocktakingInfoFrame(QDialog* dialog, const std::function<void(QGridLayout*)>& fillGroup, int width, int height)
{
    dialog->setWindowTitle(QStringLiteral("Informacje"));
    auto* group = new QGroupBox(QStringLiteral("Informacje o skontrum"));
    auto* grid = new QGridLayout(group);
    // The grid already belongs to the group, so widgets the callback adds become the group's
    // children.
    fillGroup(grid);
    auto* close = new QPushButton(QStringLiteral("&Zamknij"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    // Installed on the dialog itself, which must not have a layout yet; adding the group and
    // button hands them to the dialog.
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);
    dialog->resize(width, height);
}

void ShowNoBooksRow(QTreeWidget* books, const QString& message)
{
    // The tree given as parent appends the row and owns it.
    auto* item = new QTreeWidgetItem(books);
    item->setText(0, QStringLiteral("brak pozycji"));
    item->setText(1, QStringLiteral("0"));
    VeyMessageBox(message, Vey::MB_OK | Vey::MB_ICONINFORMATION);
}
