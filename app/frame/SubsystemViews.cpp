#include "SubsystemViews.h"

#include "AuthorityWindows.h"
#include "CDocTemplate.h"
#include "CVEY2000App.h"
#include "DocTemplateTable.h"

void InstallSubsystemViews(std::vector<std::unique_ptr<CDocTemplate>>& templates)
{
    const auto setFactory = [&templates](int kind, CDocTemplate::ViewFactory factory) {
        if (kind >= 0 && size_t(kind) < templates.size() && templates[size_t(kind)])
            templates[size_t(kind)]->SetFactory(std::move(factory));
    };
    InstallAuthorityViews({DOC_SERIES, DOC_PUBLISHERS, DOC_PLACES, DOC_RESPONSIBILITY, DOC_PERSONAL_HEADINGS, DOC_SUBJECT_HEADINGS,
                           [] { const CVEY2000App* a = CVEY2000App::Instance(); return !a || !a->m_multiUser || a->m_isAdmin; }},
                          setFactory);
}
