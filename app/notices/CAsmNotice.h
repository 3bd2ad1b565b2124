#pragma once
// The migration assistant's message: whether there is one to show, its page, and what the user's
// answers store in [ASMMSG] of the INI file. As with the special message, Prepare and Finish run on the
// main thread (INI file), Check on a worker (network).

#include <QDateTime>
#include <QString>

#include <atomic>

class CAsmNotice {
public:
    static constexpr qint64 kMaxReplyBytes = 16 * 1024;
    static constexpr qint64 kMaxPageBytes = 1024 * 1024;
    static constexpr int kTimeoutSeconds = 10;

    CAsmNotice();

    void SetDefaults();
    // Reads the INI values; false when "next_ping" lies ahead (then the server is not asked at all).
    bool Prepare(const QDateTime& now);
    void Check(const std::atomic<bool>* abort = nullptr);
    void Finish(const QDateTime& now);
    bool ShouldShow() const { return m_show; }

    // Parses the server's reply; false when it cannot be used.
    bool ReadConfigFromStream(const QString& text);

    // "Zamknij": with a message, "next_show" an hour ahead.
    void Close(const QDateTime& now);
    // The remind-later choice in hours: -1 never this message ("doneId"), else "next_show" that far ahead
    // (0 empties it). More than 43799 hours also gives the opt-out page to open (empty when none).
    QString Postpone(int hours, const QDateTime& now);

    QString m_title;
    QString m_url;
    QString m_bgColor;
    int m_width = 800;
    int m_height = 700;
    QString m_domain;
    QString m_page;          // the message page's HTML, downloaded with the check

    bool m_hasMessage = false;
    bool m_show = false;
    bool m_connectionAvailable = false;
    bool m_reachable = false;
    bool m_secure = true;
    bool m_forceHttp = true;
    bool m_viewSource = false;
    QString m_diagnostics;
    qint64 m_elapsedMs = 0;

private:
    QString m_doneId;
    QDateTime m_nextShow;
};
