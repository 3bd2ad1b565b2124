#pragma once
// "Organizacja roku szkolnego": two terms or three trimesters with their dates, the school type, and,
// when the readers repository is in use, this school's name there with its registration ("&Zapisz").

#include "CParamPage.h"

#include <QRect>

class CVEYComboBox;
class CVEYEdit;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;

class CParamU2 : public CParamPage {
    Q_OBJECT
public:
    explicit CParamU2(CParamHost& host, QWidget* parent = nullptr);
    ~CParamU2() override;

    // Value fields.
    int m_nScheme = 0;       // PARAM 5
    int m_nSchoolType = 0;   // PARAM 6
    QString m_strStart;      // PARAM 7 to 10, "%Y-%m-%d"
    QString m_strTerm2;
    QString m_strTerm3;
    QString m_strEnd;
    QString m_strSchoolName; // PARAM 44 text (the page writes it into the settings object itself)

    CVEYComboBox* m_scheme = nullptr;     // 1143
    QDateEdit* m_start = nullptr;         // 1519
    QDateEdit* m_term2 = nullptr;         // 1520
    QDateEdit* m_term3 = nullptr;         // 1521
    QDateEdit* m_end = nullptr;           // 1522
    CVEYComboBox* m_schoolType = nullptr; // 1147
    QLabel* m_term3Label = nullptr;       // 1613
    QLabel* m_endLabel = nullptr;         // 1614
    QLabel* m_typeLabel = nullptr;        // 1615
    QLabel* m_nameLabel = nullptr;        // 1955
    CVEYEdit* m_name = nullptr;           // 1008
    QPushButton* m_save = nullptr;        // 1734 "&Zapisz"

    // The date check; on success the values go to the value fields.
    bool OnKillActive() override;
    // "&Zapisz": registers the school in the readers repository.
    void OnSave();
    // The layout of the scheme chosen in 1143.
    void ApplySchemeLayout();

protected:
    void CreateControls() override;
    void OnInitDialog() override;

private:
    void PlaceControls();

    QGroupBox* m_group = nullptr;
    QLabel* m_schemeLabel = nullptr;
    QLabel* m_startLabel = nullptr;
    QLabel* m_term2Label = nullptr;
    QRect m_term3LabelPos, m_term3Pos, m_endLabelPos, m_endPos, m_typeLabelPos, m_typePos;
};
