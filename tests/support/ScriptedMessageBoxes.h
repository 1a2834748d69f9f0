#pragma once

#include "MessageBox.h"

#include <QList>
#include <QString>

namespace labtest {

// Installs itself as the message box responder for its lifetime. Each expected box is
// listed in order with the answer to give; a box nobody expected, or an expected box that
// never came, fails the test (verify() is called by the destructor too).
class ScriptedMessageBoxes {
public:
    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes();

    // Expect a box whose text contains `textPart` (and whose caption is `caption`, when
    // given); answer it with `answer`.
    ScriptedMessageBoxes& expect(const QString& textPart, lab::MsgResult answer = lab::MsgResult::Ok,
                                 const QString& caption = QString());

    // Every box shown so far, expected or not.
    const QList<lab::MessageRequest>& shown() const { return m_shown; }
    int count() const { return static_cast<int>(m_shown.size()); }
    const lab::MessageRequest& last() const { return m_shown.last(); }

    // QVERIFY-style check that every expectation was met and nothing else was shown.
    // Returns false (after a QTest failure message) when not.
    bool verify();
    void clear();

private:
    struct Expectation {
        QString textPart;
        QString caption;
        lab::MsgResult answer;
    };
    lab::MsgResult answer(const lab::MessageRequest& request);

    QList<Expectation> m_expected;
    QList<lab::MessageRequest> m_shown;
    QStringList m_failures;
    bool m_verified = false;
};

} // namespace labtest
