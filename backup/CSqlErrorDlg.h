#pragma once
// "Błąd": a database server error text the user can copy and send to the service (the archive runs
// and the main window's database check show it). The same window, under its own title and words, tells
// why the restore refused an archive: no server error, nothing for the service.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class CSqlErrorDlg : public QDialog {
    Q_OBJECT
public:
    enum Kind { ServerError, RestoreRefused };
    explicit CSqlErrorDlg(QWidget* parent = nullptr, Kind kind = ServerError);

    // The text shown; set before exec().
    void SetErrorText(const QString& text);
    QString ErrorText() const;
    // "Kopiuj": selects the whole text and puts it on the clipboard.
    void OnCopy();

    QPlainTextEdit* m_edit = nullptr;     // 1126
    QPushButton* m_copyButton = nullptr;  // 1128
    QPushButton* m_okButton = nullptr;    // 1
    QLabel* m_label = nullptr;

    // Shows the dialog modally with the text.
    static void Show(const QString& text, QWidget* parent = nullptr, Kind kind = ServerError);
};
