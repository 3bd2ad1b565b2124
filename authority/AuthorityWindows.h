#pragma once
// The windows of the authority files that the main window's document templates open: the series
// dictionary, the dictionaries of publishers, places of publication and statements of responsibility,
// and the dictionaries of formal and subject headings. The application calls InstallAuthorityViews
// once at start-up with a function that gives a template its view factory.

#include <QString>
#include <functional>

class QWidget;

using AuthorityViewFactory = std::function<QWidget*(const QString& documentName)>;

// The template kinds (the numbers of the application's document kinds) these windows fill.
struct AuthorityViewKinds {
    int series;
    int publishers;
    int places;
    int responsibility;
    int personalHeadings;
    int subjectHeadings;
    // Whether the logged-in user may replace and delete headings (with the multi-user mode on only
    // the administrator); none: always.
    std::function<bool()> destructiveAllowed = nullptr;
};

// Calls setFactory once for each of the six kinds with the factory of its view.
void InstallAuthorityViews(const AuthorityViewKinds& kinds,
                           const std::function<void(int kind, AuthorityViewFactory factory)>& setFactory);
