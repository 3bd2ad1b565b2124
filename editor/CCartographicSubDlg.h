#pragma once
// The page "Strefa Specjalna" of cartographic descriptions: the statement of scale and the coordinates
// (255 $a and 255 $c, or $d for celestial coordinates), of the main level or, in the second-level
// instance, of the volume. The coordinates are typed freely or built in the sheet "Edycja współrzędnych"
// (CPropWsp) and appended to what the edit holds.

#include "COpisSubDlg.h"

class CVEYEdit;
class QPlainTextEdit;
class QPushButton;

class CCartographicSubDlg : public COpisSubDlg {
    Q_OBJECT
public:
    CCartographicSubDlg();

    CVEYEdit* m_scale = nullptr;             // 1879 "Oznaczenie skali:"
    QPushButton* m_build = nullptr;          // 1912 "Ozn. wsp. geograficznych..."
    QPlainTextEdit* m_coordinates = nullptr; // 1878

    void SaveFields() override;
    QWidget* FocusWidget() const override;
    // Button 1912: the sheet with the pages the text allows; on "Zapisz" the built range is appended.
    void OnBuildCoordinates();

protected:
    void OnInitDialog() override;

private:
    QString* ScaleField() const;
    QString* CoordinatesField() const;
};
