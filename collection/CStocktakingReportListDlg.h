#pragma once
// "Lista raportów skontrum": the stocktakings of the new storage (or, with the check box, of the old one),
// newest first, from which the reports mode of the stocktaking window picks one. The latest stocktaking
// of the new storage can be deleted here once it is closed.

#include <QDialog>

#include <functional>

class CSQLConnection;
class CVEYGrid;
class QCheckBox;
class QPushButton;

class CStocktakingReportListDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStocktakingReportListDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr, bool legacy = false);
    ~CStocktakingReportListDlg() override;

    // Runs the list over the main connection; true with the chosen stocktaking and its storage, false on
    // Cancel. A hook set by a test answers in place of the dialog.
    static bool Choose(QWidget* parent, int& id, bool& legacy);
    using ChooseHook = std::function<bool(int& id, bool& legacy)>;
    static ChooseHook& TestHook();

    // Outputs, valid after OK.
    int m_nId = 0;
    bool m_bLegacy = false;
    // The highest stocktaking number of the new storage.
    int m_nMaxNumber = 0;

    CVEYGrid* m_grid = nullptr;
    QCheckBox* m_legacy = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_close = nullptr;

    void OnLegacyClicked();
    void OnChoose();
    void OnDelete();
    void UpdateButtons();

protected:
    // The list is read when the dialog first shows, once the grid has its size.
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void Fill();
    void ReadMaxNumber();

    CSQLConnection* m_connection;
    bool m_initialised = false;
};
