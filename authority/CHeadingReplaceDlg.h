#pragma once
// Dialog 299: replaces a formal or subject heading by another in every description. The new heading is
// picked from the dictionary; "&Zamień" runs HeadingReplacement. The state of "Usuń stare hasło" is
// remembered for the run (g_bDeleteOldHeading); g_bHeadingReplaced tells the caller a replacement ran.

#include <QDialog>
#include <QString>

class CSQLConnection;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

extern bool g_bDeleteOldHeading;
extern bool g_bHeadingReplaced;

class CHeadingReplaceDlg : public QDialog {
    Q_OBJECT
public:
    explicit CHeadingReplaceDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CHeadingReplaceDlg() override;

    bool m_bFormal = true;
    int m_nOldHeadingId = 0;
    QWidget* m_hOwnerGrid = nullptr;
    QString m_strOldHeading;
    int m_nNewHeadingId = 0;
    bool m_bMultiUser = false;
    bool m_bAdministrator = false;

    QLineEdit* m_old = nullptr;   // 1153
    QLineEdit* m_new = nullptr;   // 1154
    QCheckBox* m_delete = nullptr; // 1785
    QLabel* m_oldLabel = nullptr;  // 1914
    QLabel* m_newLabel = nullptr;  // 1915
    QPushButton* m_choose = nullptr; // 1807

    void OnChoose();
    // Sets the new heading as the picker would (tests and the picker path).
    void ChooseNew(const QString& text, int id);
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();

    CSQLConnection* m_connection;
    bool m_initialised = false;
};
