#pragma once
// "Rozpoczęcie skontrum": the scope of a new stocktaking (all or chosen inventory books, all or chosen ways
// of acquisition), an earlier stocktaking whose shortages become absolute ones, the start date and notes;
// "&Rozpocznij" starts it through vey_holdingcheck_init.

#include "StocktakingStore.h"

#include <QDialog>

#include <functional>

class CSQLConnection;
class QPushButton;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;

class CStocktakingStartDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStocktakingStartDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);

    // Asks whether to go on without a fresh archive first; false when the user declines (nothing shown).
    static bool ConfirmArchive();
    // Opens the stocktaking manual ("Pomoc"); set by the shell.
    static std::function<void()>& StocktakingManualHook();

    // The request the current choices make (what "&Rozpocznij" passes to the procedure).
    Stocktaking::StartRequest BuildRequest() const;
    // Checks the choices, asks, starts; accepts the dialog on success.
    void OnStart();

    // Controls, open to the tests.
    QDateEdit* m_date = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QRadioButton* m_allBooks = nullptr;
    QRadioButton* m_someBooks = nullptr;
    QListWidget* m_books = nullptr;
    QRadioButton* m_allWays = nullptr;
    QRadioButton* m_someWays = nullptr;
    QListWidget* m_ways = nullptr;
    QCheckBox* m_legacy = nullptr;
    QComboBox* m_earlier = nullptr;

    void OnLegacyToggled();
    void OnEarlierChosen(int index);

private:
    // False, said to the user, when a list could not be read whole: the choice would be shorter than it is.
    [[nodiscard]] bool FillLists();
    void FillEarlier();
    void ApplyRemembered();
    void SyncEnabled();

    CSQLConnection* m_connection;
    QPushButton* m_start = nullptr;
    bool m_listsRead = false; // both lists read whole: only then does "&Rozpocznij" start
    QList<int> m_rememberedBooks;
    QList<int> m_rememberedWays;
};
