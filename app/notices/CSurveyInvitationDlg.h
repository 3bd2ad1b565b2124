#pragma once
// Dialog 504 "Ankieta": the invitation text and "Przejdź do ankiety", "Nie, dziękuję", "Przypomnij
// później". Run() gives kGoToSurvey, -1 (declined) or the hours to wait (0 for the next start).

#include <QDialog>

class QPushButton;
class QPlainTextEdit;

class CSurveyInvitationDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kGoToSurvey = -2;

    explicit CSurveyInvitationDlg(QWidget* parent = nullptr);
    int Run();
    int Value() const { return m_value; }

    QPushButton* m_goButton = nullptr;
    QPushButton* m_declineButton = nullptr;
    QPushButton* m_laterButton = nullptr;
    QPlainTextEdit* m_text = nullptr;

private:
    void OnLater();
    int m_value = 0;
};
