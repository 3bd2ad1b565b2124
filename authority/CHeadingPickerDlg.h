#pragma once
// Dialog 163 "Pobranie hasła ze słownika": picks a personal-name heading (kind 10; kind 11 basic forms to
// take over into another group) or subject headings (kind 20, several may be marked, each with its UKD
// symbol). Rejected subject forms cannot be picked ("Przejdź" goes to their preferred form); a heading
// with other forms cannot be taken over; "Odsyłacze" follows a subject heading's see-also references.

#include <QDialog>
#include <QString>
#include <QStringList>

class CSQLConnection;
class CVEYGrid;
class QCheckBox;
class QGroupBox;
class QPushButton;

class CHeadingPickerDlg : public QDialog {
    Q_OBJECT
public:
    // A null connection means the application's main connection.
    explicit CHeadingPickerDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CHeadingPickerDlg() override;

    int m_nQueryKind = 10;
    QString m_strStartText;

    QString m_strChosenHeading;
    int m_nChosenId = 0;
    bool m_bChosenCatalogued = false;
    QString m_strChosenTypeFlags;
    QStringList m_astrChosenHeadings;
    QString m_strChosenUkd;
    QStringList m_astrChosenUkd;
    bool m_bColonSeparator = false;

    QString GetHeadingText() const { return m_strChosenHeading; }

    // The grid's filter for a kind and a start text; the start text matches literally.
    static QString FilterFor(int kind, const QString& startText);

    CVEYGrid* m_grid = nullptr;
    QPushButton* m_ok = nullptr;      // "Pobierz"
    QPushButton* m_seeAlso = nullptr; // 1469 "Odsyłacze"
    QPushButton* m_go = nullptr;      // 1611 "Przejdź"
    QGroupBox* m_separatorBox = nullptr;
    QCheckBox* m_colon = nullptr;     // 1837 "Dwukropek"

    void accept() override;
    void OnGoToPreferred();
    void OnSeeAlso();
    void OnRowChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool OnInitDialog();

    CSQLConnection* m_connection;
    bool m_initialised = false;
};
