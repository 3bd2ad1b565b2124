#pragma once
// The sheet "Edycja współrzędnych" and its two pages: terrestrial coordinates (CPropWspZiemi) and
// celestial coordinates (CPropWspNieba). Each page copies its controls into its entry at every change,
// shows the text the entry gives in its preview (1909), completes the omitted units, and enables the
// sheet's "Zapisz" only for a valid entry (preview dark green, else red).

#include "GeoCoordinates.h"

#include <QDialog>
#include <QWidget>

class CVEYComboBox;
class CVEYEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class CPropWspPage : public QWidget {
    Q_OBJECT
public:
    QLabel* m_preview = nullptr; // 1909
    bool m_bValid = false;
    QString m_strResult;         // the text built when the sheet closes with "Zapisz"

    // Reads the controls, previews, completes, writes back and validates; focused is the edit being
    // typed in (it is never completed), or nullptr.
    virtual void Update(QWidget* focused = nullptr) = 0;
    virtual QString Format() const = 0;

signals:
    void validityChanged(bool valid);

protected:
    explicit CPropWspPage(QWidget* parent);
    CVEYEdit* MakeEdit(int control, int limit, int width);
    void ShowPreview(const QString& text);
    void ShowValidity(bool valid);
};

class CPropWspZiemi : public CPropWspPage {
    Q_OBJECT
public:
    explicit CPropWspZiemi(QWidget* parent = nullptr);

    TerrestrialCoordinates m_entry;
    CVEYComboBox* m_hemisphere[4] = {};  // 1880, 1888, 1881, 1890
    CVEYEdit* m_degrees[4] = {};         // 1897, 1900, 1903, 1906
    CVEYEdit* m_minutes[4] = {};         // 1898, 1901, 1904, 1907
    CVEYEdit* m_seconds[4] = {};         // 1899, 1902, 1905, 1908

    void Update(QWidget* focused = nullptr) override;
    QString Format() const override { return m_entry.Format(); }

private:
    void Read();
    void Write();
    void OnHemisphere(int row);
};

class CPropWspNieba : public CPropWspPage {
    Q_OBJECT
public:
    explicit CPropWspNieba(QWidget* parent = nullptr);

    CelestialCoordinates m_entry;
    CVEYComboBox* m_sign[2] = {};        // 1147, 1916 (declination from, to)
    CVEYEdit* m_first[4] = {};           // 1897, 1910, 1903, 1906 (hours, degrees)
    CVEYEdit* m_minutes[4] = {};         // 1898, 1911, 1904, 1907
    CVEYEdit* m_seconds[4] = {};         // 1899, 1913, 1905, 1908

    void Update(QWidget* focused = nullptr) override;
    QString Format() const override { return m_entry.Format(); }

private:
    void Read();
    void Write();
};

class CPropWsp : public QDialog {
    Q_OBJECT
public:
    explicit CPropWsp(GeoCoordinates::SheetMode mode, QWidget* parent = nullptr);

    GeoCoordinates::SheetMode m_nMode;
    int m_nActive = 0;
    CPropWspZiemi* m_terrestrial = nullptr;
    CPropWspNieba* m_celestial = nullptr;
    QTabWidget* m_tabs = nullptr;
    QPushButton* m_ok = nullptr;    // "Zapisz"
    QPushButton* m_close = nullptr; // "Zamknij"

    // The page in view when the sheet closed, and its result.
    CPropWspPage* ActivePage() const;
    QString Result() const;

    void accept() override;

private:
    void OnTabChanged(int index);
};
