#pragma once
// Dialog 113 "Wybór typu dokumentu do opracowania": how a new description is made (a new one, or taken
// from the internet) and of which document kind and level. After OK the caller reads the results.

#include <QDialog>

class CVEYComboBox;
class QLabel;
class QPushButton;

class CDocTypeChoiceDlg : public QDialog {
    Q_OBJECT
public:
    explicit CDocTypeChoiceDlg(QWidget* parent = nullptr);

    // Results.
    int m_nWay = 0;     // 0 "Nowy opis", 1 "Pobierz z internetu"
    int m_nMajor = 1;   // 1 to 8
    int m_nLevel = 1;

    CVEYComboBox* m_way = nullptr;    // 1089 "Sposób tworzenia:"
    CVEYComboBox* m_kind = nullptr;   // 1144 "Rodzaj dokumentu:"
    QLabel* m_levelLabel = nullptr;   // 1315
    CVEYComboBox* m_level = nullptr;  // 1148 "Typ dokumentu:"
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;

    void FillLevels(int kindPosition);
    void OnWayChanged();
    void accept() override;
};
