#pragma once
// The special message of the notice server: what decides whether it is shown and what it shows. The
// check runs in three steps so that only the middle one leaves the main thread:
//   Prepare (main thread)  reads [NETMSG] of the INI file
//   Check   (worker)       downloads "/vey/in-app/veynetad-v2.cfg" over HTTPS, else HTTP, and the picture
//   Finish  (main thread)  drops a notice already closed once or found too slowly
// The window (CVeyNetWebAdDlg) then shows BuildHtml() and, on "Zamknij", MarkRead().

#include <QByteArray>
#include <QString>

#include <atomic>

class CVeyNetNotice {
public:
    // Caps of what is read from the server.
    static constexpr qint64 kMaxConfigBytes = 16 * 1024;
    static constexpr qint64 kMaxPictureBytes = 2 * 1024 * 1024;
    static constexpr int kLimitSeconds = 10;

    CVeyNetNotice();

    void SetDefaults();
    void Prepare();
    void Check(const std::atomic<bool>* abort = nullptr);
    void Finish();
    bool ShouldShow() const { return m_show; }

    // Parses the configuration text; false when it cannot be used (nothing at all in it).
    bool ReadConfigFromStream(const QString& text);
    // The page: the picture inside a link, every server value escaped.
    QString BuildHtml() const;
    // "{protocol}://<server>/vey/in-app/<FILE>".
    QString PictureUrl() const;
    // The link of the picture, "{protocol}://<LINK>".
    QString LinkUrl() const;
    // "Zamknij": remembers FILE as [NETMSG] "Read" when the configuration was read.
    bool MarkRead();

    // ---- what the window shows ----
    QString m_title;
    QString m_link;
    QString m_file;
    QString m_bgColor;
    int m_width = 600;
    int m_height = 800;
    QString m_domain;
    QByteArray m_picture;   // the picture, downloaded with the configuration

    // ---- flags ----
    bool m_configRead = false;
    bool m_connectionAvailable = false;
    bool m_configReachable = false;
    bool m_secure = true;
    bool m_show = false;
    bool m_forceHttp = false;
    bool m_viewSource = false;

    // The diagnostic text of "ViewSource" (shown by the window's side), empty otherwise.
    QString m_diagnostics;
    qint64 m_elapsedMs = 0;

private:
    QString m_readFile; // [NETMSG] "Read"
};
