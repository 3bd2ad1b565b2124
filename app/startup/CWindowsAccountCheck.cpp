/*
 * Decides whether the account running the process belongs to one of the groups on an allowed list.
 * ReadAllowedFile and SplitAllowed turn the file into raw entries; IsMember finds the account's
 * name and hands both to MatchGroups, which gets the groups from the system and compares them as
 * comma-framed text. The two account lookups are virtual, so a subclass can answer them. When the
 * lookup of the groups fails, the answer is no.
 */
#include "CWindowsAccountCheck.h"

#include <sys/stat.h>

#include "db/Logger.h"

#include <QFile>
#include <QFileInfo>
#include <QVector>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

CWindowsAccountCheck::CWindowsAccountCheck(Logger* log, bool diagnostic)
    : m_diagnostic(diagnostic)
    , m_log(log)
{
}

CWindowsAccountCheck::~CWindowsAccountCheck() = default;

void CWindowsAccountCheck::Log(const QString& text)
{
    if (!m_logging || !m_log)
        return;
    m_log->WriteLine(QStringLiteral("[WA] "));
    m_log->Write(text);
}

void CWindowsAccountCheck::LogPair(const QString& first, const QString& second)
{
    if (!m_logging || !m_log)
        return;
    m_log->WriteLine(QStringLiteral("[WA] "));
    m_log->Write(first);
    m_log->Write(second);
}

QString CWindowsAccountCheck::TrimBlanks(const QString& text)
{
    auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
    };
    qsizetype from = 0, to = text.size();
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

CWindowsAccountCheck::FileState CWindowsAccountCheck::ReadAllowedFile(const QString& path, QString& text)
{
    text.clear();
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is gone would look missing, and a missing
    // file lets everyone in. The isSymLink test makes such a link end up as FileUnreadable
    // instead.
    if (!info.exists() && !info.isSymLink())
        return FileMissing;
    QFile f(path);
    if (info.isDir() || !f.open(QIODevice::ReadOnly))
        return FileUnreadable;
    text = QString::fromUtf8(f.readAll());
    return FileRead;
}

bool CWindowsAccountCheck::OnlyRootWrites(const QString& path)
{
    struct stat st {};
    // lstat looks at the link itself, not its target, which the S_ISLNK test below depends on. A
    // path that cannot be examined counts as not protected.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return !S_ISLNK(st.st_mode) && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QStringList CWindowsAccountCheck::SplitAllowed(const QString& text)
{
    return text.split(QLatin1Char(','));
}

QString CWindowsAccountCheck::GetUserName()
{
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? size_t(size) : 16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    // The effective user id decides, so under a changed effective id the name is that account's
    // and not the one that started the process.
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found)
        return QString();
    return QString::fromLocal8Bit(found->pw_name);
}

bool CWindowsAccountCheck::GetUserGroups(const QString& user, QString& groups)
{
    groups.clear();
    const QByteArray name = user.toLocal8Bit();
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? size_t(size) : 16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (name.isEmpty() || ::getpwnam_r(name.constData(), &pw, buf.data(), buf.size(), &found) != 0 || !found)
        return false;

    std::vector<gid_t> gids(32);
    int count = int(gids.size());
    // On a too small buffer getgrouplist returns -1. With 40 groups the first call fails for 32
    // places and sets count to 40, and the second call fits.
    while (::getgrouplist(name.constData(), found->pw_gid, gids.data(), &count) < 0) {
        // count now says how many there are
        gids.resize(count > int(gids.size()) ? size_t(count) : gids.size() * 2);
        count = int(gids.size());
    }
    // Cuts off the unused places: they hold zeros, and group id 0 would otherwise be looked up as
    // one of the user's groups.
    gids.resize(static_cast<size_t>(count));

    const long grSize = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> grBuf(grSize > 0 ? size_t(grSize) : 16384);
    QStringList names;
    for (gid_t gid : gids) {
        struct group gr {};
        struct group* g = nullptr;
        int rc;
        while ((rc = ::getgrgid_r(gid, &gr, grBuf.data(), grBuf.size(), &g)) == ERANGE)
            grBuf.resize(grBuf.size() * 2);
        if (rc != 0 || !g)
            continue; // a group without a name is skipped
        const QString groupName = QString::fromLocal8Bit(g->gr_name);
        if (!names.contains(groupName))
            names << groupName;
    }
    groups = names.join(QLatin1Char(','));
    return true;
}

bool CWindowsAccountCheck::IsMember(const QStringList& allowed)
{
    if (allowed.isEmpty())
        return false;
    // The name is looked up once and kept; an empty result is asked for again at the next call.
    if (m_userName.isEmpty()) {
        m_userName = GetUserName();
        if (m_diagnostic)
            LogPair(QStringLiteral("Bieżący użytkownik:"), m_userName);
    }
    return MatchGroups(m_userName, allowed);
}

bool CWindowsAccountCheck::MatchGroups(const QString& user, const QStringList& allowed)
{
    QString groups;
    if (!GetUserGroups(user, groups)) {
        Log(QStringLiteral("Nie udało się pobrać grup użytkownika: ") + user);
        return false;
    }
    if (m_diagnostic)
        LogPair(QStringLiteral("Odczytane grupy: "), groups);
    // Commas at both ends let whole names match only: with the groups "staff,vey" the text is
    // ",staff,vey,", where ",vey," is found but ",ve," is not.
    const QString haystack = QLatin1Char(',') + groups + QLatin1Char(',');
    for (const QString& raw : allowed) {
        const QString entry = TrimBlanks(raw);
        if (entry.isEmpty())
            continue;
        if (haystack.contains(QLatin1Char(',') + entry + QLatin1Char(','), Qt::CaseSensitive))
            return true;
    }
    return false;
}
