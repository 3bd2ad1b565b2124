#pragma once
// "Format danych": asks for the format of a descriptions file whose format the import did not
// recognise. "&Tak" stays disabled until one of the three formats is chosen.

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

class CImportFormatDlg : public QDialog {
    Q_OBJECT
public:
    explicit CImportFormatDlg(QWidget* parent = nullptr);
    ~CImportFormatDlg() override;

    // -1 none, 0 USMARC, 1 MARCBN collection, 2 MARCBN card file.
    int Choice() const { return m_choice; }
    QPushButton* YesButton() const { return m_yes; }
    QRadioButton* FormatButton(int i) const { return m_formats[i]; }
    QString Text() const;

private:
    int m_choice = -1;
    QLabel* m_text = nullptr;
    QPushButton* m_yes = nullptr;
    QRadioButton* m_formats[3] = {};
};
