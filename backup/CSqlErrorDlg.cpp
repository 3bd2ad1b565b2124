/*
 * Shows a read-only text in a modal window with a copy button, under one of two titles and
 * explanations picked by the kind given to the constructor. Show is the whole path: it builds the
 * dialog on the stack, fills the edit and blocks in exec until the window is closed. The edit
 * holds the only copy of the text, so ErrorText and OnCopy both read it back from there.
 */
#include "CSqlErrorDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CSqlErrorDlg::CSqlErrorDlg(QWidget* parent, Kind kind) : QDialog(parent)
{
    const bool refused = kind == RestoreRefused;
    setWindowTitle(refused ? QStringLiteral("Odtwarzanie danych") : QStringLiteral("Błąd"));
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(refused ? QStringLiteral("Odtwarzanie bazy danych nie zostało wykonane z powodu podanego poniżej. "
                                                  "Baza danych programu pozostała bez zmian.")
                                 : QStringLiteral("UWAGA! Błąd podczas pracy z SQL Serwerem. Proszę o skopiowanie informacji i "
                                                  "odesłaniu jej do serwisu."),
                         this);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
    m_edit = new QPlainTextEdit(this);
    m_edit->setReadOnly(true);
    m_edit->setMinimumSize(420, 160);
    layout->addWidget(m_edit);
    auto* buttons = new QHBoxLayout;
    m_copyButton = new QPushButton(QStringLiteral("Kopiuj"), this);
    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setDefault(true);
    buttons->addWidget(m_copyButton);
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    layout->addLayout(buttons);
    connect(m_copyButton, &QPushButton::clicked, this, &CSqlErrorDlg::OnCopy);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Set as plain text, so characters that look like markup in a message appear literally.
void CSqlErrorDlg::SetErrorText(const QString& text) { m_edit->setPlainText(text); }

QString CSqlErrorDlg::ErrorText() const { return m_edit->toPlainText(); }

void CSqlErrorDlg::OnCopy()
{
    // The selection only shows the user what was taken; the clipboard gets the whole text in any
    // case.
    m_edit->selectAll();
    m_edit->ensureCursorVisible();
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setText(m_edit->toPlainText());
}

void CSqlErrorDlg::Show(const QString& text, QWidget* parent, Kind kind)
{
    CSqlErrorDlg dlg(parent, kind);
    dlg.SetErrorText(text);
    dlg.exec();
}
