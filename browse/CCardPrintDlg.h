#pragma once
// "Wydruk kart": the catalogue cards of one description, one for each heading the description is filed
// under, shown one by one in a preview and printed on plain sheets (one card a sheet) or on perforated
// paper (three or four cards a sheet). Its settings live in the INI section "Druk". The caller sets the
// description and runs the dialog modally; the description is left as it was.

#include "CatalogueCard.h"

#include <QDialog>
#include <QList>
#include <QPrinter>
#include <functional>
#include <memory>

class CSQLConnection;
class CVEYCheckGroupBox;
class CVEYColorStatic;
class CVEYEdit;
class Opis;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;

class CCardPrintDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCardPrintDlg(QWidget* parent = nullptr);
    ~CCardPrintDlg() override;

    // The description to print (not owned); its copies are read on its own connection, else the main one.
    void SetDescription(Opis* opis) { m_opis = opis; }

    // Runs the dialog for each description in turn, each loaded from the connection (the main connection
    // when none is given); for the catalogue window and the description lists.
    static void PrintCards(QWidget* parent, const QList<int>& descriptionIds, CSQLConnection* connection = nullptr);
    // The same for one description held in memory (the description editor's card page).
    static void PrintCards(QWidget* parent, Opis* opis);

    int exec() override;
    // Reads the settings, fills the controls and builds the cards (exec does it before showing).
    void InitDialog();

    // The preview: the page that begins with the card numbered in "Nr Karty", at 4 pixels a millimetre;
    // nothing for 0 or a text that is not a number. Installed as the preview pane's drawing.
    void DrawPreview(QPainter& painter, const QRect& area);

    // The fields into the settings; the settings into the fields.
    void ReadFields();
    void WriteFields();
    // Rebuilds the card list from the description and the settings ("Całość", "Nr Karty").
    void BuildCards();
    // The call numbers of the description's copies with their inventory numbers, into the combo box.
    void FillCallNumbers();
    void OnCallNumberChanged(int index);
    void OnInventoryGroupClicked();
    void OnPerforatedClicked();
    void OnTabChanged(int index);
    void OnCardNumberChanged();
    void OnPrint();
    void OnPrinterSetup();
    void OnClose();

    // The print dialog and the printer set-up dialog (tests replace them): false for Cancel.
    std::function<bool(QPrinter&)> m_printDialog;
    std::function<bool(QPrinter&)> m_pageSetupDialog;
    // The last print's device was chosen by the user in the print dialog (not set otherwise).
    bool m_chosenInDialog = false;

    const QList<CCatalogueCard>& Cards() const { return m_cards; }
    const QList<CallNumberEntry>& CallNumbers() const { return m_entries; }
    const CatalogueCardSettings& Settings() const { return m_settings; }
    QPrinter& Printer() { return *m_printer; }

    // Controls.
    QTabWidget* m_tabs = nullptr;              // 1217: "Podgląd", "Ustawienia"
    CVEYColorStatic* m_preview = nullptr;      // 1443
    QScrollArea* m_previewScroll = nullptr;
    QSpinBox* m_cardNo = nullptr;              // 1008 with 1448: "Nr Karty"
    QLineEdit* m_total = nullptr;              // 1023: "Całość"
    CVEYEdit *m_left = nullptr, *m_top = nullptr;              // 1032, 1035
    CVEYEdit *m_withoutHeading = nullptr, *m_mainHeading = nullptr, *m_otherHeadings = nullptr,
             *m_subjectHeadings = nullptr, *m_titleCards = nullptr; // 1038, 1041, 1046, 1043, 1705
    QRadioButton *m_portrait = nullptr, *m_landscape = nullptr; // 1390, 1392
    QCheckBox* m_perforated = nullptr;         // 1044
    QSpinBox* m_perSheet = nullptr;            // 1875 with 1061
    QCheckBox *m_annotations = nullptr, *m_subjects = nullptr, *m_callNumbers = nullptr; // 1635, 1634, 1636
    CVEYCheckGroupBox* m_inventoryGroup = nullptr; // 1627
    QComboBox* m_callNumberCombo = nullptr;    // 1630
    QLineEdit* m_inventory = nullptr;          // 1631
    QPushButton *m_printerSetup = nullptr, *m_print = nullptr, *m_close = nullptr; // 1461, 1441, 2

protected:
    void reject() override { OnClose(); }

private:
    bool CardFileType() const;
    CSQLConnection* Connection() const;
    void SizePreview();
    void SetInventoryColour(const QColor& colour);

    Opis* m_opis = nullptr;
    CatalogueCardSettings m_settings;
    QList<CallNumberEntry> m_entries;
    QList<CCatalogueCard> m_cards;
    std::unique_ptr<QPrinter> m_printer;
    QLabel *m_callNumberLabel = nullptr, *m_inventoryLabel = nullptr;
};
