#pragma once
// The Z39.50 results window (form 363): the records fetched from the chosen server in a list with the
// catalogue card of the selected one, "Pobierz" (into the description editor), "Stop", "Zapisz" (all of
// them into the description bank under a new statement), "Zamknij" and "Nowe" (another search). One
// worker per server fetches on its own thread and the save runs on a thread of its own; both report
// through queued signals, and only this window touches its controls.

#include "CMarcRecordConverter.h"
#include "Z3950Query.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

class CCodePageBox;
class CZ3950Worker;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTimer;

class CZ39ResultForm : public QWidget {
    Q_OBJECT
public:
    explicit CZ39ResultForm(QWidget* parent = nullptr);
    ~CZ39ResultForm() override;

    // Takes the query dialog's search over and starts the timer (2000 ms the first time).
    void ApplySearch(const Z3950Search& search, int delayMs = 2000);
    const Z3950Search& search() const { return m_search; }

    // ---- hooks installed by the shell ----
    // Takes one record's lines into the description editor (modal).
    std::function<void(const QStringList& recordLines, int documentType)> takeIntoEditor;
    // The query dialog for "Nowe": true on OK with the new search.
    std::function<bool(QWidget* parent, bool listEmpty, Z3950Search& search)> runQueryDialog;
    // Connects the description bank on the window's thread before a save (empty: the bank as it is).
    std::function<bool()> connectBank;
    // Seconds a Z39.50 call waits.
    int timeoutSeconds = 30;

    // ---- state ----
    bool Idle() const;
    bool MayClose() const { return m_mayClose; }
    int RecordCount() const { return int(m_converters.size()); }
    const CMarcRecordConverter& Converter(int i) const { return *m_converters.at(size_t(i)); }
    // False (with the message) while a search or a save runs.
    bool CanClose();

    // ---- controls ----
    QTreeWidget* list() const { return m_list; }
    QPlainTextEdit* preview() const { return m_preview; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* countLabel() const { return m_count; }
    QPushButton* takeButton() const { return m_take; }
    QPushButton* stopButton() const { return m_stop; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* newButton() const { return m_new; }
    // The page the records are read in: recognised from them, or the one the user chose to read the last
    // search again in (a closing note named it).
    CCodePageBox* pageBox() const { return m_page; }

    void OnStart();
    void OnTake();
    void OnStop();
    void OnSave();
    void OnNew();
    void OnSelectionChanged();
    // The user chose another page: the records of the last search are read again in it (fetched anew);
    // while a search or a save runs, the page holds for the next search.
    void OnPageChosen();

signals:
    void searchFinished();
    void saveFinished(int statementId, const QString& name);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void StartWorker(int server);
    void OnRecord(const QString& text);
    void AddListItem(int index);
    // Takes the given records out of the list (the others keep their order).
    void RemoveRecords(const std::vector<const CMarcRecordConverter*>& removed);
    void OnWorkerFinished(int server);
    void ClearResults();
    void SetButtons(bool enabled);
    void UpdateCount();

    Z3950Search m_search;
    std::vector<std::unique_ptr<CMarcRecordConverter>> m_converters;
    std::unique_ptr<CZ3950Worker> m_workers[2];
    bool m_started[2] = {false, false};
    int m_fetched[2] = {0, 0};
    int m_hits[2] = {0, 0};
    bool m_busy = false;
    bool m_mayClose = true;
    bool m_nationalFetched = false;
    bool m_shown = false;
    bool m_fitPending = false;
    QStringList m_damaged; // places in the list (from 1) of the damaged records the running search fetched
    // The records of the running search whose reading is named (place – reading), and those no page reads
    // as text (their numbers among the server's records fetched), which are not listed.
    QStringList m_readings;
    QMap<int, QStringList> m_otherPages; // by the page read times 16 and the page leader/09 names
    QSet<int> m_lettered; // RecordReading::ReadingKey of every record with a character outside ASCII
    QStringList m_unreadable;
    // The records the last search fetched (still in the list unless saved since).
    std::vector<const CMarcRecordConverter*> m_lastRun;
    std::unique_ptr<std::thread> m_saveThread;

    QTreeWidget* m_list;
    QPlainTextEdit* m_preview;
    QLabel* m_status;
    QLabel* m_count;
    CCodePageBox* m_page;
    QPushButton *m_take, *m_stop, *m_save, *m_close, *m_new;
    QTimer* m_timer;
};
