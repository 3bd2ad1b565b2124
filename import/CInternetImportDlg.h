#pragma once
// "Import danych z internetu": lists the files of the descriptions server, tells which were already
// downloaded into the local folder and which were already imported (FTP_LIST in the bank), has the chosen
// file downloaded by CFtpDownloader with progress, rate and time left, and hands a downloaded or an
// earlier downloaded file to the import dialog. The listing and the download run on worker threads that
// never touch a widget: the window's 500 ms timer takes their results and puts them on screen.

#include "CFtpDownloader.h"
#include "FtpImportLists.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CSQLConnection;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

class CInternetImportDlg : public QDialog {
    Q_OBJECT
public:
    CInternetImportDlg(QWidget* parent, CSQLConnection* bank, const QString& localFolder,
                       const FtpImport::ServerSettings& settings);
    ~CInternetImportDlg() override;

    // The connection mode question; tests answer it (0 do not connect, 1 passive, 2 active).
    std::function<int()> chooseMode;
    // Opens the window: asks the mode and starts the listing; false when the librarian chose not to connect.
    bool Open();
    // True when the window closed to import a file (ImportPending holds it).
    bool ImportChosen() const { return m_importChosen; }

    void OnOK();
    void OnTimer();
    void OnKind(int kind);
    void OnSource(int source);
    void FillServerList();
    void FillLocalList();
    void RebuildLists();
    bool ListingRunning() const { return m_listingRunning.load(); }
    CFtpDownloader& Downloader() { return m_downloader; }
    int StatusCode() const { return m_statusCode; }

    QComboBox* ServerList() const { return m_serverList; }
    QComboBox* LocalList() const { return m_localList; }
    QComboBox* KindCombo() const { return m_kind; }
    QRadioButton* SourceButton(int i) const { return m_source[i]; }
    QCheckBox* HideImported() const { return m_hideImported; }
    QCheckBox* HideDownloaded() const { return m_hideDownloaded; }
    QCheckBox* HideLocalImported() const { return m_hideLocalImported; }
    QLabel* Status() const { return m_status; }
    QLabel* SizeLabel() const { return m_size; }
    QLabel* DictionaryDate() const { return m_dictionaryDate; }
    QLabel* NewDictionaryMark() const { return m_newDictionary; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* AccountButton() const { return m_account; }
    // "Konto serwera...": the account dialog; new values start the listing again.
    void OnAccount();

public slots:
    void reject() override;

private:
    void ListServerFiles();
    void StartListing();
    void TakeListing();
    void ShowSize();
    void CloseToImport();
    bool AskYesNo(const QString& text);
    FtpAccount Account() const;

    CSQLConnection* m_bank;
    FtpImport::ServerSettings m_settings;
    FtpImport::Lists m_lists;
    CFtpDownloader m_downloader;
    QTimer m_timer;
    int m_mode = 0;
    int m_statusCode = 0;
    int m_dataKind = 0;
    int m_sourceKind = 0;
    bool m_importChosen = false;
    bool m_wasDownloading = false;
    std::atomic<bool> m_closing{false};

    // The listing worker's result, handed over under the lock.
    std::thread m_listing;
    std::atomic<bool> m_listingRunning{false};
    std::mutex m_listingLock;
    std::unique_ptr<FtpImport::Listing> m_listingResult;

    QList<FtpEntry> m_server, m_notImported, m_notDownloaded, m_new, m_local, m_localNotImported;
    QString m_dictionaryName;
    qint64 m_dictionarySize = -1;
    QString m_dictionaryDateText;

    QComboBox* m_kind = nullptr;
    QRadioButton* m_source[2] = {};
    QGroupBox* m_serverGroup = nullptr;
    QGroupBox* m_localGroup = nullptr;
    QGroupBox* m_dictionaryGroup = nullptr;
    QComboBox* m_serverList = nullptr;
    QComboBox* m_localList = nullptr;
    QCheckBox* m_hideImported = nullptr;
    QCheckBox* m_hideDownloaded = nullptr;
    QCheckBox* m_hideLocalImported = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_timeLeft = nullptr;
    QLabel* m_rate = nullptr;
    QLabel* m_received = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_captions[3] = {};
    QLabel* m_dictionaryDate = nullptr;
    QLabel* m_newDictionary = nullptr;
    QProgressBar* m_bar = nullptr;
    QProgressBar* m_animation = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_account = nullptr;
    bool m_someImported = false, m_someDownloaded = false, m_someLocalImported = false;
};

// The main window's command: the window, then the import dialog when a file was chosen for import.
void RunInternetImportDialog(QWidget* parent, CSQLConnection* bank, const QString& localFolder);
