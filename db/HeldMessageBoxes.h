#pragma once
// While an object lives, the message boxes with an OK button alone shown on its thread are kept instead
// of shown (VeyMessageBox answers them IDOK; questions still go through); at its end they are shown in
// their order, unless Discard() dropped them. Objects nest: an inner one keeps its boxes for the outer.

#include "VeyMessageBox.h"

#include <QList>

class HeldMessageBoxes {
public:
    HeldMessageBoxes();
    ~HeldMessageBoxes();
    HeldMessageBoxes(const HeldMessageBoxes&) = delete;
    HeldMessageBoxes& operator=(const HeldMessageBoxes&) = delete;
    void Discard() { m_kept.clear(); }
    // No box has been kept.
    bool Empty() const { return m_kept.isEmpty(); }
    // The boxes kept so far, in their order.
    const QList<Vey::MessageBoxRequest>& Kept() const { return m_kept; }
    // Called by VeyMessageBox: true when the box is kept.
    bool Keep(const Vey::MessageBoxRequest& request);
    // The innermost holder of the calling thread, if any.
    static HeldMessageBoxes* Current();

private:
    QList<Vey::MessageBoxRequest> m_kept;
    HeldMessageBoxes* m_previous;
};
