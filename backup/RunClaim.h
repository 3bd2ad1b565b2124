#pragma once
// Names of an archiving run's own in folders that other runs (a job, another copy of the program) share:
// a run holds its names with a lock for as long as it lasts, and a later run takes a name nobody holds for
// what a killed run left.

#include <QString>

class Logger;

// A name of a run's own (a file or a folder made new from a template ending in "XXXXXX"), held with a
// lock for as long as the run lasts: a later run knows it for a live run's and leaves it alone, and takes
// a name that no run holds for what a killed run left (SweepLeftovers).
class RunClaim {
public:
    RunClaim() = default;
    RunClaim(const RunClaim&) = delete;
    RunClaim& operator=(const RunClaim&) = delete;
    ~RunClaim();
    // False with errno when no name could be made.
    bool Make(const QString& pathTemplate, bool folder);
    const QString& Path() const { return m_path; }

private:
    int m_fd = -1;
    QString m_path;
};

// Removes what runs that ended without tidying up (killed by a time limit, a power cut) left in the
// folder: each name that is prefix followed by six characters, a folder (folders) or a file, that no run
// holds (RunClaim), with everything in it, or every file whose name is it followed by a full stop. The
// names of live runs are held and stay. A folder is emptied through the descriptor it was held by, never
// by a path: a link in it, or one put under its name meanwhile, is removed or left as a link and never
// followed. Each removal is logged.
void SweepLeftovers(const QString& folder, const QString& prefix, bool folders, Logger& log);
