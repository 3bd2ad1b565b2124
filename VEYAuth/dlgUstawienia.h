#pragma once
// Settings page of the user-management sheet: the password-change policy and the switch that turns
// the multi-user mode off.

#include <QWidget>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;

class dlgUstawienia : public QWidget {
    Q_OBJECT
public:
    explicit dlgUstawienia(QWidget* parent = nullptr);

    bool m_multiUser = true;
    int m_policy = 0; // 0 none, 1 reminder, 2 required change

    std::function<void(int)> m_endSheet;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnMultiUserClicked(bool checked);

    QCheckBox* m_chkMultiUser;
    QGroupBox* m_group;
    QLabel* m_captions[3];
    QRadioButton* m_radios[3];
    QButtonGroup* m_radioGroup;
};
