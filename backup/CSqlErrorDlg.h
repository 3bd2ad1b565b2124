#pragma once
// "Błąd": a database server error text the user can copy and send to the service (the archive runs
// and the main window's database check show it).

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class CSqlErrorDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSqlErrorDlg(QWidget* parent = nullptr);

    // The text shown; set before exec().
    void SetErrorText(const QString& text);
    QString ErrorText() const;
    // "Kopiuj": selects the whole text and puts it on the clipboard.
    void OnCopy();

    QPlainTextEdit* m_edit = nullptr;     // 1126
    QPushButton* m_copyButton = nullptr;  // 1128
    QPushButton* m_okButton = nullptr;    // 1

    // Shows the dialog modally with the text.
    static void Show(const QString& text, QWidget* parent = nullptr);
};
