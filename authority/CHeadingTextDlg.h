#pragma once
// Dialog 224: the prompt for one heading text ("Hasło:", at most 100 characters). OK refuses an empty
// text (check mode 3 closes at once); with check mode 1 a subject heading's rejected form is refused
// too, naming its preferred form.

#include <QDialog>
#include <QString>

class CSQLConnection;
class CVEYEdit;
class QPushButton;

class CHeadingTextDlg : public QDialog {
    Q_OBJECT
public:
    // A null connection means the application's main connection.
    explicit CHeadingTextDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CHeadingTextDlg() override;

    QString m_strCaption;
    QString m_strText;    // in and out
    int m_nCheckMode = 0; // 0 not empty; 1 also not a rejected form; 3 no check
    bool m_bMasked = false;

    CVEYEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;

    // The refusal of a rejected subject form ("" when the text is none).
    static QString RejectedFormMessage(CSQLConnection* connection, const QString& text);

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();

    CSQLConnection* m_connection;
    bool m_initialised = false;
};
