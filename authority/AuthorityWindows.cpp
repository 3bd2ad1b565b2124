/*
 * Registers one view factory for each window kind through the caller's setFactory. The factories
 * ignore the document name and return a new window without a parent, so whoever calls them takes
 * charge of it.
 */
#include "AuthorityWindows.h"

#include "CDictionaryForm.h"
#include "CHaslaForms.h"
#include "CSerieForm.h"

void InstallAuthorityViews(const AuthorityViewKinds& kinds,
                           const std::function<void(int kind, AuthorityViewFactory factory)>& setFactory)
{
    setFactory(kinds.series, [](const QString&) -> QWidget* { return new CSerieForm; });
    setFactory(kinds.publishers, [](const QString&) -> QWidget* { return new CFormSlownWyd; });
    setFactory(kinds.places, [](const QString&) -> QWidget* { return new CFormSlownMscWyd; });
    setFactory(kinds.responsibility, [](const QString&) -> QWidget* { return new CFormSlownOznOdp; });
    // Without a callback the rights provider stays as it was.
    if (kinds.destructiveAllowed)
        SetHeadingRightsProvider(kinds.destructiveAllowed);
    setFactory(kinds.personalHeadings, [](const QString&) -> QWidget* { return new CHaslaOsForm; });
    setFactory(kinds.subjectHeadings, [](const QString&) -> QWidget* { return new CHaslaPrzedForm; });
}
