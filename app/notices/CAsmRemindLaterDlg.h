#pragma once
// Dialog 334 "Dozuvazu Duzizore - później": when to show the migration assistant's message again, in
// hours, or -1 for never this message.

#include <QDialog>
#include <QList>

class QRadioButton;

class CAsmRemindLaterDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAsmRemindLaterDlg(QWidget* parent = nullptr);
    // 20, 44, 164, 740, 1460, 43800 or -1.
    int Hours() const;

    // "Jutro", "Pojutrze", "Za tydzień", "Na miesiąc", "Na dwa miesiące", "Całkowicie",
    // "Nie pokazuj tej wiadomości".
    QList<QRadioButton*> m_choices;
};
