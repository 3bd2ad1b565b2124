#pragma once
// Dialog 336 "Przejdź do VEY DUV+" of the link toolbar: the maker's picture from the notice server,
// linked to the maker's page, in an HTML view without a script engine; the built-in picture 527 when
// the server cannot be reached. The picture is fetched off the main thread, the window opens at once.

#include <QByteArray>
#include <QDialog>

#include <atomic>
#include <thread>

class CWebBrowser2;
class QLabel;
class QPushButton;
class QUrl;

class CVeyNetBannerDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr qint64 kMaxPictureBytes = 2 * 1024 * 1024;

    explicit CVeyNetBannerDlg(QWidget* parent = nullptr);
    ~CVeyNetBannerDlg() override;

    CWebBrowser2* Browser() const { return m_browser; }
    QLabel* Picture() const { return m_picture; }
    // Under the built-in picture: the page could not be loaded.
    QLabel* OfflineText() const { return m_offline; }
    // True once the fetch has ended (the view or the built-in picture shows).
    bool IsSettled() const { return m_settled; }

    // The picture's address over the protocol ("https" or "http"), and the page for the fetched picture.
    static QString PictureUrl(const QString& server, bool secure);
    static QString BuildHtml(const QString& pictureUrl, const QString& link);

signals:
    void Settled();

private:
    void ShowPicture(const QByteArray& bytes, const QString& url);
    void ShowBuiltIn();
    void OnLink(const QUrl& url);

    CWebBrowser2* m_browser = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_offline = nullptr;
    QPushButton* m_close = nullptr;
    QString m_link;
    bool m_settled = false;
    std::thread m_fetch;
    std::atomic<bool> m_abort{false};
};
