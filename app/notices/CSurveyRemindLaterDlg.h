#pragma once
// Dialog 505 "Ankieta - przypomnij później": when to invite again, in hours.

#include <QDialog>
#include <QList>

class QRadioButton;

class CSurveyRemindLaterDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSurveyRemindLaterDlg(QWidget* parent = nullptr);
    // 0, 48, 168, 336 or 720.
    int Hours() const;

    QList<QRadioButton*> m_choices; // "Następnym razem", "Pojutrze", "Za tydzień", "Za dwa tygodnie", "Za miesiąc"
};
