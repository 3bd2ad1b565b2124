#pragma once
// "Parametry": whether the count of descriptions and copies includes withdrawn copies.

#include <QDialog>

class QRadioButton;
class QPushButton;

class CStatParamsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStatParamsDlg(QWidget* parent = nullptr);

    // 1 "Uwzględniać ubytki", 0 "Ignorować ubytki".
    int m_nIncludeWithdrawn = 1;

    QRadioButton* IncludeRadio() const { return m_include; }
    QRadioButton* IgnoreRadio() const { return m_ignore; }
    QPushButton* OkButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QRadioButton* m_include;
    QRadioButton* m_ignore;
    QPushButton* m_ok;
    bool m_initialised = false;
};
