#pragma once
// A folder on a file system that neither renames without replacing (renameat2 with RENAME_NOREPLACE
// fails with EINVAL) nor makes hard links (link fails with EPERM), as exFAT or FAT mounted through FUSE
// answers: while RefusingFileSystem::Folder() is set, this process's calls that name a new path under it
// are refused so; every other call goes to the C library. Include in one source file of a test program.

#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace RefusingFileSystem {

// The folder (with its trailing "/"); empty: nothing is refused.
inline QByteArray& Folder()
{
    static QByteArray folder;
    return folder;
}

inline bool Refused(const char* path)
{
    return !Folder().isEmpty() && path && QByteArray(path).startsWith(Folder());
}

// Sets the folder while it lives.
class Scope {
public:
    explicit Scope(const QByteArray& folder) { Folder() = folder.endsWith('/') ? folder : folder + '/'; }
    ~Scope() { Folder().clear(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

} // namespace RefusingFileSystem

extern "C" int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned int flags) noexcept
{
    using Renameat2 = int (*)(int, const char*, int, const char*, unsigned int);
    static const Renameat2 real = reinterpret_cast<Renameat2>(::dlsym(RTLD_NEXT, "renameat2"));
    if ((flags & RENAME_NOREPLACE) && RefusingFileSystem::Refused(newpath)) {
        errno = EINVAL;
        return -1;
    }
    return real(olddirfd, oldpath, newdirfd, newpath, flags);
}

extern "C" int link(const char* from, const char* to) noexcept
{
    using Link = int (*)(const char*, const char*);
    static const Link real = reinterpret_cast<Link>(::dlsym(RTLD_NEXT, "link"));
    if (RefusingFileSystem::Refused(to)) {
        errno = EPERM;
        return -1;
    }
    return real(from, to);
}
