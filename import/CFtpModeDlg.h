#pragma once
// "Połączenie FTP": asks whether to connect to the descriptions server and in which mode. The result is
// the connection mode of the run: 0 do not connect, 1 passive, 2 active. The mode starts as the server
// account keeps it, and a mode changed here is kept with the account, so that the account's connection
// test and the import connect the same way.

#include <QDialog>

class QCheckBox;

class CFtpModeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFtpModeDlg(QWidget* parent = nullptr);
    int Mode() const { return m_mode; }
    QCheckBox* PassiveBox() const { return m_passive; }
    void OnYes();
    void OnNo();

private:
    QCheckBox* m_passive = nullptr;
    int m_mode = 2;
};
